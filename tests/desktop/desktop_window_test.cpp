// The desktop program in a real X server: its window and page, commands
// through the web view, the native file choosers, and what Quit records.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <thread>

#include "../support/call_helpers.h"
#include "desktop_process.h"
#include "platform/autostart.h"

namespace sidelane::desktop_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path OUTPUT_DIR = SIDELANE_DESKTOP_OUTPUT;

// The hook's answer as a document ({"ok":..,"value"|"error":..}).
rapidjson::Document answer_of(const std::string& line) {
  rapidjson::Document doc;
  doc.Parse(line.c_str());
  return doc;
}

// A command sent the way the interface sends it: POST to the app scheme.
std::string ipc_script(const std::string& command, const std::string& args_json) {
  return "eval const r = await fetch('sidelane://localhost/ipc/' + encodeURIComponent('" + command +
         "'), {method: 'POST', body: JSON.stringify(" + args_json + ")}); return [r.status, await r.text()];";
}

// [status, body] of a command's answer.
std::pair<int, std::string> ipc(DesktopProcess& app, const std::string& command, const std::string& args_json,
                                std::chrono::seconds timeout = 30s) {
  const auto doc = answer_of(app.hook(ipc_script(command, args_json), timeout));
  if (!doc.IsObject() || !doc["ok"].GetBool()) return {0, ""};
  return {doc["value"][0].GetInt(), doc["value"][1].GetString()};
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

rapidjson::Document read_json(const fs::path& path) {
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  rapidjson::Document doc;
  doc.Parse(text.c_str());
  return doc;
}

void screenshot(const std::string& name) {
  fs::create_directories(OUTPUT_DIR);
  EXPECT_TRUE(run_tool("import -window root '" + (OUTPUT_DIR / name).string() + "'")) << "screenshot " << name;
}

class DesktopWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
  }
};

