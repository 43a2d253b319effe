// Every command that takes a path, given a pipe, a socket, a character or
// block device or a folder where it wants a file: it answers at once with
// its "not a file" or "cannot read" message, never waits on a pipe or reads
// a device without end, and leaves the special file as it was.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../support/call_helpers.h"
#include "../support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sidelane::test_support::app_error;
using sidelane::test_support::without_kind;
using sidelane::test_support::json_quote;
using sidelane::test_support::run_process;
using sidelane::test_support::TempDir;

// A command that hangs fails here instead of holding the suite.
constexpr const char* TIMEOUT_PROGRAM = "/usr/bin/timeout";
// The limit handed to timeout, in seconds, bounds every call in both tests below.
constexpr const char* CALL_TIME_LIMIT = "20";
// timeout exits with 124 when it had to stop the command; a refusal is expected to exit with 1, so
// 124 marks a hang rather than a wrong answer.
constexpr int TIMED_OUT = 124;

// One path under test; kind names it in the trace, and is_folder selects the folder form of the
// expected message.
struct SpecialFile {
  std::string kind;
  std::string path;
  bool is_folder = false;
};

// A block device: an existing one, else one made here (root may, in most
// containers); none when neither is possible.
std::optional<std::string> block_device(const TempDir& dir) {
  // The error_code overload keeps a missing or unreadable /dev from throwing; the loop then sees
  // no entries.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/dev", ec)) {
    struct stat st {};
    // lstat is used so that a symlink in /dev is not taken for the device it points to; the first
    // real block device found is returned.
    if (::lstat(entry.path().c_str(), &st) == 0 && S_ISBLK(st.st_mode)) return entry.path().string();
  }
  const std::string made = (dir.path() / "block").string();
  // When /dev holds none, mknod tries to create one in the temporary folder; without the privilege
  // it fails and the block case is left out.
  if (::mknod(made.c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0) return made;
  return std::nullopt;
}

class SpecialFiles : public ::testing::Test {
 protected:
  // Every special file is made inside the per-test temporary folder; an ASSERT failing here stops
  // the test before any command runs.
  void SetUp() override {
    const std::string fifo = (dir.path() / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The socket must be bound and listening for "sock" to exist as a socket file; m_socket stays
    // open until TearDown.
    m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (dir.path() / "sock").string();
    socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(m_socket, 1), 0);
    // Only the folder entry sets is_folder; its path is just recorded here, and the folder itself
    // is created on the next step.
    kinds = {{"named pipe", fifo},
             {"socket", socket_path},
             {"endless character device", "/dev/zero"},
             {"empty character device", "/dev/null"},
             {"folder", (dir.path() / "folder").string(), true}};
    fs::create_directory(dir.path() / "folder");
    // With the optional block device there are five or six kinds.
    if (auto block = block_device(dir)) kinds.push_back({"block device", *block});
    // The ordinary file placed on whichever side of a command is not under test.
    regular = dir.write("regular.txt", "a\nb\n");
  }
  // Closing the socket leaves its file in the temporary folder, removed with the rest.
  void TearDown() override { ::close(m_socket); }

  TempDir dir;
  std::vector<SpecialFile> kinds;
  std::string regular;

 private:
  int m_socket = -1;
};

