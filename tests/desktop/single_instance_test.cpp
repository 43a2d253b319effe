// The single-instance pieces that need no window: the message format, the
// take-over's name check, and the primary's listener on a real main loop.
#include "host/single_instance.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "../support/temp_dir.h"
#include "host/single_instance_takeover.h"
#include "host/single_instance_wire.h"

namespace sidelane::host::single_instance {
namespace {

using test_support::TempDir;

TEST(SingleInstancePayload, RoundTripsDirectoryAndArguments) {
  struct Case {
    const char* name;
    std::string directory;
    std::vector<std::string> args;
    std::string payload;  // the exact bytes on the wire
  };
  const std::vector<Case> cases{
      {"plain launch", "/home/me", {"/usr/bin/sidelane"}, "/home/me|/usr/bin/sidelane"},
      {"two files", "/w", {"sidelane", "a.txt", "b.txt"}, "/w|sidelane|a.txt|b.txt"},
      {"a bar inside a file name stays in its field", "/w", {"sidelane", "a|b.txt", "c"}, "/w|sidelane|a\\|b.txt|c"},
      {"a backslash is kept", "/w\\x", {"sidelane", "\\", "x\\|"}, "/w\\\\x|sidelane|\\\\|x\\\\\\|"},
      {"empty arguments survive", "", {"sidelane", "", ""}, "|sidelane||"},
      {"Chinese text", "/家", {"侧览", "左.txt"}, "/家|侧览|左.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(build_payload(c.directory, c.args), c.payload);
    const Notification back = parse_payload(c.payload);
    EXPECT_EQ(back.directory, c.directory);
    EXPECT_EQ(back.args, c.args);
  }
}

TEST(SingleInstancePayload, ReadsForeignPayloads) {
  struct Case {
    const char* name;
    std::string payload;
    std::string directory;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases{
      {"no bar at all: a directory and no arguments", "/only", "/only", {}},
      {"invalid UTF-8 becomes U+FFFD", "/d\xff|x\xc3", "/d\xEF\xBF\xBD", {"x\xEF\xBF\xBD"}},
      {"a trailing lone backslash is kept", "/d|a\\", "/d", {"a\\"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Notification n = parse_payload(c.payload);
    EXPECT_EQ(n.directory, c.directory);
    EXPECT_EQ(n.args, c.args);
  }
}

TEST(SingleInstanceFrame, TagAndLengthAreLittleEndianAndBounded) {
  const std::string frame = encode_frame(NOTIFY_TAG, "abc");
  EXPECT_EQ(frame, std::string("\x06\x06\x00\x00\x03\x00\x00\x00"
                               "abc",
                               11));
  const auto header = decode_frame_header(frame);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->tag, NOTIFY_TAG);
  EXPECT_EQ(header->length, 3U);
  // A length beyond any command line is not ours to read.
  EXPECT_FALSE(decode_frame_header(std::string("\x06\x06\x00\x00\xff\xff\xff\x7f", 8)));
  EXPECT_FALSE(decode_frame_header("short"));
}

TEST(SingleInstanceTakeover, ProgramNamesMatchWithoutLetterCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const std::vector<Case> cases{
      {"sidelane", "sidelane", true},   {"Sidelane", "sIDELANE", true},
      {"sidelane", "sidelane2", false},  // length differs
      {"sidelane", "sidelanf", false},  {"python3", "sidelane", false},
      {"SIDELANÉ", "sidelané", false},  // only ASCII letters fold
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(same_program_name(c.a, c.b), c.same);
  }
}

TEST(SingleInstanceTakeover, ExecutableNameFromProcLink) {
  EXPECT_EQ(exe_file_name("/opt/app/sidelane"), "sidelane");
  // Rebuilt while running: still the same program.
  EXPECT_EQ(exe_file_name("/opt/app/sidelane (deleted)"), "sidelane");
  EXPECT_EQ(exe_file_name("/usr/bin/python3.11"), "python3.11");
}

TEST(SingleInstanceTakeover, NeverEndsAProcessOfAnotherName) {
  // A child running `sleep`: its executable is not this test's.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  end_unresponsive_primary(child);
  EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "the foreign process was ended";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST(SingleInstanceFolder, IsPrivateToTheUser) {
  TempDir home;
  const auto env = [&](std::string_view name) -> std::string {
    if (name == "XDG_RUNTIME_DIR") return (home.path() / "run").string();
    return {};
  };
  std::filesystem::create_directories(home.path() / "run");
  auto folder = runtime_folder(env, {});
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, home.path() / "run" / "sidelane");
  struct stat st {};
  ASSERT_EQ(::stat(folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700U);

  // Without a runtime folder: under the state folder.
  const auto no_runtime = [&](std::string_view name) -> std::string {
    return name == "HOME" ? home.path().string() : std::string();
  };
  auto fallback = runtime_folder(no_runtime, {});
  ASSERT_TRUE(fallback) << fallback.error();
  EXPECT_EQ(*fallback, home.path() / ".local" / "state" / "sidelane" / "run");

  // A symbolic link in its place is refused, not followed.
  std::filesystem::create_directories(home.path() / "elsewhere");
  std::filesystem::create_directories(home.path() / "run2");
  std::filesystem::create_directory_symlink(home.path() / "elsewhere", home.path() / "run2" / "sidelane");
  const auto linked = [&](std::string_view name) -> std::string {
    return name == "XDG_RUNTIME_DIR" ? (home.path() / "run2").string() : std::string();
  };
  EXPECT_FALSE(runtime_folder(linked, {}));
}

// The primary's main loop runs on a thread of its own here; the test thread
// plays the later launches.
class MainLoopThread {
 public:
  MainLoopThread() : m_loop(g_main_loop_new(nullptr, FALSE)) {}
  ~MainLoopThread() {
    g_main_loop_quit(m_loop);
    if (m_thread.joinable()) m_thread.join();
    g_main_loop_unref(m_loop);
  }
  void start() {
    m_thread = std::thread([this] { g_main_loop_run(m_loop); });
  }

 private:
  GMainLoop* m_loop;
  std::thread m_thread;
};

TEST(SingleInstanceDecision, LaterLaunchesAreAcknowledgedFromTheMainLoopAndHandOver) {
  TempDir dir;
  const Locations where = locations_in(dir.path());
  Decision first = decide(where, build_payload("/a", {"sidelane"}));
  ASSERT_EQ(first.role, Role::Primary);
  ASSERT_TRUE(first.primary);

  struct stat st {};
  ASSERT_EQ(::stat(where.listener.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600U);

  std::vector<Notification> notes;
  std::promise<void> all_three;
  first.primary->listen([&](Notification n) {
    notes.push_back(std::move(n));
    if (notes.size() == 3) all_three.set_value();
  });
  MainLoopThread loop;
  loop.start();

  // Another tag is read and ignored: no acknowledgement, no notification.
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, where.listener.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    const std::string frame = encode_frame(NOTIFY_TAG + 1, "/x|sidelane");
    ASSERT_EQ(::send(fd, frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size()));
    const timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    char answer = 0;
    EXPECT_EQ(::recv(fd, &answer, 1, 0), 0) << "expected the connection closed without an answer";
    ::close(fd);
  }

  const Decision second = decide(where, build_payload("/work|dir", {"sidelane", "l.txt", "r.txt"}));
  EXPECT_EQ(second.role, Role::Exit);
  EXPECT_FALSE(second.primary);
  // Two more at once take turns at the gate; both hand over.
  auto third = std::async(std::launch::async, [&] { return decide(where, build_payload("/3", {"sidelane"})).role; });
  auto fourth = std::async(std::launch::async, [&] { return decide(where, build_payload("/4", {"sidelane"})).role; });
  EXPECT_EQ(third.get(), Role::Exit);
  EXPECT_EQ(fourth.get(), Role::Exit);

  ASSERT_EQ(all_three.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(notes[0].directory, "/work|dir");
  EXPECT_EQ(notes[0].args, (std::vector<std::string>{"sidelane", "l.txt", "r.txt"}));
  std::vector<std::string> later{notes[1].directory, notes[2].directory};
  std::sort(later.begin(), later.end());
  EXPECT_EQ(later, (std::vector<std::string>{"/3", "/4"}));
}

TEST(SingleInstanceDecision, TheLockGoesWithThePrimary) {
  TempDir dir;
  const Locations where = locations_in(dir.path());
  {
    Decision first = decide(where, "/|sidelane");
    ASSERT_EQ(first.role, Role::Primary);
  }
  // The old primary is gone (its lock and socket with it): the next copy is
  // the primary at once, without a hand-over.
  const auto started = std::chrono::steady_clock::now();
  Decision next = decide(where, "/|sidelane");
  EXPECT_EQ(next.role, Role::Primary);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

}  // namespace
}  // namespace sidelane::host::single_instance
