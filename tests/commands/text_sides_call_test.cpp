// diff_texts (each side a file or given text) and the similar-line pairing
// option, through `sidelane call`.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

#include "../support/call_helpers.h"
#include "../support/run_process.h"
#include "../support/temp_dir.h"

namespace {

using sidelane::test_support::call;
using sidelane::test_support::json_quote;
using sidelane::test_support::TempDir;

std::string path_side(const std::string& path) { return R"({"path":)" + json_quote(path) + "}"; }
std::string text_side(const std::string& text, const std::string& name) {
  return R"({"text":)" + json_quote(text) + R"(,"name":)" + json_quote(name) + "}";
}
std::string sides(const std::string& left, const std::string& right, const std::string& extra = {}) {
  return R"({"args":{"left":)" + left + R"(,"right":)" + right + extra + "}}";
}

// The error message of a failed call, whether a plain string or a record.
std::string message_of(const std::string& out) {
  rapidjson::Document reply;
  reply.Parse(out.c_str());
  if (reply.IsString()) return reply.GetString();
  if (reply.IsObject() && reply.HasMember("message")) return reply["message"].GetString();
  return "not an error: " + out;
}

// Two file sides give diff_text's reply byte for byte; a text side holding a
// file's bytes gives the same hunks and lines, and a summary of its own.
TEST(CallDiffTexts, FileAndTextSidesCompareAlike) {
  TempDir dir;
  const std::string left_text = "one\ntwo\nthree\n";
  const std::string right_text = "one\r\n2\r\nthree\r\nfour\r\n";
  const auto left = dir.write("left.txt", left_text);
  const auto right = dir.write("right.txt", right_text);
  auto by_paths = call("diff_text", R"({"args":{"left_path":)" + json_quote(left) + R"(,"right_path":)" +
                                        json_quote(right) + "}}");
  ASSERT_EQ(by_paths.exit_code, 0) << by_paths.out;
  EXPECT_EQ(call("diff_texts", sides(path_side(left), path_side(right))).out, by_paths.out);

  const std::string text_summary = R"({"path":"edited.txt","size":)" + std::to_string(right_text.size()) +
                                   R"(,"encoding":"UTF-8","had_bom":false,"line_count":4,"eol":"CRLF","replacement_chars":0})";
  std::string expected = by_paths.out;
  const std::size_t at = expected.find(R"("right":{)") + 8;
  expected.replace(at, expected.find('}', at) + 1 - at, text_summary);
  auto r = call("diff_texts", sides(path_side(left), text_side(right_text, "edited.txt")));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, expected);
  // Text on both sides; a text without a name shows an empty path, and an
  // empty text has no lines.
  auto both = call("diff_texts", sides(R"({"text":""})", text_side("a\rb", "r")));
  EXPECT_EQ(both.exit_code, 0) << both.out;
  EXPECT_NE(both.out.find(R"("left":{"path":"","size":0,"encoding":"UTF-8","had_bom":false,"line_count":0,"eol":"NONE")"),
            std::string::npos)
      << both.out;
  EXPECT_NE(both.out.find(R"("right_lines":["a","b"],"hunks":[{"kind":"insert","a_start":0,"a_count":0,"b_start":0,"b_count":2)"),
            std::string::npos)
      << both.out;
  EXPECT_NE(both.out.find(R"("eol":"CR")"), std::string::npos);
}

TEST(CallDiffTexts, Failures) {
  TempDir dir;
  const auto file = dir.write("f.txt", "x\n");
  const auto missing = (dir.path() / "missing.txt").string();
  const auto binary = dir.write("b.bin", std::string("\x7f" "ELF\0\0\0\0\0\0\0\0", 12));
  const std::string prefix = "invalid args `args` for command `diff_texts`: ";
  struct Case {
    std::string json;
    std::string message;
  };
  const Case cases[] = {
      {R"({"args":{"left":{"text":"x"}}})", prefix + "missing field `right`"},
      {sides(R"({"text":"x","path":"y"})", path_side(file)), prefix + "expected either `path` or `text`"},
      {sides(R"({"name":"y"})", path_side(file)), prefix + "expected either `path` or `text`"},
      {sides(R"({"text":5})", path_side(file)), prefix + "invalid type: integer `5`, expected a string"},
      {sides(path_side(file), R"("f.txt")"), prefix + "invalid type: string \"f.txt\", expected struct TextSide"},
      // A file side is checked and loaded as diff_text does it; a text side
      // beside it needs no checks.
      {sides(path_side(missing), text_side("x", "t")), "无法访问左侧文件 " + missing + ": No such file or directory"},
      {sides(text_side("x", "t"), path_side(dir.path().string())), "右侧不是文件：" + dir.path().string()},
      {sides(text_side("x", "t"), path_side(binary)), binary + " 是二进制文件，请使用文件夹对比或大文件字节对比"},
  };
  for (const auto& c : cases) {
    auto r = call("diff_texts", c.json);
    EXPECT_EQ(r.exit_code, 1) << c.json;
    EXPECT_EQ(message_of(r.out), c.message) << c.json;
  }
}

