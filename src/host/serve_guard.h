// Which requests `sidelane serve` runs: a command request must carry the
// per-run token, name the loopback address and port in its Host header, and
// come from no foreign page (Origin absent or our own).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace sidelane::host {

struct CommandRequestHeaders {
  std::optional<std::string> token;   // X-Sidelane-Token
  std::optional<std::string> host;    // Host
  std::optional<std::string> origin;  // Origin
};

class ServeGuard {
 public:
  ServeGuard(std::string token, int port);

  [[nodiscard]] bool allows(const CommandRequestHeaders& headers) const;
  [[nodiscard]] const std::string& token() const { return m_token; }

 private:
  [[nodiscard]] bool is_own_host(std::string_view host) const;

  std::string m_token;
  std::string m_port;
};

// A fresh random token from the kernel's generator: 128 bits as 32 hex digits.
[[nodiscard]] std::expected<std::string, std::string> random_token();

}  // namespace sidelane::host
