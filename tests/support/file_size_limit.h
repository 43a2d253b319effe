// Writes beyond a size fail, for one scope: how a full disk looks to a
// writer (EFBIG instead of ENOSPC), and unlike a read-only folder it stops
// root as well. Processes started inside the scope inherit the limit.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace sidelane::test_support {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    // Without this the kernel ends the writer with SIGXFSZ.
    m_old_handler = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limited{bytes, m_old.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    ::signal(SIGXFSZ, m_old_handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_old{};
  sighandler_t m_old_handler = SIG_DFL;
};

}  // namespace sidelane::test_support
