/*
 * Serves the embedded interface and the commands through the HTTP library, with
 * ConnectionScheduler in place of the library's own per-connection handling. The constructor
 * installs the scheduler as the library's task queue, the guard as a pre-routing check, and the
 * command and file routes. bind() hands the bound port to expect_port before anything is served.
 * Each accepted socket passes through process_and_close_socket to the scheduler, which later calls
 * serve_one_request once for each request it has a whole head for. Handlers that refuse a request
 * mark the connection through a thread-local, so that it is closed after the reply.
 */
#include "host/serve_http.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cctype>

#include "host/assets.h"

namespace sidelane::host {
namespace {

constexpr const char* LOOPBACK = "127.0.0.1";
constexpr const char* JSON_TYPE = "application/json; charset=utf-8";
constexpr const char* TEXT_TYPE = "text/plain; charset=utf-8";
// Connections the kernel may hold until they are accepted.
constexpr int LISTEN_BACKLOG = 64;

// What a request's handlers tell the code serving its connection, per
// serving thread.
struct ConnectionState {
  bool close_after_reply = false;
};
// It is set only while serve_one_request or serve_stream runs on this thread, and null otherwise.
thread_local ConnectionState* t_connection = nullptr;

// The first value is returned, and repeated is set when the name occurs again. The flag is never
// cleared, so one flag collects repeats across all the headers checked.
std::optional<std::string_view> single_header(const httplib::Request& req, const char* name, bool& repeated) {
  const auto range = req.headers.equal_range(name);
  if (range.first == range.second) return std::nullopt;
  if (std::next(range.first) != range.second) repeated = true;
  return std::string_view(range.first->second);
}

// Any value containing "chunked" in any case counts, for example "gzip, Chunked".
bool names_chunked(std::string_view value) {
  std::string lower(value);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("chunked") != std::string::npos;
}

void refuse(httplib::Response& res, int status, const char* text) {
  res.status = status;
  res.set_content(text, TEXT_TYPE);
  res.set_header("Connection", "close");
  // The flag makes serve_one_request drain and close the socket instead of keeping it for another
  // request.
  if (t_connection) t_connection->close_after_reply = true;
}

}  // namespace

ServeHttp::ServeHttp(std::string token, ServeRoutes routes) : m_token(std::move(token)), m_routes(std::move(routes)) {
  // The scheduler calls serve_one_request for each request and sends heads to the page lane by
  // carries_token, which is false while no guard exists.
  new_task_queue = [this] {
    return new ConnectionScheduler([this](Connection& conn) { return serve_one_request(conn); },
                                   [this](std::string_view head) { return m_guard && m_guard->carries_token(head); });
  };
  // Only SO_REUSEADDR (a restart may bind a port still in TIME_WAIT); the
  // library's default would add SO_REUSEPORT, which lets another process of
  // the same user bind the same port and take a share of the connections.
  set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  set_default_headers({{"Referrer-Policy", "no-referrer"}});
  // The guard runs on the parsed head, before the library reads any body.
  set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) { return guard_request(req, res); });
  // The pattern takes exactly one path segment, so "/ipc/a/b" does not match. matches[1] is the
  // command name.
  Post(R"(/ipc/([^/]+))", [this](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& read_body) { serve_command(req, res, read_body); });
  Get(".*", [this](const httplib::Request& req, httplib::Response& res) { serve_asset(req, res); });
}

int ServeHttp::bind(int port) {
  // With port 0 the library picks a free port and returns it. Otherwise the given port is returned
  // on success, and -1 on failure.
  const int bound = port == 0 ? bind_to_any_port(LOOPBACK) : (bind_to_port(LOOPBACK, port) ? port : -1);
  if (bound <= 0) return bound;
  // The library listens with a backlog of 5, so a page opening its six
  // connections at once would see some wait a second for a retry; the
  // connections are limited by the scheduler instead.
  ::listen(svr_sock_, LISTEN_BACKLOG);
  expect_port(bound);
  return bound;
}

