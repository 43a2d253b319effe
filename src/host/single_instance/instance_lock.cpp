#include "host/single_instance/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <thread>

namespace sidelane::host {
namespace {

// flock has no time-out of its own; polling this often costs nothing and
// adds at most this much to a hand-over.
constexpr std::chrono::milliseconds LOCK_POLL_INTERVAL{20};
// Only the owner may read or write the lock files.
constexpr mode_t LOCK_FILE_MODE = 0600;

}  // namespace

std::expected<FileLock, int> FileLock::open(const std::filesystem::path& path) {
  // Close-on-exec: a program we start (the file opener) must not inherit and
  // outlive our lock.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, LOCK_FILE_MODE);
  if (fd < 0) return std::unexpected(errno);
  return FileLock(UniqueFd(fd));
}

std::expected<bool, int> FileLock::try_lock() {
  while (true) {
    if (::flock(m_fd.get(), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) return std::unexpected(errno);
  }
}

std::expected<bool, int> FileLock::lock_within(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto held = try_lock();
    if (!held || *held) return held;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(LOCK_POLL_INTERVAL);
  }
}

void FileLock::unlock() { ::flock(m_fd.get(), LOCK_UN); }

}  // namespace sidelane::host