// A long text comes through standard input like any argument.
TEST(CallDiffTexts, LongTextThroughStandardInput) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "line " + std::to_string(i) + "\n";
  std::string edited = text;
  edited.replace(edited.find("line 5000\n"), 10, "line five thousand\n");
  auto r = sidelane::test_support::run_process(SIDELANE_BINARY, {"call", "diff_texts", "-"}, {},
                                               sides(text_side(text, "a"), text_side(edited, "b")));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(R"("hunks":[{"kind":"replace","a_start":5000,"a_count":1,"b_start":5000,"b_count":1)"),
            std::string::npos);
}

// Off by default (the reply has no pairing key at all); on, every hunk says
// how its inline pairs were chosen, and a block of 2 lines against 3 pairs
// its similar lines.
TEST(CallPairSimilarLines, DiffTextAndDiffTexts) {
  TempDir dir;
  const auto left = dir.write("l.txt", "keep\ncolour = red\nsize = 10\nkeep 2\nold\nkeep 3\ngone\n");
  const auto right = dir.write("r.txt", "keep\ncolour = green\nweight = 3\nsize = 12\nkeep 2\nnew\nkeep 3\n");
  const std::string paths = R"("left_path":)" + json_quote(left) + R"(,"right_path":)" + json_quote(right);
  auto off = call("diff_text", R"({"args":{)" + paths + "}}");
  ASSERT_EQ(off.exit_code, 0) << off.out;
  EXPECT_EQ(off.out.find("pairing"), std::string::npos);
  EXPECT_EQ(call("diff_text", R"({"args":{)" + paths + R"(,"pair_similar_lines":false}})").out, off.out);

  const std::string hunks =
      R"("hunks":[{"kind":"replace","a_start":1,"a_count":2,"b_start":1,"b_count":3,"inline":[)"
      R"({"a_line":1,"b_line":1,"a_segs":[{"text":"colour = ","changed":false},{"text":"re","changed":false},)"
      R"({"text":"d","changed":true}],)"
      R"("b_segs":[{"text":"colour = ","changed":false},{"text":"g","changed":true},{"text":"re","changed":false},{"text":"en","changed":true}]},)"
      R"({"a_line":2,"b_line":3,"a_segs":[{"text":"size = 1","changed":false},{"text":"0","changed":true}],)"
      R"("b_segs":[{"text":"size = 1","changed":false},{"text":"2","changed":true}]}],"pairing":"similarity"},)"
      R"({"kind":"replace","a_start":4,"a_count":1,"b_start":5,"b_count":1,"inline":[)"
      R"({"a_line":4,"b_line":5,"a_segs":[{"text":"old","changed":true}],"b_segs":[{"text":"new","changed":true}]}],"pairing":"position"},)"
      R"({"kind":"delete","a_start":6,"a_count":1,"b_start":7,"b_count":0,"inline":[],"pairing":"none"}])";
  auto on = call("diff_text", R"({"args":{)" + paths + R"(,"pair_similar_lines":true}})");
  EXPECT_EQ(on.exit_code, 0) << on.out;
  EXPECT_NE(on.out.find(hunks), std::string::npos) << on.out;
  auto texts = call("diff_texts", sides(path_side(left), path_side(right), R"(,"pair_similar_lines":true)"));
  EXPECT_EQ(texts.out, on.out);

  auto bad = call("diff_text", R"({"args":{)" + paths + R"(,"pair_similar_lines":1}})");
  EXPECT_EQ(message_of(bad.out),
            "invalid args `args` for command `diff_text`: invalid type: integer `1`, expected a boolean");
}

}  // namespace
