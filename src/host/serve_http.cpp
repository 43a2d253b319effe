#include "host/serve_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "host/assets.h"

namespace sidelane::host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* LOOPBACK = "127.0.0.1";
constexpr const char* JSON_TYPE = "application/json; charset=utf-8";
constexpr const char* TEXT_TYPE = "text/plain; charset=utf-8";
// Threads serving connections: each command request waits for its reply on
// one, and a browser keeps up to six connections open; a few long
// comparisons must not starve page loads and short commands.
constexpr std::size_t REQUEST_THREADS = 16;
// How long a kept-alive connection may sit idle before its next request,
// and how often an idle one checks whether the server is stopping.
constexpr std::chrono::seconds KEEP_ALIVE_IDLE{5};
constexpr std::chrono::milliseconds STOP_CHECK_INTERVAL{100};
// Connections the kernel may hold until they are accepted.
constexpr int LISTEN_BACKLOG = 64;
// Bytes read from the socket at a time (the request parser asks byte by byte).
constexpr std::size_t READ_BUFFER_SIZE = 4096;
// After refusing a request whose body was never read, the unread bytes are
// drained for at most this long (or this many bytes) before closing, so
// that the client reads the refusal instead of a connection reset.
constexpr std::chrono::milliseconds DRAIN_TIME{200};
constexpr std::size_t DRAIN_BYTES = 64 * 1024;

// What a request's handlers tell the loop serving its connection, and
// whether the pool turned the connection away; both per serving thread.
struct ConnectionState {
  bool close_after_reply = false;
};
thread_local ConnectionState* t_connection = nullptr;
thread_local bool t_over_capacity = false;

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

// A connection's socket with the request and reply deadlines: every read of
// one request must finish by its deadline, every write of its reply by the
// reply's. A stalled client times out instead of holding a thread.
class DeadlineSocketStream final : public httplib::Stream {
 public:
  explicit DeadlineSocketStream(int sock) : m_sock(sock) {}

  // Waits up to the keep-alive time for the next request's first byte and
  // starts that request's deadlines; gives up early once stopping() says so.
  bool await_request(const std::function<bool()>& stopping) {
    const auto idle_until = Clock::now() + KEEP_ALIVE_IDLE;
    while (m_begin == m_end) {
      if (stopping() || Clock::now() >= idle_until) return false;
      if (wait_until(m_sock, POLLIN, std::min(idle_until, Clock::now() + STOP_CHECK_INTERVAL))) break;
    }
    m_read_deadline = Clock::now() + REQUEST_DEADLINE;
    m_write_deadline.reset();
    return true;
  }

  bool is_readable() const override { return m_begin < m_end || wait_until(m_sock, POLLIN, m_read_deadline); }
  bool is_writable() const override { return wait_until(m_sock, POLLOUT, write_deadline()); }

