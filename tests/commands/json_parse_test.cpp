// Reading JSON numbers: a zero written with an exponent is zero (the reader
// underneath would turn a large exponent into a garbage value).
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "json/parse.h"

namespace {

TEST(JsonParse, AZeroWithAnExponentIsZero) {
  struct Case {
    const char* text;
    double value;
    bool negative;
  };
  const Case cases[] = {
      {"[0e308]", 0.0, false},    {"[-0e300]", 0.0, true},     {"[0E+5]", 0.0, false},
      {"[0.000e-400]", 0.0, false}, {"[-0.0E300]", 0.0, true}, {"[1e2]", 100.0, false},
      {"[1.5e-3]", 0.0015, false},  {"[1.7976931348623157e308]", 1.7976931348623157e308, false},
      {"[1e-400]", 0.0, false},     {"[-0.00000000000000000000000000]", 0.0, true},
  };
  for (const Case& c : cases) {
    rapidjson::Document doc;
    sidelane::json::parse_exact(doc, c.text);
    ASSERT_FALSE(doc.HasParseError()) << c.text;
    ASSERT_TRUE(doc[0].IsDouble()) << c.text;
    EXPECT_EQ(doc[0].GetDouble(), c.value) << c.text;
    EXPECT_EQ(std::signbit(doc[0].GetDouble()), c.negative) << c.text;
  }
}

// Digits that begin with 2^64 - 1 and round up: the reader underneath
// wrapped its significand to zero.
TEST(JsonParse, DigitsRoundingUpFromTheLargestSignificandKeepTheirValue) {
  const std::pair<const char*, double> cases[] = {
      {"[0.0000018446744073709551615775]", 1.8446744073709551615775e-6},
      {"[184467440737095516157]", 1.84467440737095516157e20},
      {"[-1844674407370955161.59e3]", -1.84467440737095516159e21},
      {"[18446744073709551614999]", 1.8446744073709551614999e22},  // does not round up
  };
  for (const auto& [text, value] : cases) {
    rapidjson::Document doc;
    sidelane::json::parse_exact(doc, text);
    ASSERT_FALSE(doc.HasParseError()) << text;
    EXPECT_NEAR(doc[0].GetDouble() / value, 1.0, 1e-15) << text;
  }
}

// Text in strings is text; a zero with an exponent in a document that is
// not JSON leaves it not JSON; numbers past the range of a double are
// refused or infinite, never a misread finite value.
TEST(JsonParse, StringsAndInvalidDocumentsStayWhatTheyAre) {
  rapidjson::Document doc;
  sidelane::json::parse_exact(doc, R"({"0e308":"0e308 \"0e5","n":0e5})");
  ASSERT_FALSE(doc.HasParseError());
  EXPECT_STREQ(doc["0e308"].GetString(), "0e308 \"0e5");
  EXPECT_EQ(doc["n"].GetDouble(), 0.0);

  for (const char* invalid : {"[0e308, x]", "0e0e44", "[00e5]", "[0e400]",
                              "[0.000000000000000000000000000000.1]"}) {
    sidelane::json::parse_exact(doc, invalid);
    EXPECT_TRUE(doc.HasParseError()) << invalid;
  }
  // Far past the largest double: not a misread finite number (the argument
  // decoders and config.json refuse what is not finite).
  sidelane::json::parse_exact(doc, "[777777777777777777777e308]");
  EXPECT_TRUE(doc.HasParseError() || !std::isfinite(doc[0].GetDouble()));
}

}  // namespace
