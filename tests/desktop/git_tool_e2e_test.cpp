// Sidelane as git's merge and diff tool, with the configuration lines of the
// README: a real repository with a conflicting merge, `git mergetool`
// driving the window (decisions made in the page, as a person makes them),
// and `git difftool` stepping from file to file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "desktop_process.h"

namespace sidelane::desktop_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string GIT = "/usr/bin/git";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// git in repo with the test's home (so no configuration of the machine's
// user applies); its standard output, nullopt when it fails.
std::optional<std::string> git(const DesktopHome& home, const fs::path& repo, const std::string& args) {
  return run_tool("cd '" + repo.string() + "' && HOME='" + home.root().string() + "' " + GIT + " " + args +
                  " 2>&1");
}

// A repository whose branch "other" conflicts with "main" in file.txt, the
// merge started and stopped at the conflict. The lines end in CRLF, so a
// merge saved in the left revision's form keeps them.
fs::path conflicted_repository(const DesktopHome& home) {
  const fs::path repo = home.root() / "repo";
  fs::create_directories(repo);
  const auto run = [&](const std::string& args) {
    const auto out = git(home, repo, args);
    EXPECT_TRUE(out) << "git " << args;
  };
  run("init -q -b main");
  run("config user.email test@example.com");
  run("config user.name Test");
  // The configuration lines of the README's "Use with git".
  run("config mergetool.sidelane.cmd '\"" + std::string(SIDELANE_BINARY) +
      "\" \"$BASE\" \"$LOCAL\" \"$REMOTE\" -o \"$MERGED\"'");
  run("config mergetool.sidelane.trustExitCode true");
  run("config difftool.sidelane.cmd '\"" + std::string(SIDELANE_BINARY) + "\" --wait \"$LOCAL\" \"$REMOTE\"'");
  run("config mergetool.keepBackup false");
  write_file(repo / "file.txt", "one\r\ntwo\r\nthree\r\n");
  run("add file.txt");
  run("commit -q -m base");
  run("checkout -q -b other");
  write_file(repo / "file.txt", "one\r\ntwo from other\r\nthree\r\n");
  run("commit -q -am other");
  run("checkout -q main");
  write_file(repo / "file.txt", "one\r\ntwo from main\r\nthree\r\n");
  run("commit -q -am main");
  EXPECT_FALSE(git(home, repo, "merge -q other")) << "the merge should stop at the conflict";
  return repo;
}

bool unmerged(const DesktopHome& home, const fs::path& repo) {
  const auto out = git(home, repo, "ls-files -u");
  return out && !out->empty();
}

// Evaluates expression in the page until it is true.
bool page_shows(DesktopProcess& window, const std::string& expression, std::chrono::seconds timeout = 40s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (window.hook("eval return !!(" + expression + ");").find("\"value\":true") != std::string::npos) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

void click(DesktopProcess& window, const std::string& selector) {
  EXPECT_NE(window.hook("eval document.querySelector('" + selector + "').click(); return true;").find("\"ok\":true"),
            std::string::npos)
      << selector;
}

// The merge view of the conflict: one conflict card, decided "both" and saved.
void decide_both_and_save(DesktopProcess& window) {
  ASSERT_TRUE(page_shows(window, "document.querySelectorAll('.three-card--conflict').length === 1"))
      << window.hook("eval return document.body.innerText;");
  click(window, ".three-card--conflict [data-choice=\"both\"]");
  ASSERT_TRUE(page_shows(window, "document.querySelector('[data-chip=\"decisions\"]').textContent.includes('1 处/1')"));
  click(window, "[data-action=\"save\"]");
}

class GitTool : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    if (!fs::exists(GIT)) GTEST_SKIP() << "needs git";
  }
};

TEST_F(GitTool, MergetoolResolvesTheFileWhenTheMergeIsSaved) {
  DesktopHome home;
  const fs::path repo = conflicted_repository(home);
  // No window runs: the launch starts one and waits for the merge.
  DesktopProcess mergetool(home, {"mergetool", "--tool", "sidelane", "--no-prompt"}, "hook.sock", repo.string(), GIT);
  ASSERT_TRUE(mergetool.wait_ready()) << mergetool.output();
  decide_both_and_save(mergetool);

  const ExitStatus done = mergetool.wait_exit(30s);
  ASSERT_TRUE(done.exited) << "git mergetool still waits";
  EXPECT_EQ(done.code, 0) << mergetool.output();
  EXPECT_FALSE(unmerged(home, repo)) << "git still sees the file unmerged";
  // Both revisions' lines, in the left (ours) revision's CRLF form.
  EXPECT_EQ(read_file(repo / "file.txt"), "one\r\ntwo from main\r\ntwo from other\r\nthree\r\n");

  // The window stays for the next file; the saved merge was recorded.
  EXPECT_TRUE(page_shows(mergetool, "document.querySelector('.three-view')"));
  mergetool.hook("tray quit");
}

