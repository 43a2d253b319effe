// merge_three, save_merged, probe_text and fetch_range seen from outside,
// through `sidelane call`: golden merges, exact messages, and saves that fail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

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
using sidelane::test_support::ProcessResult;
using sidelane::test_support::run_process;
using sidelane::test_support::TempDir;

// Zero bytes at both parities: binary content, not UTF-16 text.
std::string binary_bytes() {
  std::string bytes;
  // Ten copies of a 10-byte block, 100 bytes in all. Each block has zero bytes at offsets 2 and 3,
  // one even and one odd.
  for (int i = 0; i < 10; ++i) bytes.append("ab\0\0cdefgh", 10);
  return bytes;
}

// Every path goes through json_quote, so temporary paths containing spaces, quotes or backslashes
// still form valid JSON.
std::string merge_args(const std::string& base, const std::string& left, const std::string& right) {
  return R"({"args":{"base_path":)" + json_quote(base) + R"(,"left_path":)" + json_quote(left) +
         R"(,"right_path":)" + json_quote(right) + "}}";
}

// The defaults describe plain UTF-8 with no BOM and LF line ends. `lines_json` is inserted raw and
// must already be a JSON array of strings.
std::string save_args(const std::string& path, const std::string& lines_json, const std::string& encoding = "UTF-8",
                      bool had_bom = false, const std::string& eol = "LF") {
  return R"({"args":{"path":)" + json_quote(path) + R"(,"lines":)" + lines_json + R"(,"encoding":)" +
         json_quote(encoding) + R"(,"had_bom":)" + (had_bom ? "true" : "false") + R"(,"eol":)" + json_quote(eol) +
         "}}";
}

// `start` and `count` are spliced in as text rather than as C++ integers. This lets cases send
// negative numbers, values past 2^64 and other out-of-range numbers to the decoder.
std::string fetch_args(const std::string& path, const std::string& start, const std::string& count) {
  return R"({"args":{"path":)" + json_quote(path) + R"(,"start_line":)" + start + R"(,"count":)" + count + "}}";
}

// Collects the names directly inside `dir`, without recursing. Tests compare this set before and
// after a failed save to show that no temporary file was left behind.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// Each folder under data/merge holds base.txt, left.txt, right.txt and the
// exact reply of merge_three in expected.out. Run with
// SIDELANE_UPDATE_GOLDEN=1 to rewrite the expectations after a reviewed change.
TEST(CallMergeThree, GoldenFixtures) {
  // The lambda ignores the folder it receives and always returns the same relative names. Those
  // names only resolve against the directory the helper runs each call in.
  sidelane::test_support::check_golden_folders(fs::path(SIDELANE_TEST_DATA_DIR) / "merge", "merge_three",
                                               [](const fs::path&) {
                                                 return merge_args("base.txt", "left.txt", "right.txt");
                                               });
}

TEST(CallMergeThree, LoadFailures) {
  TempDir dir;
  const auto text = dir.write("text.txt", "a\n");
  const auto binary = dir.write("binary.bin", binary_bytes());
  const auto missing = (dir.path() / "missing.txt").string();
  struct Case {
    std::string json, message;
  };
  // In the second case the base is binary while left and right are both missing. The expected
  // message names only the binary base, so the base is reported before the other two sides.
  const Case cases[] = {
      {merge_args(text, text, missing), "无法读取 " + missing + "：No such file or directory"},
      {merge_args(binary, missing, missing), binary + " 是二进制文件，请使用文件夹对比或大文件字节对比"},
  };
  for (const auto& c : cases) {
    auto r = call("merge_three", c.json);
    EXPECT_EQ(r.exit_code, 1);
    // The whole reply is compared once its kind is removed, not just a substring of the message.
    EXPECT_EQ(without_kind(r.out), app_error(c.message));
  }
}

