// One copy of the desktop program per user. The first copy (the primary)
// holds an flock on a lock file and listens on a Unix-domain socket; a later
// copy tells it that it was launched, waits for the acknowledgement the
// primary writes from its main loop, and exits. A primary that does not
// answer is ended when it is provably this program of this user, and the
// later copy carries on as the primary.
//
//   auto decision = single_instance::decide(*locations, payload);   // before any window
//   if (decision.role == Role::Exit) return 0;                       // handed over
//   if (decision.primary) decision.primary->listen(on_notify);       // once the loop exists
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/single_instance/instance_lock.h"
#include "host/single_instance/single_instance_listener.h"
#include "platform/app_dirs.h"

namespace sidelane::host::single_instance {

struct Locations {
  std::filesystem::path instance_lock;  // held by the primary for its whole life
  std::filesystem::path notify_gate;    // later copies notify one at a time
  std::filesystem::path listener;       // the primary's socket
};

// The per-user folder for these files: $XDG_RUNTIME_DIR/sidelane, or when
// that variable is unset, <XDG state home>/sidelane/run. Created with mode
// 0700; refused when it is a symbolic link or belongs to another user.
[[nodiscard]] std::expected<std::filesystem::path, std::string> runtime_folder(const platform::EnvLookup& env,
                                                                               const std::string& home_fallback);
// Where runtime_folder() would be, creating and checking nothing.
[[nodiscard]] std::expected<std::filesystem::path, std::string> runtime_folder_location(
    const platform::EnvLookup& env, const std::string& home_fallback);

[[nodiscard]] Locations locations_in(const std::filesystem::path& folder);

// What the primary keeps for its whole life.
class Primary {
 public:
  Primary(FileLock lock, std::unique_ptr<Listener> listener)
      : m_lock(std::move(lock)), m_listener(std::move(listener)) {}
  // Starts answering later launches on the default main context; without a
  // listener (it could not be created) nothing answers.
  void listen(NotifyFn on_notify, WaitFn on_wait = {}) {
    if (m_listener) m_listener->start(std::move(on_notify), std::move(on_wait));
  }

 private:
  FileLock m_lock;
  std::unique_ptr<Listener> m_listener;
};

enum class Role {
  Primary,      // this copy runs the program; `primary` holds the lock
  Unprotected,  // no lock could be had at all: run without coordination
  Exit,         // handed over, or no lock even after a take-over: exit 0
};

struct Decision {
  Role role = Role::Unprotected;
  std::unique_ptr<Primary> primary;
  // Unprotected: why (the lock file's failure).
  std::string failure;
};

// payload: build_payload(current directory, arguments). Blocks for at most
// the hand-over's time-outs (8 s for the gate, 5 s for the answer, 8 s for
// an ended primary, 8 s for the lock).
[[nodiscard]] Decision decide(const Locations& where, std::string_view payload);

// Exit codes of a waiting launch besides the outcome the running copy sends.
inline constexpr int WAIT_FAILED = 1;

// A launch that waits for its outcome never runs the window itself, so the
// window outlives it (git runs one launch per file). It hands its request
// to the running copy, starting one with start_primary() when there is none
// (a hung one is taken over first), and returns the exit code that copy
// sends when the launch's view ends; WAIT_FAILED when no copy takes the
// request or the copy ends without an answer.
//   payload: build_wait_payload(request)
[[nodiscard]] int wait_for_outcome(const Locations& where, std::string_view payload,
                                   const std::function<bool()>& start_primary);

}  // namespace sidelane::host::single_instance
