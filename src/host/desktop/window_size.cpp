/*
 * Clamps each side on its own: a bad record falls back to the default, the value is rounded,
 * capped by a known work area, then raised to the minimum.
 */
#include "host/desktop/window_size.h"

#include <algorithm>
#include <cmath>

namespace sidelane::host::desktop {
namespace {

int opening_side(double recorded, int fallback, int minimum, int available) {
  // Also refuses NaN, which fails every comparison.
  const double wanted = recorded > 0 && std::isfinite(recorded) ? recorded : fallback;
  const double upper = available > 0 ? available : wanted;
  // For example, 2000.4 wide in a 1920 area gives 1920. In a 700 area it gives 880, since the
  // minimum is applied last.
  return static_cast<int>(std::max<double>(minimum, std::min(std::round(wanted), upper)));
}

}  // namespace

WindowSize opening_size(double recorded_width, double recorded_height, WindowSize work_area) {
  return {opening_side(recorded_width, WINDOW_WIDTH, WINDOW_MIN_WIDTH, work_area.width),
          opening_side(recorded_height, WINDOW_HEIGHT, WINDOW_MIN_HEIGHT, work_area.height)};
}

}  // namespace sidelane::host::desktop
