// Which requests `sidelane serve` answers.
#include <gtest/gtest.h>

#include <string>

#include "host/serve_guard.h"

namespace {

using sidelane::host::HeadScanner;
using sidelane::host::RequestHead;
using sidelane::host::ServeGuard;
using sidelane::host::Verdict;

// The Host and Origin values below must carry this same port to be accepted.
constexpr int PORT = 4321;
// 32 lowercase hex characters, the same shape random_token produces.
constexpr std::string_view TOKEN = "0123456789abcdef0123456789abcdef";

// Every request is judged on its head alone, before its body is read.
TEST(ServeGuard, DecidesFromTheHeadAlone) {
  const ServeGuard guard(std::string(TOKEN), PORT);
  const std::string host = "127.0.0.1:4321";
  const std::string origin = "http://127.0.0.1:4321";
  struct Case {
    const char* name;
    // Heads are brace-built by position, as these cases use them: method, target, token, Host,
    // Origin, content encoding, content length, then a chunked flag. Fields left out are empty.
    RequestHead head;
    Verdict verdict;
  };
  // The verdicts show an order among the checks. A missing token is Forbidden before a missing
  // length is asked for. A gzip command with no length is UnsupportedEncoding rather than
  // LengthRequired. A command by GET is Forbidden, not MethodNotAllowed. Methods are compared
  // case-sensitively, and "Identity" counts as no encoding in any case. A length that is not all
  // digits counts as too large.
  const Case cases[] = {
      // Commands: the token, our Host, our page or none.
      {"own page", {"POST", "/ipc/x", TOKEN, host, origin, {}, "2"}, Verdict::Allow},
      {"no Origin (not a browser page)", {"POST", "/ipc/x", TOKEN, host, {}, {}, "0"}, Verdict::Allow},
      {"a large body with the token", {"POST", "/ipc/x", TOKEN, host, {}, {}, "999999999"}, Verdict::Allow},
      {"identity encoding", {"POST", "/ipc/x", TOKEN, host, {}, "Identity", "2"}, Verdict::Allow},
      // A command body must say its length: otherwise it is read until the client closes.
      {"a command without a length", {"POST", "/ipc/x", TOKEN, host}, Verdict::LengthRequired},
      {"a chunked command", {"POST", "/ipc/x", TOKEN, host, {}, {}, {}, true}, Verdict::LengthRequired},
      {"a chunked command with a length", {"POST", "/ipc/x", TOKEN, host, {}, {}, "2", true}, Verdict::LengthRequired},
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
      {"a chunked body of unknown size", {"GET", "/", {}, host, {}, {}, {}, true}, Verdict::TooLarge},
      {"the page's head only", {"HEAD", "/", {}, host}, Verdict::Allow},
      {"a POST outside the commands", {"POST", "/upload", {}, host}, Verdict::MethodNotAllowed},
      {"a PUT with a small body", {"PUT", "/x", {}, host, {}, {}, "1"}, Verdict::MethodNotAllowed},
      {"a method in lower case", {"get", "/", {}, host}, Verdict::MethodNotAllowed},
      {"a compressed body", {"GET", "/", {}, host, {}, "br"}, Verdict::UnsupportedEncoding},
  };
  // Each head is judged independently, and its name is printed on a mismatch.
  for (const auto& c : cases) EXPECT_EQ(guard.check(c.head), c.verdict) << c.name;
}

// The token is looked for in the head as sent, to give the page's requests
// threads of their own before the head is parsed.
TEST(ServeGuard, FindsTheTokenInARawHead) {
  const ServeGuard guard(std::string(TOKEN), PORT);
  // Each case appends its header lines after this request line and Host.
  const std::string line = "POST /ipc/x HTTP/1.1\r\nHost: 127.0.0.1:4321\r\n";
  // The header name is matched in any letter case and blanks around the value are ignored, with
  // CRLF or bare LF lines. The name must be exactly X-Sidelane-Token, and the whole value must
  // equal the token. The token inside the path does not count.
  const struct {
    const char* name;
    std::string head;
    bool carries;
  } cases[] = {
      {"CRLF lines", line + "X-Sidelane-Token: " + std::string(TOKEN) + "\r\n\r\n", true},
      {"LF lines, any letter case, blanks", line + "x-sidelane-TOKEN:\t " + std::string(TOKEN) + " \n\n", true},
      {"no token", line + "\r\n", false},
      {"a wrong token", line + "X-Sidelane-Token: " + std::string(31, '0') + "1\r\n\r\n", false},
      {"a longer name", line + "X-Sidelane-Token-2: " + std::string(TOKEN) + "\r\n\r\n", false},
      {"the token in the path only", "GET /" + std::string(TOKEN) + " HTTP/1.1\r\n\r\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(guard.carries_token(c.head), c.carries) << c.name;
}

// A head ends at its first empty line and is cut off past its limits, the
// same whether its bytes come at once or one by one.
TEST(ServeGuard, HeadScannerFindsTheEndAndTheLimits) {
  using State = HeadScanner::State;
  // 16 bytes long, which the expected head sizes below build on.
  const std::string request = "GET / HTTP/1.1\r\n";
  std::string many;
  // Exactly MAX_HEADER_LINES header lines, not counting the request line; one more line tips the
  // head into TooLarge.
  for (std::size_t i = 0; i < sidelane::host::MAX_HEADER_LINES; ++i) many += "X-" + std::to_string(i) + ": v\r\n";
  // Worked sizes: 16 + "Host: h\r\n" (9) + "\r\n" (2) = 27, with BODY left untaken. The LF-only
  // head is 15 + 8 + 1 = 24. A leading empty line is skipped rather than ending the head, giving 2
  // + 16 + 2 = 20.
  const struct {
    const char* name;
    std::string bytes;
    State state;
    std::size_t head_size;  // when complete
  } cases[] = {
      {"CRLF head, body after it", request + "Host: h\r\n\r\nBODY", State::Complete, request.size() + 11},
      {"LF only", "GET / HTTP/1.1\nHost: h\n\n", State::Complete, 24},
      {"an empty line before the request line", "\r\n" + request + "\r\n", State::Complete, 20},
      {"a line of blanks is not the end", request + " \r\n", State::Reading, 0},
      {"unfinished", request + "Host: h\r\n", State::Reading, 0},
      {"as many headers as allowed", request + many + "\r\n", State::Complete, request.size() + many.size() + 2},
      {"one header too many", request + many + "X: v\r\n\r\n", State::TooLarge, 0},
      {"one endless header", request + "X: " + std::string(sidelane::host::MAX_HEAD_BYTES, 'x'), State::TooLarge, 0},
  };
  for (const auto& c : cases) {
    HeadScanner whole;
    // The return value is how many of the given bytes belong to the head, so the body that follows
    // is left for the caller.
    const std::size_t taken = whole.feed(c.bytes);
    HeadScanner bytewise;
    // Feeding one byte per call checks that the scanner keeps its state across calls and finds an
    // end or a limit split between feeds.
    for (char b : c.bytes) bytewise.feed(std::string_view(&b, 1));
    EXPECT_EQ(whole.state(), c.state) << c.name;
    EXPECT_EQ(bytewise.state(), c.state) << c.name;
    if (c.state == State::Complete) {
      EXPECT_EQ(taken, c.head_size) << c.name;
      EXPECT_EQ(whole.size(), c.head_size) << c.name;
      EXPECT_EQ(bytewise.size(), c.head_size) << c.name;
    }
  }
}

// random_token can fail, so its result is tested before use. Two calls must each give 32 lowercase
// hex characters and must differ.
TEST(ServeGuard, TokensAreFreshHex) {
  const auto a = sidelane::host::random_token();
  const auto b = sidelane::host::random_token();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*a, *b);
}

}  // namespace
