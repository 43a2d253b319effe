// The HTTP server of `sidelane serve`, on top of cpp-httplib, with the limits
// a local server needs against other users and web pages on the machine:
//   - the guard (serve_guard.h) decides on every request from its headers,
//     before any body is read; a refused request closes the connection;
//   - at most MAX_CONNECTIONS connections are served or waiting at once,
//     beyond that a connection is closed at once;
//   - a request must arrive whole within REQUEST_DEADLINE of its first byte,
//     and its reply must be taken within REPLY_DEADLINE: a client that
//     trickles bytes or stops reading loses its connection, not a thread;
//   - the listening socket is not shared (no SO_REUSEPORT);
//   - every response says Referrer-Policy: no-referrer, and the page may not
//     be framed.
//
//   ServeHttp http(token, {find_file, run_command});
//   int port = http.bind(0);          // -1 when nothing could be bound
//   http.listen();                    // until stop()
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands/command.h"
#include "host/serve_guard.h"

namespace sidelane::host {

inline constexpr std::size_t MAX_CONNECTIONS = 32;
inline constexpr std::chrono::seconds REQUEST_DEADLINE{10};
inline constexpr std::chrono::seconds REPLY_DEADLINE{60};

// A file of the interface as served: its bytes and Content-Type.
struct ServedFile {
  std::span<const unsigned char> bytes;
  std::string_view content_type;
};

struct ServeRoutes {
  // The file a GET path names, or nullopt (404).
  std::function<std::optional<ServedFile>(std::string_view path)> find_file;
  // Runs one command and waits for its outcome.
  std::function<commands::CommandOutcome(std::string name, std::string body)> run_command;
};

class ServeHttp : public httplib::Server {
 public:
  ServeHttp(std::string token, ServeRoutes routes);

  // Binds 127.0.0.1:port (0: any free port); the bound port, or -1. Requests
  // must then name that port.
  [[nodiscard]] int bind(int port);
  // Without bind: the port requests must name (streams fed directly).
  void expect_port(int port) { m_guard.emplace(m_token, port); }
  // Serves until stop(); false when the server ended for another reason.
  [[nodiscard]] bool listen() { return listen_after_bind(); }

  // Serves one connection's requests from stream as a socket connection
  // would be served (the fuzz target feeds requests this way).
  void serve_stream(httplib::Stream& stream);

 private:
  // Serves requests while await_request says another one has begun.
  void serve_requests(httplib::Stream& stream, const std::function<bool()>& await_request);
  bool process_and_close_socket(socket_t sock) override;
  httplib::Server::HandlerResponse guard_request(const httplib::Request& req, httplib::Response& res);
  void serve_command(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read_body);
  void serve_asset(const httplib::Request& req, httplib::Response& res) const;

  std::string m_token;
  std::optional<ServeGuard> m_guard;  // set once the port is known; nothing is allowed before
  ServeRoutes m_routes;
};

}  // namespace sidelane::host
