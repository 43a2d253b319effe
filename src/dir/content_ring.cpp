#include "dir/content_ring.h"

#include <linux/openat2.h>
#include <liburing.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace sidelane::dir {

struct ContentRing::State {
  io_uring ring{};
  bool broken = false;  // a submission failed: nothing more goes through the ring
  std::vector<int> closing;  // descriptors to close with the next submission
};

namespace {

// The tag of a queued close: its result is not looked at.
constexpr std::uint64_t CLOSE_TAG = ~std::uint64_t{0};

// Queues up to BATCH of the pending closes; how many.
std::size_t queue_closes(ContentRing::State& s) {
  std::size_t queued = 0;
  while (!s.closing.empty() && queued < ContentRing::BATCH) {
    io_uring_sqe* sqe = io_uring_get_sqe(&s.ring);  // the ring holds a batch of each
    io_uring_prep_close(sqe, s.closing.back());
    io_uring_sqe_set_data64(sqe, CLOSE_TAG);
    s.closing.pop_back();
    ++queued;
  }
  return queued;
}

// Submits count operations, BATCH at a time, each batch with the pending
// closes: prep(i, sqe) fills each, and done(i, result) hears each result.
// An operation a failed ring never ran is reported as -ECANCELED.
template <class Prep, class Done>
void run(ContentRing::State& s, std::size_t count, const Prep& prep, const Done& done) {
  for (std::size_t first = 0; first < count || !s.closing.empty(); first += ContentRing::BATCH) {
    const std::size_t n = first < count ? std::min<std::size_t>(ContentRing::BATCH, count - first) : 0;
    if (s.broken) {
      // Never handed to the kernel: closed here.
      for (const int fd : s.closing) ::close(fd);
      s.closing.clear();
      for (std::size_t i = 0; i < n; ++i) done(first + i, -ECANCELED);
      continue;
    }
    const std::size_t closes = queue_closes(s);
    for (std::size_t i = 0; i < n; ++i) {
      io_uring_sqe* sqe = io_uring_get_sqe(&s.ring);  // the ring holds a whole batch
      prep(first + i, sqe);
      io_uring_sqe_set_data64(sqe, i);
    }
    const std::size_t total = n + closes;
    std::size_t submitted = 0;
    while (submitted < total) {
      const int rc = io_uring_submit_and_wait(&s.ring, static_cast<unsigned>(total - submitted));
      if (rc == -EINTR) continue;
      if (rc <= 0) break;
      submitted += static_cast<std::size_t>(rc);
    }
    std::vector<bool> heard(n, false);
    std::size_t closes_heard = 0;
    for (std::size_t got = 0; got < submitted;) {
      io_uring_cqe* cqe = nullptr;
      const int rc = io_uring_wait_cqe(&s.ring, &cqe);
      if (rc == -EINTR) continue;
      if (rc < 0) break;
      const std::uint64_t tag = io_uring_cqe_get_data64(cqe);
      if (tag == CLOSE_TAG) {
        ++closes_heard;
      } else {
        done(first + tag, cqe->res);
        heard[tag] = true;
      }
      io_uring_cqe_seen(&s.ring, cqe);
      ++got;
    }
    if (closes_heard < closes || std::find(heard.begin(), heard.end(), false) != heard.end()) {
      // Unheard operations may still be queued: the ring goes, and with it
      // whatever they would have done (a close it never ran leaves its
      // descriptor open: closing it here could close a reused number).
      s.broken = true;
      io_uring_queue_exit(&s.ring);
      for (std::size_t i = 0; i < n; ++i)
        if (!heard[i]) done(first + i, -ECANCELED);
    }
  }
}

}  // namespace

std::unique_ptr<ContentRing> ContentRing::create() {
  auto state = std::make_unique<State>();
  // One thread submits and collects; completions wait for it rather than
  // interrupting it. Older kernels know neither flag.
  // Room for a batch of operations and a batch of closes.
  if (io_uring_queue_init(2 * BATCH, &state->ring, IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN) != 0 &&
      io_uring_queue_init(2 * BATCH, &state->ring, 0) != 0)
    return nullptr;
  return std::unique_ptr<ContentRing>(new ContentRing(std::move(state)));
}

ContentRing::ContentRing(std::unique_ptr<State> state) : m_state(std::move(state)) {}

ContentRing::~ContentRing() {
  run(*m_state, 0, [](std::size_t, io_uring_sqe*) {}, [](std::size_t, int) {});  // the pending closes
  if (!m_state->broken) io_uring_queue_exit(&m_state->ring);
}

void ContentRing::open_all(std::span<Open> ops) {
  // A name with folders in it ("leaf/name") resolves them refusing every
  // symbolic link on the way, as a name alone with O_NOFOLLOW does.
  std::vector<open_how> hows(ops.size());
  run(
      *m_state, ops.size(),
      [&](std::size_t i, io_uring_sqe* sqe) {
        if (std::strchr(ops[i].name, '/') == nullptr) {
          io_uring_prep_openat(sqe, ops[i].dir, ops[i].name, ops[i].flags, 0);
          return;
        }
        hows[i].flags = static_cast<std::uint64_t>(ops[i].flags);
        hows[i].resolve = RESOLVE_NO_SYMLINKS;
        io_uring_prep_openat2(sqe, ops[i].dir, ops[i].name, &hows[i]);
      },
      [&](std::size_t i, int result) { ops[i].result = result; });
}

void ContentRing::status_all(std::span<Status> ops) {
  constexpr unsigned MASK = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME;
  run(
      *m_state, ops.size(),
      [&](std::size_t i, io_uring_sqe* sqe) {
        io_uring_prep_statx(sqe, ops[i].dir, ops[i].name, ops[i].flags, MASK, ops[i].out);
      },
      [&](std::size_t i, int result) { ops[i].result = result; });
}

void ContentRing::read_all(std::span<Read> ops) {
  run(
      *m_state, ops.size(),
      [&](std::size_t i, io_uring_sqe* sqe) {
        io_uring_prep_read(sqe, ops[i].fd, ops[i].buffer, static_cast<unsigned>(ops[i].length), 0);
      },
      [&](std::size_t i, int result) { ops[i].result = result; });
}

void ContentRing::close_all(std::span<const int> fds) {
  m_state->closing.insert(m_state->closing.end(), fds.begin(), fds.end());
  if (m_state->closing.size() > BATCH) run(*m_state, 0, [](std::size_t, io_uring_sqe*) {}, [](std::size_t, int) {});
}

}  // namespace sidelane::dir
