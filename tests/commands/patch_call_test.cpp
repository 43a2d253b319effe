// make_patch through `sidelane call`: the patch is checked by the tools
// people apply patches with (git apply, patch), and applying it to the left
// file must give the right file byte for byte.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "../support/call_helpers.h"
#include "../support/run_process.h"
#include "../support/temp_dir.h"

namespace {

using sidelane::test_support::call;
using sidelane::test_support::json_quote;
using sidelane::test_support::read_file;
using sidelane::test_support::run_process;
using sidelane::test_support::TempDir;

// `exact` comes from the reply. As the ignore-options test shows, it is false when the
// comparison's options changed the hunks.
struct Patch {
  std::string text;
  bool exact = false;
};

// If the reply is not an object or lacks `patch`, this returns empty text with `exact` false, so
// later expectations fail rather than crash. When `patch` is present, `exact` is assumed present
// too.
Patch make_patch(const std::string& args) {
  auto r = call("make_patch", args);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  rapidjson::Document reply;
  reply.Parse(r.out.c_str());
  if (!reply.IsObject() || !reply.HasMember("patch")) return {};
  return {std::string(reply["patch"].GetString(), reply["patch"].GetStringLength()), reply["exact"].GetBool()};
}

std::size_t hunks_in(const std::string& patch) {
  std::size_t n = 0;
  // Counts each "\n@@ " sequence. Every hunk header follows a newline, since the first one comes
  // after the "+++" line, so the count equals the number of hunks.
  for (std::size_t at = patch.find("\n@@ "); at != std::string::npos; at = patch.find("\n@@ ", at + 1)) ++n;
  return n;
}

TEST(CallMakePatch, ToolsAcceptItAndItRebuildsTheRightFile) {
  const std::string ten = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
  struct Case {
    const char* name;
    std::string left;
    std::string right;
    std::size_t hunks;
    // Three lines of context, and "f.txt" as the name of both sides, unless a case sets otherwise.
    int context = 3;
    std::string file = "f.txt";
  };
  const Case cases[] = {
      {"change at the start", ten, "one\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", 1},
      {"change at the end", ten, "1\n2\n3\n4\n5\n6\n7\n8\n9\nten\n", 1},
      {"left without a final line end", "a\nb\nc", "a\nb\nc\n", 1},
      {"right without a final line end", "a\nb\nc\n", "a\nb\nC", 1},
      {"neither with a final line end", "a\nb\nc\nd\ne\nf\ng", "a\nB\nc\nd\ne\nf\ng", 1},
      {"CRLF file", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\nd\r\n", 1},
      {"a line end changed alone", "a\nb\nc\n", "a\nb\r\nc\n", 1},
      {"UTF-8 file with a mark", "\xEF\xBB\xBF" "a\nb\n", "\xEF\xBB\xBF" "A\nb\n", 1},
      {"mark removed", "\xEF\xBB\xBF" "a\nb\n", "a\nb\n", 1},
      // Changes at lines 2 and 8 leave 5 lines between them: within twice
      // the context they share a hunk, beyond it they do not.
      {"overlapping contexts merge", ten, "1\nb\n3\n4\n5\n6\n7\nh\n9\n10\n", 1},
      {"distant changes stay apart", ten, "1\nb\n3\n4\n5\n6\n7\nh\n9\n10\n", 2, 2},
      {"no context", ten, "1\nb\n3\n4\n5\n6\n7\n8\n9\n10\nextra\n", 2, 0},
      {"empty file to non-empty", "", "x\ny\n", 1},
      {"non-empty file to empty", "x\ny\n", "", 1},
      {"a name with a space", "a\n", "b\n", 1, 3, "my notes.txt"},
      {"non-ASCII lines and name", "价格\n旧\n", "价格\n新\n", 1, 3, "说明.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The left file sits in the folder's root and the right file under right/ with the same name.
    // With the a/ and b/ prefixes, `-p1` and git apply run in `dir` both act on the left file.
    const auto left = dir.write(c.file, c.left);
    const auto right = dir.write("right/" + c.file, c.right);
    const Patch patch = make_patch(R"({"args":{"left":{"path":)" + json_quote(left) + R"(},"right":{"path":)" +
                                   json_quote(right) + R"(},"right_name":)" + json_quote(c.file) +
                                   R"(,"context":)" + std::to_string(c.context) + "}}");
    EXPECT_TRUE(patch.exact);
    EXPECT_EQ(hunks_in(patch.text), c.hunks) << patch.text;
    const auto patch_file = dir.write("change.patch", patch.text);
    // git wants to be told that hunks without context are meant.
    const auto git_apply = [&](std::vector<std::string> args) {
      args.insert(args.begin(), "apply");
      if (c.context == 0) args.push_back("--unidiff-zero");
      args.push_back(patch_file);
      return run_process("/usr/bin/git", args, dir.path().string());
    };
    // Both tools check the patch without changing anything. Only then does git apply it for real,
    // after which the left file must equal the right file byte for byte.
    auto git_check = git_apply({"--check"});
    EXPECT_EQ(git_check.exit_code, 0) << git_check.err << patch.text;
    auto patch_check = run_process("/usr/bin/patch", {"--dry-run", "-p1", "-i", patch_file}, dir.path().string());
    EXPECT_EQ(patch_check.exit_code, 0) << patch_check.out << patch.text;
    auto applied = git_apply({});
    EXPECT_EQ(applied.exit_code, 0) << applied.err;
    EXPECT_EQ(read_file(left), c.right);
  }
}

// Edited text against its file: the patch takes the file to the text.
TEST(CallMakePatch, TextSideAndDefaultNames) {
  TempDir dir;
  const auto file = dir.write("notes.txt", "one\ntwo\nthree\n");
  const Patch patch = make_patch(R"({"args":{"left":{"path":)" + json_quote(file) +
                                 R"(},"right":{"text":"one\ntwo!\nthree\nfour","name":"notes.txt"}}})");
  EXPECT_EQ(patch.text,
            "--- a/notes.txt\n+++ b/notes.txt\n@@ -1,3 +1,4 @@\n one\n-two\n+two!\n three\n+four\n"
            "\\ No newline at end of file\n");
  EXPECT_TRUE(patch.exact);
  // A text without a name is "untitled"; two equal sides give no patch.
  EXPECT_EQ(make_patch(R"({"args":{"left":{"text":"a"},"right":{"text":"b"}}})").text,
            "--- a/untitled\n+++ b/untitled\n@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+b\n"
            "\\ No newline at end of file\n");
  // When the text equals the file, the reply's patch is an empty string, not an error.
  EXPECT_EQ(make_patch(R"({"args":{"left":{"path":)" + json_quote(file) +
                       R"(},"right":{"text":"one\ntwo\nthree\n"}}})").text,
            "");
}

// With ignore options the hunks are the comparison's: the patch still
// applies, but to a result that keeps what the options overlooked, and it
// says it is not exact.
TEST(CallMakePatch, IgnoreOptionsGiveTheComparisonsHunks) {
  TempDir dir;
  const auto left = dir.write("f.txt", "Alpha\nbeta\ngamma\n");
  const auto right = dir.write("right/f.txt", "alpha\nBETA\ndelta\n");
  const Patch patch = make_patch(R"({"args":{"left":{"path":)" + json_quote(left) + R"(},"right":{"path":)" +
                                 json_quote(right) + R"(},"options":{"ignore_case":true}}})");
  // With ignore_case, "Alpha"/"alpha" and "beta"/"BETA" count as equal. They appear as context
  // taken from the left side, so only gamma→delta changes, and applying the patch keeps the left
  // file's case.
  EXPECT_FALSE(patch.exact);
  EXPECT_EQ(patch.text, "--- a/f.txt\n+++ b/f.txt\n@@ -1,3 +1,3 @@\n Alpha\n beta\n-gamma\n+delta\n");
  const auto patch_file = dir.write("change.patch", patch.text);
  EXPECT_EQ(run_process("/usr/bin/git", {"apply", patch_file}, dir.path().string()).exit_code, 0);
  EXPECT_EQ(read_file(left), "Alpha\nbeta\ndelta\n");
}

TEST(CallMakePatch, ArgumentFailures) {
  const std::string prefix = "invalid args `args` for command `make_patch`: ";
  const std::string sides = R"("left":{"text":"a"},"right":{"text":"b"})";
  struct Case {
    std::string json;
    std::string message;
  };
  // 21 is outside the 0–20 range of context lines. −1 is refused earlier, by the u32 check, before
  // the range check runs. A name that is not a string is a type error.
  const Case cases[] = {
      {R"({"args":{)" + sides + R"(,"context":21}})", prefix + "invalid value: integer `21`, expected 0 to 20 lines of context"},
      {R"({"args":{)" + sides + R"(,"context":-1}})", prefix + "invalid value: integer `-1`, expected u32"},
      {R"({"args":{)" + sides + R"(,"left_name":7}})", prefix + "invalid type: integer `7`, expected a string"},
  };
  for (const auto& c : cases) {
    auto r = call("make_patch", c.json);
    EXPECT_EQ(r.exit_code, 1) << c.json;
    // Argument errors are bare JSON strings, so the exact stdout is compared.
    EXPECT_EQ(r.out, json_quote(c.message) + "\n") << c.json;
  }
}

}  // namespace