// Each kind is run against each command, and every call must refuse with that command's exact
// message.
TEST_F(SpecialFiles, EveryPathTakingCommandAnswersAtOnce) {
  struct Command {
    std::string name;
    std::function<std::string(const std::string& path)> args;
    // The message for a special file, and for a folder where that differs.
    std::function<std::string(const std::string& path, bool folder)> message;
  };
  // The regular file's path, already JSON-quoted, is spliced into the argument that is not being
  // tested.
  const std::string r = json_quote(regular);
  // A folder gets the system's "Is a directory" cause; every other kind gets the application's own
  // not-a-file cause.
  const auto system_cause = [](bool folder) { return std::string(folder ? "Is a directory" : "不是文件"); };
  // diff_text and diff_big appear twice, testing the left and then the right side. The messages
  // must match byte for byte: fetch_range, save_merged and batch_report use an ASCII colon and
  // space, while the others use the full-width colon. Commands whose message ignores the folder
  // flag give the same text for a folder.
  const std::vector<Command> commands = {
      {"diff_text", [&](auto p) { return R"({"args":{"left_path":)" + json_quote(p) + R"(,"right_path":)" + r + "}}"; },
       [](auto p, bool) { return "左侧不是文件：" + p; }},
      {"diff_text", [&](auto p) { return R"({"args":{"left_path":)" + r + R"(,"right_path":)" + json_quote(p) + "}}"; },
       [](auto p, bool) { return "右侧不是文件：" + p; }},
      {"diff_big", [&](auto p) { return R"({"args":{"left_path":)" + json_quote(p) + R"(,"right_path":)" + r + "}}"; },
       [&](auto p, bool f) { return "无法打开 " + p + "：" + system_cause(f); }},
      {"diff_big", [&](auto p) { return R"({"args":{"left_path":)" + r + R"(,"right_path":)" + json_quote(p) + "}}"; },
       [&](auto p, bool f) { return "无法打开 " + p + "：" + system_cause(f); }},
      {"diff_binary", [&](auto p) { return R"({"leftPath":)" + r + R"(,"rightPath":)" + json_quote(p) + "}"; },
       [&](auto p, bool f) { return "无法读取 " + p + "：" + system_cause(f); }},
      {"fetch_range", [&](auto p) { return R"({"args":{"path":)" + json_quote(p) + R"(,"start_line":0,"count":5}})"; },
       [&](auto p, bool f) { return "无法读取 " + p + ": " + system_cause(f); }},
      {"fetch_bytes", [&](auto p) { return R"({"args":{"path":)" + json_quote(p) + R"(,"offset":0,"length":16}})"; },
       [&](auto p, bool f) { return "无法读取 " + p + "：" + system_cause(f); }},
      {"probe_text", [&](auto p) { return R"({"path":)" + json_quote(p) + "}"; },
       [](auto p, bool) { return "不是文件：" + p; }},
      {"looks_binary", [&](auto p) { return R"({"path":)" + json_quote(p) + "}"; },
       [&](auto p, bool f) { return "无法读取 " + p + "：" + system_cause(f); }},
      {"merge_three",
       [&](auto p) {
         // Only the left side holds the special file; base and right are the regular file.
         return R"({"args":{"base_path":)" + r + R"(,"left_path":)" + json_quote(p) + R"(,"right_path":)" + r + "}}";
       },
       [&](auto p, bool f) { return "无法读取 " + p + "：" + system_cause(f); }},
      {"save_merged",
       [&](auto p) {
         // save_merged and batch_report write to the path instead of reading it; they too must
         // refuse, and the checks after the loop show nothing was replaced.
         return R"({"args":{"path":)" + json_quote(p) + R"(,"lines":["x"],"encoding":"UTF-8","had_bom":false,"eol":"LF"}})";
       },
       [&](auto p, bool f) { return "保存失败 " + p + ": " + system_cause(f); }},
      {"batch_report",
       [&](auto p) { return R"({"args":{"pairs":[],"output_path":)" + json_quote(p) + "}}"; },
       [&](auto p, bool f) { return "写入报表失败 " + p + ": " + system_cause(f); }},
  };
  // With five or six kinds and twelve commands, this makes 60 or 72 bounded calls.
  for (const SpecialFile& kind : kinds) {
    for (const Command& command : commands) {
      SCOPED_TRACE(command.name + " on a " + kind.kind);
      // The JSON built by args is passed as a single argument after the command name.
      auto result = run_process(TIMEOUT_PROGRAM, {CALL_TIME_LIMIT, SIDELANE_BINARY, "call", command.name, command.args(kind.path)});
      // An ASSERT here ends the whole test at the first hang, instead of waiting out the limit
      // again on every later call.
      ASSERT_NE(result.exit_code, TIMED_OUT) << "the command hung";
      EXPECT_EQ(result.exit_code, 1) << result.err;
      EXPECT_EQ(without_kind(result.out), app_error(command.message(kind.path, kind.is_folder)));
    }
  }
  // Nothing was replaced by a file of the same name.
  EXPECT_TRUE(fs::is_fifo(dir.path() / "pipe"));
  // /dev/null is checked as well, since the two writing commands were aimed at it.
  EXPECT_TRUE(fs::is_socket(dir.path() / "sock"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// The folder comparison takes folders: anything else on either side is
// refused by name, and special files inside a folder are listed, never read.
TEST_F(SpecialFiles, FolderComparisonRefusesThemAsRootsAndNeverReadsThemInside) {
  // The folder kind is skipped because a folder is a valid root for diff_dirs.
  for (const SpecialFile& kind : kinds) {
    if (kind.is_folder) continue;
    SCOPED_TRACE(kind.kind);
    // The right root is the real temporary folder, so only the left-side refusal can be reported.
    auto result = run_process(TIMEOUT_PROGRAM, {CALL_TIME_LIMIT, SIDELANE_BINARY, "call", "diff_dirs",
                                          R"({"args":{"left_path":)" + json_quote(kind.path) + R"(,"right_path":)" +
                                              json_quote(dir.path().string()) + "}}"});
    ASSERT_NE(result.exit_code, TIMED_OUT);
    EXPECT_EQ(without_kind(result.out), app_error("左侧不是目录：" + kind.path));
  }
  // The second folder holds only a pipe and is compared against the folder full of special files;
  // exiting 0 within the limit shows their entries were listed without being opened.
  TempDir other;
  ASSERT_EQ(::mkfifo((other.path() / "pipe").c_str(), 0600), 0);
  auto result = run_process(TIMEOUT_PROGRAM, {CALL_TIME_LIMIT, SIDELANE_BINARY, "call", "diff_dirs",
                                        R"({"args":{"left_path":)" + json_quote(dir.path().string()) +
                                            R"(,"right_path":)" + json_quote(other.path().string()) + "}}"});
  ASSERT_NE(result.exit_code, TIMED_OUT);
  EXPECT_EQ(result.exit_code, 0) << result.out;
}

}  // namespace
