#include "dir/content_ring.h"

#include <liburing.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace sidelane::dir {

struct ContentRing::State {
  io_uring ring{};
  bool broken = false;  // a submission failed: nothing more goes through the ring
};

namespace {

// Submits count operations, BATCH at a time: prep(i, sqe) fills each, and
// done(i, result) hears each result. An operation a failed ring never ran
// is reported as -ECANCELED.
template <class Prep, class Done>
void run(ContentRing::State& s, std::size_t count, const Prep& prep, const Done& done) {
  for (std::size_t first = 0; first < count; first += ContentRing::BATCH) {
    const std::size_t n = std::min<std::size_t>(ContentRing::BATCH, count - first);
    if (s.broken) {
      for (std::size_t i = 0; i < n; ++i) done(first + i, -ECANCELED);
      continue;
    }
    for (std::size_t i = 0; i < n; ++i) {
      io_uring_sqe* sqe = io_uring_get_sqe(&s.ring);  // the ring holds a whole batch
      prep(first + i, sqe);
      io_uring_sqe_set_data64(sqe, i);
    }
    std::size_t submitted = 0;
    while (submitted < n) {
      const int rc = io_uring_submit_and_wait(&s.ring, static_cast<unsigned>(n - submitted));
      if (rc == -EINTR) continue;
      if (rc <= 0) break;
      submitted += static_cast<std::size_t>(rc);
    }
    std::vector<bool> heard(n, false);
    for (std::size_t got = 0; got < submitted;) {
      io_uring_cqe* cqe = nullptr;
      const int rc = io_uring_wait_cqe(&s.ring, &cqe);
      if (rc == -EINTR) continue;
      if (rc < 0) break;
      const auto i = static_cast<std::size_t>(io_uring_cqe_get_data64(cqe));
      done(first + i, cqe->res);
      heard[i] = true;
      io_uring_cqe_seen(&s.ring, cqe);
      ++got;
    }
    if (std::find(heard.begin(), heard.end(), false) != heard.end()) {
      // Unheard operations may still be queued: the ring goes, and with it
      // whatever they would have done.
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
  if (io_uring_queue_init(BATCH, &state->ring, IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN) != 0 &&
      io_uring_queue_init(BATCH, &state->ring, 0) != 0)
    return nullptr;
  return std::unique_ptr<ContentRing>(new ContentRing(std::move(state)));
}

ContentRing::ContentRing(std::unique_ptr<State> state) : m_state(std::move(state)) {}

ContentRing::~ContentRing() {
  if (!m_state->broken) io_uring_queue_exit(&m_state->ring);
}

void ContentRing::open_all(std::span<Open> ops) {
  run(
      *m_state, ops.size(),
      [&](std::size_t i, io_uring_sqe* sqe) { io_uring_prep_openat(sqe, ops[i].dir, ops[i].name, ops[i].flags, 0); },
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
  run(
      *m_state, fds.size(), [&](std::size_t i, io_uring_sqe* sqe) { io_uring_prep_close(sqe, fds[i]); },
      [](std::size_t, int) {});
}

}  // namespace sidelane::dir
