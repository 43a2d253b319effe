// Which command requests `sidelane serve` lets through.
#include <gtest/gtest.h>

#include "host/serve_guard.h"

namespace {

using sidelane::host::CommandRequestHeaders;
using sidelane::host::ServeGuard;

constexpr int PORT = 4321;
const std::string TOKEN = "0123456789abcdef0123456789abcdef";

TEST(ServeGuard, AcceptsOnlyTokenOwnHostAndOwnOrigin) {
  const ServeGuard guard(TOKEN, PORT);
  struct Case {
    const char* name;
    CommandRequestHeaders headers;
    bool allowed;
  };
  const Case cases[] = {
      {"own page", {TOKEN, "127.0.0.1:4321", "http://127.0.0.1:4321"}, true},
      {"no Origin (not a browser page)", {TOKEN, "127.0.0.1:4321", std::nullopt}, true},
      {"localhost name", {TOKEN, "localhost:4321", "http://localhost:4321"}, true},
      {"no token", {std::nullopt, "127.0.0.1:4321", std::nullopt}, false},
      {"empty token", {"", "127.0.0.1:4321", std::nullopt}, false},
      {"wrong token", {"0123456789abcdef0123456789abcdee", "127.0.0.1:4321", std::nullopt}, false},
      {"token prefix", {TOKEN.substr(0, 31), "127.0.0.1:4321", std::nullopt}, false},
      {"no Host", {TOKEN, std::nullopt, std::nullopt}, false},
      {"foreign name resolving here", {TOKEN, "attacker.example:4321", std::nullopt}, false},
      {"other port", {TOKEN, "127.0.0.1:4322", std::nullopt}, false},
      {"port as a prefix", {TOKEN, "127.0.0.1:43210", std::nullopt}, false},
      {"Host without port", {TOKEN, "127.0.0.1", std::nullopt}, false},
      {"foreign page", {TOKEN, "127.0.0.1:4321", "http://attacker.example"}, false},
      {"opaque origin", {TOKEN, "127.0.0.1:4321", "null"}, false},
      {"other scheme", {TOKEN, "127.0.0.1:4321", "https://127.0.0.1:4321"}, false},
      {"own page on another port", {TOKEN, "127.0.0.1:4321", "http://127.0.0.1:8080"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(guard.allows(c.headers), c.allowed) << c.name;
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
