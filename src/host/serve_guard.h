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
//   - any other request may carry a body of at most SMALL_BODY_LIMIT bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace sidelane::host {

// Bytes a request without the token may send as its body.
inline constexpr std::uint64_t SMALL_BODY_LIMIT = 4096;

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
};

class ServeGuard {
 public:
  ServeGuard(std::string token, int port);

  [[nodiscard]] Verdict check(const RequestHead& head) const;
  [[nodiscard]] const std::string& token() const { return m_token; }

 private:
  [[nodiscard]] bool is_own_host(std::string_view host) const;
  [[nodiscard]] bool is_trusted_command(const RequestHead& head) const;

  std::string m_token;
  std::string m_host;  // "127.0.0.1:<port>"
};

[[nodiscard]] bool is_command_path(std::string_view path);

// A fresh random token from the kernel's generator: 128 bits as 32 hex digits.
[[nodiscard]] std::expected<std::string, std::string> random_token();

}  // namespace sidelane::host
