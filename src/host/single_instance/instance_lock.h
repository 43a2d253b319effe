// An exclusive flock(2) on a file: the cross-process "mutex" of the
// single-instance coordination. The kernel drops the lock when the holding
// process ends, however it ends, so a crashed copy never blocks the next.
//
//   auto lock = FileLock::open(folder / "sidelane-sim.lock");   // error: errno
//   if (lock->try_lock()) { /* ours until the process ends */ }
//   lock->lock_within(std::chrono::milliseconds(8000));
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>

#include "host/single_instance/unique_fd.h"

namespace sidelane::host {

class FileLock {
 public:
  // Opens (creating with mode 0600) the file; the error is the errno value.
  [[nodiscard]] static std::expected<FileLock, int> open(const std::filesystem::path& path);

  // true: now held. false: another process holds it. Error: errno.
  [[nodiscard]] std::expected<bool, int> try_lock();
  // Keeps trying until the lock is held (true) or the time is up (false).
  [[nodiscard]] std::expected<bool, int> lock_within(std::chrono::milliseconds timeout);
  void unlock();

 private:
  explicit FileLock(UniqueFd fd) : m_fd(std::move(fd)) {}
  UniqueFd m_fd;
};

}  // namespace sidelane::host
