#include "host/single_instance/single_instance_takeover.h"

#include <poll.h>
// glibc 2.36's header lacks C++ linkage markers.
extern "C" {
#include <sys/pidfd.h>
}
#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/logging.h"
#include "platform/portable.h"

namespace sidelane::host::single_instance {
namespace {

constexpr std::string_view LOG_MODULE = "sidelane::host::single_instance";
// How long a copy asked to end (SIGTERM) gets before it is killed: a main
// loop that was only busy gets to finish its work and quit cleanly.
constexpr int TERM_GRACE_MS = 5000;
// How long the killed copy gets to disappear before we go on anyway.
constexpr int TERMINATION_WAIT_MS = 8000;
// Lets the kernel release the ended copy's locks and socket before we try them.
constexpr std::chrono::milliseconds AFTER_TERMINATION_PAUSE{50};
// What /proc appends to the link of an executable replaced on disk.
constexpr std::string_view DELETED_SUFFIX = " (deleted)";

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<std::string> read_link(const std::string& link) {
  std::error_code ec;
  auto target = std::filesystem::read_symlink(link, ec);
  if (ec) return std::nullopt;
  return target.string();
}

// The owner of /proc/<pid>: the process's user.
std::optional<uid_t> process_owner(pid_t pid) {
  struct stat st {};
  if (::stat(fmt::format("/proc/{}", pid).c_str(), &st) != 0) return std::nullopt;
  return st.st_uid;
}

bool still_running(int pidfd) { return ::pidfd_send_signal(pidfd, 0, nullptr, 0) == 0; }

// True when the process ended within timeout_ms (a pidfd reads as ready then).
bool ended_within(int pidfd, int timeout_ms) {
  pollfd ended{pidfd, POLLIN, 0};
  int ready = 0;
  while ((ready = ::poll(&ended, 1, timeout_ms)) < 0 && errno == EINTR) {
  }
  return ready > 0;
}

}  // namespace

bool same_program_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

std::string exe_file_name(std::string_view link_target) {
  if (link_target.ends_with(DELETED_SUFFIX)) link_target.remove_suffix(DELETED_SUFFIX.size());
  return std::filesystem::path(link_target).filename().string();
}

UniqueFd pin_process(pid_t pid) {
  if (pid <= 0) return UniqueFd();
  UniqueFd pidfd(::pidfd_open(pid, 0));
  if (!pidfd.valid())
    platform::log_warn(LOG_MODULE, fmt::format("single-instance: pidfd_open({}) failed ({})", pid, errno));
  return pidfd;
}

void end_unresponsive_primary(pid_t pid, int pidfd) {
  if (pid <= 0 || pid == ::getpid() || pidfd < 0) return;
  const auto own = platform::executable_path();
  if (!own || own->filename().empty()) return;
  const std::string own_name = own->filename().string();

  const auto owner = process_owner(pid);
  const auto image = read_link(fmt::format("/proc/{}/exe", pid));
  const std::string their_name = image ? exe_file_name(*image) : std::string();
  // Read while the pidfd's process was alive: /proc/<pid> was that process.
  if (!owner || !image || their_name.empty() || !still_running(pidfd)) {
    platform::log_warn(LOG_MODULE, fmt::format("single-instance: could not resolve image for pid {}", pid));
    return;
  }
  if (*owner != ::geteuid()) {
    platform::log_warn(LOG_MODULE, fmt::format("single-instance: refusing to terminate pid {} (uid {} != {})", pid,
                                               *owner, ::geteuid()));
    return;
  }
  if (!same_program_name(their_name, own_name)) {
    platform::log_warn(
        LOG_MODULE, fmt::format("single-instance: refusing to terminate pid {} ({} != {})", pid, their_name, own_name));
    return;
  }

  platform::log_info(LOG_MODULE, fmt::format("single-instance: terminating hung/zombie primary pid {}", pid));
  if (::pidfd_send_signal(pidfd, SIGTERM, nullptr, 0) != 0) {
    platform::log_warn(LOG_MODULE, fmt::format("single-instance: kill({}) failed ({})", pid, errno));
    return;
  }
  if (!ended_within(pidfd, TERM_GRACE_MS)) {
    platform::log_info(LOG_MODULE,
                       fmt::format("single-instance: pid {} still running {}ms after SIGTERM; killing it", pid,
                                   TERM_GRACE_MS));
    if (::pidfd_send_signal(pidfd, SIGKILL, nullptr, 0) != 0) {
      platform::log_warn(LOG_MODULE, fmt::format("single-instance: kill({}) failed ({})", pid, errno));
      return;
    }
    (void)ended_within(pidfd, TERMINATION_WAIT_MS);
  }
  std::this_thread::sleep_for(AFTER_TERMINATION_PAUSE);
}

}  // namespace sidelane::host::single_instance