// enqueue runs the library's job at once on the accepting thread, so admitting() finds the
// scheduler and the socket is handed over. When no scheduler is admitting, the socket is closed.
bool ServeHttp::process_and_close_socket(socket_t sock) {
  if (auto* scheduler = ConnectionScheduler::admitting()) {
    scheduler->admit(sock);
    return true;
  }
  ::close(sock);
  return false;
}

bool ServeHttp::serve_one_request(Connection& conn) {
  // The stream begins with the bytes the collector already read, and the request and its body must
  // arrive within REQUEST_DEADLINE from now.
  DeadlineSocketStream stream(conn.sock, std::move(conn.received), Clock::now() + REQUEST_DEADLINE);
  ConnectionState state;
  t_connection = &state;
  // If keep_alive_max_count_ is 5, the fifth request is marked last and the connection closes
  // after its reply.
  const bool last = ++conn.served >= keep_alive_max_count_;
  bool connection_closed = false;
  const bool ok = process_request(stream, last, connection_closed, nullptr);
  t_connection = nullptr;
  if (ok && !last && !connection_closed && !state.close_after_reply) {
    // Bytes past this request, possibly the start of the next one, go back into received, so the
    // collector scans them first.
    conn.received = std::move(stream).leftover();
    return true;
  }
  if (state.close_after_reply) {
    // A refused request may leave its body unread, and draining lets the client read the refusal
    // instead of seeing a reset.
    drain_and_close(conn.sock);
  } else {
    ::shutdown(conn.sock, SHUT_RDWR);
    ::close(conn.sock);
  }
  return false;
}

void ServeHttp::serve_stream(httplib::Stream& stream) {
  ConnectionState state;
  t_connection = &state;
  // Up to keep_alive_max_count_ requests are served on one stream, stopping at a failure, a close
  // or a refusal. The socket itself is left open.
  for (std::size_t left = keep_alive_max_count_; left > 0 && stream.is_readable(); --left) {
    bool connection_closed = false;
    const bool ok = process_request(stream, left == 1, connection_closed, nullptr);
    if (!ok || connection_closed || state.close_after_reply) break;
  }
  t_connection = nullptr;
}

httplib::Server::HandlerResponse ServeHttp::guard_request(const httplib::Request& req, httplib::Response& res) {
  bool repeated = false;
  // The views point into req, so head is only used within this call.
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
  // Until a guard exists every request is Forbidden. Returning Handled skips routing and sends the
  // refusal.
  switch (m_guard ? m_guard->check(head) : Verdict::Forbidden) {
    case Verdict::Allow: return HandlerResponse::Unhandled;
    case Verdict::Forbidden: refuse(res, 403, "forbidden"); break;
    case Verdict::UnsupportedEncoding: refuse(res, 415, "compressed bodies are not accepted"); break;
    case Verdict::TooLarge: refuse(res, 413, "request body too large"); break;
    case Verdict::MethodNotAllowed: refuse(res, 405, "method not allowed"); break;
    case Verdict::LengthRequired: refuse(res, 411, "length required"); break;
  }
  return HandlerResponse::Handled;
}

void ServeHttp::serve_command(const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& read_body) {
  std::string body;
  // The whole body is collected in memory before the command runs.
  const bool whole = read_body([&](const char* data, size_t size) {
    body.append(data, size);
    return true;
  });
  // read_body fails when a read fails, for instance once the stream's read deadline has passed.
  // That is answered with 408 and the connection is closed.
  if (!whole) {
    refuse(res, 408, "the request did not arrive in time");
    return;
  }
  auto outcome = m_routes.run_command(req.matches[1].str(), std::move(body));
  // The command's JSON is sent either way, with 200 for success and 400 for an error value.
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
  // no-cache makes the browser check each file again, and nosniff holds it to the declared content
  // type.
  res.set_header("Cache-Control", "no-cache");
  res.set_content(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size(),
                  std::string(file->content_type));
}

}  // namespace sidelane::host
