// Batches of the file operations of the folder comparison (status, open,
// read, close), each batch handed to the kernel through one io_uring: a
// folder of small files then costs a few kernel entries instead of several
// per file, which on a machine whose every system call also switches page
// tables is most of the cost of comparing small files.
//
//   auto ring = ContentRing::create();          // nothing: no io_uring here
//   ContentRing::Open opens[] = {{dir_fd, "a.txt", flags}, ...};
//   ring->open_all(opens);                      // opens[i].result: fd or -errno
//   ring->status_all(statuses);                 // statx of a name or of an open file
//   ring->read_all(reads);                      // from offset 0; bytes or -errno
//   ring->close_all(fds);
//
// Only operations that finish at once on cached data are batched; the
// kernel completes any other in its own time, and every call waits for all
// of its operations. For one thread at a time.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace sidelane::dir {

class ContentRing {
 public:
  struct Open {
    int dir = -1;               // folder descriptor the name is relative to
    const char* name = nullptr;  // "leaf/name": no symbolic link is followed on the way
    int flags = 0;
    int result = -1;            // the descriptor, or -errno
  };
  struct Status {
    int dir = -1;               // with name "" and AT_EMPTY_PATH: the open file itself
    const char* name = nullptr;
    int flags = 0;              // AT_SYMLINK_NOFOLLOW, AT_EMPTY_PATH
    struct statx* out = nullptr;
    int result = -1;            // 0, or -errno
  };
  struct Read {
    int fd = -1;
    char* buffer = nullptr;
    std::size_t length = 0;     // read from offset 0, the file position untouched
    std::int64_t result = -1;   // bytes read, or -errno
  };

  // Operations per submission; longer spans go in several.
  static constexpr unsigned BATCH = 64;

  // Nothing where the kernel offers no io_uring (too old, or refused by
  // policy): callers then make the calls one by one.
  [[nodiscard]] static std::unique_ptr<ContentRing> create();
  ~ContentRing();
  ContentRing(const ContentRing&) = delete;
  ContentRing& operator=(const ContentRing&) = delete;

  void open_all(std::span<Open> ops);
  // Type, mode, size and modification time.
  void status_all(std::span<Status> ops);
  void read_all(std::span<Read> ops);
  // Closes the descriptors with the next submission (or when the ring
  // goes): they must not be used after this call.
  void close_all(std::span<const int> fds);

  struct State;  // the ring itself, kept out of this header

 private:
  explicit ContentRing(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

}  // namespace sidelane::dir
