// Ending a running copy that no longer answers. Only a process of this user
// whose executable has this program's file name is ever ended.
//
//   UniqueFd pinned = pin_process(peer_pid);            // right after reading the peer's credentials
//   end_unresponsive_primary(peer_pid, pinned.get());   // logs every refusal
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "host/single_instance/unique_fd.h"

namespace sidelane::host::single_instance {

// Equal length and equal when ASCII letters are compared without case:
// "Sidelane" and "sidelane" are the same program.
[[nodiscard]] bool same_program_name(std::string_view a, std::string_view b);

// The file name in a /proc/<pid>/exe link target. An executable replaced on
// disk since it started reads "<path> (deleted)" and still names the program.
[[nodiscard]] std::string exe_file_name(std::string_view link_target);

// A pidfd for pid, or an invalid one. Taken at once when the peer is known:
// every later check and the signal then reach that process, even if its id
// were reused by another after it ended.
[[nodiscard]] UniqueFd pin_process(pid_t pid);

// Checks, in order: the id is known, pinned and not our own, our own
// executable's name is known, the other process is ours and its executable
// can be read, and both names match. When all hold it is asked to end
// (SIGTERM: a primary whose loop was merely busy quits as usual), given a
// few seconds, then killed if still there and waited for up to 8 s; a short
// pause lets its lock go. Each failed check is logged and ends nothing.
void end_unresponsive_primary(pid_t pid, int pidfd);

}  // namespace sidelane::host::single_instance