TEST_F(GitTool, ClosingTheWindowUnsavedLeavesTheFileUnresolved) {
  DesktopHome home;
  const fs::path repo = conflicted_repository(home);
  const std::string before = read_file(repo / "file.txt");
  DesktopProcess mergetool(home, {"mergetool", "--tool", "sidelane", "--no-prompt"}, "hook.sock", repo.string(), GIT);
  ASSERT_TRUE(mergetool.wait_ready()) << mergetool.output();
  ASSERT_TRUE(page_shows(mergetool, "document.querySelectorAll('.three-card--conflict').length === 1"));
  // Decided but not saved, then the window closed: the page asks first, and
  // the launch waits on the answer.
  click(mergetool, ".three-card--conflict [data-choice=\"left\"]");
  mergetool.hook("close");
  ASSERT_TRUE(page_shows(mergetool, "document.querySelector('.confirm-box')"))
      << mergetool.hook("eval return document.body.innerText;");
  EXPECT_FALSE(mergetool.wait_exit(2500ms).exited) << "git mergetool ended before the user answered";
  // "continue" ends the program, which may be gone before the hook's answer
  // to a direct click is written: the click comes a moment after the answer.
  mergetool.hook(
      "eval setTimeout(() => document.querySelector('[data-answer=\"continue\"]').click(), 200); return true;");

  const ExitStatus done = mergetool.wait_exit(30s);
  ASSERT_TRUE(done.exited) << "git mergetool still waits";
  EXPECT_NE(done.code, 0) << mergetool.output();
  EXPECT_TRUE(unmerged(home, repo)) << "git took the file as resolved";
  EXPECT_EQ(read_file(repo / "file.txt"), before) << "the file was written";
}

TEST_F(GitTool, MergetoolHandsTheMergeToARunningWindow) {
  DesktopHome home;
  const fs::path repo = conflicted_repository(home);
  DesktopProcess window(home, {});
  ASSERT_TRUE(window.wait_ready()) << window.output();

  DesktopProcess mergetool(home, {"mergetool", "--tool", "sidelane", "--no-prompt"}, "unused.sock", repo.string(),
                           GIT);
  // Leaving the merge view unsaved ends the launch unresolved: going home
  // first shows that the outcome follows the view, not the window.
  ASSERT_TRUE(page_shows(window, "document.querySelector('.three-card--conflict')"));
  click(window, ".app-brand");
  ExitStatus done = mergetool.wait_exit(30s);
  ASSERT_TRUE(done.exited);
  EXPECT_NE(done.code, 0);
  EXPECT_TRUE(unmerged(home, repo));
  EXPECT_FALSE(fs::exists(home.root() / "unused.sock")) << "the launch built a window of its own";

  // Again, and this time saved.
  DesktopProcess again(home, {"mergetool", "--tool", "sidelane", "--no-prompt"}, "unused.sock", repo.string(), GIT);
  decide_both_and_save(window);
  done = again.wait_exit(30s);
  ASSERT_TRUE(done.exited);
  EXPECT_EQ(done.code, 0) << again.output();
  EXPECT_FALSE(unmerged(home, repo));

  window.hook("tray quit");
  EXPECT_EQ(window.wait_exit().code, 0);
}

