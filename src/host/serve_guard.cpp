#include "host/serve_guard.h"

#include <sys/random.h>

#include <array>
#include <cstddef>
#include <cerrno>
#include <cstring>

namespace sidelane::host {
namespace {

// 128 bits: not guessable within any number of requests a loopback client
// could make.
constexpr std::size_t TOKEN_BYTES = 16;

// Compares without stopping at the first difference, so response times say
// nothing about how much of a guessed token was right.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

ServeGuard::ServeGuard(std::string token, int port) : m_token(std::move(token)), m_port(std::to_string(port)) {}

bool ServeGuard::is_own_host(std::string_view host) const {
  return host == "127.0.0.1:" + m_port || host == "localhost:" + m_port;
}

bool ServeGuard::allows(const CommandRequestHeaders& headers) const {
  if (!headers.token || !same_secret(*headers.token, m_token)) return false;
  // A Host naming anything else means the request came through a name that
  // merely resolves here (DNS rebinding).
  if (!headers.host || !is_own_host(*headers.host)) return false;
  if (headers.origin) {
    const std::string_view origin = *headers.origin;
    if (!origin.starts_with("http://") || !is_own_host(origin.substr(7))) return false;
  }
  return true;
}

std::expected<std::string, std::string> random_token() {
  std::array<unsigned char, TOKEN_BYTES> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno != EINTR) return std::unexpected(std::string("no random token: ") + std::strerror(errno));
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += HEX[b >> 4];
    token += HEX[b & 0xF];
  }
  return token;
}

}  // namespace sidelane::host
