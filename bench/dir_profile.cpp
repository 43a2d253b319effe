// Phases of one folder comparison, in milliseconds: both walks, the whole
// compare_dirs (walks, classification and content check) and the JSON reply.
// Usage: dir_profile LEFT RIGHT
#include <chrono>
#include <cstdio>

#include "commands/dir_commands.h"
#include "dir/compare_dirs.h"
#include "dir/walk.h"

namespace {

// Elapsed steady-clock time since start, in milliseconds with fractions.
double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dir_profile LEFT RIGHT\n");
    return 2;
  }
  // Each tree is walked and timed separately here; compare_dirs below walks both trees again on
  // its own.
  auto t = std::chrono::steady_clock::now();
  auto left = sidelane::dir::walk_tree(argv[1]);
  const double walk_left = ms_since(t);
  t = std::chrono::steady_clock::now();
  auto right = sidelane::dir::walk_tree(argv[2]);
  const double walk_right = ms_since(t);
  // A failed walk or comparison ends the program with status 1 and prints nothing.
  if (!left || !right) return 1;
  t = std::chrono::steady_clock::now();
  // The empty braces pass default-constructed options.
  auto result = sidelane::dir::compare_dirs(argv[1], argv[2], {});
  const double compare = ms_since(t);
  if (!result) return 1;
  t = std::chrono::steady_clock::now();
  const std::string json = sidelane::commands::dir_diff_result_json(*result);
  const double reply = ms_since(t);
  // The content check figure is an estimate: compare_dirs time minus the two standalone walks, so
  // walks of 40 and 45 ms with a 200 ms compare print 115.
  std::printf("walk left %.0f, walk right %.0f, compare_dirs %.0f (content check %.0f), JSON %.0f (%zu bytes)\n",
              walk_left, walk_right, compare, compare - walk_left - walk_right, reply, json.size());
  return 0;
}
