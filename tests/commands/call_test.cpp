// The command interface seen from outside: `sidelane call` with golden
// fixtures and the argument and path failures.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "../support/call_helpers.h"
#include "../support/run_process.h"
#include "../support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sidelane::test_support::app_error;
using sidelane::test_support::without_kind;
using sidelane::test_support::call;
using sidelane::test_support::json_quote;
using sidelane::test_support::read_file;
using sidelane::test_support::run_process;
using sidelane::test_support::TempDir;

// Each folder under data/diff_text holds left.txt, right.txt, args.json and
// the exact reply in expected.out (expected.exit when not 0). Run with
// SIDELANE_UPDATE_GOLDEN=1 to rewrite the expectations after a reviewed change.
TEST(CallGolden, DiffTextFixtures) {
  sidelane::test_support::check_golden_folders(fs::path(SIDELANE_TEST_DATA_DIR) / "diff_text", "diff_text",
                                               [](const fs::path& dir) {
                                                 auto args = read_file(dir / "args.json");
                                                 while (!args.empty() && args.back() == '\n') args.pop_back();
                                                 return args;
                                               });
}

TEST(CallArguments, ShellMessages) {
  TempDir dir;
  const auto a = dir.write("a.txt", "x\n");
  const std::string ok_args = R"("left_path":")" + a + R"(","right_path":")" + a + "\"";
  struct Case {
    std::string command;
    std::string json;
    std::string message;
  };
  const Case cases[] = {
      {"no_such_command", "{}", "Command no_such_command not found"},
      {"diff_text", "{}", "command diff_text missing required key args"},
      {"diff_text", R"({"args":{"left_path":"x"}})",
       "invalid args `args` for command `diff_text`: missing field `right_path`"},
      {"diff_text", R"({"args":[]})",
       "invalid args `args` for command `diff_text`: invalid type: sequence, expected struct DiffTextArgs"},
      {"diff_text", R"({"args":{"left_path":1,"right_path":"y"}})",
       "invalid args `args` for command `diff_text`: invalid type: integer `1`, expected a string"},
      {"diff_text", R"({"args":{"left_path":"x","left_path":"x","right_path":"y"}})",
       "invalid args `args` for command `diff_text`: duplicate field `left_path`"},
      {"diff_text", "{\"args\":{" + ok_args + R"(,"options":{"ignore_case":true,"ignore_case":false}}})",
       "invalid args `args` for command `diff_text`: duplicate field `ignore_case`"},
      {"diff_text", "{\"args\":{" + ok_args + R"(,"options":{"ignore_case":"yes"}}})",
       "invalid args `args` for command `diff_text`: invalid type: string \"yes\", expected a boolean"},
      {"diff_text", "{\"args\":{" + ok_args + R"(,"options":{"ignore_ws_change":null}}})",
       "invalid args `args` for command `diff_text`: invalid type: null, expected a boolean"},
      {"diff_text", "{\"args\":{" + ok_args + R"(,"options":{"normalize_patterns":[1]}}})",
       "invalid args `args` for command `diff_text`: invalid type: integer `1`, expected a string"},
      {"diff_text", "{\"args\":{},\"args\":{}}", "invalid args `args` for command `diff_text`: duplicate field `args`"},
  };
  for (const auto& c : cases) {
    auto r = call(c.command, c.json);
    EXPECT_EQ(r.exit_code, 1) << c.json;
    EXPECT_EQ(r.out, json_quote(c.message) + "\n") << c.json;
  }
}

TEST(CallArguments, UnknownKeysAreIgnored) {
  TempDir dir;
  const auto a = dir.write("a.txt", "Same\n");
  const auto b = dir.write("b.txt", "same\n");
  // ignoreCase is not a known key: the default (case matters) stays in force.
  auto r = call("diff_text", R"({"extra":1,"args":{"left_path":")" + a + R"(","right_path":")" + b +
                                 R"(","future":true,"options":{"ignoreCase":true}}})");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("\"hunk_count\":1"), std::string::npos);
}

TEST(CallUsage, BadArgumentTextIsAUsageError) {
  for (const std::string& json : std::initializer_list<std::string>{
           "[]", "not json", "{\"a\":", std::string(100000, '[') + std::string(100000, ']')}) {
    // Deep nesting goes through standard input: it is longer than one argument may be.
    auto r = run_process(SIDELANE_BINARY, {"call", "diff_text", "-"}, {}, json);
    EXPECT_EQ(r.exit_code, 2) << json.substr(0, 20);
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(r.err.empty());
  }
  auto missing_command = run_process(SIDELANE_BINARY, {"call"});
  EXPECT_EQ(missing_command.exit_code, 2);
}