TEST_F(GitTool, AnOutputThatCannotBeWrittenWaitsUntilTheUserGivesUp) {
  DesktopHome home;
  const fs::path work = home.root() / "work";
  fs::create_directories(work);
  write_file(work / "base.txt", "a\nb\n");
  write_file(work / "left.txt", "a\nb left\n");
  write_file(work / "right.txt", "a\nb right\n");
  const fs::path target = home.root() / "missing" / "merged.txt";
  DesktopProcess launch(home, {"base.txt", "left.txt", "right.txt", "-o", target.string()}, "hook.sock", work.string());
  ASSERT_TRUE(launch.wait_ready()) << launch.output();
  // Every toast is noted: one may come and go between two looks at the page.
  launch.hook(
      "eval window.toasts = []; new MutationObserver(() => { const t = document.querySelector('.app-toast'); "
      "if (t) window.toasts.push(t.textContent); }).observe(document.body, "
      "{subtree: true, childList: true, characterData: true}); return true;");
  decide_both_and_save(launch);
  ASSERT_TRUE(page_shows(launch, "window.toasts.some((t) => t.startsWith('保存失败 " + target.string() + ": '))"))
      << launch.hook("eval return window.toasts;");
  // The failed save ends nothing: the user may still mend the folder.
  EXPECT_FALSE(launch.wait_exit(1s).exited);
  // Leaving drops the decisions the failed save could not write: the page
  // asks first, and the user agrees.
  click(launch, ".app-brand");
  ASSERT_TRUE(page_shows(launch, "document.querySelector('.confirm-box')"));
  EXPECT_FALSE(launch.wait_exit(500ms).exited);
  click(launch, "[data-answer=\"continue\"]");
  const ExitStatus done = launch.wait_exit(30s);
  ASSERT_TRUE(done.exited);
  EXPECT_EQ(done.code, 1);
  EXPECT_FALSE(fs::exists(target));
  launch.hook("tray quit");
}

TEST_F(GitTool, DifftoolStepsFromFileToFileAndComparesWholeTrees) {
  DesktopHome home;
  const fs::path repo = home.root() / "repo";
  fs::create_directories(repo);
  ASSERT_TRUE(git(home, repo, "init -q -b main"));
  ASSERT_TRUE(git(home, repo, "config difftool.sidelane.cmd '\"" + std::string(SIDELANE_BINARY) +
                                  "\" --wait \"$LOCAL\" \"$REMOTE\"'"));
  write_file(repo / "a.txt", "alpha\n");
  write_file(repo / "b.txt", "beta\n");
  ASSERT_TRUE(git(home, repo, "add a.txt b.txt"));
  ASSERT_TRUE(git(home, repo, "-c user.email=t@e -c user.name=T commit -q -m one"));
  write_file(repo / "a.txt", "alpha changed\n");
  write_file(repo / "b.txt", "beta changed\n");

  DesktopProcess difftool(home, {"difftool", "--tool", "sidelane", "--no-prompt"}, "hook.sock", repo.string(), GIT);
  ASSERT_TRUE(difftool.wait_ready()) << difftool.output();
  for (const std::string line : {"alpha changed", "beta changed"}) {
    SCOPED_TRACE(line);
    ASSERT_TRUE(page_shows(difftool, "document.body.innerText.includes('" + line + "')"))
        << difftool.hook("eval return document.body.innerText;") << home.log_text();
    // git waits until this comparison is left.
    EXPECT_FALSE(difftool.wait_exit(300ms).exited);
    click(difftool, ".app-brand");
  }
  const ExitStatus done = difftool.wait_exit(30s);
  ASSERT_TRUE(done.exited);
  EXPECT_EQ(done.code, 0) << difftool.output();

  // Whole trees, copied (the folder comparison skips symbolic links), in the
  // window that is still open; git removes its copies once the view is left.
  DesktopProcess trees(home, {"difftool", "-d", "--no-symlinks", "--tool", "sidelane"}, "unused.sock", repo.string(),
                       GIT);
  ASSERT_TRUE(page_shows(difftool, "document.querySelector('.dir-view')?.innerText.includes('b.txt')"))
      << difftool.hook("eval return document.body.innerText;") << home.log_text();
  EXPECT_FALSE(trees.wait_exit(300ms).exited);
  click(difftool, ".app-brand");
  const ExitStatus trees_done = trees.wait_exit(30s);
  ASSERT_TRUE(trees_done.exited);
  EXPECT_EQ(trees_done.code, 0) << trees.output();
  // git's temporary copies are gone: none of them is offered as a recent
  // pair, while the history keeps what was compared.
  EXPECT_TRUE(page_shows(difftool,
                         "(await (await fetch('sidelane://localhost/ipc/list_history', {method: 'POST', body: "
                         "'{\"limit\": 50}'})).json()).length === 3"));
  EXPECT_TRUE(page_shows(difftool,
                         "(await (await fetch('sidelane://localhost/ipc/get_config', {method: 'POST', body: '{}'}))"
                         ".json()).recent.length === 0"))
      << difftool.hook("eval return (await fetch('sidelane://localhost/ipc/get_config', {method: 'POST', body: "
                       "'{}'})).text();");
  difftool.hook("tray quit");
}

}  // namespace
}  // namespace sidelane::desktop_test
