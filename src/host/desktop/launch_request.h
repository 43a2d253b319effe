// A comparison asked for on the command line, the way `git difftool` and
// `git mergetool` call a tool: `sidelane LEFT RIGHT` compares two files (or
// two folders), `sidelane BASE LEFT RIGHT` merges three files. `sidelane PATH`
// (a file manager's "Open with" on one file or folder) puts the path on the
// home page for the user to pair. With `--wait`, or `-o MERGED` for a merge,
// the launch waits for its outcome.
//
//   LaunchLine line = parse_launch_line({"--wait", "a.txt", "b.txt"});
//   if (auto request = launch_request_for(cwd, line.paths))
//     web_view.run(launch_script(*request));     // the page opens the view
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sidelane::host::desktop {

enum class LaunchKind { Pick, Text, Folders, ThreeWay };

struct LaunchRequest {
  LaunchKind kind = LaunchKind::Text;
  std::vector<std::string> paths;  // absolute, in the order given
  // Only for a launch that waits: the id the page reports its outcome by,
  // and the file a merge saves into (absolute; empty when none).
  std::optional<int> launch_id;
  std::string output;
};

// What follows the program path on a desktop command line.
struct LaunchLine {
  std::vector<std::string> paths;
  std::string output;  // -o MERGED, --output MERGED, --output=MERGED
  bool wait = false;   // --wait, or an output given
};

// Reads a command line the executable's parser has accepted (program path
// excluded): options may stand anywhere, "--" ends them.
[[nodiscard]] LaunchLine parse_launch_line(const std::vector<std::string>& args);

// Path counts the command line accepts besides none.
inline constexpr std::size_t PICK_PATH_COUNT = 1;
inline constexpr std::size_t COMPARE_PATH_COUNT = 2;
inline constexpr std::size_t MERGE_PATH_COUNT = 3;

// Relative paths are taken from directory (the launching copy's, which may
// not be ours). Two folders compare as folders, any other two paths as text
// files. nullopt for more than three.
[[nodiscard]] std::optional<LaunchRequest> launch_request_for(const std::filesystem::path& directory,
                                                              const std::vector<std::string>& paths);

// The call that hands the request to the page:
// window.sidelaneOpen({"kind":"text","paths":[...]}), or, before the page has
// installed it, a push onto window.sidelanePending; "launchId" and "output"
// follow the paths only for a launch that waits.
[[nodiscard]] std::string launch_script(const LaunchRequest& request);

}  // namespace sidelane::host::desktop