// Refused before any window or single-instance work starts.
TEST(DesktopUsage, LaunchLinesItCannotUseAreUsageErrors) {
  const std::vector<std::vector<std::string>> lines{
      {"a", "b", "c", "d"},
      {"-o", "merged", "left", "right"},  // an output needs three paths
      {"--output=", "b", "l", "r"},       // and a name
      {"--wait"},                         // waiting needs something to show
      {"--wait", "one-path"},             // and a comparison or merge to leave
      {"-o", "merged"},
  };
  for (const auto& line : lines) {
    auto r = run_process(SIDELANE_BINARY, line);
    EXPECT_EQ(r.exit_code, 2) << line[0];
    EXPECT_NE(r.err.find("Run 'sidelane --help' for usage."), std::string::npos) << r.err;
  }
}

TEST(CallUsage, ArgumentsFromStandardInput) {
  TempDir dir;
  const auto a = dir.write("a.txt", "x\n");
  auto r = run_process(SIDELANE_BINARY, {"call", "diff_text", "-"}, {},
                       R"({"args":{"left_path":")" + a + R"(","right_path":")" + a + "\"}}");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\"hunk_count\":0"), std::string::npos);
}

TEST(CallDiffText, PathChecksComeBeforeReading) {
  TempDir dir;
  const auto file = dir.write("f.txt", "x\n");
  const auto folder = dir.path().string();
  const auto missing = (dir.path() / "missing.txt").string();
  const auto also_missing = (dir.path() / "also-missing.txt").string();
  auto args = [](const std::string& l, const std::string& r) {
    return R"({"args":{"left_path":")" + l + R"(","right_path":")" + r + "\"}}";
  };
  struct Case {
    std::string json;
    std::string message;
  };
  const Case cases[] = {
      // The left failure wins: the right path is never examined.
      {args(missing, also_missing), "无法访问左侧文件 " + missing + ": No such file or directory"},
      {args(file, missing), "无法访问右侧文件 " + missing + ": No such file or directory"},
      {args(folder, file), "左侧不是文件：" + folder},
      {args(file, folder), "右侧不是文件：" + folder},
      // Access comes before the is-a-file checks of either side.
      {args(folder, missing), "无法访问右侧文件 " + missing + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    auto r = call("diff_text", c.json);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(without_kind(r.out), app_error(c.message));
  }
}

// A file that a folder holds on one side only is opened against an empty
// path: that side is an empty file, its summary path stays empty.
TEST(CallDiffText, AnEmptyPathIsAnEmptySide) {
  TempDir dir;
  const auto file = dir.write("f.txt", "a\nb\nc\n");
  auto args = [](const std::string& l, const std::string& r) {
    return R"({"args":{"left_path":")" + l + R"(","right_path":")" + r + "\"}}";
  };
  struct Case {
    std::string left;
    std::string right;
    std::string hunk;
    std::string empty_summary;
  };
  const std::string summary = R"({"path":"","size":0,"encoding":"UTF-8","had_bom":false,"line_count":0,"eol":"NONE","replacement_chars":0})";
  const Case cases[] = {
      {"", file, R"({"kind":"insert","a_start":0,"a_count":0,"b_start":0,"b_count":3,"inline":[]})",
       R"({"left":)" + summary},
      {file, "", R"({"kind":"delete","a_start":0,"a_count":3,"b_start":0,"b_count":0,"inline":[]})",
       R"("right":)" + summary},
  };
  for (const auto& c : cases) {
    auto r = call("diff_text", args(c.left, c.right));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find(R"("hunks":[)" + c.hunk + "]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.empty_summary), std::string::npos) << r.out;
  }
  // Two empty paths still name nothing.
  auto none = call("diff_text", args("", ""));
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(without_kind(none.out), app_error("无法访问左侧文件 : No such file or directory"));
}

TEST(CallDiffText, SymbolicLinkToAFileCountsAsAFile) {
  TempDir dir;
  const auto file = dir.write("f.txt", "x\n");
  const auto link = (dir.path() / "link.txt").string();
  fs::create_symlink(file, link);
  auto r = call("diff_text", R"({"args":{"left_path":")" + link + R"(","right_path":")" + file + "\"}}");
  EXPECT_EQ(r.exit_code, 0) << r.out;
}