TEST(CallMergeCommands, ShellMessages) {
  struct Case {
    std::string command, json, message;
  };
  // Holds every save_merged field except `eol`. It provokes the missing-field error and also
  // serves as a prefix that a second `had_bom` then duplicates.
  const std::string save_ok = R"("path":"p","lines":[],"encoding":"UTF-8","had_bom":false)";
  // These failures happen while decoding arguments, and each reply is a bare JSON string, not an
  // app_error object. Fields placed at the top level instead of inside `args` still count as a
  // missing `args`. 2^64 does not fit any integer kind, so it is read as a double and reported as
  // floating point.
  const Case cases[] = {
      {"merge_three", "{}", "command merge_three missing required key args"},
      {"merge_three", R"({"base_path":"a","left_path":"b","right_path":"c"})",
       "command merge_three missing required key args"},
      {"merge_three", R"({"args":{"base_path":"a","left_path":"b"}})",
       "invalid args `args` for command `merge_three`: missing field `right_path`"},
      {"merge_three", R"({"args":"a"})",
       "invalid args `args` for command `merge_three`: invalid type: string \"a\", expected struct MergeThreeArgs"},
      {"merge_three", R"({"args":{"base_path":null,"left_path":"b","right_path":"c"}})",
       "invalid args `args` for command `merge_three`: invalid type: null, expected a string"},
      {"save_merged", "{}", "command save_merged missing required key args"},
      {"save_merged", "{\"args\":{" + save_ok + "}}",
       "invalid args `args` for command `save_merged`: missing field `eol`"},
      {"save_merged", R"({"args":{"path":"p","lines":"a","encoding":"UTF-8","had_bom":false,"eol":"LF"}})",
       "invalid args `args` for command `save_merged`: invalid type: string \"a\", expected a sequence"},
      {"save_merged", R"({"args":{"path":"p","lines":["a",2],"encoding":"UTF-8","had_bom":false,"eol":"LF"}})",
       "invalid args `args` for command `save_merged`: invalid type: integer `2`, expected a string"},
      {"save_merged", "{\"args\":{" + save_ok + R"(,"had_bom":true,"eol":"LF"}})",
       "invalid args `args` for command `save_merged`: duplicate field `had_bom`"},
      {"save_merged", R"({"args":{"path":"p","lines":[],"encoding":"UTF-8","had_bom":1,"eol":"LF"}})",
       "invalid args `args` for command `save_merged`: invalid type: integer `1`, expected a boolean"},
      {"fetch_range", R"({"args":{"path":"p","start_line":0}})",
       "invalid args `args` for command `fetch_range`: missing field `count`"},
      {"fetch_range", R"({"args":{"path":"p","start_line":-1,"count":1}})",
       "invalid args `args` for command `fetch_range`: invalid value: integer `-1`, expected u64"},
      {"fetch_range", R"({"args":{"path":"p","start_line":0,"count":18446744073709551616}})",
       "invalid args `args` for command `fetch_range`: invalid type: floating point `1.8446744073709552e+19`, "
       "expected u64"},
      {"fetch_range", R"({"args":{"path":"p","start_line":"0","count":1}})",
       "invalid args `args` for command `fetch_range`: invalid type: string \"0\", expected u64"},
  };
  for (const auto& c : cases) {
    auto r = call(c.command, c.json);
    EXPECT_EQ(r.exit_code, 1) << c.json;
    // The exact stdout is expected, including the trailing newline, with no kind removed.
    EXPECT_EQ(r.out, json_quote(c.message) + "\n") << c.json;
  }
}

TEST(CallSaveMerged, WritesTheFileAndRepliesThePathAsGiven) {
  TempDir dir;
  // A relative path is resolved against the working directory, here the temporary folder. The
  // reply echoes "out.txt" exactly as given, not resolved to an absolute path.
  auto r = call("save_merged", save_args("out.txt", R"(["a","😀"])", "UTF-16LE", true, "CRLF"), dir.path().string());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "\"out.txt\"\n");
  EXPECT_EQ(read_file(dir.path() / "out.txt"),
            std::string("\xFF\xFE" "a\0\r\0\n\0\x3D\xD8\x00\xDE\r\0\n\0", 16));
}

