#include "host/serve_connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "host/serve_guard.h"

namespace sidelane::host {
namespace {

// Threads for the page's requests (a browser keeps up to six connections,
// a few long comparisons must not hold up short commands) and for the rest.
constexpr std::size_t PAGE_THREADS = 8;
constexpr std::size_t OTHER_THREADS = 8;
// Whole heads waiting for a thread; beyond that a connection is closed.
constexpr std::size_t MAX_QUEUED = 64;
// How long a kept-alive connection may sit idle before its next request.
constexpr std::chrono::seconds KEEP_ALIVE_IDLE{5};
// Bytes read from a socket at a time.
constexpr std::size_t READ_SIZE = 16 * 1024;
// After refusing a request whose body was never read, the unread bytes are
// drained for at most this long (or this many bytes) before closing.
constexpr std::chrono::milliseconds DRAIN_TIME{200};
constexpr std::size_t DRAIN_BYTES = 64 * 1024;

constexpr std::string_view HEAD_TOO_LARGE =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "Content-Length: 22\r\nConnection: close\r\n\r\nrequest head too large";
constexpr std::string_view HEAD_TOO_SLOW =
    "HTTP/1.1 408 Request Timeout\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "Content-Length: 34\r\nConnection: close\r\n\r\nthe request did not arrive in time";

thread_local ConnectionScheduler* t_admitting = nullptr;

int millis_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// True when the socket is ready for events (or has hung up) before deadline.
bool wait_until(int sock, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{sock, events, 0};
    const int ready = ::poll(&p, 1, millis_until(deadline));
    if (ready > 0) return true;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 && Clock::now() < deadline) continue;  // a wait capped below the deadline
    return false;
  }
}

void address_of(int sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t size = sizeof(address);
  const int got = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &size)
                       : ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &size);
  if (got != 0 || address.ss_family != AF_INET) return;
  const auto& in = reinterpret_cast<const sockaddr_in&>(address);
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text)) ip = text;
  port = ntohs(in.sin_port);
}

// A short refusal written without waiting (the collector never blocks), then
// the connection goes.
void refuse_and_close(int sock, std::string_view reply) {
  [[maybe_unused]] const ssize_t sent = ::send(sock, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

// A connection waiting for the rest of its head.
struct WaitingHead {
  Connection conn;
  HeadScanner head;
  Clock::time_point deadline;
  bool kept_alive;  // its deadline starts again with the next request's first byte
  bool idle;        // no byte of a request yet: closed without a word at the deadline
};

}  // namespace

DeadlineSocketStream::DeadlineSocketStream(int sock, std::string received, Clock::time_point read_deadline)
    : m_sock(sock), m_buffer(std::move(received)), m_read_deadline(read_deadline) {}

std::string DeadlineSocketStream::leftover() && {
  m_buffer.erase(0, m_begin);
  return std::move(m_buffer);
}

bool DeadlineSocketStream::is_readable() const {
  return m_begin < m_buffer.size() || wait_until(m_sock, POLLIN, m_read_deadline);
}

bool DeadlineSocketStream::is_writable() const { return wait_until(m_sock, POLLOUT, write_deadline()); }

ssize_t DeadlineSocketStream::read(char* ptr, size_t size) {
  if (m_begin == m_buffer.size()) {
    if (!wait_until(m_sock, POLLIN, m_read_deadline)) return -1;
    m_buffer.resize(READ_SIZE);
    ssize_t got = 0;
    do {
      got = ::recv(m_sock, m_buffer.data(), m_buffer.size(), 0);
    } while (got < 0 && errno == EINTR);
    m_buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    m_begin = 0;
    if (got <= 0) return got;
  }
  const std::size_t n = std::min(size, m_buffer.size() - m_begin);
  std::memcpy(ptr, m_buffer.data() + m_begin, n);
  m_begin += n;
  return static_cast<ssize_t>(n);
}

ssize_t DeadlineSocketStream::write(const char* ptr, size_t size) {
  if (!wait_until(m_sock, POLLOUT, write_deadline())) return -1;
  ssize_t sent = 0;
  do {
    sent = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent;
}

void DeadlineSocketStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  address_of(m_sock, true, ip, port);
}
void DeadlineSocketStream::get_local_ip_and_port(std::string& ip, int& port) const {
  address_of(m_sock, false, ip, port);
}

// The reply's clock starts with its first byte: the command's own running
// time is not the client's to pay for.
Clock::time_point DeadlineSocketStream::write_deadline() const {
  if (!m_write_deadline) m_write_deadline = Clock::now() + REPLY_DEADLINE;
  return *m_write_deadline;
}

ConnectionScheduler::ConnectionScheduler(ServeOne serve_one, CarriesToken carries_token)
    : m_serve_one(std::move(serve_one)),
      m_carries_token(std::move(carries_token)),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  for (std::size_t i = 0; i < PAGE_THREADS; ++i) m_page_lane.threads.emplace_back([this] { serve_lane(m_page_lane); });
  for (std::size_t i = 0; i < OTHER_THREADS; ++i)
    m_other_lane.threads.emplace_back([this] { serve_lane(m_other_lane); });
  m_collector = std::thread([this] { collect_heads(); });
}