TEST_F(DesktopWindow, OpensTheInterfaceAndAnswersCommandsThroughTheWebView) {
  DesktopHome home;
  const std::string left = (home.root() / "left.txt").string();
  const std::string right = (home.root() / "right.txt").string();
  std::ofstream(left) << "one\ntwo\nthree\n";
  std::ofstream(right) << "one\nTWO\nthree\n";

  DesktopProcess app(home, {});
  ASSERT_TRUE(app.wait_ready()) << app.output();
  const auto window = run_tool("xdotool search --onlyvisible --name '^侧览 Sidelane$' getwindowgeometry");
  ASSERT_TRUE(window) << "no window titled 侧览 Sidelane";
  EXPECT_NE(window->find("Geometry: 1280x800"), std::string::npos) << *window;
  screenshot("desktop-home.png");

  struct Case {
    const char* name;
    std::string command;
    std::string args;
    int status;
    std::string body_part;  // found in the answer
  };
  const std::vector<Case> cases{
      {"configuration", "get_config", "{}", 200, R"("window":{"width":1280.0,"height":800.0,"maximized":false})"},
      {"a comparison on a worker", "diff_text",
       "{args: {left_path: '" + left + "', right_path: '" + right + "', options: {}}}", 200, R"("hunk_count":1)"},
      {"a checked argument", "diff_text", "{args: {left_path: '/nonexistent/l', right_path: '" + right + "'}}", 400,
       "无法访问左侧文件 /nonexistent/l: "},
      {"an unknown command", "no_such_command", "{}", 400, R"("Command no_such_command not found")"},
      {"a dialog command's arguments", "pick_file", "{}", 400, R"("command pick_file missing required key title")"},
      {"the save dialog under its plug-in name", "plugin:dialog|save", "{}", 400,
       R"("command plugin:dialog|save missing required key options")"},
      {"a UI-thread command", "is_portable", "{}", 200, "false"},
      {"a launch outcome for no waiting launch", "launch_outcome", "{launchId: 99, outcome: 'left'}", 200, "null"},
      {"a launch outcome of another kind", "launch_outcome", "{launchId: 1, outcome: 'done'}", 400,
       "invalid args `outcome` for command `launch_outcome`: unknown variant `done`, expected `saved` or `left`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [status, body] = ipc(app, c.command, c.args);
    EXPECT_EQ(status, c.status) << body;
    EXPECT_NE(body.find(c.body_part), std::string::npos) << body;
  }

  // The page's own policy travels with it.
  const auto policy = answer_of(app.hook(
      "eval const r = await fetch('sidelane://localhost/'); return r.headers.get('Content-Security-Policy');"));
  ASSERT_TRUE(policy.IsObject() && policy["ok"].GetBool());
  EXPECT_NE(std::string(policy["value"].GetString()).find("connect-src 'self' sidelane://localhost"),
            std::string::npos);

  // Navigation away from the program's own pages is refused: no outside
  // page ever runs where it could send commands.
  app.hook("eval setTimeout(() => { location.href = 'about:blank'; }, 0); return 1;");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto where = answer_of(app.hook("eval return location.href;"));
  ASSERT_TRUE(where.IsObject() && where["ok"].GetBool());
  EXPECT_EQ(std::string(where["value"].GetString()).rfind("sidelane://localhost/", 0), 0u);

  // Only the desktop program writes the log-on entry, when the setting
  // changes, and never for an executable others could change.
  const fs::path entry = home.root() / "config" / "autostart" / "sidelane.desktop";
  const bool safe_executable = !platform::unsafe_autostart_target(fs::canonical(SIDELANE_BINARY));
  EXPECT_EQ(ipc(app, "save_general", "{theme: 'dark', locale: 'zh-CN', autoStart: true}").first, 200);
  EXPECT_EQ(fs::exists(entry), safe_executable);
  if (safe_executable) {
    EXPECT_NE(read_text(entry).find(platform::desktop_exec_value(fs::canonical(SIDELANE_BINARY).string())),
              std::string::npos);
  }
  EXPECT_EQ(ipc(app, "save_general", "{theme: 'dark', locale: 'zh-CN', autoStart: false}").first, 200);
  EXPECT_FALSE(fs::exists(entry));

  const fs::path socket = home.runtime_dir() / "sidelane" / "sidelane-siw.sock";
  EXPECT_TRUE(fs::exists(socket));
  EXPECT_NE(app.hook("tray quit").find("\"ok\":true"), std::string::npos);
  const ExitStatus status = app.wait_exit();
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 0);
  EXPECT_NE(home.log_text().find("Starting Sidelane"), std::string::npos);
  EXPECT_FALSE(fs::exists(socket)) << "the single-instance socket outlived the program";
}

TEST_F(DesktopWindow, QuitAndClosingTheWindowBothRecordTheGeometry) {
  struct Case {
    const char* name;
    const char* request;  // how the program is ended
    int width;
    int height;
  };
  const std::vector<Case> cases{
      {"the tray's quit item", "tray quit", 1000, 700},
      // Closing the window ends the program too: without a notification
      // area it could not be brought back.
      {"closing the window", "close", 1100, 650},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopHome home;
    DesktopProcess app(home, {});
    ASSERT_TRUE(app.wait_ready()) << app.output();
    ASSERT_TRUE(run_tool("xdotool search --onlyvisible --name '^侧览 Sidelane$' windowsize --sync " +
                         std::to_string(c.width) + " " + std::to_string(c.height)));
    EXPECT_NE(app.hook(c.request).find("\"ok\":true"), std::string::npos);
    const ExitStatus status = app.wait_exit();
    ASSERT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
    const auto config = read_json(home.config_file());
    ASSERT_TRUE(config.IsObject()) << "config.json unreadable";
    EXPECT_EQ(config["window"]["width"].GetDouble(), c.width);
    EXPECT_EQ(config["window"]["height"].GetDouble(), c.height);
    EXPECT_FALSE(config["window"]["maximized"].GetBool());
  }
}

