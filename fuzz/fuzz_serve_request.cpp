// The HTTP requests `sidelane serve` answers: raw bytes from a client, one
// or more requests on one connection, through the request parser, the guard
// and the routes. A command may only ever run for a request that carried the
// token and named the server's own address. The same bytes also go through
// the head scanner that cuts off heads as they arrive.
#include <cstddef>
#include <cstdint>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "host/serve_http.h"

namespace {

constexpr std::string_view TOKEN = "00112233445566778899aabbccddeeff";
constexpr int PORT = 4321;
constexpr std::string_view OWN_HOST = "127.0.0.1:4321";
constexpr unsigned char PAGE[] = "<!doctype html><title>page</title>";

bool g_command_ran = false;

// Whether some line of the request reads "<name>:<blanks><value>", the name
// in any letter case (as HTTP header names are).
bool has_header(std::string_view input, std::string_view name, std::string_view value) {
  std::string lower(input);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string prefix = std::string(name) + ":";
  for (std::size_t at = lower.find(prefix); at != std::string::npos; at = lower.find(prefix, at + 1)) {
    if (at != 0 && lower[at - 1] != '\n') continue;
    std::size_t v = at + prefix.size();
    while (v < lower.size() && (lower[v] == ' ' || lower[v] == '\t')) ++v;
    if (lower.compare(v, value.size(), value) == 0) return true;
  }
  return false;
}

// A connection whose client sent the input and reads whatever comes back.
class MemoryStream final : public httplib::Stream {
 public:
  explicit MemoryStream(std::string_view input) : m_input(input) {}
  bool is_readable() const override { return m_read < m_input.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const std::size_t n = std::min(size, m_input.size() - m_read);
    std::memcpy(ptr, m_input.data() + m_read, n);
    m_read += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char*, size_t size) override { return static_cast<ssize_t>(size); }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 50000;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = PORT;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

 private:
  std::string_view m_input;
  std::size_t m_read = 0;
};

sidelane::host::ServeHttp& server() {
  static sidelane::host::ServeHttp* instance = [] {
    auto* s = new sidelane::host::ServeHttp(
        std::string(TOKEN),
        {[](std::string_view path) -> std::optional<sidelane::host::ServedFile> {
           if (path != "/") return std::nullopt;
           return sidelane::host::ServedFile{{PAGE, sizeof PAGE - 1}, "text/html; charset=utf-8"};
         },
         [](std::string, std::string) {
           g_command_ran = true;
           return sidelane::commands::CommandOutcome{true, "null"};
         }});
    s->expect_port(PORT);
    return s;
  }();
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  g_command_ran = false;
  MemoryStream connection(input);
  server().serve_stream(connection);
  if (g_command_ran) FUZZ_CHECK(has_header(input, "x-sidelane-token", TOKEN) && has_header(input, "host", OWN_HOST));

  // The head is found the same wherever the bytes are split on arrival, and
  // a head is taken for the page's only when it carries the token.
  using sidelane::host::HeadScanner;
  HeadScanner whole;
  const std::size_t taken = whole.feed(input);
  HeadScanner parts;
  const std::size_t split = size == 0 ? 0 : data[0] % size;
  parts.feed(input.substr(0, split));
  parts.feed(input.substr(split));
  FUZZ_CHECK(whole.state() == parts.state() && whole.size() == parts.size() && taken == whole.size());
  FUZZ_CHECK(whole.size() <= sidelane::host::MAX_HEAD_BYTES);
  if (whole.state() == HeadScanner::State::Complete) {
    static const sidelane::host::ServeGuard guard(std::string(TOKEN), PORT);
    const std::string_view head = input.substr(0, whole.size());
    if (guard.carries_token(head)) FUZZ_CHECK(has_header(head, "x-sidelane-token", TOKEN));
  }
  return 0;
}
