// Settings, the rule-set and history store, and the shell actions, through
// `sidelane call` with the user's folders in a temporary home.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "../support/call_helpers.h"
#include "../support/file_size_limit.h"
#include "../support/run_process.h"
#include "../support/temp_dir.h"
#include "commands/registry.h"
#include "config/app_state.h"
#include "platform/autostart.h"

namespace {

namespace fs = std::filesystem;
using sidelane::test_support::app_error;
using sidelane::test_support::without_kind;
using sidelane::test_support::call;
using sidelane::test_support::json_quote;
using sidelane::test_support::read_file;
using sidelane::test_support::ProcessResult;
using sidelane::test_support::run_process;
using sidelane::test_support::TempDir;

// Builds the name of today's log file from the local date, so it matches the file the program
// writes under the logs folder on the day the test runs. localtime_r fills the caller's own tm
// rather than the shared static buffer that localtime uses.
std::string today_log_name() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[64];
  // The format gives a name of fixed length, well inside the 64-byte buffer.
  std::strftime(name, sizeof name, "sidelane.log.%Y-%m-%d", &local);
  return name;
}

// The exact compact reply get_config gives when no config.json exists. Window sizes print as
// doubles, so 1280 shows as 1280.0. Several tests compare against it to show a fall-back to
// defaults.
constexpr std::string_view DEFAULT_REPLY =
    R"({"configVersion":1,"general":{"theme":"dark","locale":"zh-CN","autoStart":false},"recent":[],)"
    R"("window":{"width":1280.0,"height":800.0,"maximized":false}})";

// A home of its own: configuration, database and logs land under root.
struct Sandbox {
  // Every path below, and the home variables from env(), sit under this one temporary folder.
  TempDir root;
  // Mirrors the layout env() sets up: the configuration folder is XDG_CONFIG_HOME/sidelane.
  fs::path config_dir() const { return root.path() / "config" / "sidelane"; }
  fs::path config_file() const { return config_dir() / "config.json"; }
  fs::path database() const { return config_dir() / "sidelane.db"; }
  // Logs go under XDG_STATE_HOME/sidelane/logs, one file per local day.
  fs::path log_file() const { return root.path() / "state" / "sidelane" / "logs" / today_log_name(); }
  // The log-on entry lives in the autostart folder under XDG_CONFIG_HOME, beside the program's own
  // configuration folder.
  fs::path autostart_entry() const { return root.path() / "config" / "autostart" / "sidelane.desktop"; }

  // extra is taken by value and the four home variables are appended after the caller's entries,
  // so the caller's entries come first in the list.
  std::vector<std::string> env(std::vector<std::string> extra = {}) const {
    extra.push_back("HOME=" + root.path().string());
    extra.push_back("XDG_CONFIG_HOME=" + (root.path() / "config").string());
    extra.push_back("XDG_STATE_HOME=" + (root.path() / "state").string());
    // XDG_RUNTIME_DIR points at the sandbox root too, so nothing the program puts there lands
    // outside the sandbox.
    extra.push_back("XDG_RUNTIME_DIR=" + root.path().string());
    return extra;
  }

  // Large arguments go through standard input: one argv entry is limited.
  ProcessResult call(const std::string& command, const std::string& json = "{}",
                     std::vector<std::string> extra_env = {}, const std::string& program = SIDELANE_BINARY) const {
    // 64 KiB is the cut-off: arguments above it are passed as "-" and fed on standard input;
    // smaller ones go inline as one argv entry.
    constexpr std::size_t ARGV_SAFE_SIZE = 64 * 1024;
    if (json.size() > ARGV_SAFE_SIZE) return run_process(program, {"call", command, "-"}, {}, json, env(extra_env));
    return run_process(program, {"call", command, json}, {}, {}, env(extra_env));
  }

  // Calls and expects a reply; returns the reply line without its newline.
  std::string ok(const std::string& command, const std::string& json = "{}") const {
    // EXPECT rather than ASSERT, so a failed call is reported but the test goes on with whatever
    // output came back.
    auto r = call(command, json);
    EXPECT_EQ(r.exit_code, 0) << command << " " << json.substr(0, 80) << ": " << r.out << r.err;
    // Only one trailing newline is removed, so a reply can be compared with a JSON literal
    // directly.
    if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
  }

  // Creates the configuration folder first, because a fresh sandbox has none.
  void write_config(const std::string& text) const {
    fs::create_directories(config_dir());
    std::ofstream(config_file(), std::ios::binary) << text;
  }
};

// On a parse error the failure shows the first 200 characters, and the document is still returned,
// so later lookups on it will fail too.
rapidjson::Document parse(const std::string& json) {
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  EXPECT_FALSE(doc.HasParseError()) << json.substr(0, 200);
  return doc;
}

// ---------------------------------------------------------------------------
// Configuration

