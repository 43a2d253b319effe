// The HTTP server of `sidelane serve`, on top of cpp-httplib, with the limits
// a local server needs against other users and web pages on the machine:
//   - the guard (serve_guard.h) decides on every request from its headers,
//     before any body is read; a refused request closes the connection;
//   - heads are read apart from the threads that serve requests, with a
//     deadline and size limits of their own, and the page's requests have
//     threads of their own (serve_connections.h): a client that trickles
//     bytes, floods headers or stops reading loses its connection and never
//     holds up the page;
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
#include "host/serve_connections.h"
#include "host/serve_guard.h"

namespace sidelane::host {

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
  // Serves the request whose head begins conn.received; true when the
  // connection stays open for another.
  bool serve_one_request(Connection& conn);
  bool process_and_close_socket(socket_t sock) override;
  httplib::Server::HandlerResponse guard_request(const httplib::Request& req, httplib::Response& res);
  void serve_command(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read_body);
  void serve_asset(const httplib::Request& req, httplib::Response& res) const;

  std::string m_token;
  std::optional<ServeGuard> m_guard;  // set once the port is known; nothing is allowed before
  ServeRoutes m_routes;
};

}  // namespace sidelane::host
