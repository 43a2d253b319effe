// The running copy's side of the single-instance coordination: a Unix-domain
// socket, served by the GLib main loop, on which later launches announce
// themselves. The acknowledgement is written from that main loop, so a
// launch that receives it knows the running copy's loop is alive.
//
//   auto listener = Listener::bind(socket_path);          // error: errno
//   listener->start([](Notification n) { show_window(); }, // default main context
//                   [](WaitRequest r, UniqueFd c) { ... }); // answer on c later
#pragma once

#include <glib.h>
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "host/single_instance/single_instance_wire.h"
#include "host/single_instance/unique_fd.h"

namespace sidelane::host::single_instance {

using NotifyFn = std::function<void(Notification)>;
// connection: where the launch's OUTCOME_TAG frame goes when its view ends.
using WaitFn = std::function<void(WaitRequest, UniqueFd connection)>;

// A launch sends its whole message at once; a peer that has not within this
// time is not a launch of this program and must not keep a descriptor.
inline constexpr guint MESSAGE_DEADLINE_SECONDS = 5;

class Listener {
 public:
  // Replaces a stale socket file left by an ended copy (the caller holds the
  // instance lock, so no live copy listens there) and listens, mode 0600.
  // The socket file is removed again when the listener goes (at quit),
  // unless another copy has put its own in its place by then.
  [[nodiscard]] static std::expected<std::unique_ptr<Listener>, int> bind(const std::filesystem::path& path);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Starts accepting on the default main context. Connections from another
  // user are closed unread, and one whose message is not whole within
  // MESSAGE_DEADLINE_SECONDS is closed unanswered. For every notification tagged NOTIFY_TAG the
  // acknowledgement is written, then on_notify runs (on the main loop); for
  // WAIT_TAG likewise on_wait, which keeps the connection (without it, a
  // waiting launch is closed unanswered after the acknowledgement).
  void start(NotifyFn on_notify, WaitFn on_wait = {});

 private:
  struct Connection {
    Listener* owner = nullptr;
    UniqueFd fd;
    std::string received;
    guint source = 0;
    // Ends a connection whose message is still not whole by then.
    guint deadline = 0;
  };

  Listener(UniqueFd fd, std::filesystem::path path, dev_t dev, ino_t ino)
      : m_fd(std::move(fd)), m_path(std::move(path)), m_dev(dev), m_ino(ino) {}
  static gboolean on_acceptable(gint fd, GIOCondition condition, gpointer self);
  static gboolean on_readable(gint fd, GIOCondition condition, gpointer connection);
  static gboolean on_deadline(gpointer connection);
  void accept_one();
  // false once the connection is finished with (answered or dropped).
  bool read_from(Connection& connection);
  void drop(Connection& connection);

  UniqueFd m_fd;
  std::filesystem::path m_path;
  // The socket file as bound: a socket's descriptor does not tell which
  // file it is bound to, so the file is recognised by these.
  dev_t m_dev = 0;
  ino_t m_ino = 0;
  guint m_source = 0;
  NotifyFn m_on_notify;
  WaitFn m_on_wait;
  std::list<Connection> m_connections;
};

}  // namespace sidelane::host::single_instance
