// `sidelane serve` seen from outside: the real executable on a free port,
// asked over HTTP like the page asks it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../support/temp_dir.h"
#include "host/serve_http.h"

namespace {

namespace fs = std::filesystem;
using sidelane::test_support::TempDir;

// How long the server may take to print its address.
constexpr int START_TIMEOUT_MS = 30'000;

// The server process with a home folder of its own.
class ServeProcess {
 public:
  ServeProcess() {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are allowed.
    const std::string home = m_home.path().string();
    std::vector<std::string> env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                    "XDG_STATE_HOME=" + home + "/.state", "XDG_RUNTIME_DIR=" + home};
    for (char** e = environ; *e; ++e) {
      const std::string_view entry = *e;
      const std::string_view key = entry.substr(0, entry.find('='));
      if (key != "HOME" && key != "XDG_CONFIG_HOME" && key != "XDG_STATE_HOME" && key != "XDG_RUNTIME_DIR")
        env.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const char* argv[] = {SIDELANE_BINARY, "serve", "--port", "0", nullptr};
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execve(SIDELANE_BINARY, const_cast<char* const*>(argv), envp.data());
      ::_exit(127);
    }
    ::close(out[1]);
    m_out = out[0];
    std::string line;
    pollfd fd{m_out, POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&fd, 1, START_TIMEOUT_MS) > 0) {
      char buf[256];
      const ssize_t n = ::read(m_out, buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    m_first_line = line.substr(0, line.find('\n'));
    std::smatch m;
    if (std::regex_match(m_first_line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32}))"))) {
      m_port = std::stoi(m[1]);
      m_token = m[2];
    }
  }

  ~ServeProcess() {
    if (m_pid > 0) stop();
    if (m_out >= 0) ::close(m_out);
  }

  // SIGTERM, then the exit status.
  int stop() {
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  [[nodiscard]] const std::string& first_line() const { return m_first_line; }
  [[nodiscard]] int port() const { return m_port; }
  [[nodiscard]] pid_t pid() const { return m_pid; }
  [[nodiscard]] const std::string& token() const { return m_token; }
  [[nodiscard]] std::string own_host() const { return "127.0.0.1:" + std::to_string(m_port); }

  httplib::Result post(const std::string& command, const std::string& body, httplib::Headers headers) const {
    httplib::Client client("127.0.0.1", m_port);
    return client.Post(("/ipc/" + command).c_str(), headers, body, "application/json");
  }
  httplib::Result post(const std::string& command, const std::string& body) const {
    return post(command, body, {{"X-Sidelane-Token", m_token}});
  }
  httplib::Result get(const std::string& path) const {
    httplib::Client client("127.0.0.1", m_port);
    return client.Get(path.c_str());
  }

 private:
  TempDir m_home;
  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_first_line;
  int m_port = 0;
  std::string m_token;
};

// A plain TCP connection to the server, for requests no HTTP client sends.
class RawConnection {
 public:
  explicit RawConnection(int port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("connect failed");
  }
  ~RawConnection() { ::close(m_fd); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool send(const std::string& bytes) { return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()); }

  // Everything the server sends until it closes the connection, or until
  // timeout_ms passes without a byte.
  std::string read_until_closed(int timeout_ms) {
    std::string got;
    pollfd p{m_fd, POLLIN, 0};
    while (::poll(&p, 1, timeout_ms) > 0) {
      char buf[4096];
      const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

  // True when the server has said something or closed the connection
  // (within timeout_ms).
  bool answered_or_closed(int timeout_ms = 0) {
    pollfd p{m_fd, POLLIN, 0};
    return ::poll(&p, 1, timeout_ms) > 0;
  }

  // True when the server closes the connection (sending nothing) within timeout_ms.
  bool closed_within(int timeout_ms) {
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    char byte = 0;
    return ::recv(m_fd, &byte, 1, MSG_PEEK) <= 0;
  }

 private:
  int m_fd;
};

std::string json_quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

class Serve : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GT(server.port(), 0) << "first line: " << server.first_line(); }
  ServeProcess server;
};

