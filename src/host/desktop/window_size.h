// The size the main window opens at: the one recorded when the program last
// ended, kept inside the screen's work area and never below the minimum.
//
//   WindowSize size = opening_size(recorded_width, recorded_height, {work.width, work.height});
#pragma once

namespace sidelane::host::desktop {

inline constexpr int WINDOW_WIDTH = 1280;
inline constexpr int WINDOW_HEIGHT = 800;
inline constexpr int WINDOW_MIN_WIDTH = 880;
inline constexpr int WINDOW_MIN_HEIGHT = 560;

struct WindowSize {
  int width = WINDOW_WIDTH;
  int height = WINDOW_HEIGHT;
  bool operator==(const WindowSize&) const = default;
};

// What config.json recorded when the program last ended.
struct RecordedWindow {
  double width = WINDOW_WIDTH;
  double height = WINDOW_HEIGHT;
  bool maximized = false;
};

// A recorded side that is not a positive number (a hand-edited file) falls
// back to the default size; work_area sides of 0 mean the work area is not
// known. The minimum wins over a work area smaller than it.
[[nodiscard]] WindowSize opening_size(double recorded_width, double recorded_height, WindowSize work_area);

}  // namespace sidelane::host::desktop
