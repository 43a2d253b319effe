// Two copies of the desktop program under one user: the later one hands
// over and exits, or takes over from a copy whose main loop hangs, and
// never ends a process that is not this program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "desktop_process.h"

namespace sidelane::desktop_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
  }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The page's text with its lines joined: the text view's toolbar sets a
// file name's stem and extension apart.
constexpr const char* PAGE_TEXT = "eval return document.body.innerText.replaceAll('\\n', '');";
// The home page's path boxes (fields that take a typed path too).
constexpr const char* HOME_PATHS =
    "eval return [...document.querySelectorAll('.home-path')].map(e => e.value).join('|');";

// What a hook script answers once it holds wanted, or after about ten seconds.
std::string answer_with(DesktopProcess& app, const char* script, const std::string& wanted) {
  std::string shown;
  for (int i = 0; i < 100 && !contains(shown, wanted); ++i) {
    shown = app.hook(script);
    std::this_thread::sleep_for(100ms);
  }
  return shown;
}

// A later launch hands its paths over and exits 0 without a window of its own.
void expect_handed_over(DesktopProcess& later) {
  const ExitStatus handed_over = later.wait_exit(10s);
  ASSERT_TRUE(handed_over.exited) << "the later copy kept running";
  EXPECT_EQ(handed_over.code, 0);
  EXPECT_FALSE(fs::exists(later.hook_path())) << "the later copy built a window";
}

// A folder "work" in the test home holding the given files (name, text).
fs::path work_folder(const DesktopHome& home, std::initializer_list<std::pair<const char*, const char*>> files) {
  const fs::path work = home.root() / "work";
  fs::create_directories(work);
  for (const auto& [name, text] : files) std::ofstream(work / name) << text;
  return work;
}

TEST_F(SingleInstance, LaunchesWithTwoFilesOpenTheirComparisonInTheOneWindow) {
  DesktopHome home;
  const fs::path work = work_folder(home, {{"old.txt", "same\nfirst version\n"},
                                           {"new.txt", "same\nsecond version\n"},
                                           {"a.txt", "shared\nfrom the first launch\n"},
                                           {"b.txt", "shared\n"}});

  // The first copy opens the comparison it was started with.
  DesktopProcess first(home, {"a.txt", "b.txt"}, "hook.sock", work.string());
  ASSERT_TRUE(first.wait_ready()) << first.output();
  std::string shown = answer_with(first, PAGE_TEXT, "from the first launch");
  EXPECT_TRUE(contains(shown, "from the first launch")) << shown;

  // Relative paths: they name files in the second copy's directory.
  DesktopProcess second(home, {"old.txt", "new.txt"}, "hook2.sock", work.string());
  expect_handed_over(second);
  shown = answer_with(first, PAGE_TEXT, "second version");
  EXPECT_TRUE(contains(shown, "old.txt") && contains(shown, "second version")) << shown;

  first.hook("tray quit");
  EXPECT_TRUE(first.wait_exit().exited);
}

// "Open with" on one file at a time: each path lands on the home page, the
// second beside the first, ready to compare.
TEST_F(SingleInstance, PathsOpenedOneAtATimeFillTheHomePage) {
  DesktopHome home;
  const fs::path work = work_folder(home, {{"first.txt", "1\n"}, {"second.txt", "2\n"}});

  DesktopProcess first(home, {"first.txt"}, "hook.sock", work.string());
  ASSERT_TRUE(first.wait_ready()) << first.output();
  std::string shown = answer_with(first, HOME_PATHS, "first.txt");
  EXPECT_TRUE(contains(shown, (work / "first.txt").string() + "|")) << shown;

  DesktopProcess second(home, {"second.txt"}, "hook2.sock", work.string());
  expect_handed_over(second);
  shown = answer_with(first, HOME_PATHS, "second.txt");
  EXPECT_TRUE(contains(shown, (work / "first.txt").string() + "|" + (work / "second.txt").string())) << shown;

  first.hook("tray quit");
  EXPECT_TRUE(first.wait_exit().exited);
}