TEST(ConfigCall, DefaultsWithoutAFileAndTheStartUpLine) {
  // With an empty sandbox, reading the configuration gives the defaults.
  Sandbox s;
  EXPECT_EQ(s.ok("get_config"), DEFAULT_REPLY);
  // Start-up creates the database but not config.json.
  EXPECT_FALSE(fs::exists(s.config_file()));  // nothing written until a change
  EXPECT_TRUE(fs::exists(s.database()));
  const std::string log = read_file(s.log_file());
  // The start line has a fixed " info <target>: " form.
  EXPECT_NE(log.find(" info sidelane::host::startup: Starting Sidelane\n"), std::string::npos) << log;
}

// The first pair carries an escaped backslash, a quote and non-ASCII text, so the check below also
// covers how the saved file escapes them.
TEST(ConfigCall, ChangesAreSavedInTheExactTextForm) {
  Sandbox s;
  s.ok("add_recent", R"({"left":"C:\\a \"b\"","right":"/右"})");
  // save_window_state replies null; the other setting commands reply with the whole configuration.
  EXPECT_EQ(s.ok("save_window_state", R"({"width":1000.5,"height":700,"maximized":true})"), "null");
  const std::string reply = s.ok("add_recent", R"({"left":"x","right":"y"})");
  const auto doc = parse(reply);
  const auto& recent = doc["recent"];
  ASSERT_EQ(recent.Size(), 2u);
  // Time stamps are read back from the reply because they come from the clock; recent[0] is the
  // newest pair.
  const std::string ts_new = std::to_string(recent[0]["ts"].GetUint64());
  const std::string ts_old = std::to_string(recent[1]["ts"].GetUint64());
  // The saved form has two-space indents and a fixed key order. A height sent as 700 is written as
  // 700.0, and the later pair comes first.
  EXPECT_EQ(read_file(s.config_file()), R"({
  "configVersion": 1,
  "general": {
    "theme": "dark",
    "locale": "zh-CN",
    "autoStart": false
  },
  "recent": [
    {
      "left": "x",
      "right": "y",
      "ts": )" + ts_new + R"(
    },
    {
      "left": "C:\\a \"b\"",
      "right": "/右",
      "ts": )" + ts_old + R"(
    }
  ],
  "window": {
    "width": 1000.5,
    "height": 700.0,
    "maximized": true
  }
})");
  // The saving write leaves no .tmp file behind.
  for (const auto& entry : fs::directory_iterator(s.config_dir()))  // no temporary file left
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
  // The configuration folder is owner-only, read, write and search for the owner and nothing for
  // anyone else.
  EXPECT_EQ(fs::status(s.config_dir()).permissions(), fs::perms::owner_all);
  // A later process reads back exactly what the last change replied.
  EXPECT_EQ(s.ok("get_config"), reply);
}

// Pairs compare case-sensitively: "a" and "A" are two entries.
TEST(ConfigCall, RecentPairsStayUniqueAndCapped) {
  Sandbox s;
  s.ok("add_recent", R"({"left":"a","right":"b"})");
  s.ok("add_recent", R"({"left":"A","right":"b"})");
  // Adding an existing pair moves it to the front instead of adding a copy, so the list still
  // holds 2.
  auto doc = parse(s.ok("add_recent", R"({"left":"a","right":"b"})"));
  ASSERT_EQ(doc["recent"].Size(), 2u);
  EXPECT_STREQ(doc["recent"][0]["left"].GetString(), "a");
  EXPECT_STREQ(doc["recent"][1]["left"].GetString(), "A");
  // 21 more pairs make 23 distinct pairs. With a cap of 20 only the newest are kept: "20" first,
  // down to "1" at index 19, while "0", "A" and "a" drop off.
  for (int i = 0; i < 21; ++i) s.ok("add_recent", R"({"left":")" + std::to_string(i) + R"(","right":"r"})");
  doc = parse(s.ok("get_config"));
  ASSERT_EQ(doc["recent"].Size(), 20u);
  EXPECT_STREQ(doc["recent"][0]["left"].GetString(), "20");
  EXPECT_STREQ(doc["recent"][19]["left"].GetString(), "1");
}