TEST(CallSaveMerged, FailuresLeaveTheFolderAsItWas) {
  TempDir dir;
  const auto existing = dir.write("existing.txt", "old\n");
  const auto folder = (dir.path() / "folder").string();
  fs::create_directory(folder);
  const auto missing_parent = (dir.path() / "missing/out.txt").string();
  struct Case {
    std::string path, message;
  };
  // The three cases cover a missing parent folder, a target that is itself a folder, and a path
  // that uses a regular file as a folder. Each shows the system's own error text after the path.
  const Case cases[] = {
      {missing_parent, "保存失败 " + missing_parent + ": No such file or directory"},
      {folder, "保存失败 " + folder + ": Is a directory"},
      {existing + "/child.txt", "保存失败 " + existing + "/child.txt: Not a directory"},
  };
  // Snapshot of the folder taken before any save. After all three failures the names must be
  // unchanged and the existing file must still hold its old content.
  const auto before = names_in(dir.path());
  for (const auto& c : cases) {
    auto r = call("save_merged", save_args(c.path, R"(["new"])"));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(without_kind(r.out), app_error(c.message));
  }
  EXPECT_EQ(names_in(dir.path()), before);
  EXPECT_EQ(read_file(existing), "old\n");
}

// Permissions do not stop the superuser, so when the tests run as root the
// call runs as the unprivileged user `nobody`, provided that user can reach
// the program and the temporary folders.
class Unprivileged {
 public:
  // A non-root user is already bound by permissions and runs the program directly. As root without
  // setpriv, `m_ready` stays false and the test skips with `m_why_not`.
  Unprivileged() {
    if (::geteuid() != 0) {
      m_ready = true;
      return;
    }
    if (!fs::exists(SETPRIV)) {
      m_why_not = "running as root without setpriv";
      return;
    }
    // The call's start-up may write configuration and logs under home.
    const auto home = (m_home.path() / "home").string();
    fs::create_directory(home);
    // Both the temporary folder and `home` inside it are opened to everyone, so the unprivileged
    // user can reach `home` and write to it.
    fs::permissions(m_home.path(), fs::perms::all);
    fs::permissions(home, fs::perms::all);
    // setpriv switches the real and effective user and group to 65534 and drops supplementary
    // groups. It then runs env, which points HOME and the XDG folders at `home` before the program
    // starts.
    m_prefix = {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/env"};
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
      m_prefix.push_back(std::string(var) + "=" + home);
    // Two probes run as the unprivileged user: running the binary with --version, and `test -w` on
    // `home`. If either fails, the test cannot run meaningfully, so `m_ready` stays false.
    auto can_run = run_process(SETPRIV, with_prefix({SIDELANE_BINARY, "--version"}));
    auto can_write = run_process(SETPRIV, with_prefix({"test", "-w", home}));
    if (can_run.exit_code != 0 || can_write.exit_code != 0) {
      m_why_not = "user nobody cannot run the program or write the temporary folder";
      return;
    }
    m_ready = true;
  }
  [[nodiscard]] bool ready() const { return m_ready; }
  [[nodiscard]] const std::string& why_not() const { return m_why_not; }

  // As root this always goes through setpriv, so callers must check ready() first. Without setpriv
  // the prefix would be empty and the call would not run.
  ProcessResult call(const std::string& command, const std::string& json) const {
    if (::geteuid() != 0) return run_process(SIDELANE_BINARY, {"call", command, json});
    return run_process(SETPRIV, with_prefix({SIDELANE_BINARY, "call", command, json}));
  }

 private:
  static constexpr const char* SETPRIV = "/usr/bin/setpriv";

  // Returns a copy: the prefix first, then the given arguments. `m_prefix` itself is left
  // unchanged.
  std::vector<std::string> with_prefix(const std::vector<std::string>& args) const {
    std::vector<std::string> all = m_prefix;
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }

  // Owns the folder that holds `home`, which lives as long as this object and so outlives every
  // call made through it.
  TempDir m_home;
  std::vector<std::string> m_prefix;
  bool m_ready = false;
  std::string m_why_not;
};

TEST(CallSaveMerged, ReadOnlyTargetsStayUntouched) {
  Unprivileged user;
  if (!user.ready()) GTEST_SKIP() << user.why_not();
  TempDir dir;
  // Opens the test folder to everyone so the unprivileged user can reach both targets.
  fs::permissions(dir.path(), fs::perms::all);
  // A read-only file in a writable folder: replacing it by renaming would
  // be allowed by the folder, but the file itself must not be written.
  const auto read_only_file = dir.write("read-only.txt", "old\n");
  fs::permissions(read_only_file, static_cast<fs::perms>(0444));
  // A writable file in a read-only folder: no temporary file can be made.
  const auto locked_folder = dir.path() / "locked";
  const auto in_locked_folder = dir.write("locked/file.txt", "old\n");
  // The file is made writable by everyone before its folder is locked. Locking the folder first
  // would block creating the file, and the file's own mode would otherwise hide the folder's
  // effect.
  fs::permissions(in_locked_folder, fs::perms::all);
  fs::permissions(locked_folder, static_cast<fs::perms>(0555));

  // Both targets must fail with "Permission denied" and keep their old content.
  for (const auto& path : {read_only_file, in_locked_folder}) {
    auto r = user.call("save_merged", save_args(path, R"(["new"])"));
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(without_kind(r.out), app_error("保存失败 " + path + ": Permission denied"));
    EXPECT_EQ(read_file(path), "old\n");
  }
  // Neither folder may gain a temporary file or a partly written copy.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"read-only.txt", "locked"}));
  EXPECT_EQ(names_in(locked_folder), (std::set<std::string>{"file.txt"}));
}

// A write that fails midway, here at a file-size limit as it would on a full
// disk, leaves the old file whole and no temporary file behind.
TEST(CallSaveMerged, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  // A separate home keeps the program's start-up files out of `dir`, which the check at the end
  // expects to hold only merged.txt.
  TempDir home;  // the call's start-up writes its own small files here
  const auto path = dir.write("merged.txt", "the old content\n");
  std::string lines = "[";
  // 40000 array entries of roughly 25–30 bytes each. This yields the 1.1 MB of new text mentioned
  // below, far past the 256-block limit.
  for (int i = 0; i < 40000; ++i) lines += (i ? "," : "") + json_quote("line " + std::to_string(i) + " of the new text");
  lines += "]";
  // In `sh -c`, the word "sh" becomes $0 and the remaining words become "$@": env, its variables,
  // then the program. `exec` replaces the shell, so the lowered limit and the ignored signal carry
  // over to the program.
  std::vector<std::string> command = {"-c", "trap '' XFSZ; ulimit -f 256; exec \"$@\"", "sh", "/usr/bin/env"};
  for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    command.push_back(std::string(var) + "=" + home.path().string());
  // The JSON goes in as the fourth argument of run_process, not on the command line, alongside the
  // "-" argument.
  command.insert(command.end(), {SIDELANE_BINARY, "call", "save_merged", "-"});
  // The limit stops writes past 256 blocks (at most 256 KiB), well inside
  // the 1.1 MB of new text; SIGXFSZ is ignored so that the write reports
  // the error instead of ending the process.
  auto r = run_process("/bin/sh", command, {}, save_args(path, lines));
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(without_kind(r.out), app_error("保存失败 " + path + ": File too large"));
  const std::string content = read_file(path);
  // EXPECT_TRUE is used instead of EXPECT_EQ so a failure prints only the size and the first 80
  // bytes, not up to a megabyte of text.
  EXPECT_TRUE(content == "the old content\n") << content.size() << " bytes: " << content.substr(0, 80);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"merged.txt"}));
}

