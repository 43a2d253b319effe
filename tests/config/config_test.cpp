// config.json: parse rules, exact text form, the load and save rules on disk,
// and the live record's behaviour when saves fail or another process writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "../support/file_size_limit.h"
#include "../support/temp_dir.h"
#include "config/app_state.h"
#include "config/config_file.h"
#include "config/config_json.h"

namespace sidelane::config {
namespace {

namespace fs = std::filesystem;
using test_support::FileSizeLimit;
using test_support::TempDir;

// Reads the whole file as raw bytes, so CRLF is kept as it is; a missing file yields an empty
// string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Besides the default values, this fixes the layout exactly: two-space indent, widths written with
// a ".0" fraction, and no newline after the closing brace.
constexpr std::string_view DEFAULT_TEXT = R"({
  "configVersion": 1,
  "general": {
    "theme": "dark",
    "locale": "zh-CN",
    "autoStart": false
  },
  "recent": [],
  "window": {
    "width": 1280.0,
    "height": 800.0,
    "maximized": false
  }
})";

TEST(ConfigText, DefaultsAreWrittenExactly) { EXPECT_EQ(format_config(AppConfig{}), DEFAULT_TEXT); }

// A reset locale is written as null rather than dropped. The quote and the backslash are escaped,
// and the non-ASCII character is written as it is.
TEST(ConfigText, RecentPairsNullLocaleAndEscapes) {
  AppConfig c;
  c.general.locale.reset();
  c.general.theme = "li\"ght";
  c.recent = {{"C:\\a b", "/x/右", 17}};
  c.window = {1000.5, 0.25, true};
  EXPECT_EQ(format_config(c), R"({
  "configVersion": 1,
  "general": {
    "theme": "li\"ght",
    "locale": null,
    "autoStart": false
  },
  "recent": [
    {
      "left": "C:\\a b",
      "right": "/x/右",
      "ts": 17
    }
  ],
  "window": {
    "width": 1000.5,
    "height": 0.25,
    "maximized": true
  }
})");
}

// The cases mark the edges between plain and exponent form at both ends: 1e15 is still written
// plainly while 1e16 takes an exponent, and 0.00001234 is plain while 0.000001234 is not.
TEST(ConfigText, NumbersAreShortestAndShowAFraction) {
  struct Case {
    double value;
    std::string_view text;
  };
  const Case cases[] = {
      {1280.0, "1280.0"},
      {800.5, "800.5"},
      {0.1, "0.1"},
      {-3.0, "-3.0"},
      {0.0, "0.0"},
      {1e15, "1000000000000000.0"},  // last plain integer width
      {1e16, "1e16"},                // exponent beyond sixteen digits
      {1.5e20, "1.5e20"},
      {0.00001234, "0.00001234"},  // plain down to four zeros after the point
      {0.000001234, "1.234e-6"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
      {1.0 / 3.0, "0.3333333333333333"},
  };
  // The width field carries each value through a full format and parse, which also covers the
  // largest finite double and the smallest subnormal.
  for (const auto& c : cases) {
    EXPECT_EQ(format_f64(c.value), c.text) << c.value;
    // What is written reads back to the same double.
    AppConfig written;
    written.window.width = c.value;
    auto back = parse_config(format_config(written));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->window.width, c.value) << c.text;
  }
}