// A recent path that is not UTF-8 keeps its bytes: config.json holds the
// same \udcXX escapes as the replies, so the file stays valid UTF-8 (text
// that is not would make it unreadable) and reads back to the same pair.
TEST(ConfigCall, RecentPathsThatAreNotUtf8KeepTheirBytes) {
  Sandbox s;
  const std::string pair = R"({"left":"/d/caf\udce9.txt","right":"/r/\udcff"})";
  s.ok("add_recent", pair);
  const std::string reply = s.ok("add_recent", pair);
  EXPECT_NE(reply.find(R"("recent":[{"left":"/d/caf\udce9.txt","right":"/r/\udcff","ts":)"), std::string::npos) << reply;
  // Sending the same escaped pair twice gives one entry, the same as for ordinary text.
  EXPECT_EQ(parse(reply)["recent"].Size(), 1u);  // the same bytes: one pair
  const std::string file = read_file(s.config_file());
  EXPECT_NE(file.find(R"("left": "/d/caf\udce9.txt")"), std::string::npos) << file;
  // Every byte of the file is below 0x80, so the escapes are written out as text and no raw byte
  // is.
  EXPECT_TRUE(std::all_of(file.begin(), file.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  EXPECT_EQ(s.ok("get_config"), reply);
}

// set_aside tells whether the damaged file is moved to config.json.bak or left where it is.
TEST(ConfigCall, DamagedAndUnreadableFiles) {
  struct Case {
    std::string name;
    std::string content;
    bool set_aside;
  };
  const Case cases[] = {
      {"only an opening brace", "{", true},
      {"array of the wrong length", "[1,{},[]]", true},
      {"huge number", R"({"window":{"width":1e999}})", true},
      {"repeated key", R"({"general":{},"general":{}})", true},
      {"not UTF-8", "{\"general\":{\"theme\":\"\xC3\x28\"}}", false},
  };
  // Each case gets a fresh sandbox, so no .bak from an earlier case is present.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox s;
    s.write_config(c.content);
    // Whichever way the file is bad, reading gives the defaults and the call still succeeds.
    EXPECT_EQ(s.ok("get_config"), DEFAULT_REPLY);
    EXPECT_EQ(fs::exists(s.config_dir() / "config.json.bak"), c.set_aside);
    // The original bytes survive, in the .bak when set aside and in place otherwise.
    EXPECT_EQ(read_file(c.set_aside ? s.config_dir() / "config.json.bak" : s.config_file()), c.content);
    // The next change writes a fresh, readable file.
    s.ok("save_window_state", R"({"width":1,"height":2,"maximized":false})");
    auto doc = parse(s.ok("get_config"));
    // The fresh file written by the change is readable: width 1 comes back as 1.0.
    EXPECT_EQ(doc["window"]["width"].GetDouble(), 1.0);
  }
}

// startup_notices replies with a JSON list of what happened to the configuration during this
// process's start-up.
TEST(ConfigCall, StartupNoticesTellWhatHappenedToTheConfiguration) {
  struct Case {
    const char* name;
    std::function<void(const Sandbox&)> prepare;
    std::function<std::string(const Sandbox&)> want;  // the reply
  };
  const std::vector<Case> cases{
      {"a clean start", [](const Sandbox&) {}, [](const Sandbox&) { return std::string("[]"); }},
      {"a damaged file is set aside", [](const Sandbox& s) { s.write_config("{"); },
       [](const Sandbox& s) {
         // A set-aside file is reported as config_reset with the .bak path and an empty detail.
         return R"([{"kind":"config_reset","path":)" + json_quote((s.config_dir() / "config.json.bak").string()) +
                R"(,"detail":""}])";
       }},
      // Permission bits do not stop root: a file where the folder should be
      // stops everyone.
      {"a file where the configuration folder should be",
       [](const Sandbox& s) {
         // Creates only the parent, so the next line can put a plain file where the configuration
         // folder should be.
         fs::create_directories(s.config_dir().parent_path());
         std::ofstream(s.config_dir()) << "not a folder";
       },
       [](const Sandbox& s) {
         // The detail is the system's error text for the failed folder creation.
         return R"([{"kind":"config_unwritable","path":)" + json_quote(s.config_dir().string()) +
                R"(,"detail":"Not a directory"}])";
       }},
  };
  // Each case starts from its own sandbox, so notices from one case never reach the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox s;
    c.prepare(s);
    EXPECT_EQ(s.ok("startup_notices"), c.want(s));
  }

  // Told once: the next start finds the defaults' file gone, not damaged.
  Sandbox s;
  s.write_config("{");
  // This process sets the damaged file aside and writes nothing new, so the next process finds no
  // config.json at all and has nothing to report.
  s.ok("get_config");
  EXPECT_EQ(s.ok("startup_notices"), "[]");
}

// Sections missing from the file are filled with defaults, and sections that are present are kept.
TEST(ConfigCall, PartialFileAndUnknownKeys) {
  Sandbox s;
  s.write_config(R"({"general":{"theme":"light","locale":"en","autoStart":false},"extra":{"x":[1]}})");
  EXPECT_EQ(s.ok("get_config"),
            R"({"configVersion":1,"general":{"theme":"light","locale":"en","autoStart":false},"recent":[],)"
            R"("window":{"width":1280.0,"height":800.0,"maximized":false}})");
  s.ok("add_recent", R"({"left":"a","right":"b"})");
  // Keys the program does not know are dropped from the file at the next write.
  EXPECT_EQ(read_file(s.config_file()).find("extra"), std::string::npos);
}