// Evaluates expression in the page until it is true.
bool page_shows(DesktopProcess& app, const std::string& expression, std::chrono::seconds timeout = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (app.hook("eval return !!(" + expression + ");").find("\"value\":true") != std::string::npos) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

std::string page_text(DesktopProcess& app) { return app.hook("eval return document.body.innerText;"); }

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST_F(DesktopWindow, ClosingWithUnsavedDecisionsAsksThePageFirst) {
  DesktopHome home;
  write_file(home.root() / "base.txt", "a\nb\nc\n");
  write_file(home.root() / "left.txt", "a\nb left\nc\n");
  write_file(home.root() / "right.txt", "a\nb right\nc\n");
  DesktopProcess app(home, {(home.root() / "base.txt").string(), (home.root() / "left.txt").string(),
                            (home.root() / "right.txt").string()});
  ASSERT_TRUE(app.wait_ready()) << app.output();
  ASSERT_TRUE(page_shows(app, "document.querySelectorAll('.three-card--conflict').length === 1")) << page_text(app);
  app.hook("eval document.querySelector('.three-card--conflict [data-choice=\"left\"]').click(); return true;");

  // Both ways of ending ask; the program waits past the page's answer time
  // while the question is open, and "cancel" keeps it running.
  for (const char* request : {"close", "tray quit"}) {
    SCOPED_TRACE(request);
    EXPECT_NE(app.hook(request).find("\"ok\":true"), std::string::npos);
    ASSERT_TRUE(page_shows(app, "document.querySelector('.confirm-box')")) << page_text(app);
    EXPECT_FALSE(app.wait_exit(2500ms).exited) << "ended without the user's answer";
    app.hook("eval document.querySelector('[data-answer=\"cancel\"]').click(); return true;");
    EXPECT_TRUE(page_shows(app, "!document.querySelector('.confirm-box')"));
  }
  EXPECT_FALSE(app.wait_exit(500ms).exited);
  screenshot("desktop-close-question.png");

  // Agreeing ends the program as the tray's quit does: the geometry is recorded.
  ASSERT_TRUE(run_tool("xdotool search --onlyvisible --name '^侧览 Sidelane$' windowsize --sync 1010 710"));
  app.hook("close");
  ASSERT_TRUE(page_shows(app, "document.querySelector('.confirm-box')"));
  app.hook("eval document.querySelector('[data-answer=\"continue\"]').click(); return true;");
  const ExitStatus status = app.wait_exit();
  ASSERT_TRUE(status.exited);
  EXPECT_EQ(status.code, 0);
  const auto config = read_json(home.config_file());
  ASSERT_TRUE(config.IsObject());
  EXPECT_EQ(config["window"]["width"].GetDouble(), 1010);
}

// A page that cannot answer does not keep the program from ending.
TEST_F(DesktopWindow, APageThatFailsToAnswerDoesNotHoldTheWindowOpen) {
  const std::vector<std::pair<const char*, std::string>> pages{
      {"the question throws", "window.sidelaneRequestClose = () => { throw new Error('broken'); };"},
      {"the answer is not true", "window.sidelaneRequestClose = () => 'yes';"},
      {"no question at all", "delete window.sidelaneRequestClose;"},
      // Busy past the host's 2 s: the window closes, and the late "true" is
      // ignored.
      {"no answer in time",
       "window.sidelaneRequestClose = () => { const end = Date.now() + 4000; while (Date.now() < end); return true; };"},
  };
  for (const auto& [name, script] : pages) {
    SCOPED_TRACE(name);
    DesktopHome home;
    DesktopProcess app(home, {});
    ASSERT_TRUE(app.wait_ready()) << app.output();
    ASSERT_NE(app.hook("eval " + script + " return true;").find("\"ok\":true"), std::string::npos);
    app.hook("close");
    const ExitStatus status = app.wait_exit();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
  }
}

TEST_F(DesktopWindow, OpensAtTheRecordedSizeKeptInsideTheWorkArea) {
  // Recorded by one run, used by the next.
  DesktopHome home;
  {
    DesktopProcess first(home, {});
    ASSERT_TRUE(first.wait_ready()) << first.output();
    ASSERT_TRUE(run_tool("xdotool search --onlyvisible --name '^侧览 Sidelane$' windowsize --sync 1000 650"));
    first.hook("tray quit");
    ASSERT_TRUE(first.wait_exit().exited);
  }
  struct Case {
    const char* name;
    std::string window;  // the recorded window object ("" keeps the file)
    std::string geometry;
  };
  // The test's screen is 1600x1000 and has no panels: that is the work area.
  const std::vector<Case> cases{
      {"the size the last run ended with", "", "Geometry: 1000x650"},
      {"a size larger than the screen", R"({"width": 5000.0, "height": 4000.0, "maximized": false})",
       "Geometry: 1600x1000"},
      {"a size below the minimum", R"({"width": 100.0, "height": 100.0, "maximized": false})",
       "Geometry: 880x560"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.window.empty()) write_file(home.config_file(), R"({"window": )" + c.window + "}");
    DesktopProcess app(home, {});
    ASSERT_TRUE(app.wait_ready()) << app.output();
    const auto window = run_tool("xdotool search --onlyvisible --name '^侧览 Sidelane$' getwindowgeometry");
    ASSERT_TRUE(window);
    EXPECT_NE(window->find(c.geometry), std::string::npos) << *window;
    app.hook("tray quit");
    ASSERT_TRUE(app.wait_exit().exited);
  }
}

TEST_F(DesktopWindow, StartupNoticesAreShownOnceInTheWindow) {
  struct Case {
    const char* name;
    std::function<void(const DesktopHome&)> prepare;
    std::function<std::string(const DesktopHome&)> notice;
  };
  const std::vector<Case> cases{
      {"a damaged configuration file", [](const DesktopHome& h) { write_file(h.config_file(), "{"); },
       [](const DesktopHome& h) {
         return "配置文件已损坏，已另存为 " + h.config_file().string() + ".bak 并使用默认设置";
       }},
      {"a file where the configuration folder should be",
       [](const DesktopHome& h) { write_file(h.config_file().parent_path(), "not a folder"); },
       [](const DesktopHome& h) {
         return "无法写入配置文件夹 " + h.config_file().parent_path().string() + "（Not a directory）";
       }},
      {"a file where the single-instance folder should be",
       [](const DesktopHome& h) { write_file(h.runtime_dir() / "sidelane", "not a folder"); },
       [](const DesktopHome& h) {
         return "无法创建单实例文件（" + (h.runtime_dir() / "sidelane").string() + "：" +
                (h.runtime_dir() / "sidelane").string() + " is not a folder），每次启动都会打开新窗口";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopHome home;
    c.prepare(home);
    DesktopProcess app(home, {});
    ASSERT_TRUE(app.wait_ready()) << app.output();
    const std::string notice = c.notice(home);
    ASSERT_TRUE(page_shows(app, "document.querySelector('[data-notice]')?.textContent.includes(" +
                                    test_support::json_quote(notice) + ")"))
        << page_text(app);
    if (c.name == cases[1].name) {
      screenshot("desktop-startup-notice.png");
      // A setting that cannot be stored goes back to the stored value and says so.
      app.hook("eval [...document.querySelectorAll('button')].find(b => b.textContent.trim() === '设置').click(); "
               "return true;");
      ASSERT_TRUE(page_shows(app, "document.querySelector('[data-setting=\"theme\"]')"));
      // Every toast is noted: one may come and go between two looks at the page.
      app.hook("eval window.toasts = []; new MutationObserver(() => { const t = document.querySelector('.app-toast'); "
               "if (t) window.toasts.push(t.textContent); }).observe(document.body, "
               "{subtree: true, childList: true, characterData: true}); "
               "const s = document.querySelector('[data-setting=\"theme\"]'); s.value = 'light'; "
               "s.dispatchEvent(new Event('change')); return true;");
      EXPECT_TRUE(page_shows(app, "window.toasts.some((t) => t.includes('设置未能保存'))"))
          << app.hook("eval return window.toasts;");
      EXPECT_TRUE(page_shows(app, "document.querySelector('[data-setting=\"theme\"]').value === 'dark'"));
      EXPECT_TRUE(page_shows(app, "document.documentElement.dataset.theme !== 'light'"));
    }
    // The button puts the banner away; a reload of the page in the same run
    // does not bring it back.
    app.hook("eval document.querySelector('[data-action=\"dismiss-notices\"]').click(); return true;");
    EXPECT_TRUE(page_shows(app, "!document.querySelector('[data-notice]')"));
    app.hook("eval setTimeout(() => location.reload(), 0); return true;");
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(app.wait_ready());
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(page_shows(app, "document.querySelector('[data-notice]')", 1s)) << page_text(app);
    app.hook("tray quit");
    EXPECT_TRUE(app.wait_exit().exited);
  }
}

enum class Answer { Type, AcceptProposed, Cancel };

// Answers the open chooser titled title as a person would: types path and
// accepts it, accepts what it proposes, or cancels it.
void answer_chooser(const std::string& title, Answer answer, const std::string& path = {}) {
  const std::string find = "xdotool search --onlyvisible --name '^" + title + "$'";
  ASSERT_TRUE(run_tool("xdotool search --sync --onlyvisible --name '^" + title + "$'")) << "no chooser titled " << title;
  // xdotool dies on an X error when any window vanishes while it searches
  // (another chooser closing, say), which looks like "not found": a chooser
  // counts as gone only when a second search agrees.
  const auto open_now = [&] {
    if (run_tool(find)) return true;
    std::this_thread::sleep_for(100ms);
    return run_tool(find).has_value();
  };
  // A chooser closes a moment after its answer; on a loaded machine that
  // moment can last seconds, and a search that waits for it would wait forever.
  const auto gone = [&] {
    for (int i = 0; i < 30; ++i) {
      if (!open_now()) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  };
  // Without a window manager nothing keeps the keyboard focus on a new
  // window: a chooser that just appeared, or the window behind one that just
  // closed, can take it back. So focus, type over whatever the entry holds
  // and accept, until the chooser has gone.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (!run_tool(find + " windowfocus --sync") && !open_now()) return;  // closed meanwhile
    std::this_thread::sleep_for(300ms);
    if (answer == Answer::Cancel) {
      ASSERT_TRUE(run_tool("xdotool key Escape"));
    } else {
      if (answer == Answer::Type) {
        ASSERT_TRUE(run_tool("xdotool key ctrl+a type --delay 20 '" + path + "'"));
      }
      // The location entry completes what was typed in the background.
      std::this_thread::sleep_for(300ms);
      ASSERT_TRUE(run_tool("xdotool key Return"));
    }
    if (gone()) return;
  }
  FAIL() << "the chooser " << title << " did not close";
}

TEST_F(DesktopWindow, ATextComparisonEndToEndThroughTheNativeChoosers) {
  DesktopHome home;
  const std::string left = (home.root() / "left.txt").string();
  const std::string right = (home.root() / "right.txt").string();
  std::ofstream(left) << "alpha\nbeta\ngamma\n";
  std::ofstream(right) << "alpha\nBETA\ngamma\ndelta\n";
  DesktopProcess app(home, {});
  ASSERT_TRUE(app.wait_ready()) << app.output();

  // The home page's file buttons open the native chooser with the side's caption.
  const auto click = [&](const std::string& caption) {
    return app.hook("eval [...document.querySelectorAll('button')].find(b => b.textContent.includes('" + caption +
                    "')).click(); return true;");
  };
  EXPECT_NE(click("选择左侧文件").find("\"ok\":true"), std::string::npos);
  answer_chooser("选择左侧文件", Answer::Type, left);
  EXPECT_NE(click("选择右侧文件").find("\"ok\":true"), std::string::npos);
  answer_chooser("选择右侧文件", Answer::Type, right);
  click("开始文件对比");

  // The text view shows both files and the changed lines (the toolbar sets
  // a name's stem and extension apart: the lines are joined to find it).
  std::string shown;
  for (int i = 0; i < 100 && (shown.find("BETA") == std::string::npos || shown.find("left.txt") == std::string::npos);
       ++i) {
    shown = app.hook("eval return document.body.innerText.replaceAll('\\n', '');");
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_NE(shown.find("left.txt"), std::string::npos) << shown;
  EXPECT_NE(shown.find("BETA"), std::string::npos) << shown;
  EXPECT_NE(shown.find("delta"), std::string::npos) << shown;
  screenshot("desktop-text-compare.png");

  // A chooser left without a choice answers null, and several can be open
  // while other commands go on.
  std::thread cancelled([&] { answer_chooser("Pick one", Answer::Cancel); });
  const auto [status, body] = ipc(app, "pick_folder", "{title: 'Pick one'}");
  cancelled.join();
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "null");

  // The save dialog proposes the default name in its folder.
  const std::string target = (home.root() / "report.html").string();
  std::thread saved([&] { answer_chooser("保存报表", Answer::AcceptProposed); });
  const std::string save_args =
      "{options: {title: '保存报表', defaultPath: '" + target + "', filters: [{name: 'HTML', extensions: ['html']}]}}";
  const auto [save_status, save_body] = ipc(app, "plugin:dialog|save", save_args);
  saved.join();
  EXPECT_EQ(save_status, 200);
  EXPECT_EQ(save_body, "\"" + target + "\"");

  app.hook("tray quit");
  EXPECT_TRUE(app.wait_exit().exited);
}

TEST_F(DesktopWindow, TwoFoldersOnTheCommandLineOpenTheFolderComparison) {
  DesktopHome home;
  const fs::path left = home.root() / "old tree";
  const fs::path right = home.root() / "new tree";
  fs::create_directories(left / "sub");
  fs::create_directories(right / "sub");
  std::ofstream(left / "sub" / "kept.txt") << "same\n";
  std::ofstream(right / "sub" / "kept.txt") << "same\n";
  std::ofstream(left / "gone.txt") << "old\n";
  std::ofstream(right / "fresh.txt") << "new\n";

  DesktopProcess app(home, {left.string(), right.string()});
  ASSERT_TRUE(app.wait_ready()) << app.output();
  // The counts of the whole result, then the rows the default switch keeps.
  const std::string probe =
      "eval const text = s => [...document.querySelectorAll(s)].map(e => e.textContent.trim()); "
      "return [...text('.dir-view .diff-stat-chip'), ...text('.dirtree-row .dirtree-name')].join('|');";
  const std::string want = "M 0|+ 1|− 1|= 2|📄 fresh.txt|📄 gone.txt";
  std::string shown;
  for (int i = 0; i < 100 && shown != want; ++i) {
    const auto doc = answer_of(app.hook(probe));
    if (doc.IsObject() && doc["ok"].GetBool() && doc["value"].IsString()) shown = doc["value"].GetString();
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(shown, want);
  screenshot("desktop-dir-compare.png");

  app.hook("tray quit");
  EXPECT_TRUE(app.wait_exit().exited);
}

TEST_F(DesktopWindow, PortableModeKeepsEverythingBesideTheExecutable) {
  DesktopHome home;
  const fs::path install = home.root() / "app";
  fs::create_directories(install);
  fs::copy_file(SIDELANE_BINARY, install / "sidelane");
  std::ofstream(install / "sidelane.portable") << "";

  DesktopProcess app(home, {}, "hook.sock", {}, (install / "sidelane").string());
  ASSERT_TRUE(app.wait_ready()) << app.output();
  const auto [status, body] = ipc(app, "is_portable", "{}");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "true");
  app.hook("tray quit");
  ASSERT_TRUE(app.wait_exit().exited);

  EXPECT_TRUE(fs::is_directory(install / "data" / "webview"));
  EXPECT_TRUE(fs::exists(install / "data" / "config.json"));
  EXPECT_FALSE(fs::exists(home.config_file())) << "per-user configuration written in portable mode";
}

}  // namespace
}  // namespace sidelane::desktop_test
