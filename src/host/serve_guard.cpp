/*
 * Decides from the head of a request alone whether `sidelane serve` answers it, and tells raw head
 * bytes apart by whether they carry the token. check() walks a RequestHead that the caller has
 * filled from the parsed headers and returns the first Verdict that applies. carries_token() works
 * on unparsed bytes, so that connections can be sorted before any parsing happens. HeadScanner
 * counts bytes and lines as they arrive, to find where a head ends or to cut it off.
 * random_token() makes the per-run secret that a ServeGuard is built with and compares against.
 */
#include "host/serve_guard.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>

namespace sidelane::host {
namespace {

// 128 bits: not guessable within any number of requests a loopback client
// could make.
constexpr std::size_t TOKEN_BYTES = 16;
constexpr std::string_view COMMAND_PREFIX = "/ipc/";
constexpr std::string_view OWN_ADDRESS = "127.0.0.1";

// Compares without stopping at the first difference, so response times say
// nothing about how much of a guessed token was right.
bool same_secret(std::string_view a, std::string_view b) {
  // Every byte pair is XORed and ORed into diff, which stays zero only when all bytes match: "ab"
  // against "ac" leaves 0x01.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII A to Z are folded, and every other byte must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The declared body length; nullopt when it is not a plain decimal number.
std::optional<std::uint64_t> declared_length(std::string_view text) {
  std::uint64_t value = 0;
  // from_chars accepts no sign or spaces and fails past 64 bits. "12a" stops short of the end and
  // is refused, and so is empty text.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

// The case of the prefix matters, and "/ipc/" with nothing after it still counts as a command
// path.
bool is_command_path(std::string_view path) { return path.starts_with(COMMAND_PREFIX); }

ServeGuard::ServeGuard(std::string token, int port)
    : m_token(std::move(token)), m_host(std::string(OWN_ADDRESS) + ":" + std::to_string(port)) {}

bool ServeGuard::is_own_host(std::string_view host) const { return host == m_host; }

bool ServeGuard::is_trusted_command(const RequestHead& head) const {
  if (!head.token || !same_secret(*head.token, m_token)) return false;
  if (!head.origin) return true;
  constexpr std::string_view SCHEME = "http://";
  return head.origin->starts_with(SCHEME) && is_own_host(head.origin->substr(SCHEME.size()));
}

Verdict ServeGuard::check(const RequestHead& head) const {
  // The host test comes first, so a wrong host is Forbidden whatever else the request holds. A GET
  // to /ipc/x gets Forbidden, not MethodNotAllowed.
  if (!head.host || !is_own_host(*head.host)) return Verdict::Forbidden;
  if (head.content_encoding && !equals_ignoring_case(*head.content_encoding, "identity"))
    return Verdict::UnsupportedEncoding;
  if (is_command_path(head.path)) {
    if (head.method != "POST" || !is_trusted_command(head)) return Verdict::Forbidden;
    // Without a length the body would be read until the client closes.
    if (head.chunked || !head.content_length) return Verdict::LengthRequired;
    return Verdict::Allow;
  }
  if (head.method != "GET" && head.method != "HEAD") return Verdict::MethodNotAllowed;
  // A chunked body cannot be measured before it is read, so it counts as too large. With a
  // Content-Length, "4096" passes, while "4097" or "abc" gives TooLarge.
  if (head.chunked) return Verdict::TooLarge;
  if (head.content_length) {
    const auto length = declared_length(*head.content_length);
    if (!length || *length > SMALL_BODY_LIMIT) return Verdict::TooLarge;
  }
  return Verdict::Allow;
}

bool ServeGuard::carries_token(std::string_view head) const {
  constexpr std::string_view NAME = "x-sidelane-token:";
  // The first line whose name matches, in any case, decides; any later token line is never looked
  // at.
  while (!head.empty()) {
    const std::size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view{} : head.substr(end + 1);
    // A line shorter than the name, or one with a space before its colon, is skipped.
    if (line.size() < NAME.size() || !equals_ignoring_case(line.substr(0, NAME.size()), NAME)) continue;
    line.remove_prefix(NAME.size());
    if (line.ends_with('\r')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return same_secret(line, m_token);
  }
  return false;
}

std::size_t HeadScanner::feed(std::string_view bytes) {
  std::size_t taken = 0;
  // The loop stops on the byte that ends the head, so feeding "GET / HTTP/1.1\r\n\r\nbody" returns
  // 18 and leaves the body untaken.
  while (taken < bytes.size() && m_state == State::Reading) {
    const char c = bytes[taken++];
    // The 65537th byte makes the head TooLarge, and that byte is counted in taken.
    if (++m_bytes > MAX_HEAD_BYTES) {
      m_state = State::TooLarge;
    } else if (c == '\n') {
      if (m_line_length > 0) {
        // The request line plus MAX_HEADER_LINES headers fit. The 102nd non-empty line makes the
        // head too large.
        if (++m_lines > MAX_HEADER_LINES + 1) m_state = State::TooLarge;
      } else if (m_lines > 0) {
        m_state = State::Complete;
      }
      m_line_length = 0;
    } else if (c != '\r') {
      ++m_line_length;
    }
  }
  return taken;
}

std::expected<std::string, std::string> random_token() {
  std::array<unsigned char, TOKEN_BYTES> bytes{};
  std::size_t filled = 0;
  // getrandom may fill fewer bytes than asked, so the loop continues from filled. EINTR is
  // retried, and any other error returns its message.
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno != EINTR) return std::unexpected(std::string("no random token: ") + std::strerror(errno));
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    // The high nibble comes first, so the byte 0x3f becomes "3f".
    token += HEX[b >> 4];
    token += HEX[b & 0xF];
  }
  return token;
}

}  // namespace sidelane::host
