#include "host/single_instance/single_instance.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "files/private_folders.h"
#include "host/single_instance/single_instance_takeover.h"
#include "platform/logging.h"

namespace sidelane::host::single_instance {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view LOG_MODULE = "sidelane::host::single_instance";
// Later copies take turns; one waits this long for the one before it.
constexpr std::chrono::milliseconds NOTIFY_GATE_TIMEOUT{8000};
// Writing the notification: only a full socket buffer can make it wait.
constexpr std::chrono::milliseconds SEND_TIMEOUT{5000};
// A primary whose main loop has not answered by then counts as hung.
constexpr int ACK_TIMEOUT_MS = 5000;
// How long to wait for the lock after a take-over attempt.
constexpr std::chrono::milliseconds LOCK_AFTER_TAKEOVER_TIMEOUT{8000};
// A copy that a waiting launch has just started may still be building its
// window when the request arrives: it is given this long to answer, and is
// never taken for hung.
constexpr int STARTED_ACK_TIMEOUT_MS = 60000;
// How long a waiting launch tries to reach a running copy at all.
constexpr std::chrono::seconds WAIT_REACH_TIMEOUT{90};
// Between attempts to reach a copy that is starting.
constexpr std::chrono::milliseconds WAIT_RETRY{100};

void warn(const std::string& message) { platform::log_warn(LOG_MODULE, message); }
void info(const std::string& message) { platform::log_info(LOG_MODULE, message); }

std::string absolute_env(const platform::EnvLookup& env, std::string_view name) {
  std::string value = env(name);
  return !value.empty() && fs::path(value).is_absolute() ? value : std::string();
}

// A connection to the primary's listener, and who is listening, pinned by a
// pidfd as soon as its credentials are read.
struct Peer {
  UniqueFd fd;
  pid_t pid = 0;
  uid_t uid = 0;
  UniqueFd pidfd = UniqueFd();
};

// Whether the listening process still holds its end of the connection: if
// it ended between the credentials and the pin, the pin might name another
// process that took its id.
bool peer_still_connected(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) == 0;
}