  ssize_t read(char* ptr, size_t size) override {
    if (m_begin == m_end) {
      if (!wait_until(m_sock, POLLIN, m_read_deadline)) return -1;
      ssize_t got = 0;
      do {
        got = ::recv(m_sock, m_buffer.data(), m_buffer.size(), 0);
      } while (got < 0 && errno == EINTR);
      if (got <= 0) return got;
      m_begin = 0;
      m_end = static_cast<std::size_t>(got);
    }
    const std::size_t n = std::min(size, m_end - m_begin);
    std::memcpy(ptr, m_buffer.data() + m_begin, n);
    m_begin += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!wait_until(m_sock, POLLOUT, write_deadline())) return -1;
    ssize_t sent = 0;
    do {
      sent = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(m_sock, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(m_sock, false, ip, port); }
  socket_t socket() const override { return m_sock; }

 private:
  // The reply's clock starts with its first byte: the command's own running
  // time is not the client's to pay for.
  Clock::time_point write_deadline() const {
    if (!m_write_deadline) m_write_deadline = Clock::now() + REPLY_DEADLINE;
    return *m_write_deadline;
  }

  int m_sock;
  std::array<char, READ_BUFFER_SIZE> m_buffer{};
  std::size_t m_begin = 0;
  std::size_t m_end = 0;
  Clock::time_point m_read_deadline = Clock::now() + REQUEST_DEADLINE;
  mutable std::optional<Clock::time_point> m_write_deadline;
};

// The connection threads. At most `capacity` connections are served or
// waiting for a thread; the listener closes any beyond that at once.
class ConnectionPool final : public httplib::TaskQueue {
 public:
  ConnectionPool(std::size_t threads, std::size_t capacity) : m_capacity(capacity) {
    for (std::size_t i = 0; i < threads; ++i) m_threads.emplace_back([this] { work(); });
  }

  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(m_mutex);
      if (m_waiting.size() + m_busy < m_capacity) {
        m_waiting.push_back(std::move(fn));
        m_ready.notify_one();
        return;
      }
    }
    // Run here only to close the socket: the job is the library's way to
    // reach it, and the flag makes it close without reading.
    t_over_capacity = true;
    fn();
    t_over_capacity = false;
  }

  void shutdown() override {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_ready.notify_all();
    for (auto& t : m_threads) t.join();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return m_stopping || !m_waiting.empty(); });
        if (m_waiting.empty()) return;
        job = std::move(m_waiting.front());
        m_waiting.pop_front();
        ++m_busy;
      }
      job();
      std::lock_guard lock(m_mutex);
      --m_busy;
    }
  }

  const std::size_t m_capacity;
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<std::function<void()>> m_waiting;
  std::size_t m_busy = 0;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

// Lets the client read what was written before the connection goes, when
// bytes it sent were never read (closing then would reset the connection).
void drain_and_close(int sock) {
  ::shutdown(sock, SHUT_WR);
  const auto deadline = Clock::now() + DRAIN_TIME;
  std::array<char, READ_BUFFER_SIZE> sink{};
  for (std::size_t drained = 0; drained < DRAIN_BYTES && wait_until(sock, POLLIN, deadline);) {
    const ssize_t got = ::recv(sock, sink.data(), sink.size(), MSG_DONTWAIT);
    if (got <= 0 && !(got < 0 && errno == EINTR)) break;
    if (got > 0) drained += static_cast<std::size_t>(got);
  }
  ::close(sock);
}

std::optional<std::string_view> single_header(const httplib::Request& req, const char* name, bool& repeated) {
  const auto range = req.headers.equal_range(name);
  if (range.first == range.second) return std::nullopt;
  if (std::next(range.first) != range.second) repeated = true;
  return std::string_view(range.first->second);
}

bool names_chunked(std::string_view value) {
  std::string lower(value);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("chunked") != std::string::npos;
}

void refuse(httplib::Response& res, int status, const char* text) {
  res.status = status;
  res.set_content(text, TEXT_TYPE);
  res.set_header("Connection", "close");
  if (t_connection) t_connection->close_after_reply = true;
}

}  // namespace

ServeHttp::ServeHttp(std::string token, ServeRoutes routes) : m_token(std::move(token)), m_routes(std::move(routes)) {
  new_task_queue = [] { return new ConnectionPool(REQUEST_THREADS, MAX_CONNECTIONS); };
  // Only SO_REUSEADDR (a restart may bind a port still in TIME_WAIT); the
  // library's default would add SO_REUSEPORT, which lets another process of
  // the same user bind the same port and take a share of the connections.
  set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  set_default_headers({{"Referrer-Policy", "no-referrer"}});
  set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) { return guard_request(req, res); });
  Post(R"(/ipc/([^/]+))", [this](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& read_body) { serve_command(req, res, read_body); });
  Get(".*", [this](const httplib::Request& req, httplib::Response& res) { serve_asset(req, res); });
}

