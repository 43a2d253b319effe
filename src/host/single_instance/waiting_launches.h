// The running copy's record of launches that wait for their outcome (git's
// difftool and mergetool): each keeps its connection open until its view
// ends, and then hears its exit code.
//
//   const int id = waiting.add(std::move(connection), /*has_output=*/true);
//   ... the page reports: waiting.report(id, LaunchOutcome::Saved);   // exit 0
//   waiting.end_all();                                               // the window closes: exit 1
#pragma once

#include <map>
#include <optional>

#include "host/single_instance/unique_fd.h"

namespace sidelane::host::single_instance {

enum class LaunchOutcome {
  Saved,  // the merge was saved into the launch's output file
  Left,   // the user left the launch's view for another view
};

// The exit code a launch ends with, or nullopt while it goes on waiting: a
// merge with an output file succeeds only once saved there; a comparison
// (or a merge without one) succeeds when the user leaves it.
[[nodiscard]] std::optional<int> exit_code_for(LaunchOutcome outcome, bool has_output);

class WaitingLaunches {
 public:
  // Takes the launch's connection; returns the id the page reports it by.
  int add(UniqueFd connection, bool has_output);
  // Sends the exit code when the outcome ends the launch. Unknown ids
  // (already ended) are ignored; so is a launch whose process is gone.
  void report(int id, LaunchOutcome outcome);
  // The window is closing: every launch still waiting fails (exit 1), so
  // that a tool going from file to file stops rather than opens another.
  void end_all();

 private:
  struct Launch {
    UniqueFd connection;
    bool has_output = false;
  };
  int m_last_id = 0;
  std::map<int, Launch> m_launches;
};

}  // namespace sidelane::host::single_instance
