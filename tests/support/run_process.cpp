/*
 * Runs a child program with posix_spawn and collects its exit status and output. The child's
 * environment is this process's, with HOME and the XDG folders moved into a scratch folder and
 * caller entries overriding by name. run_process connects stdin, stdout and stderr through pipes
 * and runs a poll loop until both output pipes close. The loop feeds the input text as the pipe
 * accepts it and reads both outputs, so a child that fills one pipe never deadlocks. It then waits
 * for the child. start_process only starts the child, with stdin from a file and output discarded.
 */
#include "run_process.h"

#include "temp_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <stdexcept>

extern char** environ;

namespace sidelane::test_support {
namespace {

// The variable name is everything before the first '='; an entry without '=' counts whole as its
// name.
std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// The folders where the program keeps configuration, database, logs and
// lock files. Unless a test names its own, they point into one scratch
// folder of this test process, so no test touches the real user's files.
const std::vector<std::string>& scratch_home_environment() {
  // Static, so one scratch folder serves the whole test process; it is created on first use and
  // removed at exit.
  static const TempDir home;
  static const std::vector<std::string> entries{
      "HOME=" + home.path().string(),
      "XDG_CONFIG_HOME=" + (home.path() / "config").string(),
      "XDG_STATE_HOME=" + (home.path() / "state").string(),
      "XDG_RUNTIME_DIR=" + home.path().string(),
  };
  return entries;
}

// This process's environment with extra_env's entries replacing any of the
// same name (a second HOME= would be ignored by the child's getenv).
std::vector<std::string> child_environment(const std::vector<std::string>& extra_env) {
  // Caller entries come first; a scratch entry is added only when the caller did not name that
  // variable.
  std::vector<std::string> overrides = extra_env;
  for (const auto& entry : scratch_home_environment()) {
    const bool named = std::any_of(extra_env.begin(), extra_env.end(),
                                   [&](const std::string& e) { return name_of(e) == name_of(entry); });
    if (!named) overrides.push_back(entry);
  }
  std::vector<std::string> env;
  // Inherited variables that an override names are dropped, so the child sees just one entry per
  // name.
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    const bool replaced = std::any_of(overrides.begin(), overrides.end(),
                                      [&](const std::string& o) { return name_of(o) == name_of(entry); });
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), overrides.begin(), overrides.end());
  return env;
}

// Starts program with args and the child environment; posix_spawn's result.
int spawn(pid_t& pid, const std::string& program, const std::vector<std::string>& args,
          const posix_spawn_file_actions_t& actions, const std::vector<std::string>& extra_env) {
  // posix_spawn takes non-const char pointers; these point into strings that outlive the call.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // env_storage owns the strings envp points into, so it must stay alive until posix_spawn
  // returns.
  std::vector<std::string> env_storage = child_environment(extra_env);
  std::vector<char*> envp;
  for (auto& e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);
  return posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
}

}  // namespace

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::string& working_dir, const std::string& stdin_text,
                          const std::vector<std::string>& extra_env) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Pipes are created in order and stop at the first failure; the ones already made are not closed
  // before the throw.
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe failed");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's ends become descriptors 0, 1 and 2. The originals are then closed in the child, so
  // it holds no extra pipe ends that would keep EOF from arriving.
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  // Without a working folder the child starts in the caller's current one.
  if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());

  pid_t pid = 0;
  const int rc = spawn(pid, program, args, actions, extra_env);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close the child's ends, or reads would never see EOF after the child exits.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) throw std::runtime_error("posix_spawn failed");

  ProcessResult result;
  std::size_t written = 0;
  int in_fd = in_pipe[1];
  // With no input the child sees EOF at once instead of blocking on a read.
  if (stdin_text.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  bool out_open = true, err_open = true;
  char buffer[65536];
  while (out_open || err_open) {
    // A descriptor of -1 makes poll skip that slot, which is how closed pipes and a finished stdin
    // drop out of the loop.
    pollfd fds[3] = {{out_open ? out_pipe[0] : -1, POLLIN, 0},
                     {err_open ? err_pipe[0] : -1, POLLIN, 0},
                     {in_fd, POLLOUT, 0}};
    // A signal interrupting poll retries; any other poll error ends the loop with the output
    // gathered so far.
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(in_fd, stdin_text.data() + written, stdin_text.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // The child's stdin closes once all text is written, or on a write error, for example when
      // the child exited without reading.
      if (n < 0 || written == stdin_text.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      // A read of 0 means the child closed that stream; the loop ends once both streams are
      // closed.
      if (n <= 0) {
        close(fds[i].fd);
        (i == 0 ? out_open : err_open) = false;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  // Reached only when the loop ended early with input still unsent.
  if (in_fd >= 0) close(in_fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal reports 128 plus the signal number, as shells do: signal 9 gives
  // 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// The pid is returned unreaped; the caller must waitpid for it, or it stays a zombie.
int start_process(const std::string& program, const std::vector<std::string>& args, const std::string& stdin_file,
                  const std::vector<std::string>& extra_env) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opening happens in the child, so a missing stdin_file shows up as a spawn failure.
  posix_spawn_file_actions_addopen(&actions, 0, stdin_file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = spawn(pid, program, args, actions, extra_env);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("posix_spawn failed");
  return pid;
}

}  // namespace sidelane::test_support
