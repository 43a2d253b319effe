// Strings of bytes in the commands' JSON: a path that is not UTF-8 is
// written with \udcXX escapes and read back to the same bytes, valid UTF-8 is
// written exactly as before, and a surrogate that stands for no byte is
// refused rather than handed to the file system.
#include <gtest/gtest.h>

#include <string>

#include "commands/json_args.h"
#include "commands/json_reply.h"

namespace {

using sidelane::commands::decode_string;
using sidelane::commands::invalid_type;
using sidelane::commands::json_string;
using sidelane::commands::parse_json_object;
using sidelane::json::is_utf8;

// The bytes a JSON string literal reads as through the commands' reader.
std::expected<std::string, std::string> read_back(const std::string& literal) {
  auto doc = parse_json_object("{\"s\":" + literal + "}");
  if (!doc) return std::unexpected(doc.error());
  return decode_string((*doc)["s"]);
}

TEST(ByteStrings, WrittenAsValidUtf8AndReadBackToTheSameBytes) {
  struct Case {
    std::string bytes;
    std::string literal;
  };
  const Case cases[] = {
      // Valid UTF-8 is left to the JSON writer, as it always was.
      {"plain.txt", R"("plain.txt")"},
      {"\xE4\xB8\xAD\xE6\x96\x87/\xE5\x90\x8D.txt", "\"\xE4\xB8\xAD\xE6\x96\x87/\xE5\x90\x8D.txt\""},
      {"tab\t\"q\"\\\x01", R"("tab\t\"q\"\\\u0001")"},
      // Every byte outside a valid sequence is one escape.
      {"caf\xE9.txt", R"("caf\udce9.txt")"},
      {"\xFF\xFE", R"("\udcff\udcfe")"},
      {"\xC3\xA9\xE9", "\"\xC3\xA9\\udce9\""},                 // a valid é beside a lone byte
      {"\xF0\x9F\x98" "A", R"("\udcf0\udc9f\udc98A")"},         // a sequence cut short
      {"\xE2\x82", R"("\udce2\udc82")"},                        // cut short at the end
      {"\xE9\x80", R"("\udce9\udc80")"},                        // no UTF-8 together either
      {"\xED\xB3\xA9", R"("\udced\udcb3\udca9")"},              // a surrogate's bytes in a name
      {"\xC0\xAF", R"("\udcc0\udcaf")"},                        // an overlong "/"
      {"q\"\xE9\n", R"("q\"\udce9\n")"},
      {"\x1F\xE9", R"("\u001F\udce9")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    const std::string written = json_string(c.bytes);
    EXPECT_EQ(written, c.literal);
    EXPECT_TRUE(is_utf8(written));
    const auto back = read_back(written);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, c.bytes);
  }
}

// Only \udc80 .. \udcff stand for bytes, and only for bytes that are not
// UTF-8 where they stand: any other text would name a second spelling of a
// path, or bytes the page never had.
TEST(ByteStrings, SurrogatesThatStandForNoByteAreRefused) {
  const std::string not_a_byte = ", expected text, or \\udc80 to \\udcff for bytes that are not UTF-8";
  const std::string not_canonical =
      "invalid value: escapes that are not the one spelling of their bytes, expected \\udc80 to \\udcff for exactly "
      "the bytes that are not UTF-8";
  const struct {
    std::string literal;
    std::string cause;
  } cases[] = {
      {R"("a\udc41")", "invalid value: lone surrogate \\udc41" + not_a_byte},  // an ASCII byte
      {R"("\udc7f")", "invalid value: lone surrogate \\udc7f" + not_a_byte},
      {R"("\udd00")", "invalid value: lone surrogate \\udd00" + not_a_byte},
      {R"("\udfff.txt")", "invalid value: lone surrogate \\udfff" + not_a_byte},
      {R"("\udcc3\udca9")", not_canonical},          // é, escaped
      {"\"\xE9\\udce8\"", not_canonical},              // a stray byte beside an escape
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal);
    const auto back = read_back(c.literal);
    ASSERT_FALSE(back);
    EXPECT_EQ(back.error(), c.cause);
  }
  // A high surrogate without its pair is refused by the reader itself.
  EXPECT_FALSE(parse_json_object(R"({"s":"\ud800"})"));
}

// A failure that quotes such a string shows the escaped byte as one byte,
// written back as the same escape.
TEST(ByteStrings, AQuotedStringShowsItsBytes) {
  auto doc = parse_json_object(R"({"s":"caf\udce9"})");
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(json_string(invalid_type((*doc)["s"], "a boolean")),
            R"("invalid type: string \"caf\udce9\", expected a boolean")");
}

}  // namespace
