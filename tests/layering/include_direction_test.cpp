// Every `#include "area/..."` in src/ follows the layers: engines know
// nothing of the commands, the commands nothing of the hosts. A new folder
// or a new dependency between folders is a decision: it goes into the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

using Areas = std::set<std::string>;

const Areas FOUNDATIONS = {"json", "encoding", "files", "memory", "tasks", "runtime", "platform", "failure"};
const Areas ENGINES = {"encoding", "text", "diff", "merge", "dir", "bigfile", "files", "memory", "tasks"};

Areas with(Areas areas, const Areas& more) {
  areas.insert(more.begin(), more.end());
  return areas;
}

// The folders each folder may include from (itself always).
const std::map<std::string, Areas>& allowed() {
  static const std::map<std::string, Areas> table = [] {
    std::map<std::string, Areas> t;
    for (const std::string& area : FOUNDATIONS) t[area] = {};
    t["platform"] = {"files"};
    t["text"] = {"encoding", "files", "memory"};
    t["diff"] = {"text", "encoding", "memory"};
    t["merge"] = {"diff", "text", "encoding", "files", "memory"};
    t["dir"] = {"encoding", "files", "tasks", "memory", "runtime"};
    t["bigfile"] = {"diff", "text", "encoding", "files", "tasks", "memory", "runtime"};
    t["config"] = {"json", "files", "platform"};
    t["store"] = {"files"};
    // The command layer: every engine and state, never a host.
    t["commands"] = with(ENGINES, {"json", "runtime", "platform", "config", "store"});
    t["host"] = with(t["commands"], {"commands"});
    // failure/: the failure record every layer returns, below them all.
    for (auto& [area, may_include] : t)
      if (area != "failure") may_include.insert("failure");
    return t;
  }();
  return table;
}

// "host/desktop/main_window.cpp" -> "host"; the desktop program is a host.
std::string area_of(const fs::path& relative) { return relative.begin()->string(); }

TEST(IncludeDirection, EveryIncludeFollowsTheLayers) {
  const fs::path src = SIDELANE_SOURCE_DIR;
  const std::regex include_line(R"re(^\s*#\s*include\s*"([a-z_0-9]+)/)re");
  std::map<std::string, int> checked;  // per area, so that a scan finding nothing fails
  for (const auto& file : fs::recursive_directory_iterator(src)) {
    const std::string ext = file.path().extension().string();
    if (!file.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".in")) continue;
    const fs::path relative = fs::relative(file.path(), src);
    // main.cpp: the program itself, above every layer.
    if (std::distance(relative.begin(), relative.end()) < 2) continue;
    const std::string from = area_of(relative);
    const auto rules = allowed().find(from);
    ASSERT_NE(rules, allowed().end()) << "folder src/" << from << " is not in the layer table";
    std::ifstream in(file.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch match;
      if (!std::regex_search(line, match, include_line)) continue;
      const std::string to = match[1];
      ++checked[from];
      if (to == from) continue;
      EXPECT_TRUE(rules->second.contains(to))
          << "src/" << relative.string() << ":" << number << " includes " << to << "/ against the layers";
    }
  }
  for (const char* area : {"memory", "text", "diff", "commands", "host"}) EXPECT_GT(checked[area], 0) << area;
}

}  // namespace
