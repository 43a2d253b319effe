/*
 * The primary's end of the hand-over: an owner-only Unix-domain socket watched from the GLib
 * default main context, so every callback here runs on the main loop. Each accepted connection
 * from this effective uid gets a read source and a deadline. Bytes pile up in the connection's
 * buffer until a whole frame is present. Then the ACK byte is written and the payload goes to the
 * notify or wait callback. bind must precede start, and the Listener must outlive its sources; the
 * destructor removes them.
 */
#include "host/single_instance/single_instance_listener.h"

#include <fmt/format.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "platform/logging.h"

namespace sidelane::host::single_instance {
namespace {

constexpr std::string_view LOG_MODULE = "sidelane::host::single_instance";
// Launches that may queue while the main loop is busy.
constexpr int LISTEN_BACKLOG = 16;
// Only the owner may connect, on top of the folder's own 0700.
constexpr mode_t SOCKET_MODE = 0600;
// Bytes read per wake-up; a whole notification is rarely more.
constexpr std::size_t READ_CHUNK = 4096;

std::optional<uid_t> peer_uid(int fd) {
  ucred cred{};
  socklen_t size = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return std::nullopt;
  return cred.uid;
}

}  // namespace

std::expected<std::unique_ptr<Listener>, int> Listener::bind(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // sun_path must also hold the terminating NUL, so a path of exactly sizeof(sun_path) bytes is
  // already refused.
  if (text.size() >= sizeof(address.sun_path)) return std::unexpected(ENAMETOOLONG);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);

  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return std::unexpected(errno);
  ::unlink(text.c_str());
  // The unlink just before clears a socket file left by an earlier primary; with the file still
  // there, bind would fail with EADDRINUSE.
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    return std::unexpected(errno);
  // Device and inode of the bound file are kept so the destructor can tell this file from one a
  // later copy bound at the same path.
  struct stat bound {};
  if (::chmod(text.c_str(), SOCKET_MODE) != 0 || ::lstat(text.c_str(), &bound) != 0 ||
      ::listen(fd.get(), LISTEN_BACKLOG) != 0) {
    // Saved first because the unlink below may overwrite errno.
    const int error = errno;
    ::unlink(text.c_str());
    return std::unexpected(error);
  }
  return std::unique_ptr<Listener>(new Listener(std::move(fd), path, bound.st_dev, bound.st_ino));
}

Listener::~Listener() {
  for (Connection& connection : m_connections) {
    // Each source holds a pointer to its Connection, so both are removed before the list is
    // destroyed with them.
    if (connection.source) g_source_remove(connection.source);
    if (connection.deadline) g_source_remove(connection.deadline);
  }
  if (m_source) g_source_remove(m_source);
  // Only our own socket file: a copy that took over may already own the path.
  struct stat on_disk {};
  if (::lstat(m_path.c_str(), &on_disk) == 0 && on_disk.st_dev == m_dev && on_disk.st_ino == m_ino)
    ::unlink(m_path.c_str());
}

void Listener::start(NotifyFn on_notify, WaitFn on_wait) {
  m_on_notify = std::move(on_notify);
  m_on_wait = std::move(on_wait);
  m_source = g_unix_fd_add(m_fd.get(), G_IO_IN, &Listener::on_acceptable, this);
}

gboolean Listener::on_acceptable(gint, GIOCondition, gpointer self) {
  static_cast<Listener*>(self)->accept_one();
  return G_SOURCE_CONTINUE;
}

void Listener::accept_one() {
  // The socket is non-blocking, so a wake-up with nothing pending just returns; a refused peer is
  // closed when fd goes out of scope.
  UniqueFd fd(::accept4(m_fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (!fd.valid()) return;
  const auto uid = peer_uid(fd.get());
  if (!uid || *uid != ::geteuid()) return;
  // Both sources get this element's address, so it must stay in place while other connections are
  // added or removed.
  Connection& connection = m_connections.emplace_back();
  connection.owner = this;
  connection.fd = std::move(fd);
  connection.source = g_unix_fd_add(connection.fd.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                    &Listener::on_readable, &connection);
  // A peer that never completes a frame is dropped when this fires, not kept open.
  connection.deadline = g_timeout_add_seconds(MESSAGE_DEADLINE_SECONDS, &Listener::on_deadline, &connection);
}

gboolean Listener::on_deadline(gpointer data) {
  auto& connection = *static_cast<Connection*>(data);
  // The source ends with this return; drop must not remove it again.
  connection.deadline = 0;
  connection.owner->drop(connection);
  return G_SOURCE_REMOVE;
}

gboolean Listener::on_readable(gint, GIOCondition, gpointer data) {
  auto& connection = *static_cast<Connection*>(data);
  Listener& self = *connection.owner;
  if (self.read_from(connection)) return G_SOURCE_CONTINUE;
  // The source ends with this return; drop must not remove it again.
  connection.source = 0;
  self.drop(connection);
  return G_SOURCE_REMOVE;
}

bool Listener::read_from(Connection& connection) {
  char chunk[READ_CHUNK];
  const ssize_t got = ::recv(connection.fd.get(), chunk, sizeof(chunk), 0);
  // EAGAIN and EINTR keep the source for the next wake-up; any other error drops the connection.
  if (got < 0) return errno == EAGAIN || errno == EINTR;
  if (got == 0) return false;  // closed before a whole message arrived
  connection.received.append(chunk, static_cast<std::size_t>(got));
  if (connection.received.size() < FRAME_HEADER_SIZE) return true;
  const auto header = decode_frame_header(connection.received);
  if (!header) return false;
  // With a header announcing length 10, nothing happens until FRAME_HEADER_SIZE + 10 bytes are
  // buffered; bytes past that are never looked at.
  if (connection.received.size() < FRAME_HEADER_SIZE + header->length) return true;
  // Any other tag is not a launch: read and ignored.
  if (header->tag != NOTIFY_TAG && header->tag != WAIT_TAG) return false;

  const std::string_view payload = std::string_view(connection.received).substr(FRAME_HEADER_SIZE, header->length);
  const char ack = ACK_BYTE;
  // The ACK goes out before the callback, and a failed write still lets the launch be handled.
  if (::send(connection.fd.get(), &ack, 1, MSG_NOSIGNAL) != 1)
    platform::log_warn(LOG_MODULE,
                       fmt::format("single-instance: ACK write failed ({}); ACK will not be signaled", errno));
  if (header->tag == NOTIFY_TAG) {
    if (m_on_notify) m_on_notify(parse_payload(payload));
  } else if (m_on_wait) {
    // The connection now belongs to the waiting launch's record.
    m_on_wait(parse_wait_payload(payload), std::move(connection.fd));
  }
  // Each complete frame ends the connection: on_readable drops it after this false.
  return false;
}

void Listener::drop(Connection& connection) {
  if (connection.source) g_source_remove(connection.source);
  if (connection.deadline) g_source_remove(connection.deadline);
  // Matched by address; the reference passed in is dangling once this returns.
  m_connections.remove_if([&](const Connection& c) { return &c == &connection; });
}

}  // namespace sidelane::host::single_instance