// A later copy that gets no answer within 5 s asks the primary to end: one
// whose loop was only busy quits cleanly once it gets to it (and removes its
// socket); one that stays hung is killed a few seconds later. The busy one is
// released as soon as the later copy has sent SIGTERM, however long the later
// copy took to start on a loaded machine.
TEST_F(SingleInstance, AnUnresponsivePrimaryIsAskedToEndThenKilled) {
  struct Case {
    const char* name;
    bool released_after_sigterm;
  };
  const Case cases[] = {
      {"busy for a while", true},
      {"hung", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopHome home;
    DesktopProcess first(home, {});
    ASSERT_TRUE(first.wait_ready()) << first.output();
    const fs::path release = home.runtime_dir() / "release-primary";
    ASSERT_TRUE(contains(first.hook("block 60000 " + release.string()), "\"ok\":true"));
    const std::string terminating = "single-instance: terminating hung/zombie primary pid " + std::to_string(first.pid());

    DesktopProcess second(home, {}, "hook2.sock");
    if (c.released_after_sigterm) {
      for (int i = 0; i < 300 && !contains(home.log_text(), terminating); ++i) std::this_thread::sleep_for(100ms);
      std::ofstream(release).put('\n');
    }
    const ExitStatus ended = first.wait_exit(20s);
    ASSERT_TRUE(ended.exited) << "the unresponsive copy was not ended";
    if (!c.released_after_sigterm) {
      EXPECT_EQ(ended.signal, SIGKILL);
    } else {
      EXPECT_EQ(ended.signal, 0);
      EXPECT_EQ(ended.code, 0);
    }
    ASSERT_TRUE(second.wait_ready()) << second.output();

    const std::string log = home.log_text();
    const std::string pid = std::to_string(first.pid());
    EXPECT_TRUE(contains(log, "single-instance: main-thread ACK timed out after 5000ms (zombie primary?)")) << log;
    EXPECT_TRUE(contains(log, "single-instance: primary unresponsive")) << log;
    EXPECT_TRUE(contains(log, terminating)) << log;
    EXPECT_EQ(contains(log, "single-instance: pid " + pid + " still running 5000ms after SIGTERM; killing it"),
              !c.released_after_sigterm)
        << log;

    second.hook("tray quit");
    const ExitStatus quit = second.wait_exit();
    EXPECT_TRUE(quit.exited);
    EXPECT_EQ(quit.code, 0);
    // The last copy to go leaves no socket file behind.
    EXPECT_FALSE(fs::exists(home.runtime_dir() / "sidelane" / "sidelane-siw.sock"));
  }
}

TEST_F(SingleInstance, AForeignHolderOfTheLockIsNeverEnded) {
  DesktopHome home;
  const fs::path folder = home.runtime_dir() / "sidelane";
  fs::create_directories(folder);
  const std::string lock = (folder / "sidelane-sim.lock").string();
  const std::string socket = (folder / "sidelane-siw.sock").string();
  int ready_pipe[2];
  ASSERT_EQ(::pipe(ready_pipe), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::dup2(ready_pipe[1], STDOUT_FILENO);
    ::execl(SIDELANE_FOREIGN_HOLDER, SIDELANE_FOREIGN_HOLDER, lock.c_str(), socket.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ready_pipe[1]);
  char ready[6] = {};
  ASSERT_EQ(::read(ready_pipe[0], ready, 5), 5);
  ::close(ready_pipe[0]);
  ASSERT_STREQ(ready, "ready");

  DesktopProcess second(home, {});
  // 5 s for the acknowledgement, 8 s for the lock.
  const ExitStatus gave_up = second.wait_exit(25s);
  ASSERT_TRUE(gave_up.exited);
  EXPECT_EQ(gave_up.code, 0);
  EXPECT_FALSE(fs::exists(second.hook_path())) << "a window was built without the lock";
  EXPECT_EQ(::waitpid(holder, nullptr, WNOHANG), 0) << "the foreign process was ended";

  const std::string log = home.log_text();
  EXPECT_TRUE(contains(
      log, "single-instance: refusing to terminate pid " + std::to_string(holder) + " (foreign_holder != sidelane)"))
      << log;
  EXPECT_TRUE(contains(log, "single-instance: could not acquire lock after takeover attempt")) << log;
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
}

}  // namespace
}  // namespace sidelane::desktop_test