TEST_F(Serve, ServesThePageAndItsFilesWithTypesAndPolicy) {
  auto page = server.get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
  EXPECT_NE(page->body.find("侧览 Sidelane - 文本与文件夹对比合并"), std::string::npos);

  std::smatch m;
  ASSERT_TRUE(std::regex_search(page->body, m, std::regex(R"re(src="(/assets/[^"]+\.js)")re")));
  auto script = server.get(m[1]);
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");

  auto missing = server.get("/assets/none.js");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  // The page may not be framed, and no address of it leaks as a referrer.
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos);
  for (const auto* res : {&*page, &*missing}) EXPECT_EQ(res->get_header_value("Referrer-Policy"), "no-referrer");
}

TEST_F(Serve, RepliesAndErrorsTravelAs200And400) {
  TempDir dir;
  auto listing = server.post("list_folder", R"({"path":)" + json_quote(dir.path().string()) + "}");
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->status, 200);
  EXPECT_EQ(listing->body, R"({"path":)" + json_quote(dir.path().string()) + R"(,"parent":)" +
                               json_quote(dir.path().parent_path().string()) + R"(,"entries":[]})");

  const std::string missing = (dir.path() / "missing.txt").string();
  // A path that is not there is an answer of path_kind, not a failure.
  auto kind = server.post("path_kind", R"({"path":)" + json_quote(missing) + "}");
  ASSERT_TRUE(kind);
  EXPECT_EQ(kind->status, 200);
  EXPECT_EQ(kind->body, R"({"path":)" + json_quote(missing) + R"(,"kind":"missing"})");

  auto failed = server.post("diff_text", R"({"args":{"left_path":)" + json_quote(missing) +
                                             R"(,"right_path":)" + json_quote(missing) + "}}");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 400);
  EXPECT_EQ(failed->body.rfind(R"({"code":"INTERNAL","message":"无法访问左侧文件 )", 0), 0u) << failed->body;

  auto unknown = server.post("no_such_command", "{}");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 400);
  EXPECT_EQ(unknown->body, R"("Command no_such_command not found")");
}

// A name that is not UTF-8 is listed for showing with U+FFFD and for acting
// with its bytes as \udcXX escapes; the page hands that text back, and the
// folder is entered and the file compared by its real bytes.
TEST_F(Serve, NamesThatAreNotUtf8AreListedEnteredAndComparedByTheirBytes) {
  TempDir dir;
  fs::create_directories(dir.path() / "d\xff");
  {
    std::ofstream(dir.path() / "d\xff" / "caf\xe9.txt") << "latin-1 name\n";
    std::ofstream(dir.path() / "d\xff" / "caf\xEF\xBF\xBD.txt") << "the name its text shows\n";
  }
  const std::string root = json_quote(dir.path().string());
  const auto in_root = [&](const std::string& rest) { return root.substr(0, root.size() - 1) + rest + "\""; };

  auto top = server.post("list_folder", R"({"path":)" + root + "}");
  ASSERT_TRUE(top);
  const std::string folder = in_root("/d\\udcff");
  EXPECT_EQ(top->body, R"({"path":)" + root + R"(,"parent":)" + json_quote(dir.path().parent_path().string()) +
                           R"(,"entries":[{"name":"d)" "\xEF\xBF\xBD" R"(","path":)" + folder +
                           R"(,"is_dir":true,"openable":true}]})");

  auto inner = server.post("list_folder", R"({"path":)" + folder + "}");
  ASSERT_TRUE(inner);
  ASSERT_EQ(inner->status, 200) << inner->body;
  const std::string latin = in_root("/d\\udcff/caf\\udce9.txt");
  EXPECT_NE(inner->body.find(R"({"name":"caf)" "\xEF\xBF\xBD" R"(.txt","path":)" + latin), std::string::npos) << inner->body;

  auto compared = server.post("diff_text", R"({"args":{"left_path":)" + latin + R"(,"right_path":)" +
                                               in_root("/d\\udcff/caf\xEF\xBF\xBD.txt") + "}}");
  ASSERT_TRUE(compared);
  ASSERT_EQ(compared->status, 200) << compared->body;
  EXPECT_NE(compared->body.find(R"("latin-1 name")"), std::string::npos);
  EXPECT_NE(compared->body.find(R"("the name its text shows")"), std::string::npos);

  // A surrogate that stands for no byte names no file.
  auto refused = server.post("list_folder", R"({"path":)" + in_root("/d\\udc41") + "}");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_NE(refused->body.find("lone surrogate \\\\udc41"), std::string::npos) << refused->body;
}

// A refused request must not run: each one asks to write a file, and the
// file must not appear.
TEST_F(Serve, RefusesRequestsWithoutTokenOrFromElsewhereAndRunsNothing) {
  TempDir dir;
  const std::string token = server.token();
  const std::string host = server.own_host();
  const struct {
    const char* name;
    httplib::Headers headers;
  } refused[] = {
      {"no token", {}},
      {"wrong token", {{"X-Sidelane-Token", std::string(32, '0')}}},
      {"foreign Host", {{"X-Sidelane-Token", token}, {"Host", "attacker.example:" + std::to_string(server.port())}}},
      {"foreign Origin", {{"X-Sidelane-Token", token}, {"Origin", "http://attacker.example"}}},
      {"localhost Host", {{"X-Sidelane-Token", token}, {"Host", "localhost:" + std::to_string(server.port())}}},
      {"token given twice", {{"X-Sidelane-Token", token}, {"X-Sidelane-Token", token}}},
  };
  int n = 0;
  for (const auto& r : refused) {
    const std::string target = (dir.path() / ("out" + std::to_string(n++) + ".txt")).string();
    const std::string body = R"({"args":{"path":)" + json_quote(target) +
                             R"(,"lines":["x"],"encoding":"UTF-8","had_bom":false,"eol":"LF"}})";
    auto res = server.post("save_merged", body, r.headers);
    ASSERT_TRUE(res) << r.name;
    EXPECT_TRUE(res->status == 403 || res->status == 400) << r.name << ": " << res->status;
    EXPECT_FALSE(fs::exists(target)) << r.name;
  }

  const std::string target = (dir.path() / "allowed.txt").string();
  const std::string body = R"({"args":{"path":)" + json_quote(target) +
                           R"(,"lines":["x"],"encoding":"UTF-8","had_bom":false,"eol":"LF"}})";
  auto res = server.post("save_merged", body, {{"X-Sidelane-Token", token}, {"Origin", "http://" + host}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_TRUE(fs::exists(target));
}

// Tasks live in one process: a big-file comparison of a sparse multi-GB pair
// is watched and stopped through the same server that runs it.
TEST_F(Serve, TaskProgressMovesAndCancelTaskStopsABigComparison) {
  TempDir dir;
  constexpr off_t SIZE = 2ll << 30;
  std::string paths[2];
  for (int side = 0; side < 2; ++side) {
    paths[side] = (dir.path() / (side == 0 ? "left.log" : "right.log")).string();
    const int fd = ::open(paths[side].c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, SIZE + side), 0);
    ::close(fd);
  }
  const std::string task = R"({"task_id":"big-1"})";
  const std::string run = R"({"task_id":"big-1","args":{"left_path":)" + json_quote(paths[0]) +
                          R"(,"right_path":)" + json_quote(paths[1]) + "}}";
  auto big = std::async(std::launch::async, [&] {
    // The reply comes only when the run ends: wait longer than the client's
    // default of a few seconds.
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(std::chrono::seconds(120));
    return client.Post("/ipc/diff_big", {{"X-Sidelane-Token", server.token()}}, run, "application/json");
  });

  // The figures move while it runs.
  std::uint64_t first_done = 0;
  std::uint64_t later_done = 0;
  const std::regex figures(R"re(\{"phase":"chunks","done":(\d+),"total":(\d+)\})re");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (later_done <= first_done && std::chrono::steady_clock::now() < deadline) {
    auto progress = server.post("task_progress", task);
    ASSERT_TRUE(progress);
    ASSERT_EQ(progress->status, 200);
    std::smatch m;
    if (std::regex_match(progress->body, m, figures)) {
      // Both files, plus what the search for their first line end has read.
      EXPECT_GE(std::stoull(m[2]), 2ull * SIZE + 1);
      if (first_done == 0) first_done = std::stoull(m[1]);
      else later_done = std::stoull(m[1]);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GT(later_done, first_done) << "no progress seen";

  auto twin = server.post("diff_big", run);
  ASSERT_TRUE(twin);
  EXPECT_EQ(twin->status, 400);
  EXPECT_EQ(twin->body, R"({"code":"INTERNAL","message":"任务 big-1 正在运行","feature":"",)"
                        R"("kind":"task_running","params":{"task_id":"big-1"}})");

  auto cancel = server.post("cancel_task", task);
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->status, 200);
  EXPECT_EQ(cancel->body, "null");
  ASSERT_EQ(big.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "cancel did not stop the run";
  auto stopped = big.get();
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->status, 400);
  EXPECT_EQ(stopped->body, R"({"code":"INTERNAL","message":"已取消","feature":"","kind":"cancelled","params":{}})");

  // Finished: no figures, and cancelling it again changes nothing.
  auto after = server.post("task_progress", task);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, "null");
  auto again = server.post("cancel_task", task);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
}

TEST_F(Serve, StopsCleanlyOnSigterm) { EXPECT_EQ(server.stop(), 0); }

// The head decides before any body is read: a request that may not send a
// body (or not this one) is answered at once, while its body never comes.
TEST_F(Serve, RefusesFromTheHeadWithoutReadingTheBody) {
  const std::string host = "Host: " + server.own_host() + "\r\n";
  const std::string token = "X-Sidelane-Token: " + server.token() + "\r\n";
  const struct {
    const char* name;
    std::string head;
    const char* status;
  } cases[] = {
      {"a command without the token", "POST /ipc/save_merged HTTP/1.1\r\n" + host, "HTTP/1.1 403"},
      {"a compressed command", "POST /ipc/get_config HTTP/1.1\r\n" + host + token + "Content-Encoding: gzip\r\n",
       "HTTP/1.1 415"},
      {"a page request with a large body", "GET / HTTP/1.1\r\n" + host, "HTTP/1.1 413"},
      {"a POST outside the commands", "POST /upload HTTP/1.1\r\n" + host, "HTTP/1.1 405"},
      {"a command of unknown length", "POST /ipc/get_config HTTP/1.1\r\n" + host + token + "Transfer-Encoding: chunked\r\n",
       "HTTP/1.1 411"},
  };
  for (const auto& c : cases) {
    RawConnection client(server.port());
    client.send(c.head + "Content-Length: 1000000000\r\n\r\n{");
    const std::string answer = client.read_until_closed(5000);
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.name << ": " << answer;
  }
}

// A client that sends its head slowly holds neither a thread nor its
// connection for long: others are answered at once, and a head that does
// not arrive whole within its deadline loses its connection.
TEST_F(Serve, SlowClientsDoNotFreezeTheServer) {
  std::vector<std::unique_ptr<RawConnection>> stalled;
  for (int i = 0; i < 8; ++i) {
    stalled.push_back(std::make_unique<RawConnection>(server.port()));
    stalled.back()->send("POST /ipc/get_config HTTP/1.1\r\nHo");
  }
  const auto asked = std::chrono::steady_clock::now();
  auto page = server.get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));

  // A byte every half second: the whole head is due HEAD_DEADLINE after the connection.
  RawConnection trickle(server.port());
  const auto started = std::chrono::steady_clock::now();
  const std::string request = "POST /ipc/get_config HTTP/1.1\r\nX-Padding: " + std::string(60, 'x');
  bool cut = false;
  for (char c : request) {
    // The server answers 408 and closes, or closes: either ends the trickle.
    if (!trickle.send(std::string(1, c)) || trickle.answered_or_closed(500)) {
      cut = true;
      break;
    }
  }
  const auto lasted = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(cut);
  EXPECT_GE(lasted, sidelane::host::HEAD_DEADLINE - std::chrono::milliseconds(600));
  EXPECT_LT(lasted, sidelane::host::HEAD_DEADLINE + std::chrono::seconds(2));
}