int ServeHttp::bind(int port) {
  const int bound = port == 0 ? bind_to_any_port(LOOPBACK) : (bind_to_port(LOOPBACK, port) ? port : -1);
  if (bound <= 0) return bound;
  // The library listens with a backlog of 5, so a page opening its six
  // connections at once would see some wait a second for a retry; the
  // connections are limited by the pool instead.
  ::listen(svr_sock_, LISTEN_BACKLOG);
  expect_port(bound);
  return bound;
}

bool ServeHttp::process_and_close_socket(socket_t sock) {
  if (t_over_capacity) {
    ::close(sock);
    return false;
  }
  DeadlineSocketStream stream(sock);
  ConnectionState state;
  t_connection = &state;
  serve_requests(stream, [&] { return stream.await_request([&] { return svr_sock_ == INVALID_SOCKET; }); });
  t_connection = nullptr;
  if (state.close_after_reply) {
    drain_and_close(sock);
  } else {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
  }
  return true;
}

void ServeHttp::serve_stream(httplib::Stream& stream) {
  ConnectionState state;
  t_connection = &state;
  serve_requests(stream, [&] { return stream.is_readable(); });
  t_connection = nullptr;
}

void ServeHttp::serve_requests(httplib::Stream& stream, const std::function<bool()>& await_request) {
  for (std::size_t left = keep_alive_max_count_; left > 0 && await_request(); --left) {
    bool connection_closed = false;
    const bool ok = process_request(stream, left == 1, connection_closed, nullptr);
    if (!ok || connection_closed || (t_connection && t_connection->close_after_reply)) return;
  }
}

httplib::Server::HandlerResponse ServeHttp::guard_request(const httplib::Request& req, httplib::Response& res) {
  bool repeated = false;
  RequestHead head{req.method, req.path};
  head.token = single_header(req, "X-Sidelane-Token", repeated);
  head.host = single_header(req, "Host", repeated);
  head.origin = single_header(req, "Origin", repeated);
  head.content_encoding = single_header(req, "Content-Encoding", repeated);
  head.content_length = single_header(req, "Content-Length", repeated);
  if (auto transfer = single_header(req, "Transfer-Encoding", repeated)) head.chunked = names_chunked(*transfer);
  // A header given twice could be read one way here and another way later.
  if (repeated) {
    refuse(res, 400, "bad request");
    return HandlerResponse::Handled;
  }
  switch (m_guard ? m_guard->check(head) : Verdict::Forbidden) {
    case Verdict::Allow: return HandlerResponse::Unhandled;
    case Verdict::Forbidden: refuse(res, 403, "forbidden"); break;
    case Verdict::UnsupportedEncoding: refuse(res, 415, "compressed bodies are not accepted"); break;
    case Verdict::TooLarge: refuse(res, 413, "request body too large"); break;
  }
  return HandlerResponse::Handled;
}

void ServeHttp::serve_command(const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& read_body) {
  std::string body;
  const bool whole = read_body([&](const char* data, size_t size) {
    body.append(data, size);
    return true;
  });
  if (!whole) {
    refuse(res, 408, "the request did not arrive in time");
    return;
  }
  auto outcome = m_routes.run_command(req.matches[1].str(), std::move(body));
  res.status = outcome.ok ? 200 : 400;
  res.set_content(outcome.json, JSON_TYPE);
}

void ServeHttp::serve_asset(const httplib::Request& req, httplib::Response& res) const {
  const auto file = m_routes.find_file(req.path);
  if (!file) {
    res.status = 404;
    res.set_content("not found", TEXT_TYPE);
    return;
  }
  // The policy travels as a header too: only there can it forbid framing.
  res.set_header("Content-Security-Policy", std::string(PAGE_SECURITY_POLICY) + "; frame-ancestors 'none'");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Cache-Control", "no-cache");
  res.set_content(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size(),
                  std::string(file->content_type));
}

}  // namespace sidelane::host
