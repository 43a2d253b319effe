/*
 * Keeps the connections of launches that wait for their outcome, keyed by an increasing id, and
 * ends each by sending one OUTCOME_TAG frame whose payload is the exit code as decimal text.
 * report ends a launch only when exit_code_for yields a code; end_all sends exit code 1 to every
 * launch still recorded and forgets them all.
 */
#include "host/single_instance/waiting_launches.h"

#include <sys/socket.h>

#include <string>

#include "host/single_instance/single_instance_wire.h"
#include "platform/logging.h"

namespace sidelane::host::single_instance {
namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_UNRESOLVED = 1;

// One small frame into an empty socket buffer: a single send suffices. A
// launch that has gone away (git interrupted) makes it fail, harmlessly.
void send_exit_code(int id, const UniqueFd& connection, int code) {
  platform::log_info("sidelane::host::single_instance", "single-instance: waiting launch " + std::to_string(id) +
                                                            " ends with exit code " + std::to_string(code));
  const std::string frame = encode_frame(OUTCOME_TAG, std::to_string(code));
  // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE; the result is ignored.
  [[maybe_unused]] const ssize_t sent = ::send(connection.get(), frame.data(), frame.size(), MSG_NOSIGNAL);
}

}  // namespace

std::optional<int> exit_code_for(LaunchOutcome outcome, bool has_output) {
  // Left with an output file means it was never saved (exit 1); without one, leaving is success
  // (exit 0). Saved without an output file yields no code.
  if (outcome == LaunchOutcome::Left) return has_output ? EXIT_UNRESOLVED : EXIT_OK;
  if (has_output) return EXIT_OK;
  return std::nullopt;
}

int WaitingLaunches::add(UniqueFd connection, bool has_output) {
  // Ids start at 1 and are never reused.
  const int id = ++m_last_id;
  platform::log_info("sidelane::host::single_instance", "single-instance: waiting launch " + std::to_string(id) +
                                                            (has_output ? " (a merge with an output file)" : ""));
  m_launches.emplace(id, Launch{std::move(connection), has_output});
  return id;
}

void WaitingLaunches::report(int id, LaunchOutcome outcome) {
  const auto launch = m_launches.find(id);
  if (launch == m_launches.end()) return;
  const auto code = exit_code_for(outcome, launch->second.has_output);
  // No code yet: the launch stays recorded and its connection stays open.
  if (!code) return;
  send_exit_code(id, launch->second.connection, *code);
  // Removing it makes later reports for this id do nothing.
  m_launches.erase(launch);
}

void WaitingLaunches::end_all() {
  for (const auto& [id, launch] : m_launches) send_exit_code(id, launch.connection, EXIT_UNRESOLVED);
  m_launches.clear();
}

}  // namespace sidelane::host::single_instance
