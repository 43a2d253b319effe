// Which requests `sidelane serve` answers, decided from the request line and
// headers alone, before any body is read:
//   - every request must name 127.0.0.1 and the port in its Host header (a
//     name that merely resolves here is DNS rebinding; "localhost" may lead
//     a browser to ::1, where another user could listen);
//   - no request body may be compressed (a few bytes could unpack to
//     gigabytes);
//   - a command request (POST /ipc/...) must carry the per-run token and come
//     from no foreign page (Origin absent or our own); only such a request
//     may have a body of any size;
//   - a command's body must say its length up front (Content-Length);
//   - any other request is a GET or HEAD and may carry a body of at most
//     SMALL_BODY_LIMIT bytes.
// HeadScanner follows a head as it arrives, so that an endless one is cut
// off while it is read rather than judged once it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace sidelane::host {

// Bytes a request without the token may send as its body.
inline constexpr std::uint64_t SMALL_BODY_LIMIT = 4096;
// The most a request line and its headers may take together.
inline constexpr std::size_t MAX_HEAD_BYTES = 64 * 1024;
inline constexpr std::size_t MAX_HEADER_LINES = 100;

struct RequestHead {
  std::string_view method = {};
  std::string_view path = {};
  std::optional<std::string_view> token = {};             // X-Sidelane-Token
  std::optional<std::string_view> host = {};              // Host
  std::optional<std::string_view> origin = {};            // Origin
  std::optional<std::string_view> content_encoding = {};  // Content-Encoding
  std::optional<std::string_view> content_length = {};    // Content-Length
  bool chunked = false;                                   // Transfer-Encoding: chunked
};

enum class Verdict {
  Allow,
  Forbidden,            // 403: wrong host, missing or wrong token, foreign page
  UnsupportedEncoding,  // 415: a compressed body
  TooLarge,             // 413: a body beyond what the request may send
  MethodNotAllowed,     // 405: anything but GET or HEAD outside the commands
  LengthRequired,       // 411: a command body of unknown length
};

class ServeGuard {
 public:
  ServeGuard(std::string token, int port);

  [[nodiscard]] Verdict check(const RequestHead& head) const;
  [[nodiscard]] const std::string& token() const { return m_token; }
  // Whether a whole head (request line and headers as sent) carries the
  // token; decides which connections the page's own requests may use.
  [[nodiscard]] bool carries_token(std::string_view head) const;

 private:
  [[nodiscard]] bool is_own_host(std::string_view host) const;
  [[nodiscard]] bool is_trusted_command(const RequestHead& head) const;

  std::string m_token;
  std::string m_host;  // "127.0.0.1:<port>"
};

[[nodiscard]] bool is_command_path(std::string_view path);

// Where a request's head ends, from its bytes as they arrive: at the first
// empty line after a non-empty one (LF or CRLF); past MAX_HEAD_BYTES or
// MAX_HEADER_LINES headers it is too large.
class HeadScanner {
 public:
  enum class State { Reading, Complete, TooLarge };

  // Takes the next bytes; returns how many of them belong to the head (all
  // of them while it is still being read).
  std::size_t feed(std::string_view bytes);
  [[nodiscard]] State state() const { return m_state; }
  // Bytes of the head taken so far.
  [[nodiscard]] std::size_t size() const { return m_bytes; }

 private:
  State m_state = State::Reading;
  std::size_t m_bytes = 0;
  std::size_t m_lines = 0;       // non-empty lines so far, the request line included
  std::size_t m_line_length = 0;  // bytes of the current line, its CR not counted
};

// A fresh random token from the kernel's generator: 128 bits as 32 hex digits.
[[nodiscard]] std::expected<std::string, std::string> random_token();

}  // namespace sidelane::host
