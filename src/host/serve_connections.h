// The connections of `sidelane serve`, kept apart so that clients which send
// slowly or not at all cannot take the page's place:
//   - one thread reads the heads of all new and kept-alive connections
//     without blocking; a head must arrive whole within HEAD_DEADLINE of the
//     connection being accepted (or of the first byte of a kept-alive
//     connection's next request), and is cut off past its size limits; a
//     connection that sent nothing is closed without a word;
//   - at most MAX_WAITING_HEADS connections wait for their head; a new one
//     beyond that closes the longest waiting;
//   - a whole head goes to a thread that serves that one request: heads
//     carrying the token to threads of their own, all others to the rest,
//     so stalled or slow strangers never delay the page's commands;
//   - a request's body must arrive within REQUEST_DEADLINE of its head, its
//     reply be taken within REPLY_DEADLINE of its first byte.
//
// The HTTP library hands each accepted socket to its task queue; the
// scheduler is that queue and takes the socket through admitting().
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sidelane::host {

inline constexpr std::size_t MAX_WAITING_HEADS = 128;
inline constexpr std::chrono::seconds HEAD_DEADLINE{3};
inline constexpr std::chrono::seconds REQUEST_DEADLINE{10};
inline constexpr std::chrono::seconds REPLY_DEADLINE{60};

using Clock = std::chrono::steady_clock;

// An open connection between requests.
struct Connection {
  int sock = -1;
  std::string received;     // read from the socket, not yet served: at least one whole head
  std::size_t served = 0;   // requests answered on it so far
};

// A connection's socket for one request, starting with the bytes already
// received: every read must finish by the read deadline, every write of the
// reply by the reply's.
class DeadlineSocketStream final : public httplib::Stream {
 public:
  DeadlineSocketStream(int sock, std::string received, Clock::time_point read_deadline);

  // The bytes received but not read (the start of a next request).
  [[nodiscard]] std::string leftover() &&;

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return m_sock; }

 private:
  Clock::time_point write_deadline() const;

  int m_sock;
  std::string m_buffer;
  std::size_t m_begin = 0;
  Clock::time_point m_read_deadline;
  mutable std::optional<Clock::time_point> m_write_deadline;
};

class ConnectionScheduler final : public httplib::TaskQueue {
 public:
  // Serves the request whose head begins conn.received; true when the
  // connection stays open for another (it is closed otherwise).
  using ServeOne = std::function<bool(Connection& conn)>;
  // Whether a whole head carries the token.
  using CarriesToken = std::function<bool(std::string_view head)>;

  ConnectionScheduler(ServeOne serve_one, CarriesToken carries_token);
  ~ConnectionScheduler() override;

  // The library's job for an accepted socket is run at once, on the
  // accepting thread; the socket reaches admit() through admitting().
  void enqueue(std::function<void()> job) override;
  void shutdown() override;

  // The scheduler taking a socket on this thread, or null.
  static ConnectionScheduler* admitting();
  void admit(int sock);

 private:
  struct Lane {
    std::deque<Connection> queue;
    std::condition_variable ready;
    std::vector<std::thread> threads;
  };

  void collect_heads();
  void serve_lane(Lane& lane);
  void hand_over(Connection conn, bool kept_alive);
  void dispatch(Connection conn, bool from_page);
  void wake_collector() const;

  ServeOne m_serve_one;
  CarriesToken m_carries_token;
  int m_wake = -1;  // eventfd: arrivals or stopping
  std::mutex m_mutex;
  bool m_stopping = false;
  std::vector<std::pair<Connection, bool>> m_arrivals;  // and whether kept alive
  Lane m_page_lane;    // requests carrying the token
  Lane m_other_lane;   // every other request
  std::thread m_collector;
};

// Lets the client read what was written before the connection goes, when
// bytes it sent were never read (closing then would reset the connection).
void drain_and_close(int sock);

}  // namespace sidelane::host