// The binary check as diff_text applies it: stray zeros and UTF-16 text
// without a mark load, executables and databases are refused.
TEST(CallDiffText, BinaryCheck) {
  using namespace std::string_literals;
  auto utf16le = [](std::u16string_view text) {
    std::string bytes;
    for (char16_t unit : text) bytes += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    return bytes;
  };
  std::string sqlite = "SQLite format 3\0\x10\0\x01\x01\0\x40\x20\x20\0\0\0\x02\0\0\0\x02"s;
  sqlite.resize(8192, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    const char* encoding;  // empty: refused as binary
  };
  const Case cases[] = {
      {"stray-zeros.log", "started\n\0\0worker 1 ready\nworker 2 ready\nworker 3 ready\nstopped\n"s, "UTF-8"},
      {"emoji.txt", utf16le(u"ok \U0001F600\U0001F600 build passed\n\U0001F600 deploy \U0001F680\n"), "UTF-16LE"},
      {"true.elf", read_file("/bin/true"), ""},
      {"app.db", sqlite, ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const auto path = dir.write(c.name, c.bytes);
    auto r = call("diff_text", R"({"args":{"left_path":)" + json_quote(path) + R"(,"right_path":)" + json_quote(path) + "}}");
    // looks_binary answers from the file's head as the loader decides.
    auto sniffed = call("looks_binary", R"({"path":)" + json_quote(path) + "}");
    EXPECT_EQ(sniffed.out, *c.encoding == '\0' ? "true\n" : "false\n") << c.name;
    if (*c.encoding == '\0') {
      EXPECT_EQ(r.exit_code, 1) << c.name;
      EXPECT_EQ(without_kind(r.out), app_error(path + " 是二进制文件，请使用文件夹对比或大文件字节对比")) << c.name;
      continue;
    }
    ASSERT_EQ(r.exit_code, 0) << c.name << ": " << r.out;
    rapidjson::Document reply;
    reply.Parse(r.out.c_str());
    ASSERT_TRUE(reply.IsObject()) << r.out;
    EXPECT_STREQ(reply["left"]["encoding"].GetString(), c.encoding) << c.name;
    EXPECT_EQ(reply["hunk_count"].GetUint(), 0u) << c.name;
  }
}

TEST(CallDiffText, UnreadableFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  const auto file = dir.write("secret.txt", "x\n");
  fs::permissions(file, fs::perms::none);
  auto r = call("diff_text", R"({"args":{"left_path":")" + file + R"(","right_path":")" + file + "\"}}");
  EXPECT_EQ(without_kind(r.out), app_error("无法读取 " + file + "：Permission denied"));
}

}  // namespace

namespace {

// The decode diagnostics go to standard output ahead of the reply line: one
// per decode, three for a GBK file of even length (GBK, UTF-16LE, UTF-16BE,
// in that order). The two files are loaded at the same time, yet each file's
// lines come together and the left file's first: a line does not name its
// file. A large GBK file takes long to decode three times, so the lines of a
// small file loaded beside it would otherwise come first or in between.
TEST(CallDiffText, EncodingDiagnosticsPrecedeTheReplyFileByFile) {
  TempDir dir;
  std::string gbk_text;
  for (int i = 0; i < 200000; ++i) gbk_text += "\xc4\xe3\xba\xc3\xca\xc0\xbd\xe7\n";  // 你好世界, 9 bytes a line
  const auto gbk = dir.write("gbk.txt", gbk_text);
  const auto utf8 = dir.write("utf8.txt", "hello\n");
  const std::string gbk_read = "read=" + std::to_string(gbk_text.size()) + " ";
  const std::vector<std::string> gbk_lines = {"ENCDBG GBK result=InputEmpty " + gbk_read,
                                              "ENCDBG UTF-16LE result=InputEmpty " + gbk_read,
                                              "ENCDBG UTF-16BE result=InputEmpty " + gbk_read};
  const std::string utf8_line = "ENCDBG UTF-8 result=InputEmpty read=6 text_chars=6";
  struct Case {
    std::string left;
    std::string right;
    std::vector<std::string> line_starts;  // each output line begins with its entry
  };
  const Case cases[] = {
      {gbk, utf8, {gbk_lines[0], gbk_lines[1], gbk_lines[2], utf8_line, "{\"left\":"}},
      {utf8, gbk, {utf8_line, gbk_lines[0], gbk_lines[1], gbk_lines[2], "{\"left\":"}},
  };
  for (const auto& c : cases) {
    auto r = run_process(SIDELANE_BINARY,
                         {"call", "diff_text", R"({"args":{"left_path":")" + c.left + R"(","right_path":")" + c.right + "\"}}"},
                         {}, {}, {"SIDELANE_ENC_DEBUG=1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines;
    std::stringstream out(r.out);
    for (std::string line; std::getline(out, line);) lines.push_back(line.substr(0, 200));
    ASSERT_EQ(lines.size(), c.line_starts.size()) << r.out.substr(0, 400);
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.line_starts[i], 0), 0u) << lines[i];
  }
  EXPECT_NE(run_process(SIDELANE_BINARY,
                        {"call", "diff_text", R"({"args":{"left_path":")" + gbk + R"(","right_path":")" + gbk + "\"}}"},
                        {}, {}, {"SIDELANE_ENC_DEBUG=1"})
                .out.find("ENCDBG GBK result=InputEmpty " + gbk_read + "text_chars=1000000\n"),
            std::string::npos);
}

// Megabyte lines are compared whole; detail is left out above 2000 bytes.
TEST(CallDiffText, MegabyteLines) {
  TempDir dir;
  std::string line(3 << 20, 'a');
  const auto left = dir.write("left.txt", line + "\n");
  line[line.size() / 2] = 'b';
  const auto right = dir.write("right.txt", line + "\n");
  auto r = call("diff_text", R"({"args":{"left_path":")" + left + R"(","right_path":")" + right + "\"}}");
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find(R"("hunks":[{"kind":"replace","a_start":0,"a_count":1,"b_start":0,"b_count":1,"inline":[]}])"),
            std::string::npos);
}

}  // namespace