// Only the desktop program writes the log-on entry: neither `call` nor its
// start-up touches it, whatever the setting says.
TEST(ConfigCall, SaveGeneralRepliesTheFileAndLeavesTheLogOnEntryAlone) {
  // The reply is the whole configuration with autoStart true, yet no log-on entry is created.
  Sandbox s;
  EXPECT_EQ(s.ok("save_general", R"({"theme":"light","locale":"en","autoStart":true})"),
            R"({"configVersion":1,"general":{"theme":"light","locale":"en","autoStart":true},"recent":[],)"
            R"("window":{"width":1280.0,"height":800.0,"maximized":false}})");
  EXPECT_FALSE(fs::exists(s.autostart_entry()));
  // Any call goes through start-up; is_portable is used here because it changes nothing.
  s.ok("is_portable");
  EXPECT_FALSE(fs::exists(s.autostart_entry()));

  // An entry the user made by hand must survive a save that turns the setting off.
  fs::create_directories(s.autostart_entry().parent_path());
  std::ofstream(s.autostart_entry()) << "the user's own entry";
  s.ok("save_general", R"({"theme":"light","locale":"en","autoStart":false})");
  EXPECT_EQ(read_file(s.autostart_entry()), "the user's own entry");
}

// The file holds a null locale, which save_general would reject as an argument but which is loaded
// from disk as it is.
TEST(ConfigCall, SaveGeneralWhenTheFileCannotBeWritten) {
  Sandbox s;
  s.write_config(R"({"general":{"theme":"on disk","locale":null,"autoStart":false}})");
  namespace cmd = sidelane::commands;
  // Builds the command layer inside this test process, so its live state can be inspected across
  // calls.
  sidelane::config::AppState state(s.config_dir());
  state.load_from_disk();
  std::vector<bool> switched;
  // The callback records each request to switch the log-on entry, in order.
  cmd::AppContext context{state, nullptr, "not opened", [&](bool on) { switched.push_back(on); }};
  sidelane::runtime::WorkerPool workers(1);
  cmd::Dispatcher dispatcher(workers);
  cmd::register_all_commands(dispatcher, context);
  // Sends one command through the dispatcher and returns the JSON of its outcome; reply is read as
  // soon as dispatch returns.
  auto run = [&](std::string_view name, std::string args) {
    std::string reply;
    dispatcher.dispatch(name, std::move(args), [&](cmd::CommandOutcome out) { reply = out.json; });
    return reply;
  };
  {
    // No write gets through: the disk is as good as full.
    sidelane::test_support::FileSizeLimit full(16);
    // The save fails, yet the call still succeeds and replies with the file's contents, not with
    // the values sent.
    EXPECT_EQ(s.ok("save_general", R"({"theme":"sent","locale":"en","autoStart":true})"),
              R"({"configVersion":1,"general":{"theme":"on disk","locale":null,"autoStart":false},"recent":[],)"
              R"("window":{"width":1280.0,"height":800.0,"maximized":false}})");

    // Within one process the live record keeps the values just sent; the
    // log-on entry follows the file, which did not change.
    EXPECT_NE(run("save_general", R"({"theme":"sent","locale":"en","autoStart":true})").find("\"on disk\""),
              std::string::npos);
    // Within this process, get_config shows the values just sent even though the file kept the old
    // ones.
    EXPECT_NE(run("get_config", "{}").find(R"("general":{"theme":"sent","locale":"en","autoStart":true})"),
              std::string::npos);
  }
  // The log-on entry is never switched while the file cannot be written.
  EXPECT_TRUE(switched.empty());
  // The file is byte-for-byte what write_config put there.
  EXPECT_EQ(read_file(s.config_file()), R"({"general":{"theme":"on disk","locale":null,"autoStart":false}})");

  // Once saved, the entry is switched on a change of the setting only.
  run("save_general", R"({"theme":"sent","locale":"en","autoStart":true})");
  // autoStart stays true while only the theme changes, so no switch is recorded.
  run("save_general", R"({"theme":"other","locale":"en","autoStart":true})");
  run("save_general", R"({"theme":"other","locale":"en","autoStart":false})");
  // Only the first save (turns it on) and the last (turns it off) switch the entry.
  EXPECT_EQ(switched, (std::vector<bool>{true, false}));
}

// ---------------------------------------------------------------------------
// Arguments