ConnectionScheduler::~ConnectionScheduler() {
  shutdown();
  if (m_wake >= 0) ::close(m_wake);
}

ConnectionScheduler* ConnectionScheduler::admitting() { return t_admitting; }

void ConnectionScheduler::enqueue(std::function<void()> job) {
  t_admitting = this;
  job();
  t_admitting = nullptr;
}

void ConnectionScheduler::admit(int sock) { hand_over(Connection{sock, {}, 0}, false); }

void ConnectionScheduler::shutdown() {
  {
    std::lock_guard lock(m_mutex);
    if (m_stopping) return;
    m_stopping = true;
  }
  wake_collector();
  m_page_lane.ready.notify_all();
  m_other_lane.ready.notify_all();
  m_collector.join();
  for (Lane* lane : {&m_page_lane, &m_other_lane})
    for (auto& t : lane->threads) t.join();
  for (auto& [conn, kept_alive] : m_arrivals) ::close(conn.sock);
  m_arrivals.clear();
}

void ConnectionScheduler::wake_collector() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
}

void ConnectionScheduler::hand_over(Connection conn, bool kept_alive) {
  {
    std::lock_guard lock(m_mutex);
    if (!m_stopping) {
      m_arrivals.emplace_back(std::move(conn), kept_alive);
      conn.sock = -1;
    }
  }
  if (conn.sock >= 0) {
    ::close(conn.sock);
    return;
  }
  wake_collector();
}

void ConnectionScheduler::dispatch(Connection conn, bool from_page) {
  Lane& lane = from_page ? m_page_lane : m_other_lane;
  {
    std::lock_guard lock(m_mutex);
    if (!m_stopping && lane.queue.size() < MAX_QUEUED) {
      lane.queue.push_back(std::move(conn));
      lane.ready.notify_one();
      return;
    }
  }
  ::close(conn.sock);
}

void ConnectionScheduler::serve_lane(Lane& lane) {
  for (;;) {
    Connection conn;
    {
      std::unique_lock lock(m_mutex);
      lane.ready.wait(lock, [&] { return m_stopping || !lane.queue.empty(); });
      if (m_stopping) {
        for (auto& queued : lane.queue) ::close(queued.sock);
        lane.queue.clear();
        return;
      }
      conn = std::move(lane.queue.front());
      lane.queue.pop_front();
    }
    if (m_serve_one(conn)) hand_over(std::move(conn), true);
  }
}