std::optional<Peer> connect_listener(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  Peer peer{UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))};
  if (!peer.fd.valid()) return std::nullopt;
  if (::connect(peer.fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return std::nullopt;
  ucred cred{};
  socklen_t size = sizeof(cred);
  if (::getsockopt(peer.fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return std::nullopt;
  peer.pid = cred.pid;
  peer.uid = cred.uid;
  peer.pidfd = pin_process(cred.pid);
  if (!peer_still_connected(peer.fd.get())) peer.pidfd.reset();
  return peer;
}

bool send_all(int fd, std::string_view bytes) {
  const timeval timeout{SEND_TIMEOUT.count() / 1000, (SEND_TIMEOUT.count() % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

enum class Answer { Acknowledged, TimedOut, Closed };

Answer wait_for_ack(int fd, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return Answer::TimedOut;
    pollfd readable{fd, POLLIN, 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Answer::TimedOut;
    char byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, 0);
    if (got < 0 && errno == EINTR) continue;
    return got == 1 && byte == ACK_BYTE ? Answer::Acknowledged : Answer::Closed;
  }
}

// Tells the primary about this launch under the notify gate. true: the
// primary's main loop acknowledged it.
bool notify_primary(const Locations& where, Peer& peer, std::uint32_t tag, std::string_view payload,
                    int ack_timeout_ms = ACK_TIMEOUT_MS) {
  auto gate = FileLock::open(where.notify_gate);
  if (!gate) {
    warn(fmt::format("single-instance: notify gate lock failed ({})", gate.error()));
    return false;
  }
  auto entered = gate->lock_within(NOTIFY_GATE_TIMEOUT);
  if (!entered || !*entered) {
    warn(fmt::format(
        "single-instance: notify gate timed out ({})",
        entered ? fmt::format("{}ms", NOTIFY_GATE_TIMEOUT.count()) : fmt::format("errno {}", entered.error())));
    return false;
  }
  // The answer can only come on this fresh connection: nothing left over
  // from an earlier launch counts.
  bool acknowledged = false;
  if (!send_all(peer.fd.get(), encode_frame(tag, payload))) {
    warn(fmt::format("single-instance: sending the notification failed ({})", errno));
  } else {
    switch (wait_for_ack(peer.fd.get(), ack_timeout_ms)) {
      case Answer::Acknowledged:
        acknowledged = true;
        break;
      case Answer::TimedOut:
        warn(fmt::format("single-instance: main-thread ACK timed out after {}ms (zombie primary?)", ack_timeout_ms));
        break;
      case Answer::Closed:
        warn("single-instance: primary closed the connection without ACK");
        break;
    }
  }
  gate->unlock();
  return acknowledged;
}

// Reads exactly size bytes; false when the connection ends first.
bool recv_all(int fd, char* out, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::recv(fd, out, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Blocks until the running copy sends the launch's outcome, however long
// the user takes. A connection that ends first (the copy ended) or a frame
// that is not an outcome counts as failed.
int read_outcome(int fd) {
  char header_bytes[FRAME_HEADER_SIZE];
  if (!recv_all(fd, header_bytes, sizeof(header_bytes))) return WAIT_FAILED;
  const auto header = decode_frame_header(std::string_view(header_bytes, sizeof(header_bytes)));
  if (!header || header->tag != OUTCOME_TAG) return WAIT_FAILED;
  std::string payload(header->length, '\0');
  if (!recv_all(fd, payload.data(), payload.size())) return WAIT_FAILED;
  if (payload.empty() || payload.size() > 3 || payload.find_first_not_of("0123456789") != std::string::npos)
    return WAIT_FAILED;
  return std::stoi(payload);
}

// Nobody holds the instance lock: no copy runs (or one is just ending).
bool no_primary(const Locations& where) {
  auto lock = FileLock::open(where.instance_lock);
  if (!lock) return false;
  auto held = lock->try_lock();
  return held && *held;  // released again when lock goes
}

Decision become_primary(const Locations& where, FileLock lock) {
  auto listener = Listener::bind(where.listener);
  if (!listener) warn(fmt::format("single-instance: listener socket failed ({})", listener.error()));
  return {Role::Primary, std::make_unique<Primary>(std::move(lock), listener ? std::move(*listener) : nullptr), {}};
}

}  // namespace

std::expected<fs::path, std::string> runtime_folder_location(const platform::EnvLookup& env,
                                                             const std::string& home_fallback) {
  if (std::string runtime = absolute_env(env, "XDG_RUNTIME_DIR"); !runtime.empty())
    return fs::path(runtime) / platform::APP_ID;
  std::string state = absolute_env(env, "XDG_STATE_HOME");
  if (state.empty()) {
    std::string home = env("HOME");
    if (home.empty()) home = home_fallback;
    if (home.empty()) return std::unexpected("no runtime or home folder");
    state = (fs::path(home) / ".local" / "state").string();
  }
  return fs::path(state) / platform::APP_ID / "run";
}

std::expected<fs::path, std::string> runtime_folder(const platform::EnvLookup& env, const std::string& home_fallback) {
  auto location = runtime_folder_location(env, home_fallback);
  if (!location) return location;
  const fs::path& folder = *location;
  (void)files::create_private_folders(folder.parent_path());
  if (auto claimed = files::claim_private_folder(folder); !claimed) return std::unexpected(claimed.error());
  return folder;
}

Locations locations_in(const fs::path& folder) {
  const std::string id(platform::APP_ID);
  return {folder / (id + "-sim.lock"), folder / (id + "-sin.lock"), folder / (id + "-siw.sock")};
}

Decision decide(const Locations& where, std::string_view payload) {
  auto lock = FileLock::open(where.instance_lock);
  if (!lock) {
    warn(fmt::format("single-instance: instance lock failed ({})", lock.error()));
    return {Role::Unprotected, nullptr, std::strerror(lock.error())};
  }
  auto held = lock->try_lock();
  if (!held) {
    warn(fmt::format("single-instance: instance lock failed ({})", held.error()));
    return {Role::Unprotected, nullptr, std::strerror(held.error())};
  }
  if (*held) return become_primary(where, std::move(*lock));

  auto peer = connect_listener(where.listener);
  if (peer && peer->uid != ::geteuid()) {
    warn(fmt::format("single-instance: listener belongs to uid {}; ignoring it", peer->uid));
    peer.reset();
  }
  if (!peer) {
    warn("single-instance: lock held but SI listener missing; attempting takeover");
  } else {
    if (notify_primary(where, *peer, NOTIFY_TAG, payload)) return {Role::Exit, nullptr, {}};
    info("single-instance: primary unresponsive (listener and/or main ACK); taking over");
    end_unresponsive_primary(peer->pid, peer->pidfd.get());
  }

  auto acquired = lock->lock_within(LOCK_AFTER_TAKEOVER_TIMEOUT);
  if (acquired && *acquired) return become_primary(where, std::move(*lock));
  warn(fmt::format("single-instance: could not acquire lock after takeover attempt ({}); exiting",
                   acquired ? fmt::format("timed out after {}ms", LOCK_AFTER_TAKEOVER_TIMEOUT.count())
                            : fmt::format("errno {}", acquired.error())));
  return {Role::Exit, nullptr, {}};
}

int wait_for_outcome(const Locations& where, std::string_view payload, const std::function<bool()>& start_primary) {
  bool started = false;
  const auto deadline = std::chrono::steady_clock::now() + WAIT_REACH_TIMEOUT;
  while (std::chrono::steady_clock::now() < deadline) {
    auto peer = connect_listener(where.listener);
    if (peer && peer->uid == ::geteuid()) {
      const int ack_timeout = started ? STARTED_ACK_TIMEOUT_MS : ACK_TIMEOUT_MS;
      if (notify_primary(where, *peer, WAIT_TAG, payload, ack_timeout)) {
        info(fmt::format("single-instance: waiting launch handed to pid {}", peer->pid));
        return read_outcome(peer->fd.get());
      }
      if (started) break;
      info("single-instance: primary unresponsive (listener and/or main ACK); taking over");
      end_unresponsive_primary(peer->pid, peer->pidfd.get());
    } else if (!started && no_primary(where)) {
      if (!start_primary()) {
        warn("single-instance: could not start the program for a waiting launch");
        return WAIT_FAILED;
      }
      info("single-instance: no running copy; started one for a waiting launch");
      started = true;
    }
    std::this_thread::sleep_for(WAIT_RETRY);
  }
  warn("single-instance: no running copy took the waiting launch");
  return WAIT_FAILED;
}

}  // namespace sidelane::host::single_instance