// The form probe_text reports is the one save_merged writes back: the
// file's lines saved in that form give its bytes back.
TEST(CallProbeText, ReportsTheFormSavingWritesBack) {
  TempDir dir;
  struct Case {
    std::string name, bytes, lines, reply;
  };
  // Each case pairs a file's bytes with the lines it decodes to and the reply probe_text must
  // give. The cases cover plain UTF-8, UTF-8 with a mark and CRLF, UTF-16LE, and GBK.
  const Case cases[] = {
      {"utf8.txt", "a\nb\n", R"(["a","b"])", R"({"encoding":"UTF-8","had_bom":false,"eol":"LF"})"},
      {"bom-crlf.txt", "\xEF\xBB\xBF" "a\r\nb\r\n", R"(["a","b"])",
       R"({"encoding":"UTF-8 BOM","had_bom":true,"eol":"CRLF"})"},
      {"utf16le.txt", std::string("\xFF\xFE" "a\0\r\0\n\0", 8), R"(["a"])",
       R"({"encoding":"UTF-16LE","had_bom":true,"eol":"CRLF"})"},
      {"gbk.txt", "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4\n", R"(["中文测试"])",
       R"({"encoding":"GBK","had_bom":false,"eol":"LF"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.write(c.name, c.bytes);
    auto r = call("probe_text", R"({"path":)" + json_quote(path) + "}");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.out, c.reply + "\n");
    const auto copy = (dir.path() / ("copy-" + c.name)).string();
    // The reply's three fields are save_merged's last three, in order.
    auto saved = call("save_merged", R"({"args":{"path":)" + json_quote(copy) + R"(,"lines":)" + c.lines + "," +
                                         c.reply.substr(1) + "}");
    ASSERT_EQ(saved.exit_code, 0) << saved.out;
    // Saving the decoded lines in the reported form must rebuild the original bytes exactly.
    EXPECT_EQ(read_file(copy), c.bytes);
  }
}