TEST(SettingsCallArguments, ShellMessagesAndNothingChanges) {
  // A rejected argument must change nothing; the checks after the loop prove it.
  Sandbox s;
  struct Case {
    std::string command;
    std::string json;
    std::string message;
  };
  // Missing keys and type errors give different message forms. The messages use the argument names
  // as sent, such as optsJson and autoStart.
  const Case cases[] = {
      {"save_general", "{}", "command save_general missing required key theme"},
      {"save_general", R"({"theme":1,"locale":"en","autoStart":true})",
       "invalid args `theme` for command `save_general`: invalid type: integer `1`, expected a string"},
      {"save_general", R"({"theme":"a","locale":null,"autoStart":true})",
       "invalid args `locale` for command `save_general`: invalid type: null, expected a string"},
      {"save_general", R"({"theme":"a","locale":"b"})", "command save_general missing required key autoStart"},
      {"save_general", R"({"theme":"a","locale":"b","autoStart":"true"})",
       "invalid args `autoStart` for command `save_general`: invalid type: string \"true\", expected a boolean"},
      {"save_general", R"({"theme":"a","theme":"b","locale":"b","autoStart":true})",
       "invalid args `theme` for command `save_general`: duplicate field `theme`"},
      {"add_recent", R"({"left":"a"})", "command add_recent missing required key right"},
      {"add_recent", R"({"left":["a"],"right":"b"})",
       "invalid args `left` for command `add_recent`: invalid type: sequence, expected a string"},
      {"save_window_state", R"({"width":"x","height":1,"maximized":true})",
       "invalid args `width` for command `save_window_state`: invalid type: string \"x\", expected f64"},
      {"save_window_state", R"({"width":2e308,"height":1,"maximized":true})",
       "invalid args `width` for command `save_window_state`: number out of range"},
      {"save_window_state", R"({"width":1,"height":1,"maximized":1})",
       "invalid args `maximized` for command `save_window_state`: invalid type: integer `1`, expected a boolean"},
      {"save_rule_set", R"({"name":"a","opts_json":"{}"})", "command save_rule_set missing required key optsJson"},
      {"delete_rule_set", "{}", "command delete_rule_set missing required key id"},
      {"delete_rule_set", R"({"id":9223372036854775808})",
       "invalid args `id` for command `delete_rule_set`: invalid value: integer `9223372036854775808`, expected i64"},
      {"delete_rule_set", R"({"id":1.5})",
       "invalid args `id` for command `delete_rule_set`: invalid type: floating point `1.5`, expected i64"},
      {"delete_rule_set", R"({"id":"1"})",
       "invalid args `id` for command `delete_rule_set`: invalid type: string \"1\", expected i64"},
      {"add_history", R"({"kind":"text","left":"a","right":"b"})", "command add_history missing required key result"},
      {"list_history", R"({"limit":-1})",
       "invalid args `limit` for command `list_history`: invalid value: integer `-1`, expected u32"},
      {"list_history", R"({"limit":4294967296})",
       "invalid args `limit` for command `list_history`: invalid value: integer `4294967296`, expected u32"},
      {"list_history", R"({"limit":"10"})",
       "invalid args `limit` for command `list_history`: invalid type: string \"10\", expected u32"},
      {"open_path", "{}", "command open_path missing required key path"},
      {"open_path", R"({"path":null})",
       "invalid args `path` for command `open_path`: invalid type: null, expected a string"},
  };
  // Each rejected call exits with 1 and prints its message as one JSON string on standard output.
  for (const auto& c : cases) {
    auto r = s.call(c.command, c.json);
    EXPECT_EQ(r.exit_code, 1) << c.json;
    EXPECT_EQ(r.out, json_quote(c.message) + "\n") << c.json;
  }
  // No config.json was written and the store stays empty after all the rejected calls.
  EXPECT_FALSE(fs::exists(s.config_file()));
  EXPECT_EQ(s.ok("list_rule_sets"), "[]");
  EXPECT_EQ(s.ok("list_history"), "[]");
}

// ---------------------------------------------------------------------------
// Rule sets and history

TEST(StoreCall, RuleSetsUpsertOrderAndDelete) {
  // The argument key is optsJson, but replies name the field opts_json.
  Sandbox s;
  const std::string first = s.ok("save_rule_set", R"({"name":"A","optsJson":"{\"ignore_case\":true}"})");
  // The id comes from the reply itself, since the store assigns it.
  const auto id = parse(first)["id"].GetInt64();
  EXPECT_EQ(first, R"({"id":)" + std::to_string(id) + R"(,"name":"A","opts_json":"{\"ignore_case\":true}"})");
  // Saving under an existing name replaces its options and keeps its id; the options text is
  // stored as given, even when it is not JSON.
  EXPECT_EQ(s.ok("save_rule_set", R"({"name":"A","optsJson":"not json at all"})"),
            R"({"id":)" + std::to_string(id) + R"(,"name":"A","opts_json":"not json at all"})");
  // Names compare case-sensitively, so "a" becomes a second rule set with its own id.
  const auto lower_id = parse(s.ok("save_rule_set", R"({"name":"a","optsJson":"{}"})"))["id"].GetInt64();
  const std::string both = "[{\"id\":" + std::to_string(id) + R"(,"name":"A","opts_json":"not json at all"},)" +
                           "{\"id\":" + std::to_string(lower_id) + R"(,"name":"a","opts_json":"{}"}])";
  EXPECT_EQ(s.ok("list_rule_sets"), both);
  // Deleting an id that does not exist, here the smallest i64, replies null and removes nothing.
  EXPECT_EQ(s.ok("delete_rule_set", R"({"id":-9223372036854775808})"), "null");
  EXPECT_EQ(s.ok("list_rule_sets"), both);
  EXPECT_EQ(s.ok("delete_rule_set", R"({"id":)" + std::to_string(id) + "}"), "null");
  EXPECT_EQ(s.ok("list_rule_sets"), "[{\"id\":" + std::to_string(lower_id) + R"(,"name":"a","opts_json":"{}"}])");
}

