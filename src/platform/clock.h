// The wall clock as stored by the program: whole seconds since 1970-01-01 UTC.
#pragma once

#include <chrono>
#include <cstdint>

namespace sidelane::platform {

// 0 when the clock reads earlier than 1970.
[[nodiscard]] inline std::uint64_t unix_seconds_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace sidelane::platform
