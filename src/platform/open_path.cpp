#include "platform/open_path.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

extern char** environ;

namespace sidelane::platform {
namespace {

// The child keeps only its three standard streams: it must not hold our
// pipes (a `call` reader would wait for the opened program to exit) or files.
constexpr int FIRST_FD_TO_CLOSE = 3;

// Releases the spawn attributes and file actions on every path out.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attr{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

std::expected<pid_t, std::string> spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::unexpected(std::string(std::strerror(EINVAL)));
  SpawnSetup setup;
  for (int fd : {0, 1, 2})
    posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, FIRST_FD_TO_CLOSE);

  // Its own session, so it outlives a terminal's Ctrl+C aimed at us; default
  // signal handling and an empty mask whatever our threads have set.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &setup.actions, &setup.attr, args.data(), environ);
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));

  // Reaped by a detached waiter: the caller never waits, and no zombie stays
  // behind. If the process ends first, the child is handed to init.
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread for the waiter: the program is running all the same, and
    // the exited child is reaped by init once we end.
  }
  return pid;
}

std::optional<std::string> openable_problem(const std::string& target) {
  constexpr std::string_view HTTPS = "https://";
  // An address must be one plain token: no white space or control
  // characters that a browser might read differently.
  if (target.starts_with(HTTPS)) {
    const bool plain = std::none_of(target.begin(), target.end(),
                                    [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; });
    if (target.size() > HTTPS.size() && plain) return std::nullopt;
    return std::string(NOT_OPENABLE);
  }
  struct stat st {};
  if (target.empty() || target.front() != '/' || ::stat(target.c_str(), &st) != 0) return std::string(NOT_OPENABLE);
  return std::nullopt;
}

std::expected<void, std::string> open_path(const std::string& path) {
  if (auto problem = openable_problem(path)) return std::unexpected(std::move(*problem));
  auto started = spawn_detached({OPENER_PROGRAM, path});
  if (!started) return std::unexpected(std::move(started.error()));
  return {};
}

}  // namespace sidelane::platform