// Rows with chosen times, written straight into the database.
void insert_history(const fs::path& db_path, int rows, const std::function<std::int64_t(int)>& ts_of) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO compare_history(kind, left_path, right_path, result, ts) VALUES('text','l','r',?1,?2)",
                     -1, &st, nullptr);
  for (int i = 0; i < rows; ++i) {
    const std::string result = std::to_string(i);
    // SQLITE_TRANSIENT makes SQLite copy the text, because result is destroyed at the end of each
    // pass.
    sqlite3_bind_text(st, 1, result.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, ts_of(i));
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    // Reset lets the one prepared statement be run again for the next row.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// Collects the result field of each row, in reply order.
std::vector<std::string> results_of(const std::string& reply) {
  std::vector<std::string> out;
  auto doc = parse(reply);
  for (const auto& row : doc.GetArray()) out.emplace_back(row["result"].GetString());
  return out;
}

TEST(StoreCall, HistoryLimitsAndOrder) {
  Sandbox s;
  // add_history replies null, so the stored row is read back through list_history.
  EXPECT_EQ(s.ok("add_history", R"({"kind":"text","left":"l","right":"r","result":"via call"})"), "null");
  const auto added = parse(s.ok("list_history"));
  ASSERT_EQ(added.Size(), 1u);
  // In a fresh database the first row gets id 1.
  EXPECT_EQ(s.ok("list_history"), R"([{"id":1,"kind":"text","left_path":"l","right_path":"r","result":"via call","ts":)" +
                                       std::to_string(added[0]["ts"].GetInt64()) + "}]");

  Sandbox many;
  // The database exists only after the program has started once, and insert_history needs it.
  many.ok("is_portable");  // creates the database
  // Pairs of rows share a time: 0 and 1 at ts 0, 2 and 3 at ts 1, ...
  insert_history(many.database(), 60, [](int i) { return i / 2; });
  struct Case {
    std::string json;
    std::size_t count;
  };
  // With no limit, or a null one, 50 rows come back; a limit of 100 returns all 60 rows.
  const Case cases[] = {{"{}", 50}, {R"({"limit":null})", 50}, {R"({"limit":10})", 10}, {R"({"limit":100})", 60}};
  for (const auto& c : cases) {
    auto results = results_of(many.ok("list_history", c.json));
    ASSERT_EQ(results.size(), c.count) << c.json;
    // Newest time first; within one time, the earlier row first.
    EXPECT_EQ(results[0], "58");
    EXPECT_EQ(results[1], "59");
    EXPECT_EQ(results[2], "56");
  }
  // A limit of 0 gives an empty list, not the default.
  EXPECT_EQ(many.ok("list_history", R"({"limit":0})"), "[]");
}

// Quotes, SQL text, an embedded NUL and a 1 MiB string must all come back unchanged from both
// tables.
TEST(StoreCall, HostileTextRoundTrips) {
  Sandbox s;
  const std::string texts[] = {
      "it's \"quoted\"",
      "x'); DROP TABLE compare_history; --",
      std::string("nul\0inside", 10),
      std::string(1 << 20, 'm'),
  };
  for (const auto& t : texts) {
    const std::string q = json_quote(t);
    s.ok("add_history", "{\"kind\":" + q + ",\"left\":" + q + ",\"right\":" + q + ",\"result\":" + q + "}");
    s.ok("save_rule_set", "{\"name\":" + q + ",\"optsJson\":" + q + "}");
  }
  auto history = parse(s.ok("list_history"));
  ASSERT_EQ(history.Size(), std::size(texts));
  auto rules = parse(s.ok("list_rule_sets"));
  ASSERT_EQ(rules.Size(), std::size(texts));
  // Sets compare content only, so the order in which rows come back does not matter here.
  std::set<std::string> expected(std::begin(texts), std::end(texts));
  std::set<std::string> seen_history, seen_rules;
  for (const auto& row : history.GetArray())
    seen_history.emplace(row["left_path"].GetString(), row["left_path"].GetStringLength());
  for (const auto& row : rules.GetArray())
    seen_rules.emplace(row["opts_json"].GetString(), row["opts_json"].GetStringLength());
  EXPECT_EQ(seen_history, expected);
  EXPECT_EQ(seen_rules, expected);
}

// A file of 4096 'z' bytes sits where the database should be.
TEST(StoreCall, AFileThatIsNotADatabase) {
  Sandbox s;
  fs::create_directories(s.config_dir());
  std::ofstream(s.database(), std::ios::binary) << std::string(4096, 'z');
  // Every store command fails with this same error, built from the text SQLite reports.
  const std::string unavailable = app_error("规则/历史不可用（数据库打开失败: file is not a database）");
  const std::pair<std::string, std::string> calls[] = {
      {"list_rule_sets", "{}"},
      {"save_rule_set", R"({"name":"a","optsJson":"{}"})"},
      {"delete_rule_set", R"({"id":1})"},
      {"add_history", R"({"kind":"k","left":"l","right":"r","result":"x"})"},
      {"list_history", "{}"},
  };
  for (const auto& [command, json] : calls) {
    auto r = s.call(command, json);
    EXPECT_EQ(r.exit_code, 1) << command;
    EXPECT_EQ(without_kind(r.out), unavailable) << command;
  }
  // Commands that do not use the store still work.
  EXPECT_EQ(s.ok("get_config"), DEFAULT_REPLY);  // the program runs on
  // The failed open is logged once at start-up.
  EXPECT_NE(read_file(s.log_file()).find(" info sidelane::host::startup: SQLite 打开失败（规则/历史不可用）: "
                                         "file is not a database\n"),
            std::string::npos);
}

// The other connection's BEGIN IMMEDIATE holds the write lock for the whole call.
TEST(StoreCall, ALockHeldPastTheBusyTimeoutIsAnError) {
  Sandbox s;
  s.ok("is_portable");  // creates the database
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(s.database().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // The call must wait out the busy timeout and fail before the lock is released.
  auto r = s.call("add_history", R"({"kind":"k","left":"l","right":"r","result":"x"})");
  // The lock is released only after the call has returned, so the call never sees it free.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(without_kind(r.out), app_error("database is locked"));
  // The failed add left no row behind.
  EXPECT_EQ(s.ok("list_history"), "[]");
}

// Two threads each start 8 processes in turn, so the processes of one thread overlap those of the
// other.
TEST(StoreCall, TwoProcessesAtOnceLoseNothing) {
  Sandbox s;
  s.ok("is_portable");
  constexpr int PER_PROCESS = 8;
  // Names are distinct per thread and per pass, so nothing is merged as a repeated pair.
  auto writer = [&](std::string who) {
    for (int i = 0; i < PER_PROCESS; ++i) {
      const std::string name = who + std::to_string(i);
      EXPECT_EQ(s.call("add_recent", R"({"left":")" + name + R"(","right":"r"})").exit_code, 0);
      EXPECT_EQ(s.call("add_history", R"({"kind":"text","left":")" + name + R"(","right":"r","result":"x"})")
                    .exit_code,
                0);
    }
  };
  std::thread a(writer, "a"), b(writer, "b");
  a.join();
  b.join();
  auto config = parse(s.ok("get_config"));
  // 16 pairs stay under the cap of 20, so every pair must be present.
  EXPECT_EQ(config["recent"].Size(), 2u * PER_PROCESS);
  // No .bak means no process ever read a half-written config.json as damaged.
  EXPECT_FALSE(fs::exists(s.config_dir() / "config.json.bak"));
  EXPECT_EQ(parse(s.ok("list_history")).Size(), 2u * PER_PROCESS);
}

// ---------------------------------------------------------------------------
// Start-up, portable mode, shell actions

TEST(StartupCall, PortableModeKeepsEverythingBesideTheExecutable) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& marker)> make_marker;
    bool portable;
  };
  // Portable mode needs sidelane.portable to be a regular file; a folder of that name does not
  // count.
  const Case cases[] = {
      {"marker file", [](const fs::path& m) { std::ofstream(m) << ""; }, true},
      {"marker folder", [](const fs::path& m) { fs::create_directory(m); }, false},
      {"no marker", [](const fs::path&) {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox s;
    TempDir install;
    const auto exe = install.path() / "sidelane";
    // The binary is copied so the marker can sit beside it in a folder the test owns.
    fs::copy_file(SIDELANE_BINARY, exe);
    c.make_marker(install.path() / "sidelane.portable");
    auto r = s.call("add_recent", R"({"left":"a","right":"b"})", {}, exe.string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(s.call("is_portable", "{}", {}, exe.string()).out, c.portable ? "true\n" : "false\n");
    const auto data = install.path() / "data";
    if (c.portable) {
      EXPECT_TRUE(fs::exists(data / "config.json"));
      EXPECT_TRUE(fs::exists(data / "sidelane.db"));
      // In portable mode the log goes straight into data, with no logs subfolder, and the start
      // line says so.
      EXPECT_NE(read_file(data / today_log_name()).find("Starting Sidelane (portable mode)\n"), std::string::npos);
      // Nothing is written under the home folders.
      EXPECT_FALSE(fs::exists(s.root.path() / "config"));
      EXPECT_FALSE(fs::exists(s.root.path() / "state"));
    } else {
      // Without the marker, nothing is written beside the executable.
      EXPECT_FALSE(fs::exists(data));  // nothing written beside the executable
      EXPECT_TRUE(fs::exists(s.config_file()));
      EXPECT_TRUE(fs::exists(s.database()));
      EXPECT_TRUE(fs::exists(s.log_file()));
    }
  }
}

TEST(StartupCall, ALogFolderThatCannotBeCreatedIsNoStop) {
  Sandbox s;
  // A plain file stands where the state folder should be, so the log folder cannot be created.
  const auto blocker = s.root.write("not-a-folder", "");
  // The blocking path is passed as an extra XDG_STATE_HOME entry, which goes ahead of the
  // sandbox's own.
  auto r = s.call("get_config", "{}", {"XDG_STATE_HOME=" + blocker});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, std::string(DEFAULT_REPLY) + "\n");
  // The start line then goes to standard error instead.
  EXPECT_NE(r.err.find("Starting Sidelane"), std::string::npos);
}

TEST(StartupCall, TheLevelFilterComesFromTheEnvironment) {
  struct Case {
    std::string level;  // empty: SPDLOG_LEVEL unset, so info
    bool start_line_logged;
  };
  // warn hides the info start line; debug still shows it.
  const Case cases[] = {{"", true}, {"SPDLOG_LEVEL=warn", false}, {"SPDLOG_LEVEL=debug", true}};
  for (const auto& c : cases) {
    Sandbox s;
    std::vector<std::string> env;
    // An empty level means the variable is not passed at all.
    if (!c.level.empty()) env.push_back(c.level);
    EXPECT_EQ(s.call("get_config", "{}", env).exit_code, 0);
    EXPECT_EQ(read_file(s.log_file()).find("Starting Sidelane") != std::string::npos, c.start_line_logged)
        << c.level;
  }
}

TEST(ServiceCall, OpenPathStartsTheOpenerWithThePathAsOneArgument) {
  Sandbox s;
  TempDir bin;
  const auto record = bin.path() / "args.txt";
  // The fake opener writes its argument count and arguments to a .part file, then renames it. The
  // test therefore sees the record only once it is whole.
  const auto script = bin.write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record.string() +
                                                ".part\"\n/bin/mv \"" + record.string() + ".part\" \"" + record.string() +
                                                "\"\n");
  // owner_all makes the script executable, so it can be found and run through PATH.
  fs::permissions(script, fs::perms::owner_all);
  // The name holds a space, quotes, a semicolon and $( ), and it is a real file, so it passes the
  // existing-path check.
  const std::string path = bin.write("a place/\"x\"; $(touch x)", "");
  // PATH holds only the fake opener's folder.
  auto r = s.call("open_path", "{\"path\":" + json_quote(path) + "}", {"PATH=" + bin.path().string()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "null\n");
  // The call returns before the opener runs, so this polls for up to 500 × 10 ms = 5 s.
  for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // An argument count of 1 and the name unchanged: the path reached the opener as one argument,
  // with no shell expansion.
  EXPECT_EQ(read_file(record), "1\n" + path + "\n");

  // Text that is no existing absolute path nor an https address never
  // reaches the opener.
  fs::remove(record);
  // These are not an absolute path, an absolute path that does not exist, and a non-https address.
  for (const std::string refused : {"--help", "/no such/place", "file:///etc/passwd"}) {
    r = s.call("open_path", "{\"path\":" + json_quote(refused) + "}", {"PATH=" + bin.path().string()});
    EXPECT_EQ(r.exit_code, 1) << refused;
    EXPECT_EQ(without_kind(r.out), app_error("打开失败: 只能打开已存在的绝对路径或 https 地址")) << refused;
  }
  // Waits long enough for an opener to have written a record, had one been started.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(record));

  TempDir empty;
  // With no opener on PATH, the error carries the system's text for a missing file.
  r = s.call("open_path", R"({"path":"/tmp"})", {"PATH=" + empty.path().string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(without_kind(r.out), app_error("打开失败: No such file or directory"));
}

}  // namespace
