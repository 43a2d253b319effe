// `sidelane call <command> [JSON|-]`: one command, headless, exactly as the
// interface would call it. Prints the reply or error value as one line.
#pragma once

#include <string>

namespace sidelane::host {

// Exit codes of `call`.
inline constexpr int EXIT_REPLY = 0;
inline constexpr int EXIT_COMMAND_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// json_arg is the JSON text, "-" for standard input, or empty for {}.
[[nodiscard]] int run_call(const std::string& command, const std::string& json_arg);

}  // namespace sidelane::host
