// A desktop program started for a test under the X server of the test run,
// with its own home, configuration, state and runtime folders, driven
// through its test hook (SIDELANE_TEST_HOOK).
//
//   DesktopHome home;
//   DesktopProcess app(home, {});            // no arguments: the window
//   app.wait_ready();                        // the page is up
//   auto reply = app.hook("eval return 1+1");
//   app.hook("tray quit");
//   EXPECT_EQ(app.wait_exit(), 0);
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../support/temp_dir.h"

namespace sidelane::desktop_test {

// The per-user folders one or more copies share.
class DesktopHome {
 public:
  DesktopHome();
  [[nodiscard]] const std::filesystem::path& root() const { return m_dir.path(); }
  [[nodiscard]] std::filesystem::path config_file() const;
  [[nodiscard]] std::filesystem::path runtime_dir() const;
  // Every log line written so far (all days).
  [[nodiscard]] std::string log_text() const;
  [[nodiscard]] std::vector<std::string> environment() const;

 private:
  test_support::TempDir m_dir;
};

struct ExitStatus {
  bool exited = false;  // false: still running at the deadline
  int code = -1;        // exit code when it exited normally
  int signal = 0;       // the signal that ended it, if one did
};

class DesktopProcess {
 public:
  // Starts program (default: the built sidelane) with args in working_dir
  // (empty: this process's), its test hook at <home>/<hook_name>.
  DesktopProcess(const DesktopHome& home, const std::vector<std::string>& args, std::string hook_name = "hook.sock",
                 std::string working_dir = {}, std::string program = SIDELANE_BINARY);
  // Kills the program if it is still running.
  ~DesktopProcess();
  DesktopProcess(const DesktopProcess&) = delete;
  DesktopProcess& operator=(const DesktopProcess&) = delete;

  [[nodiscard]] pid_t pid() const { return m_pid; }
  [[nodiscard]] const std::filesystem::path& hook_path() const { return m_hook; }

  // Waits until the page has mounted the interface; false on time-out.
  bool wait_ready(std::chrono::seconds timeout = std::chrono::seconds(40));
  // One hook request; the answer line, or "" when none came.
  std::string hook(const std::string& request, std::chrono::seconds timeout = std::chrono::seconds(30));
  ExitStatus wait_exit(std::chrono::milliseconds timeout = std::chrono::milliseconds(15000));
  // What the program wrote to standard output and error.
  [[nodiscard]] std::string output() const;

 private:
  std::filesystem::path m_hook;
  std::filesystem::path m_output;
  pid_t m_pid = -1;
  std::optional<ExitStatus> m_status;
};

// Runs a command line through the shell of the test (X tools), returning
// its standard output; nullopt when it fails.
std::optional<std::string> run_tool(const std::string& command_line);

}  // namespace sidelane::desktop_test
