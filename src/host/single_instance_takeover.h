// Ending a running copy that no longer answers. Only a process of this user
// whose executable has this program's file name is ever ended.
//
//   end_unresponsive_primary(listener_pid);   // logs every refusal
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace sidelane::host::single_instance {

// Equal length and equal when ASCII letters are compared without case:
// "Sidelane" and "sidelane" are the same program.
[[nodiscard]] bool same_program_name(std::string_view a, std::string_view b);

// The file name in a /proc/<pid>/exe link target. An executable replaced on
// disk since it started reads "<path> (deleted)" and still names the program.
[[nodiscard]] std::string exe_file_name(std::string_view link_target);

// Checks, in order: the id is known and not our own, our own executable's
// name is known, the other process is ours and its executable can be read,
// and both names match. When all hold it is killed, waited for up to 8 s,
// and a short pause lets its lock go. Each failed check is logged and ends
// nothing.
void end_unresponsive_primary(pid_t pid);

}  // namespace sidelane::host::single_instance
