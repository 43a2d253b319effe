#include "commands/json_lines.h"

#include <gtest/gtest.h>

#include <random>

#include "commands/json_reply.h"

namespace sidelane::commands {
namespace {

std::string rapidjson_array(const std::vector<std::string_view>& strings) {
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartArray();
  for (auto s : strings) write_string(w, s);
  w.EndArray();
  return take_json(buffer);
}

// The fast writer must match the general one byte for byte, whatever the
// strings hold and wherever an escape falls relative to its 8-byte words.
TEST(JsonStringArray, MatchesTheGeneralWriter) {
  const std::vector<std::string> fixed = {"", "plain", "quote\"", "back\\slash", std::string("nul\0x", 5),
                                          "\b\f\n\r\t\x01\x1f\x7f", "中文 ✓ 😀", "/slash/"};
  std::vector<std::string_view> views(fixed.begin(), fixed.end());
  EXPECT_EQ(json_string_array(views), rapidjson_array(views));
  EXPECT_EQ(json_string_array({}), "[]");

  std::mt19937 rng(7);
  // Whole characters: the lines written this way are decoded text, valid
  // UTF-8 (a stray byte is the general writer's alone to escape).
  const std::string units[] = {"a", "b", "\"", "\\", "\n", "\t", "\x01", "\x1a", "\x1b", "\x1f", "\x7f", "\xc3\xa9", " "};
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> strings(rng() % 5);
    for (auto& s : strings) {
      for (std::size_t length = rng() % 80; s.size() < length;)
        s += rng() % 4 ? std::string("x") : units[rng() % std::size(units)];
    }
    std::vector<std::string_view> v(strings.begin(), strings.end());
    ASSERT_EQ(json_string_array(v), rapidjson_array(v)) << round;
  }
}

// Every control character is escaped wherever it stands in a long string:
// the general writer's 16-byte scan once let 0x1A-0x1F through.
TEST(JsonString, ControlCharactersAreEscapedAtEveryPosition) {
  for (const char control : {'\x01', '\x19', '\x1a', '\x1b', '\x1f'}) {
    for (std::size_t at = 0; at < 48; ++at) {
      std::string s(48, 'x');
      s[at] = control;
      JsonBuffer buffer;
      JsonWriter w(buffer);
      write_string(w, s);
      const std::string json = take_json(buffer);
      EXPECT_EQ(json.find(control), std::string::npos) << int(control) << " at " << at;
      EXPECT_EQ(json.size(), s.size() + 2 + 5) << int(control) << " at " << at;
    }
  }
}

}  // namespace
}  // namespace sidelane::commands
