// Which requests `sidelane serve` answers.
#include <gtest/gtest.h>

#include "host/serve_guard.h"

namespace {

using sidelane::host::RequestHead;
using sidelane::host::ServeGuard;
using sidelane::host::Verdict;

constexpr int PORT = 4321;
constexpr std::string_view TOKEN = "0123456789abcdef0123456789abcdef";

// Every request is judged on its head alone, before its body is read.
TEST(ServeGuard, DecidesFromTheHeadAlone) {
  const ServeGuard guard(std::string(TOKEN), PORT);
  const std::string host = "127.0.0.1:4321";
  const std::string origin = "http://127.0.0.1:4321";
  struct Case {
    const char* name;
    RequestHead head;
    Verdict verdict;
  };
  const Case cases[] = {
      // Commands: the token, our Host, our page or none.
      {"own page", {"POST", "/ipc/x", TOKEN, host, origin}, Verdict::Allow},
      {"no Origin (not a browser page)", {"POST", "/ipc/x", TOKEN, host}, Verdict::Allow},
      {"a large body with the token", {"POST", "/ipc/x", TOKEN, host, {}, {}, "999999999"}, Verdict::Allow},
      {"identity encoding", {"POST", "/ipc/x", TOKEN, host, {}, "Identity"}, Verdict::Allow},
      {"no token", {"POST", "/ipc/x", {}, host}, Verdict::Forbidden},
      {"empty token", {"POST", "/ipc/x", "", host}, Verdict::Forbidden},
      {"wrong token", {"POST", "/ipc/x", "0123456789abcdef0123456789abcdee", host}, Verdict::Forbidden},
      {"token prefix", {"POST", "/ipc/x", std::string_view(TOKEN).substr(0, 31), host}, Verdict::Forbidden},
      {"a command by GET", {"GET", "/ipc/x", TOKEN, host}, Verdict::Forbidden},
      {"foreign page", {"POST", "/ipc/x", TOKEN, host, "http://attacker.example"}, Verdict::Forbidden},
      {"opaque origin", {"POST", "/ipc/x", TOKEN, host, "null"}, Verdict::Forbidden},
      {"other scheme", {"POST", "/ipc/x", TOKEN, host, "https://127.0.0.1:4321"}, Verdict::Forbidden},
      {"own page on another port", {"POST", "/ipc/x", TOKEN, host, "http://127.0.0.1:8080"}, Verdict::Forbidden},
      {"localhost page", {"POST", "/ipc/x", TOKEN, host, "http://localhost:4321"}, Verdict::Forbidden},
      {"compressed command", {"POST", "/ipc/x", TOKEN, host, {}, "gzip"}, Verdict::UnsupportedEncoding},
      // Host, for every request: DNS rebinding, and the name that may lead to ::1.
      {"no Host", {"POST", "/ipc/x", TOKEN}, Verdict::Forbidden},
      {"localhost name", {"POST", "/ipc/x", TOKEN, "localhost:4321"}, Verdict::Forbidden},
      {"foreign name resolving here", {"GET", "/", {}, "attacker.example:4321"}, Verdict::Forbidden},
      {"the page through localhost", {"GET", "/", {}, "localhost:4321"}, Verdict::Forbidden},
      {"other port", {"GET", "/", {}, "127.0.0.1:4322"}, Verdict::Forbidden},
      {"port as a prefix", {"GET", "/", {}, "127.0.0.1:43210"}, Verdict::Forbidden},
      {"Host without port", {"GET", "/", {}, "127.0.0.1"}, Verdict::Forbidden},
      // Everything else: small bodies only, never compressed.
      {"the page", {"GET", "/", {}, host}, Verdict::Allow},
      {"a small body", {"GET", "/", {}, host, {}, {}, "4096"}, Verdict::Allow},
      {"a body past the small limit", {"GET", "/", {}, host, {}, {}, "4097"}, Verdict::TooLarge},
      {"a length that is no number", {"GET", "/", {}, host, {}, {}, "12abc"}, Verdict::TooLarge},
      {"a chunked body of unknown size", {"POST", "/other", {}, host, {}, {}, {}, true}, Verdict::TooLarge},
      {"a compressed body", {"GET", "/", {}, host, {}, "br"}, Verdict::UnsupportedEncoding},
  };
  for (const auto& c : cases) EXPECT_EQ(guard.check(c.head), c.verdict) << c.name;
}

TEST(ServeGuard, TokensAreFreshHex) {
  const auto a = sidelane::host::random_token();
  const auto b = sidelane::host::random_token();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*a, *b);
}

}  // namespace