void ConnectionScheduler::collect_heads() {
  std::list<WaitingHead> waiting;  // longest waiting first
  std::vector<pollfd> polled;
  std::array<char, READ_SIZE> chunk{};

  // Takes new bytes of a head; true when the connection is done with here
  // (handed on or closed).
  const auto take = [&](WaitingHead& w, std::string_view bytes) {
    w.head.feed(bytes);
    switch (w.head.state()) {
      case HeadScanner::State::Reading: return false;
      case HeadScanner::State::TooLarge: refuse_and_close(w.conn.sock, HEAD_TOO_LARGE); return true;
      case HeadScanner::State::Complete: break;
    }
    const bool from_page = m_carries_token(std::string_view(w.conn.received).substr(0, w.head.size()));
    dispatch(std::move(w.conn), from_page);
    return true;
  };

  for (;;) {
    std::vector<std::pair<Connection, bool>> arrivals;
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping) break;
      arrivals.swap(m_arrivals);
    }
    const auto now = Clock::now();
    for (auto& [conn, kept_alive] : arrivals) {
      const bool idle = conn.received.empty();
      WaitingHead w{std::move(conn), {}, now + (kept_alive ? KEEP_ALIVE_IDLE : HEAD_DEADLINE), kept_alive, idle};
      // A kept-alive connection may already hold its next request.
      const std::string start = w.conn.received;
      if (!take(w, start)) waiting.push_back(std::move(w));
    }
    while (waiting.size() > MAX_WAITING_HEADS) {
      ::close(waiting.front().conn.sock);
      waiting.pop_front();
    }

    polled.assign(1, pollfd{m_wake, POLLIN, 0});
    Clock::time_point next_deadline = now + std::chrono::seconds(60);
    for (const auto& w : waiting) {
      polled.push_back(pollfd{w.conn.sock, POLLIN, 0});
      next_deadline = std::min(next_deadline, w.deadline);
    }
    if (::poll(polled.data(), polled.size(), millis_until(next_deadline) + 1) < 0 && errno != EINTR) continue;
    if (polled[0].revents) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = ::read(m_wake, &count, sizeof count);
    }

    std::size_t index = 1;
    for (auto it = waiting.begin(); it != waiting.end(); ++index) {
      WaitingHead& w = *it;
      bool done = false;
      if (polled[index].revents) {
        // Never more than the head may take: a flood stops at the limit.
        const std::size_t room = std::min(chunk.size(), MAX_HEAD_BYTES + 1 - std::min(MAX_HEAD_BYTES, w.head.size()));
        const ssize_t got = ::recv(w.conn.sock, chunk.data(), room, MSG_DONTWAIT);
        if (got > 0) {
          if (w.idle && w.kept_alive) w.deadline = Clock::now() + HEAD_DEADLINE;
          w.idle = false;
          w.conn.received.append(chunk.data(), static_cast<std::size_t>(got));
          done = take(w, std::string_view(chunk.data(), static_cast<std::size_t>(got)));
        } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          ::close(w.conn.sock);
          done = true;
        }
      }
      if (!done && Clock::now() >= w.deadline) {
        if (w.idle) {
          ::close(w.conn.sock);
        } else {
          refuse_and_close(w.conn.sock, HEAD_TOO_SLOW);
        }
        done = true;
      }
      it = done ? waiting.erase(it) : std::next(it);
    }
  }
  for (auto& w : waiting) ::close(w.conn.sock);
}

void drain_and_close(int sock) {
  ::shutdown(sock, SHUT_WR);
  const auto deadline = Clock::now() + DRAIN_TIME;
  std::array<char, 4096> sink{};
  for (std::size_t drained = 0; drained < DRAIN_BYTES && wait_until(sock, POLLIN, deadline);) {
    const ssize_t got = ::recv(sock, sink.data(), sink.size(), MSG_DONTWAIT);
    if (got <= 0 && !(got < 0 && errno == EINTR)) break;
    if (got > 0) drained += static_cast<std::size_t>(got);
  }
  ::close(sock);
}

}  // namespace sidelane::host
