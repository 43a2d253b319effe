// The kind and parameters of a failure, each made by its real cause through
// `sidelane call`: what the interface acts on and words the message from.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/call_helpers.h"
#include "../support/run_process.h"
#include "../support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sidelane::test_support::json_quote;
using sidelane::test_support::run_process;
using sidelane::test_support::TempDir;

// Builds the request body shared by diff_text, diff_big and diff_dirs. `options` is spliced in as
// raw JSON text, so callers must pass valid JSON; the default sends an explicit `null` rather than
// leaving the key out.
std::string pair_args(const std::string& left, const std::string& right, const std::string& options = "null") {
  return R"({"args":{"left_path":)" + json_quote(left) + R"(,"right_path":)" + json_quote(right) +
         R"(,"options":)" + options + "}}";
}

// Serialises a parsed value back to compact JSON so `params` can be compared as one string.
// Members keep their parsed order, so an expected string must list keys in the order the program
// writes them.
std::string json_of(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  value.Accept(w);
  // Built from pointer and size so that embedded NUL bytes survive the copy.
  return {buffer.GetString(), buffer.GetSize()};
}

TEST(FailureKinds, EachFailureNamesItsKindAndParameters) {
  TempDir dir;
  const std::string text = dir.write("a.txt", "a\n");
  // Twelve bytes: a four-byte header followed by eight zero bytes. The explicit length is required
  // because the literal contains NULs, which would otherwise end the string after four bytes.
  const std::string binary = dir.write("a.bin", std::string("\x7f" "ELF\0\0\0\0\0\0\0\0", 12));
  const std::string folder = dir.path().string();
  // Neither path is ever created. `no_folder` sits under a folder named "no" that does not exist,
  // so writing to it fails with the same no-such-file cause as reading a missing file.
  const std::string missing = (dir.path() / "missing.txt").string();
  const std::string no_folder = (dir.path() / "no" / "out.txt").string();
  const std::string pipe = (dir.path() / "pipe").string();
  // A named pipe exists but is not a regular file, which gives fetch_range its not_a_file case.
  // The test stops here if the pipe cannot be made.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A database that is no database: the rule and history commands refuse.
  TempDir config;
  fs::create_directories(config.path() / "sidelane");
  // Fills sidelane.db with 4096 'z' bytes under a private config folder. Only the list_history
  // case points the program at this folder, through `broken_store`.
  std::ofstream(config.path() / "sidelane" / "sidelane.db", std::ios::binary) << std::string(4096, 'z');
  const std::string broken_store = "XDG_CONFIG_HOME=" + config.path().string();

  // `env` holds extra NAME=value entries for the child process. It is empty for every case except
  // the database one.
  struct Case {
    const char* name;
    std::string command;
    std::string json;
    std::string kind;
    std::string params;
    std::vector<std::string> env = {};
  };
  // The platform's message for a missing path. It is reused by every case whose failure comes from
  // a path that does not exist.
  const std::string cause_enoent = R"("cause":"No such file or directory")";
  const Case cases[] = {
      {"a missing left file", "diff_text", pair_args(missing, text), "not_found",
       R"({"path":)" + json_quote(missing) + R"(,"side":"left",)" + cause_enoent + "}"},
      {"a folder as the right file", "diff_text", pair_args(text, folder), "not_a_file",
       R"({"path":)" + json_quote(folder) + R"(,"side":"right"})"},
      {"binary content", "diff_text", pair_args(binary, text), "binary_file",
       R"({"path":)" + json_quote(binary) + "}"},
      {"an ignore-line pattern", "diff_text", pair_args(text, text, R"({"ignore_line_patterns":["("]})"),
       "bad_pattern", R"({"rule":"ignore_line","pattern":"(","cause":"missing ): ("})"},
      {"a tolerance pattern in the large-file comparison", "diff_big",
       pair_args(text, text, R"({"normalize_patterns":["a{2,1}"]})"), "bad_pattern",
       R"({"rule":"normalize","pattern":"a{2,1}","cause":"invalid repetition size: {2,1}"})"},
      {"a file as the left folder", "diff_dirs", pair_args(text, folder), "not_a_folder",
       R"({"path":)" + json_quote(text) + R"(,"side":"left"})"},
      {"an ignore glob", "diff_dirs", pair_args(folder, folder, R"({"ignore_patterns":["[x"]})"), "bad_pattern",
       R"({"rule":"ignore_glob","pattern":"[x","cause":"error parsing glob '[x': unclosed character class; )"
       R"(missing ']'"})"},
      {"a missing file to probe", "probe_text", R"({"path":)" + json_quote(missing) + "}", "cannot_read",
       R"({"path":)" + json_quote(missing) + "," + cause_enoent + "}"},
      {"a folder to probe", "probe_text", R"({"path":)" + json_quote(folder) + "}", "not_a_file",
       R"({"path":)" + json_quote(folder) + "}"},
      {"a missing file to page", "fetch_range",
       R"({"args":{"path":)" + json_quote(missing) + R"(,"start_line":0,"count":1}})", "cannot_read",
       R"({"path":)" + json_quote(missing) + "," + cause_enoent + "}"},
      {"a pipe to page", "fetch_range", R"({"args":{"path":)" + json_quote(pipe) + R"(,"start_line":0,"count":1}})",
       "not_a_file", R"({"path":)" + json_quote(pipe) + R"(,"cause":"不是文件"})"},
      {"a missing file for the byte comparison", "diff_binary",
       R"({"leftPath":)" + json_quote(missing) + R"(,"rightPath":)" + json_quote(text) + "}", "cannot_read",
       R"({"path":)" + json_quote(missing) + "," + cause_enoent + "}"},
      {"saving into a missing folder", "save_merged",
       R"({"args":{"path":)" + json_quote(no_folder) + R"(,"lines":["x"],"encoding":"UTF-8","had_bom":false,"eol":"LF"}})",
       "cannot_write", R"({"path":)" + json_quote(no_folder) + "," + cause_enoent + "}"},
      {"a report into a missing folder", "batch_report",
       R"({"args":{"pairs":[],"output_path":)" + json_quote(no_folder) + "}}", "cannot_write",
       R"({"path":)" + json_quote(no_folder) + "," + cause_enoent + "}"},
      {"a database that does not open", "list_history", "{}", "store_unavailable",
       R"({"cause":"file is not a database"})", {broken_store}},
      {"an opener refusing a relative path", "open_path", R"({"path":"relative/x"})", "open_failed",
       R"({"cause":"只能打开已存在的绝对路径或 https 地址"})"},
  };
  // Each case starts the real binary as its own process. SCOPED_TRACE adds the case name to any
  // failure reported inside the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run_process(SIDELANE_BINARY, {"call", c.command, c.json}, {}, {}, c.env);
    // Every failure listed above must exit with status 1. On a mismatch, stdout and stderr are
    // printed to show what happened instead.
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    rapidjson::Document reply;
    reply.Parse(r.out.c_str());
    // This is an ASSERT inside the loop, so a reply lacking `kind` or `params` ends the whole test
    // and skips the remaining cases.
    ASSERT_TRUE(reply.IsObject() && reply.HasMember("kind") && reply.HasMember("params")) << r.out;
    EXPECT_STREQ(reply["kind"].GetString(), c.kind.c_str());
    // The comparison is on serialised text, so key order, escaping and the exact wording of
    // `cause` must all match.
    EXPECT_EQ(json_of(reply["params"]), c.params);
  }
}

}  // namespace
