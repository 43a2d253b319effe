/*
 * Starts a program as a child process inside a throwaway home folder and talks to it over a Unix
 * socket. DesktopHome supplies the root of that home and the environment entries that point HOME
 * and the XDG folders into it. DesktopProcess lays those entries, plus the hook socket path, over
 * the inherited environment, forks, sends the child's output to a file beside the hook and runs
 * the program. Tests poll wait_ready until the page answers through hook, then send line requests
 * and call wait_exit, whose cached result tells the destructor whether the child still needs
 * killing.
 */
#include "desktop_process.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace sidelane::desktop_test {
namespace fs = std::filesystem;
namespace {

// Pause between polls in wait_ready and wait_exit; the default 15000 ms wait_exit therefore checks
// about 150 times.
constexpr std::chrono::milliseconds POLL_INTERVAL{100};

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Name part of a "NAME=value" entry, e.g. "HOME=/tmp/x" gives "HOME"; an entry without '=' gives
// the whole string because find returns npos.
std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

DesktopHome::DesktopHome() {
  // The runtime folder is limited to its owner (mode 0700) before any program is started with it.
  fs::create_directories(root() / "run");
  fs::permissions(root() / "run", fs::perms::owner_all, fs::perm_options::replace);
}

fs::path DesktopHome::config_file() const { return root() / "config" / "sidelane" / "config.json"; }

fs::path DesktopHome::runtime_dir() const { return root() / "run"; }

std::string DesktopHome::log_text() const {
  std::string text;
  std::error_code ec;
  // The error_code overload keeps a missing logs folder from throwing, so a program that never
  // logged gives "".
  for (const auto& entry : fs::directory_iterator(root() / "state" / "sidelane" / "logs", ec))
    text += read_file(entry.path());
  return text;
}

std::vector<std::string> DesktopHome::environment() const {
  // Each entry here replaces the inherited entry of the same name in the environment
  // DesktopProcess builds.
  return {
      "HOME=" + root().string(),
      "XDG_CONFIG_HOME=" + (root() / "config").string(),
      "XDG_STATE_HOME=" + (root() / "state").string(),
      "XDG_DATA_HOME=" + (root() / "data").string(),
      "XDG_CACHE_HOME=" + (root() / "cache").string(),
      "XDG_RUNTIME_DIR=" + runtime_dir().string(),
      // No accessibility or session bus under the test's X server: nothing
      // to report to, nowhere to store the file chooser's settings.
      "NO_AT_BRIDGE=1",
      "GSETTINGS_BACKEND=memory",
  };
}

DesktopProcess::DesktopProcess(const DesktopHome& home, const std::vector<std::string>& args, std::string hook_name,
                               std::string working_dir, std::string program)
    : m_hook(home.root() / hook_name), m_output(home.root() / (hook_name + ".out")) {
  std::vector<std::string> overrides = home.environment();
  overrides.push_back("SIDELANE_TEST_HOOK=" + m_hook.string());
  std::vector<std::string> env;
  // An inherited entry is dropped when any override has its name, and the overrides are appended
  // afterwards, so an inherited HOME=/home/me gives way to HOME=<root> and HOME appears exactly
  // once.
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    bool replaced = false;
    for (const auto& o : overrides) replaced = replaced || name_of(o) == name_of(entry);
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), overrides.begin(), overrides.end());

  // envp and argv point into env and argv_text, which stay alive until execve; building them
  // before fork lets the child exec without allocating.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string output = m_output.string();

  m_pid = ::fork();
  if (m_pid < 0) throw std::runtime_error("fork failed");
  if (m_pid == 0) {
    // A failing chdir ends the child with 127 before anything is run.
    if (!working_dir.empty() && ::chdir(working_dir.c_str()) != 0) ::_exit(127);
    // stdout is reopened on the output file and stderr duplicated onto it, so output() shows both
    // streams; if the reopen fails the child keeps the inherited streams.
    FILE* out = std::freopen(output.c_str(), "w", stdout);
    if (out) ::dup2(::fileno(stdout), STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
}

// Once wait_exit has reaped the child its pid may belong to another process, so it is not
// signalled; otherwise SIGKILL and waitpid leave no zombie behind.
DesktopProcess::~DesktopProcess() {
  if (m_status && m_status->exited) return;
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, nullptr, 0);
}

bool DesktopProcess::wait_ready(std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // The socket file appears only once the program has opened its hook; each readiness probe is
    // limited to 5 s.
    if (fs::exists(m_hook) &&
        hook("eval return !!document.querySelector('.app-shell')", std::chrono::seconds(5)).find("\"value\":true") !=
            std::string::npos)
      return true;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
  return false;
}

// One connection per request: the request goes out with a newline, the reply is read a byte at a
// time until a newline, end of stream or the receive timeout, and any failure returns whatever was
// read, usually "".
std::string DesktopProcess::hook(const std::string& request, std::chrono::seconds timeout) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, m_hook.c_str(), sizeof(address.sun_path) - 1);
  std::string answer;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
    const timeval wait{static_cast<time_t>(timeout.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    const std::string line = request + "\n";
    // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE that would end the
    // test process.
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
      char c = 0;
      while (::recv(fd, &c, 1, 0) == 1 && c != '\n') answer.push_back(c);
    }
  }
  ::close(fd);
  return answer;
}

ExitStatus DesktopProcess::wait_exit(std::chrono::milliseconds timeout) {
  // The first reaped status is cached, since waitpid cannot report the same child twice; a
  // deadline reached without exit returns the default {false, -1, 0}.
  if (m_status) return *m_status;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      // A child that called exit(3) gives {true, 3, 0}; one ended by SIGKILL gives {true, -1, 9}.
      ExitStatus result{true, WIFEXITED(status) ? WEXITSTATUS(status) : -1, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
      m_status = result;
      return result;
    }
    if (std::chrono::steady_clock::now() >= deadline) return {};
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
}

std::string DesktopProcess::output() const { return read_file(m_output); }

std::optional<std::string> run_tool(const std::string& command_line) {
  FILE* pipe = ::popen(command_line.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), got);
  // The text counts only when pclose reports status 0; a nonzero exit or a signal gives nullopt
  // even if output was read.
  return ::pclose(pipe) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

}  // namespace sidelane::desktop_test
