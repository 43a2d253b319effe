// Reading JSON numbers: every number is read exactly, integers stay integers
// while they fit 64 bits, and the edges of the double range hold no surprise
// (the reader underneath turned a zero with a large exponent into garbage).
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
    ASSERT_FALSE(sidelane::json::parse_exact(doc, c.text).IsError()) << c.text;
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
    ASSERT_FALSE(sidelane::json::parse_exact(doc, text).IsError()) << text;
    EXPECT_NEAR(doc[0].GetDouble() / value, 1.0, 1e-15) << text;
  }
}

// Text in strings is text; a zero with an exponent in a document that is
// not JSON leaves it not JSON; numbers past the range of a double are
// refused or infinite, never a misread finite value.
TEST(JsonParse, StringsAndInvalidDocumentsStayWhatTheyAre) {
  rapidjson::Document doc;
  ASSERT_FALSE(sidelane::json::parse_exact(doc, R"({"0e308":"0e308 \"0e5","n":0e5})").IsError());
  EXPECT_STREQ(doc["0e308"].GetString(), "0e308 \"0e5");
  EXPECT_EQ(doc["n"].GetDouble(), 0.0);

  for (const char* invalid : {"[0e308, x]", "0e0e44", "[00e5]", "[0e400]",
                              "[0.000000000000000000000000000000.1]"}) {
    EXPECT_TRUE(sidelane::json::parse_exact(doc, invalid).IsError()) << invalid;
  }
  // Far past the largest double: not a misread finite number (the argument
  // decoders and config.json refuse what is not finite).
  const rapidjson::ParseResult far = sidelane::json::parse_exact(doc, "[777777777777777777777e308, -2e308, 1e-400]");
  ASSERT_FALSE(far.IsError());
  EXPECT_EQ(doc[0].GetDouble(), HUGE_VAL);
  EXPECT_EQ(doc[1].GetDouble(), -HUGE_VAL);
  EXPECT_EQ(doc[2].GetDouble(), 0.0);

  // A failed read leaves the earlier document as it was.
  EXPECT_TRUE(sidelane::json::parse_exact(doc, "[1,").IsError());
  EXPECT_EQ(doc.Size(), 3u);
}

// Each number has the value of its nearest double, whatever else the text
// holds: a number near the edge of the range once made the whole text read
// less precisely, so a value written back could come out different.
TEST(JsonParse, NumbersAreExactBesideNumbersAtTheEdges) {
  const std::pair<const char*, double> cases[] = {
      {"[-1387500000050000006.0, 1e308]", -1387500000050000006.0},
      {"[0.1, 1e-310]", 0.1},
      {"[2.2250738585072011e-308]", 2.2250738585072011e-308},
      {"[4.9e-324]", 4.9e-324},
      {"[1.7976931348623157e308, 0e300]", 1.7976931348623157e308},
      {"[123456789012345678901234567890.5]", 123456789012345678901234567890.5},
  };
  for (const auto& [text, value] : cases) {
    rapidjson::Document doc;
    ASSERT_FALSE(sidelane::json::parse_exact(doc, text).IsError()) << text;
    EXPECT_EQ(doc[0].GetDouble(), value) << text;
  }
}

// Integers keep the kinds the reader underneath gives them, which the
// argument decoders ask for (IsUint, IsInt64 and so on).
TEST(JsonParse, IntegersKeepTheirKinds) {
  struct Case {
    const char* text;
    bool is_int, is_uint, is_int64, is_uint64, is_double;
  };
  const Case cases[] = {
      {"0", true, true, true, true, false},
      {"-0", true, true, true, true, false},
      {"2147483647", true, true, true, true, false},
      {"2147483648", false, true, true, true, false},
      {"-2147483648", true, false, true, false, false},
      {"-2147483649", false, false, true, false, false},
      {"4294967296", false, false, true, true, false},
      {"9223372036854775808", false, false, false, true, false},
      {"-9223372036854775808", false, false, true, false, false},
      {"18446744073709551615", false, false, false, true, false},
      {"18446744073709551616", false, false, false, false, true},
      {"-9223372036854775809", false, false, false, false, true},
      {"1.0", false, false, false, false, true},
      {"1e2", false, false, false, false, true},
  };
  for (const Case& c : cases) {
    rapidjson::Document doc;
    ASSERT_FALSE(sidelane::json::parse_exact(doc, c.text).IsError()) << c.text;
    EXPECT_EQ(doc.IsInt(), c.is_int) << c.text;
    EXPECT_EQ(doc.IsUint(), c.is_uint) << c.text;
    EXPECT_EQ(doc.IsInt64(), c.is_int64) << c.text;
    EXPECT_EQ(doc.IsUint64(), c.is_uint64) << c.text;
    EXPECT_EQ(doc.IsDouble(), c.is_double) << c.text;
  }
}

}  // namespace