TEST(CallProbeText, Failures) {
  TempDir dir;
  const auto binary = dir.write("binary.bin", binary_bytes());
  const auto missing = (dir.path() / "missing.txt").string();
  const auto folder = dir.path().string();
  struct Case {
    std::string json, out;
  };
  // The last two cases fail while decoding arguments and reply with a bare string. probe_text
  // takes `path` at the top level, not inside `args`.
  const Case cases[] = {
      {R"({"path":)" + json_quote(missing) + "}", app_error("无法读取 " + missing + "：No such file or directory")},
      {R"({"path":)" + json_quote(folder) + "}", app_error("不是文件：" + folder)},
      {R"({"path":)" + json_quote(binary) + "}", app_error(binary + " 是二进制文件，请使用文件夹对比或大文件字节对比")},
      {"{}", json_quote("command probe_text missing required key path") + "\n"},
      {R"({"path":1})", json_quote("invalid args `path` for command `probe_text`: invalid type: integer `1`, expected a string") + "\n"},
  };
  for (const auto& c : cases) {
    auto r = call("probe_text", c.json);
    EXPECT_EQ(r.exit_code, 1) << c.json;
    EXPECT_EQ(without_kind(r.out), c.out) << c.json;
  }
}

TEST(CallFetchRange, Windows) {
  TempDir dir;
  const auto two_lines = dir.write("two.txt", "a\nb\n");
  const auto crlf = dir.write("crlf.txt", "x\r\ny\r\r\n");
  const auto missing = (dir.path() / "missing.txt").string();
  struct Case {
    std::string json, out;
    int exit_code;
  };
  const Case cases[] = {
      {fetch_args(two_lines, "1", "5"), R"({"start_line":1,"lines":["b",""]})", 0},
      {fetch_args(crlf, "0", "2"), R"({"start_line":0,"lines":["x","y"]})", 0},
      {fetch_args(two_lines, "18446744073709551615", "18446744073709551615"),
       R"({"start_line":18446744073709551615,"lines":[]})", 0},
      {fetch_args(two_lines, "1", "18446744073709551615"), R"({"start_line":1,"lines":["b",""]})", 0},
      {fetch_args(missing, "0", "1"), app_error("无法读取 " + missing + ": No such file or directory"), 1},
  };
  for (const auto& c : cases) {
    auto r = call("fetch_range", c.json);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.json;
    EXPECT_EQ(without_kind(r.out), c.exit_code == 0 ? c.out + "\n" : c.out) << c.json;
  }
}

}  // namespace
