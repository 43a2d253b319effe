// The single-instance pieces that need no window: the message format, the
// take-over's name check, and the primary's listener on a real main loop.
#include "host/single_instance/single_instance.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "../support/temp_dir.h"
#include "host/single_instance/single_instance_takeover.h"
#include "host/single_instance/single_instance_wire.h"
#include "host/single_instance/waiting_launches.h"

namespace sidelane::host::single_instance {
namespace {

using test_support::TempDir;

// Each case checks both directions: build_payload must give exactly the wire bytes listed, and
// parse_payload must give back the same directory and arguments. The directory comes first and
// fields are joined by '|'. A '|' inside a field is escaped with a backslash and a backslash is
// doubled, so "x\|" travels as x\\\|.
TEST(SingleInstancePayload, RoundTripsDirectoryAndArguments) {
  struct Case {
    const char* name;
    std::string directory;
    std::vector<std::string> args;
    std::string payload;  // the exact bytes on the wire
  };
  // The empty-arguments case shows that empty fields keep their places: "|sidelane||" parses back
  // to an empty directory and three arguments, two of them empty.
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

// Payloads that build_payload did not write must still parse. With no bar at all, the whole text
// is the directory and args is empty. Bytes that are not UTF-8 come back as U+FFFD. A backslash at
// the very end, with nothing after it to escape, stays literal.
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

// A wait payload puts the directory first, then the merge output, then the paths; a bar inside the
// output is escaped as in build_payload. An empty output field marks a comparison, which has
// nothing to save.
TEST(SingleInstancePayload, AWaitingLaunchCarriesItsOutputBeforeThePaths) {
  const WaitRequest request{"/w", "merged|x.txt", {"b.txt", "l.txt", "r.txt"}};
  const std::string payload = build_wait_payload(request);
  EXPECT_EQ(payload, "/w|merged\\|x.txt|b.txt|l.txt|r.txt");
  const WaitRequest back = parse_wait_payload(payload);
  EXPECT_EQ(back.directory, "/w");
  EXPECT_EQ(back.output, "merged|x.txt");
  EXPECT_EQ(back.paths, request.paths);
  // A comparison that waits has no output.
  EXPECT_EQ(parse_wait_payload(build_wait_payload({"/w", "", {"a", "b"}})).output, "");
}

// A path that is not UTF-8 would reach the window as another name (and a
// merge would save into another file), so such a launch is refused, naming
// the path with its bad bytes shown.
TEST(SingleInstancePayload, ALaunchWithAPathThatIsNotUtf8IsNamedForRefusal) {
  // field_not_utf8 returns the offending field with its bad bytes written as \xNN escapes, or
  // nullopt when nothing is refused. The current directory counts only when there are paths to
  // resolve against it. args[0], the program's own path, is not checked.
  struct Case {
    const char* name;
    std::string directory;
    std::vector<std::string> args;
    std::optional<std::string> refused;
  };
  const std::vector<Case> cases{
      {"valid Chinese paths pass", "/家", {"sidelane", "左.txt", "-o", "合并.txt"}, std::nullopt},
      {"a merge output with a Latin-1 byte", "/w", {"sidelane", "b", "l", "r", "-o", "out\xe9.txt"},
       "out\\xe9.txt"},
      {"a truncated sequence, then valid text", "/w", {"sidelane", "a\xe5\xb7.txt", "b"}, "a\\xe5\\xb7.txt"},
      {"a bad current directory with paths", "/d\xff", {"sidelane", "a", "b"}, "/d\\xff"},
      {"a bad current directory without paths", "/d\xff", {"sidelane"}, std::nullopt},
      {"the program path is not a path to open", "/w", {"/opt/s\xff/sidelane", "a"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(field_not_utf8(c.directory, c.args), c.refused);
  }
}

// encode_frame puts an eight-byte header before the payload: four bytes of tag and four of length,
// lowest byte first. For "abc" the length is 3, written as 03 00 00 00, giving an 11-byte frame.
// decode_frame_header returns empty for fewer than eight bytes or for a length beyond the limit.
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

// same_program_name ignores case only for ASCII letters. Every other byte must match exactly,
// including the UTF-8 bytes of É and é, and names of different lengths never match.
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

// exe_file_name keeps the last path part of a process's executable link. It cuts off the "
// (deleted)" that Linux appends when the file has been replaced, so a copy still running from a
// rebuilt binary keeps its name.
TEST(SingleInstanceTakeover, ExecutableNameFromProcLink) {
  EXPECT_EQ(exe_file_name("/opt/app/sidelane"), "sidelane");
  // Rebuilt while running: still the same program.
  EXPECT_EQ(exe_file_name("/opt/app/sidelane (deleted)"), "sidelane");
  EXPECT_EQ(exe_file_name("/usr/bin/python3.11"), "python3.11");
}

// end_unresponsive_primary compares the target's executable name with this process's before it
// sends any signal. The sleep child fails that check, so waitpid with WNOHANG must still return 0
// afterwards. The kill and reap that follow keep the child from outliving the test.
TEST(SingleInstanceTakeover, NeverEndsAProcessOfAnotherName) {
  // A child running `sleep`: its executable is not this test's.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The pause lets the child get through exec. Before exec it is still a forked copy of this test,
  // which would pass the name check.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  end_unresponsive_primary(child, pin_process(child).get());
  EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "the foreign process was ended";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

// A copy of this program (a child of this test: the same executable) is
// first asked to end; only one that does not, within a few seconds, is
// killed. A copy whose loop was merely busy thus quits cleanly.
TEST(SingleInstanceTakeover, AsksFirstAndKillsOnlyACopyThatStaysOn) {
  // on_term is the child's SIGTERM disposition. A handler that exits 0 stands for a busy primary
  // that ends when asked; SIG_IGN stands for one that stays on.
  struct Case {
    const char* name;
    void (*on_term)(int);
    bool killed;
  };
  const Case cases[] = {
      {"quits when asked", [](int) { ::_exit(0); }, false},
      {"ignores the request", SIG_IGN, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pipe makes the parent wait until the child has set its SIGTERM disposition. A signal
    // sent before that would get the default action and end the child, which would hide the
    // ignoring case.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(SIGTERM, c.on_term);
      ::close(ready[0]);
      (void)!::write(ready[1], "r", 1);
      // The forked child runs this test's own executable, so it passes the name check; after that
      // it only waits for signals.
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    // The WNOHANG waitpid right after this call requires that the call return only once the child
    // has gone. It sends SIGTERM first and kills the child only if it is still running a few
    // seconds later.
    end_unresponsive_primary(child, pin_process(child).get());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WNOHANG), child) << "still running";
    // The wait status tells the two paths apart: the handler case exits normally with code 0, and
    // the ignoring case dies of SIGKILL.
    EXPECT_EQ(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, c.killed);
  }
}

// runtime_folder takes a function that looks up environment variables, so the test supplies values
// without touching the real environment. An empty string stands for an unset variable.
TEST(SingleInstanceFolder, IsPrivateToTheUser) {
  TempDir home;
  const auto env = [&](std::string_view name) -> std::string {
    if (name == "XDG_RUNTIME_DIR") return (home.path() / "run").string();
    return {};
  };
  std::filesystem::create_directories(home.path() / "run");
  // With XDG_RUNTIME_DIR set, the folder is sidelane inside it, created with mode 0700 so that
  // only the user can reach the socket and the lock.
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
  // Without XDG_RUNTIME_DIR, the folder falls back under HOME to .local/state/sidelane/run.
  auto fallback = runtime_folder(no_runtime, {});
  ASSERT_TRUE(fallback) << fallback.error();
  EXPECT_EQ(*fallback, home.path() / ".local" / "state" / "sidelane" / "run");

  // A symbolic link in its place is refused, not followed.
  std::filesystem::create_directories(home.path() / "elsewhere");
  std::filesystem::create_directories(home.path() / "run2");
  // A symbolic link named sidelane that points elsewhere must be refused, so the private folder
  // cannot be redirected to a directory with a different owner or mode.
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
  // The loop runs the default main context (nullptr). The tests rely on running it to have the
  // listener's callbacks dispatched.
  MainLoopThread() : m_loop(g_main_loop_new(nullptr, FALSE)) {}
  // Quit comes before join because g_main_loop_run returns only after a quit, so joining first
  // would hang. Unref comes last because the thread uses the loop until then. If start was never
  // called, there is no thread to join.
  ~MainLoopThread() {
    g_main_loop_quit(m_loop);
    if (m_thread.joinable()) m_thread.join();
    g_main_loop_unref(m_loop);
  }
  // Call start at most once: assigning to a std::thread that is still joinable ends the program.
  void start() {
    m_thread = std::thread([this] { g_main_loop_run(m_loop); });
  }

 private:
  GMainLoop* m_loop;
  std::thread m_thread;
};

// The first decide in an empty folder becomes Primary and owns the listener socket, which is
// created with mode 0600. Later decide calls send their payload to it and return Exit once the
// main loop has acknowledged it.
TEST(SingleInstanceDecision, LaterLaunchesAreAcknowledgedFromTheMainLoopAndHandOver) {
  TempDir dir;
  const Locations where = locations_in(dir.path());
  Decision first = decide(where, build_payload("/a", {"sidelane"}));
  ASSERT_EQ(first.role, Role::Primary);
  ASSERT_TRUE(first.primary);

  struct stat st {};
  ASSERT_EQ(::stat(where.listener.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600U);

  // notes is written only by the callback on the loop thread. The promise fires at the third
  // notification, and the test thread reads notes only after that future is ready.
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

  // The bar in "/work|dir" is escaped on the way, so notes[0] gets the directory back intact.
  const Decision second = decide(where, build_payload("/work|dir", {"sidelane", "l.txt", "r.txt"}));
  EXPECT_EQ(second.role, Role::Exit);
  EXPECT_FALSE(second.primary);
  // Two more at once take turns at the gate; both hand over.
  auto third = std::async(std::launch::async, [&] { return decide(where, build_payload("/3", {"sidelane"})).role; });
  auto fourth = std::async(std::launch::async, [&] { return decide(where, build_payload("/4", {"sidelane"})).role; });
  EXPECT_EQ(third.get(), Role::Exit);
  EXPECT_EQ(fourth.get(), Role::Exit);

  // The 5 s bound keeps the test from hanging if a notification never arrives.
  ASSERT_EQ(all_three.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(notes[0].directory, "/work|dir");
  EXPECT_EQ(notes[0].args, (std::vector<std::string>{"sidelane", "l.txt", "r.txt"}));
  std::vector<std::string> later{notes[1].directory, notes[2].directory};
  std::sort(later.begin(), later.end());
  EXPECT_EQ(later, (std::vector<std::string>{"/3", "/4"}));
}

// Each of the three connections stops short of a whole frame, and the listener must close each one
// unanswered at MESSAGE_DEADLINE_SECONDS. The receive timeout is 5 s past that deadline, so recv
// returns 0 if the listener closed the connection and -1 if it left it open.
TEST(SingleInstanceDecision, AHalfSentMessageIsClosedAtItsDeadline) {
  TempDir dir;
  const Locations where = locations_in(dir.path());
  Decision first = decide(where, build_payload("/a", {"sidelane"}));
  ASSERT_EQ(first.role, Role::Primary);
  first.primary->listen([](Notification) {});
  MainLoopThread loop;
  loop.start();

  const std::string frame = encode_frame(NOTIFY_TAG, "/x|sidelane|a.txt");
  const std::vector<std::pair<const char*, std::string>> cases{
      {"nothing sent", ""},
      {"half a header", frame.substr(0, 4)},
      {"a header and part of its payload", frame.substr(0, frame.size() - 3)},
  };
  // All three connect before any is read, so all are pending on the listener at the same time;
  // each must still be closed at its deadline.
  std::vector<int> fds;
  for (const auto& [name, sent] : cases) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, where.listener.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << name;
    ASSERT_EQ(::send(fd, sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size())) << name;
    const timeval wait{MESSAGE_DEADLINE_SECONDS + 5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    fds.push_back(fd);
  }
  for (std::size_t i = 0; i < fds.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    char answer = 0;
    EXPECT_EQ(::recv(fds[i], &answer, 1, 0), 0) << "expected the connection closed unanswered";
    ::close(fds[i]);
  }
  // The listener still serves a whole launch afterwards.
  EXPECT_EQ(decide(where, build_payload("/b", {"sidelane"})).role, Role::Exit);
}

// exit_code_for returns nullopt when an outcome does not end the wait, as when a comparison (no
// output file) is saved. A merge gives 0 if saved and 1 if left; leaving a comparison gives 0.
TEST(WaitingLaunches, ExitCodesFollowTheOutcomeAndTheOutputFile) {
  struct Case {
    const char* name;
    LaunchOutcome outcome;
    bool has_output;
    std::optional<int> code;
  };
  const std::vector<Case> cases{
      {"a merge saved into its output", LaunchOutcome::Saved, true, 0},
      {"a merge left unsaved", LaunchOutcome::Left, true, 1},
      {"a comparison left", LaunchOutcome::Left, false, 0},
      {"saving elsewhere goes on waiting", LaunchOutcome::Saved, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exit_code_for(c.outcome, c.has_output), c.code);
  }
}

// The far end of a waiting launch's connection, as the launch reads it.
std::string frame_read(int fd) {
  // Each read is bounded at 2 s. On a timeout or at end of stream recv returns -1 or 0 and the
  // result is empty, so "" covers both a closed and a silent connection.
  const timeval wait{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  std::string bytes(64, '\0');
  const ssize_t got = ::recv(fd, bytes.data(), bytes.size(), 0);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

// add returns a distinct id for each connection, flagged by whether the launch has an output file.
// A report whose outcome does not end that launch changes nothing. The first ending outcome writes
// one OUTCOME frame holding the code as text and closes the connection; later reports for that id
// do nothing.
TEST(WaitingLaunches, EachLaunchHearsItsOwnCodeOnce) {
  int merge[2];
  int compare[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, merge), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, compare), 0);
  UniqueFd merge_end(merge[1]);
  UniqueFd compare_end(compare[1]);
  WaitingLaunches waiting;
  const int merge_id = waiting.add(UniqueFd(merge[0]), true);
  const int compare_id = waiting.add(UniqueFd(compare[0]), false);
  EXPECT_NE(merge_id, compare_id);

  // Saved on a comparison maps to nullopt in exit_code_for, so nothing is sent yet.
  waiting.report(compare_id, LaunchOutcome::Saved);  // not an end for a comparison
  waiting.report(merge_id, LaunchOutcome::Saved);
  waiting.report(merge_id, LaunchOutcome::Left);  // already ended: nothing more
  EXPECT_EQ(frame_read(merge_end.get()), encode_frame(OUTCOME_TAG, "0"));
  EXPECT_EQ(frame_read(merge_end.get()), "") << "the connection closes after the one answer";

  // The window closes: the comparison still waiting fails.
  waiting.end_all();
  // end_all answers each launch still waiting with code 1, as a failure.
  EXPECT_EQ(frame_read(compare_end.get()), encode_frame(OUTCOME_TAG, "1"));
}

// Two wait_for_outcome calls reach a running primary. The listener's second callback receives each
// request with its connection, which stays in WaitingLaunches until a report ends it. never fails
// the test if wait_for_outcome tries to start a window.
TEST(SingleInstanceWaiting, AWaitingLaunchGetsTheExitCodeOfItsOutcome) {
  TempDir dir;
  const Locations where = locations_in(dir.path());
  Decision first = decide(where, build_payload("/a", {"sidelane"}));
  ASSERT_EQ(first.role, Role::Primary);
  WaitingLaunches waiting;
  std::vector<WaitRequest> requests;
  std::vector<int> ids;
  first.primary->listen({}, [&](WaitRequest request, UniqueFd connection) {
    requests.push_back(std::move(request));
    ids.push_back(waiting.add(std::move(connection), !requests.back().output.empty()));
  });
  MainLoopThread loop;
  loop.start();

  const auto never = [] {
    ADD_FAILURE() << "a window was started although one runs";
    return false;
  };
  auto merged = std::async(std::launch::async, [&] {
    return wait_for_outcome(where, build_wait_payload({"/repo", "f.txt", {"B", "L", "R"}}), never);
  });
  auto compared = std::async(std::launch::async, [&] {
    return wait_for_outcome(where, build_wait_payload({"/repo", "", {"a", "b"}}), never);
  });
  // Both were acknowledged and wait; nothing has ended them yet.
  for (int i = 0; i < 100 && ids.size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(ids.size(), 2U);
  EXPECT_EQ(merged.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // The two requests reach the listener in either order; the one with a non-empty output is the
  // merge.
  const std::size_t merge_at = requests[0].output.empty() ? 1 : 0;
  EXPECT_EQ(requests[merge_at].paths, (std::vector<std::string>{"B", "L", "R"}));
  EXPECT_EQ(requests[merge_at].directory, "/repo");

  // Leaving the unsaved merge gives 1 and leaving the comparison gives 0, matching exit_code_for.
  waiting.report(ids[merge_at], LaunchOutcome::Left);
  EXPECT_EQ(merged.get(), 1);
  waiting.report(ids[1 - merge_at], LaunchOutcome::Left);
  EXPECT_EQ(compared.get(), 0);
}

// With no primary running, wait_for_outcome calls the start function it is given and then sends
// its request to the copy that starts. Here start_primary makes itself the primary, starts the
// loop, and keeps the connection without answering it. starts checks that the function is called
// once.
TEST(SingleInstanceWaiting, WithoutARunningCopyOneIsStartedAndItsEndCountsAsFailed) {
  TempDir dir;
  const Locations where = locations_in(dir.path());
  // start_primary plays the window program: a primary that takes the launch
  // and then ends without answering it.
  std::unique_ptr<Primary> started;
  std::optional<UniqueFd> taken;
  MainLoopThread loop;
  int starts = 0;
  const auto start_primary = [&] {
    ++starts;
    Decision d = decide(where, "/|sidelane");
    if (d.role != Role::Primary) return false;
    started = std::move(d.primary);
    started->listen({}, [&](WaitRequest, UniqueFd connection) { taken = std::move(connection); });
    loop.start();
    return true;
  };
  auto code = std::async(std::launch::async, [&] {
    return wait_for_outcome(where, build_wait_payload({"/", "", {"a", "b"}}), start_primary);
  });
  for (int i = 0; i < 100 && !taken; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(taken) << "the started copy never got the request";
  EXPECT_EQ(starts, 1);
  // Dropping the connection closes it without an OUTCOME frame, which wait_for_outcome reports as
  // WAIT_FAILED.
  taken.reset();  // the window program ended without an answer
  EXPECT_EQ(code.get(), WAIT_FAILED);
}

// The Decision is destroyed at the closing brace and the primary with it. The listener file goes
// too, and the next decide becomes Primary in well under 2 s, without waiting for a hand-over to
// time out.
TEST(SingleInstanceDecision, TheLockGoesWithThePrimary) {
  TempDir dir;
  const Locations where = locations_in(dir.path());
  {
    Decision first = decide(where, "/|sidelane");
    ASSERT_EQ(first.role, Role::Primary);
    EXPECT_TRUE(std::filesystem::exists(where.listener));
  }
  // The old primary is gone (its lock and socket file with it): the next
  // copy is the primary at once, without a hand-over.
  EXPECT_FALSE(std::filesystem::exists(where.listener));
  const auto started = std::chrono::steady_clock::now();
  Decision next = decide(where, "/|sidelane");
  EXPECT_EQ(next.role, Role::Primary);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

// A copy that goes removes its own socket file only: if another copy has
// already put its socket there (it took over), that one stays.
TEST(SingleInstanceDecision, AGoingPrimaryLeavesAnotherCopysSocket) {
  // The test replaces the listener file with an ordinary file that stands for another copy's
  // socket. When the primary is destroyed, that file must remain, because the primary did not
  // create it.
  TempDir dir;
  const Locations where = locations_in(dir.path());
  {
    Decision first = decide(where, "/|sidelane");
    ASSERT_EQ(first.role, Role::Primary);
    std::filesystem::remove(where.listener);
    std::ofstream(where.listener) << "another copy's";
  }
  EXPECT_TRUE(std::filesystem::exists(where.listener));
}

}  // namespace
}  // namespace sidelane::host::single_instance
