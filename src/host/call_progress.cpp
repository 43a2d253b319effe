/*
 * Formats a task's progress snapshot as one short line. Phases counted in bytes show sizes in
 * binary units, other phases show plain counts, and a percentage is added only when the total is
 * known.
 */
#include "host/call_progress.h"

#include <fmt/format.h>

#include <array>

namespace sidelane::host {
namespace {

// Phases counted in bytes rather than items.
constexpr std::array<std::string_view, 3> BYTE_PHASES = {"chunks", "blocks", "write"};

bool counts_bytes(std::string_view phase) {
  for (std::string_view p : BYTE_PHASES)
    if (p == phase) return true;
  return false;
}

std::string bytes_text(std::uint64_t n) {
  constexpr std::array<std::string_view, 4> UNITS = {"KiB", "MiB", "GiB", "TiB"};
  // Below 1024 the count stays in bytes. Above that it is divided once into KiB, then by 1024 per
  // step, stopping at TiB: 1610612736 becomes 1572864 KiB, then 1536 MiB, then "1.5 GiB".
  if (n < 1024) return fmt::format("{} B", n);
  double value = static_cast<double>(n) / 1024;
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < UNITS.size()) {
    value /= 1024;
    ++unit;
  }
  return fmt::format("{:.1f} {}", value, UNITS[unit]);
}

}  // namespace

std::string progress_line(const tasks::ProgressSnapshot& s) {
  const bool bytes = counts_bytes(s.phase);
  const auto figure = [&](std::uint64_t n) { return bytes ? bytes_text(n) : std::to_string(n); };
  if (s.total == 0) return fmt::format("{} {}", s.phase, figure(s.done));
  // The percentage uses integer division and rounds down: 120 of 4000 gives 3.
  return fmt::format("{} {}/{} ({}%)", s.phase, figure(s.done), figure(s.total), s.done * 100 / s.total);
}

}  // namespace sidelane::host