TEST(ConfigParse, AcceptedForms) {
  // These expected records are built before the table because AppConfig is filled one field at a
  // time.
  AppConfig light;
  light.general = {"light", "en", false};
  AppConfig no_locale;
  no_locale.general.locale.reset();
  AppConfig partial;
  partial.general.theme = "blue";
  partial.window.height = 600;
  AppConfig odd_version;
  // The largest 32-bit unsigned value is accepted; one more is refused in RefusedForms.
  odd_version.config_version = 4294967295u;
  AppConfig with_recent;
  // ts holds the largest 64-bit unsigned value, read back exactly.
  with_recent.recent = {{"a", "b", 18446744073709551615ull}};
  AppConfig array_form;
  // Positional fields match the last case, where locale is null in the array form.
  array_form.general = {"x", std::nullopt, true};
  array_form.window = {10, 20, true};
  struct Case {
    std::string_view text;
    AppConfig expected;
  };
  const Case cases[] = {
      {"{}", AppConfig{}},
      {" \t\r\n{} \n", AppConfig{}},
      // Only a general object: everything else takes its default.
      {R"({"general":{"theme":"light","locale":"en","autoStart":false}})", light},
      {R"({"general":{"locale":null}})", no_locale},
      // Partial records take per-key defaults.
      {R"({"general":{"theme":"blue"},"window":{"height":600}})", partial},
      // Unknown keys are ignored wherever they are, whatever they hold.
      {R"({"future":[[{"x":1}]],"general":{"theme":"blue","new":1},"window":{"height":600.0,"x":null}})", partial},
      {R"({"configVersion":4294967295})", odd_version},
      {R"({"recent":[{"left":"a","right":"b","ts":18446744073709551615}]})", with_recent},
      // The whole file, and its records, as arrays of their fields.
      {R"([1,["x",null,true],[],[10,20.0,true]])", array_form},
  };
  // ASSERT stops at the first form that fails to parse, so its error is printed and not masked by
  // a comparison.
  for (const auto& c : cases) {
    auto parsed = parse_config(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(ConfigParse, RefusedForms) {
  // Two hundred nested arrays, well-formed JSON but refused, both at the top level and under an
  // unknown key.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // The array form needs exactly four elements, so arrays of three and five are refused, and so is
  // any repeated key at any level.
  const std::string cases[] = {
      "",
      "{",
      R"({"general":{"theme":"da)",                   // truncated
      "{} x",                                         // text after the value
      "\xEF\xBB\xBF{}",                              // a byte-order mark is not white space
      "null",
      "[1,{},[]]",                                    // array of three
      R"([1,{},[],{},5])",                            // array of five
      R"({"general":{},"general":{}})",               // repeated key
      R"({"window":{"width":1,"width":2}})",          // repeated key inside a record
      R"({"recent":[{"left":"a","right":"b","ts":1,"ts":2}]})",
      R"({"window":{"width":1e400}})",                // beyond a double
      R"({"window":{"height":2e308}})",               // read as infinity, which no JSON can hold
      R"({"configVersion":4294967296})",              // beyond 32 bits
      R"({"configVersion":-1})",
      R"({"configVersion":1.0})",
      R"({"configVersion":"1"})",
      R"({"general":null})",
      R"({"general":{"theme":null}})",
      R"({"general":{"autoStart":"yes"}})",
      R"({"general":["x",null]})",                    // record array too short
      R"({"recent":{}})",
      R"({"recent":[{"left":"a","right":"b"}]})",     // recent entries need every field
      R"({"recent":[{"left":"a","right":"b","ts":-1}]})",
      R"({"window":{"width":"wide"}})",
      R"({"window":{"maximized":0}})",
      deep,
      R"({"x":)" + deep + "}",                        // nesting garbage under an unknown key
  };
  // Only the refusal is checked, not its message; the trace shows at most 60 characters, so the
  // deep cases stay short.
  for (const auto& text : cases) EXPECT_FALSE(parse_config(text)) << text.substr(0, 60);
}

// In every case the config is the default and text is empty; only parseable-but-damaged bytes are
// moved aside.
TEST(ConfigFile, LoadRules) {
  struct Case {
    std::string_view name;
    std::optional<std::string> content;  // nullopt: no file
    bool becomes_backup;                 // moved to config.json.bak
  };
  const Case cases[] = {
      {"missing", std::nullopt, false},
      {"not UTF-8 is unreadable, left alone", std::string("{\"general\":{\"theme\":\"\xff\"}}"), false},
      {"only an opening brace", std::string("{"), true},
      {"empty", std::string(""), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // An older backup exists first, so a move can be seen replacing it, and the cases that must
    // not touch it can show it unchanged.
    dir.write("config.json.bak", "older backup");
    if (c.content) dir.write("config.json", *c.content);
    auto loaded = load_config_file(dir.path());
    EXPECT_EQ(loaded.config, AppConfig{});
    EXPECT_FALSE(loaded.text);
    ASSERT_EQ(loaded.damaged.has_value(), c.becomes_backup);
    if (c.becomes_backup) {
      EXPECT_EQ(loaded.damaged->kept_at, dir.path() / "config.json.bak");
      // An empty move_failure means the move to the backup succeeded.
      EXPECT_EQ(loaded.damaged->move_failure, "");
      EXPECT_FALSE(fs::exists(dir.path() / "config.json"));
      // The backup holds the damaged bytes exactly, including an empty file.
      EXPECT_EQ(read_file(dir.path() / "config.json.bak"), *c.content);
    } else {
      EXPECT_EQ(read_file(dir.path() / "config.json.bak"), "older backup");
      EXPECT_EQ(fs::exists(dir.path() / "config.json"), c.content.has_value());
      if (c.content) { EXPECT_EQ(read_file(dir.path() / "config.json"), *c.content); }
    }
  }
}

// A folder in place of config.json gives defaults and is neither moved to the backup nor removed.
TEST(ConfigFile, AFolderNamedConfigJsonIsUnreadable) {
  TempDir dir;
  fs::create_directory(dir.path() / "config.json");
  EXPECT_EQ(load_config_file(dir.path()).config, AppConfig{});
  EXPECT_TRUE(fs::is_directory(dir.path() / "config.json"));
}

TEST(ConfigFile, SaveReplacesThroughATemporaryFile) {
  TempDir dir;
  const auto folder = dir.path() / "created" / "on" / "save";
  // The missing parent folders, three levels deep, are created by the first save.
  ASSERT_TRUE(save_config_file(folder, "first"));
  ASSERT_TRUE(save_config_file(folder, "second"));
  EXPECT_EQ(read_file(folder / "config.json"), "second");
  // A single entry after two saves means no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  // The folder created at the top of that chain has owner-only permissions.
  EXPECT_EQ(fs::status(dir.path() / "created").permissions(), fs::perms::owner_all);

  // A write that fails (the disk is full) leaves config.json as it was.
  {
    FileSizeLimit full(4);
    EXPECT_FALSE(save_config_file(folder, "third"));
  }
  EXPECT_EQ(read_file(folder / "config.json"), "second");
  // After the failed write the folder still holds only config.json, so the temporary file was
  // removed as well.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(ConfigFile, TheWritabilityProbeLeavesNothingBehind) {
  TempDir dir;
  const auto folder = dir.path() / "made" / "here";
  // A missing folder is created, and the probe's own file is gone afterwards.
  EXPECT_TRUE(check_folder_writable(folder));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));

  // A regular file where the folder should be stops every user, root too.
  dir.write("taken", "a file");
  // A refusal carries a non-empty reason; a path below a regular file is refused too.
  const auto refused = check_folder_writable(dir.path() / "taken");
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
  EXPECT_FALSE(check_folder_writable(dir.path() / "taken" / "below"));
}

// A pipe in place of config.json would hang the start-up if it were read.
TEST(ConfigFile, APipeNamedConfigJsonIsUnreadable) {
  TempDir dir;
  // The pipe stays in place after loading; it is not moved to the backup.
  ASSERT_EQ(::mkfifo((dir.path() / "config.json").c_str(), 0600), 0);
  EXPECT_EQ(load_config_file(dir.path()).config, AppConfig{});
  EXPECT_TRUE(fs::is_fifo(dir.path() / "config.json"));
}

// The newest pair comes first, and adding an existing pair again moves it to the front with its
// new ts.
TEST(RecentPairs, FrontDeduplicatedAndCapped) {
  AppConfig c;
  add_recent_pair(c, "a", "b", 1);
  add_recent_pair(c, "x", "y", 2);
  add_recent_pair(c, "a", "b", 3);
  add_recent_pair(c, "A", "b", 4);  // letter case makes a different pair
  EXPECT_EQ(c.recent, (std::vector<RecentPair>{{"A", "b", 4}, {"a", "b", 3}, {"x", "y", 2}}));

  AppConfig many;
  // Twenty-one pairs are added, "0" through "20"; the oldest, "0", is dropped from the back, so
  // "1" is last and "20" is first, which requires MAX_RECENT to be 20.
  for (int i = 0; i < 21; ++i) add_recent_pair(many, std::to_string(i), "r", static_cast<std::uint64_t>(i));
  ASSERT_EQ(many.recent.size(), MAX_RECENT);
  EXPECT_EQ(many.recent.front().left, "20");
  EXPECT_EQ(many.recent.back().left, "1");
}

// update applies the change in memory even when the save fails, and the next update that saves
// writes both changes.
TEST(AppStateTest, AFailedSaveKeepsTheChangeForTheNextSave) {
  TempDir dir;
  AppState state(dir.path());
  // Loading first gives update a starting record from disk.
  state.load_from_disk();
  state.update([](AppConfig& c) { c.general.theme = "saved"; });

  {
    FileSizeLimit full(16);
    state.update([](AppConfig& c) { c.general.theme = "only in memory"; });
  }
  EXPECT_EQ(state.snapshot().general.theme, "only in memory");
  // read_from_disk shows the file as it stands, apart from the in-memory snapshot.
  EXPECT_EQ(state.read_from_disk().general.theme, "saved");

  state.update([](AppConfig& c) { c.window.maximized = true; });
  auto on_disk = state.read_from_disk();
  EXPECT_EQ(on_disk.general.theme, "only in memory");
  EXPECT_TRUE(on_disk.window.maximized);
}

// Each update starts from the file the other process saved, so one writer's change does not
// overwrite the other's.
TEST(AppStateTest, ChangesBuildOnAnotherWritersFile) {
  TempDir dir;
  AppState mine(dir.path());
  AppState theirs(dir.path());
  mine.load_from_disk();
  theirs.load_from_disk();
  mine.update([](AppConfig& c) { add_recent_pair(c, "mine", "r", 1); });
  theirs.update([](AppConfig& c) { add_recent_pair(c, "theirs", "r", 2); });
  // This update rereads the file holding both recent pairs before setting the width.
  mine.update([](AppConfig& c) { c.window.width = 900; });

  auto on_disk = mine.read_from_disk();
  // theirs was added later, so it comes first.
  EXPECT_EQ(on_disk.recent, (std::vector<RecentPair>{{"theirs", "r", 2}, {"mine", "r", 1}}));
  EXPECT_EQ(on_disk.window.width, 900);
  // After a successful update, the snapshot equals what was saved.
  EXPECT_EQ(mine.snapshot(), on_disk);
}

// Damaged text that another writer leaves between updates is not taken as the starting point; the
// in-memory record is written over it.
TEST(AppStateTest, DamagedTextWrittenMeanwhileIsOverwritten) {
  TempDir dir;
  AppState state(dir.path());
  state.load_from_disk();
  state.update([](AppConfig& c) { c.general.theme = "kept"; });
  dir.write("config.json", "{");
  state.update([](AppConfig& c) { c.window.maximized = true; });
  auto on_disk = state.read_from_disk();
  EXPECT_EQ(on_disk.general.theme, "kept");
  EXPECT_TRUE(on_disk.window.maximized);
}

}  // namespace
}  // namespace sidelane::config