// Connections beyond those that may wait for their head close the longest
// waiting, never the newest: a page that connects last is still served.
TEST_F(Serve, ConnectionsBeyondTheLimitCloseTheLongestWaiting) {
  constexpr std::size_t EXTRA = 16;
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (std::size_t i = 0; i < sidelane::host::MAX_WAITING_HEADS + EXTRA; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server.port()));
    slow.back()->send("GET / HTTP/1.1\r\n");  // and never more
    if (i < EXTRA) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (std::size_t i = 0; i < slow.size(); ++i) EXPECT_EQ(slow[i]->closed_within(0), i < EXTRA) << "connection " << i;
  auto reply = server.post("get_config", "{}");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
}

// The address sanitizer keeps freed blocks in a quarantine of its own (256 MB
// by default) before it reuses them, so under it a server's peak memory says
// nothing about what the server itself holds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool PEAK_MEMORY_IS_THE_SERVERS = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool PEAK_MEMORY_IS_THE_SERVERS = false;
#else
constexpr bool PEAK_MEMORY_IS_THE_SERVERS = true;
#endif
#else
constexpr bool PEAK_MEMORY_IS_THE_SERVERS = true;
#endif

// Floods from clients without the token, each run against a fresh server
// for a few seconds: meanwhile the page's own command answers within a
// second every time, and the server's memory grows by less than 64 MB.
TEST(ServeUnderAttack, ThePageIsAnsweredAndMemoryStaysBounded) {
  using namespace std::chrono_literals;
  constexpr auto ATTACK_TIME = 3s;
  constexpr long MEMORY_GROWTH_LIMIT_KB = 64 * 1024;
  // One attacking connection: sends its bytes again and again until the
  // server closes it or the attack ends, then the next connection begins.
  struct Attack {
    const char* name;
    int connections;   // at once
    std::string head;  // sent first
    std::string more;  // then sent over and over; empty: nothing more
  };
  const auto attacks = [](const std::string& host) {
    return std::vector<Attack>{
        {"a body without length", 4, "POST /upload HTTP/1.1\r\nHost: " + host + "\r\n\r\n", std::string(64 * 1024, 'b')},
        {"endless headers", 8, "GET / HTTP/1.1\r\nHost: " + host + "\r\n", "X-Fill: " + std::string(4000, 'h') + "\r\n"},
        {"stalled connections", 200, "GET / HTTP/1.1\r\n", ""},
        {"an oversized body without the token", 4,
         "GET / HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 1000000000\r\n\r\n", std::string(64 * 1024, 'b')},
    };
  };
  const auto kilobytes = [](pid_t pid, std::string_view field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.starts_with(field)) return std::stol(line.substr(field.size() + 1));
    return -1L;
  };
  for (std::size_t i = 0; i < attacks("").size(); ++i) {
    ServeProcess server;
    ASSERT_GT(server.port(), 0);
    const Attack a = attacks(server.own_host())[i];
    const long rss_before = kilobytes(server.pid(), "VmRSS:");
    ASSERT_GT(rss_before, 0);

    std::atomic<bool> over{false};
    std::vector<std::thread> attackers;
    const int threads = std::min(a.connections, 8);
    for (int t = 0; t < threads; ++t) {
      attackers.emplace_back([&, per_thread = a.connections / threads] {
        std::vector<std::unique_ptr<RawConnection>> held;
        while (!over) {
          if (held.size() < static_cast<std::size_t>(per_thread)) {
            held.push_back(std::make_unique<RawConnection>(server.port()));
            held.back()->send(a.head);
            continue;
          }
          for (auto& c : held) {
            if (over) break;
            if (c->answered_or_closed() || (!a.more.empty() && !c->send(a.more))) {
              c = std::make_unique<RawConnection>(server.port());
              c->send(a.head);
            }
          }
          if (a.more.empty()) std::this_thread::sleep_for(20ms);
        }
      });
    }
    const auto attack_end = std::chrono::steady_clock::now() + ATTACK_TIME;
    std::this_thread::sleep_for(300ms);
    int answered = 0;
    while (std::chrono::steady_clock::now() < attack_end) {
      const auto asked = std::chrono::steady_clock::now();
      auto reply = server.post("get_config", "{}");
      const auto took = std::chrono::steady_clock::now() - asked;
      EXPECT_TRUE(reply && reply->status == 200) << a.name;
      EXPECT_LT(took, 1s) << a.name;
      ++answered;
      std::this_thread::sleep_for(200ms);
    }
    over = true;
    for (auto& t : attackers) t.join();
    EXPECT_GT(answered, 5) << a.name;
    const long peak = kilobytes(server.pid(), "VmHWM:");
    if (PEAK_MEMORY_IS_THE_SERVERS)
      EXPECT_LT(peak - rss_before, MEMORY_GROWTH_LIMIT_KB) << a.name << ": " << rss_before << " kB -> peak " << peak << " kB";
  }
}

// The listening socket is the server's alone: no other process can bind
// the same port to take a share of its connections.
TEST_F(Serve, TheListeningPortIsNotShared) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_NE(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(errno, EADDRINUSE);
  ::close(sock);
}

}  // namespace
