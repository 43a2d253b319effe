// Decoding the dialog commands' arguments and the command line's paths.
#include <gtest/gtest.h>

#include <limits>

#include "../support/temp_dir.h"
#include "commands/json_args.h"
#include "host/desktop/dialog_requests.h"
#include "host/desktop/launch_request.h"
#include "host/desktop/window_size.h"

namespace sidelane::host::desktop {
namespace {

// Parsing goes through the command layer's own parser; a failure is recorded as a test failure and
// an empty Document is returned, so the decoder under test still runs.
rapidjson::Document parse(const std::string& json) {
  auto doc = commands::parse_json_object(json);
  EXPECT_TRUE(doc) << json;
  return doc ? std::move(*doc) : rapidjson::Document();
}

// A filter is built only when filterName and filterExt are both present and non-null; either one
// missing or null leaves no filter, and the request still decodes.
TEST(PickFileRequest, FilterOnlyWhenBothNameAndExtensionsAreGiven) {
  struct Case {
    const char* json;
    std::optional<FileFilter> filter;
  };
  // The non-ASCII names check that filter names pass through byte for byte.
  const std::vector<Case> cases{
      {R"({"title":"t","filterName":"文本","filterExt":["txt","log"]})", FileFilter{"文本", {"txt", "log"}}},
      {R"({"title":"t","filterName":"所有文件","filterExt":["*"]})", FileFilter{"所有文件", {"*"}}},
      // An empty list still makes the named filter, with nothing in it.
      {R"({"title":"t","filterName":"空","filterExt":[]})", FileFilter{"空", {}}},
      {R"({"title":"t","filterExt":["txt"]})", std::nullopt},
      {R"({"title":"t","filterName":"n"})", std::nullopt},
      {R"({"title":"t","filterName":null,"filterExt":["txt"]})", std::nullopt},
      {R"({"title":"t","filterName":"n","filterExt":null})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto request = decode_pick_file(parse(c.json));
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(request->title, "t");
    // Presence is compared first, so the dereferences below run only when both sides hold a
    // filter.
    ASSERT_EQ(request->filter.has_value(), c.filter.has_value());
    if (c.filter) {
      EXPECT_EQ(request->filter->name, c.filter->name);
      EXPECT_EQ(request->filter->extensions, c.filter->extensions);
    }
  }
}

// An absent startFolder and an explicit null both decode to "" in both pick requests.
TEST(DialogRequests, StartFolderIsOptional) {
  struct Case {
    const char* json;
    const char* start;
  };
  const std::vector<Case> cases{
      {R"({"title":"t","startFolder":"/home/me/src"})", "/home/me/src"},
      {R"({"title":"t","startFolder":null})", ""},
      {R"({"title":"t"})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // One parsed document feeds both decoders, so the same arguments must be accepted by pick_file
    // and pick_folder alike.
    const auto call = parse(c.json);
    const auto file = decode_pick_file(call);
    const auto folder = decode_pick_folder(call);
    ASSERT_TRUE(file && folder);
    EXPECT_EQ(file->start_folder, c.start);
    EXPECT_EQ(folder->start_folder, c.start);
  }
}

// Messages are compared verbatim: a missing key names the command and the key; a wrongly typed
// value names the key, the command, the value found and the kind expected. For the save dialog the
// inner checks apply inside its options object.
TEST(DialogRequests, ArgumentErrorsUseTheShellMessages) {
  struct Case {
    std::string_view command;
    const char* json;
    const char* message;
  };
  const std::vector<Case> cases{
      {PICK_FILE, "{}", "command pick_file missing required key title"},
      {PICK_FILE, R"({"title":5})",
       "invalid args `title` for command `pick_file`: invalid type: integer `5`, expected a string"},
      {PICK_FILE, R"({"title":"t","filterName":"n","filterExt":"txt"})",
       "invalid args `filterExt` for command `pick_file`: invalid type: string \"txt\", expected a sequence"},
      {PICK_FOLDER, R"({"filterName":"x"})", "command pick_folder missing required key title"},
      {PICK_FOLDER, R"({"title":"t","startFolder":1})",
       "invalid args `startFolder` for command `pick_folder`: invalid type: integer `1`, expected a string"},
      {SAVE_DIALOG, R"({"title":"t"})", "command plugin:dialog|save missing required key options"},
      {SAVE_DIALOG, R"({"options":{"filters":[{"name":"HTML"}]}})",
       "invalid args `options` for command `plugin:dialog|save`: missing field `extensions`"},
      {SAVE_DIALOG, R"({"options":{"title":true}})",
       "invalid args `options` for command `plugin:dialog|save`: invalid type: boolean `true`, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto call = parse(c.json);
    std::string error;
    // The command picks the decoder; anything other than pick_file or pick_folder goes to the save
    // dialog. Each case is an invalid call, so error() is read directly.
    if (c.command == PICK_FILE)
      error = decode_pick_file(call).error();
    else if (c.command == PICK_FOLDER)
      error = decode_pick_folder(call).error();
    else
      error = decode_save_dialog(call).error();
    EXPECT_EQ(error, c.message);
  }
}

// Unknown keys such as canCreateDirectories are skipped; both filters are counted but only the
// first is checked field by field.
TEST(SaveRequest, ReadsTitleDefaultPathAndFiltersIgnoringUnknownKeys) {
  const auto request = decode_save_dialog(parse(
      R"({"options":{"title":"保存报表","defaultPath":"sidelane-report.html","canCreateDirectories":true,
          "filters":[{"name":"HTML","extensions":["html"]},{"name":"全部","extensions":["*"]}]}})"));
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->title, "保存报表");
  EXPECT_EQ(request->default_path, "sidelane-report.html");
  ASSERT_EQ(request->filters.size(), 2U);
  EXPECT_EQ(request->filters[0].name, "HTML");
  EXPECT_EQ(request->filters[0].extensions, std::vector<std::string>{"html"});

  // An empty options object is valid: title and filters default to empty.
  const auto bare = decode_save_dialog(parse(R"({"options":{}})"));
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_TRUE(bare->title.empty());
  EXPECT_TRUE(bare->filters.empty());
}

// Each letter becomes a bracket pair of its two cases while digits and dots stay, so "mp3" gives
// "*.[mM][pP]3"; both "*" and "" give the match-all "*".
TEST(DialogFilters, ExtensionsMatchInAnyLetterCase) {
  const std::vector<std::pair<const char*, const char*>> cases{
      {"txt", "*.[tT][xX][tT]"},
      {"HTML", "*.[hH][tT][mM][lL]"},
      {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
      {"mp3", "*.[mM][pP]3"},
      {"*", "*"},
      {"", "*"},
  };
  for (const auto& [extension, glob] : cases) EXPECT_EQ(glob_for_extension(extension), glob) << extension;
}

// launch_request_for resolves each path against the launching folder and chooses a kind by count
// and type: two files, or a folder with a file, give Text; two folders give Folders; three give
// ThreeWay; one gives Pick; none or four give no request.
TEST(LaunchRequest, PathsFromTheLaunchingDirectory) {
  test_support::TempDir dir;
  dir.write("left/a.txt", "a");
  dir.write("right/a.txt", "b");
  const auto root = dir.path();
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::optional<LaunchKind> kind;
    std::vector<std::string> resolved;
  };
  // Absolute paths are normalised lexically, "/x/../y/b.txt" becoming "/y/b.txt", while "./right/"
  // resolves to root/right/ with its trailing slash kept.
  const std::vector<Case> cases{
      {"two files, relative",
       {"left/a.txt", "right/a.txt"},
       LaunchKind::Text,
       {(root / "left/a.txt").string(), (root / "right/a.txt").string()}},
      {"absolute paths stay", {"/x/../y/b.txt", "/z.txt"}, LaunchKind::Text, {"/y/b.txt", "/z.txt"}},
      {"two folders",
       {"left", "./right/"},
       LaunchKind::Folders,
       {(root / "left").string(), (root / "right/").string()}},
      {"a folder and a file compare as text (the view reports it)",
       {"left", "right/a.txt"},
       LaunchKind::Text,
       {(root / "left").string(), (root / "right/a.txt").string()}},
      {"three paths merge",
       {"base", "l", "r"},
       LaunchKind::ThreeWay,
       {(root / "base").string(), (root / "l").string(), (root / "r").string()}},
      {"one path goes to the home page", {"left/a.txt"}, LaunchKind::Pick, {(root / "left/a.txt").string()}},
      {"no path", {}, std::nullopt, {}},
      {"four paths", {"a", "b", "c", "d"}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The files under left/ and right/ exist so file and folder can be told apart; "base", "l" and
    // "r" do not exist, yet three paths still make a three-way merge.
    const auto request = launch_request_for(root, c.paths);
    ASSERT_EQ(request.has_value(), c.kind.has_value());
    if (!request) continue;
    EXPECT_EQ(request->kind, *c.kind);
    EXPECT_EQ(request->paths, c.resolved);
  }
}

TEST(LaunchRequest, ScriptCarriesThePathsAsJson) {
  LaunchRequest request;
  request.paths = {"/a \"q\".txt", "/b\\c"};
  // Paths are embedded with JSON escapes (quote as \", backslash as \\). The script calls
  // window.sidelaneOpen when it is defined and otherwise queues the request on
  // window.sidelanePending. A default request encodes as kind "text" with no launchId.
  EXPECT_EQ(launch_script(request),
            R"((window.sidelaneOpen || ((r) => (window.sidelanePending = window.sidelanePending || []).push(r)))()"
            R"({"kind":"text","paths":["/a \"q\".txt","/b\\c"]});)");
}

TEST(LaunchRequest, ScriptCarriesTheLaunchIdAndOutputOnlyForAWaitingLaunch) {
  // Fields in order: kind, paths, launch id, output.
  LaunchRequest request{LaunchKind::ThreeWay, {"/b", "/l", "/r"}, 7, "/m.txt"};
  const std::string call = R"((window.sidelaneOpen || ((r) => (window.sidelanePending = window.sidelanePending || []).push(r)))()";
  EXPECT_EQ(launch_script(request),
            call + R"({"kind":"three","paths":["/b","/l","/r"],"launchId":7,"output":"/m.txt"});)");
  // With the output cleared only the "output" key disappears; launchId 7 is still sent.
  request.output.clear();
  EXPECT_EQ(launch_script(request), call + R"({"kind":"three","paths":["/b","/l","/r"],"launchId":7});)");
}

// Options may sit before, between or after the paths; any output option sets wait; "--" ends
// option parsing so later dashed words are paths; a lone "-" is a path.
TEST(LaunchLine, OptionsAnywhereInTheirEveryForm) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> paths;
    std::string output;
    bool wait;
  };
  const std::vector<Case> cases{
      {"plain paths", {"a", "b"}, {"a", "b"}, "", false},
      {"--wait before the paths", {"--wait", "a", "b"}, {"a", "b"}, "", true},
      {"-o after the paths implies waiting", {"B", "L", "R", "-o", "M"}, {"B", "L", "R"}, "M", true},
      {"--output with a separate value", {"--output", "M", "B", "L", "R"}, {"B", "L", "R"}, "M", true},
      {"--output=", {"B", "--output=dir/M x", "L", "R"}, {"B", "L", "R"}, "dir/M x", true},
      {"-o joined to its value", {"-oM", "B", "L", "R"}, {"B", "L", "R"}, "M", true},
      {"-- ends the options", {"--wait", "--", "-o", "--wait"}, {"-o", "--wait"}, "", true},
      {"a lone dash is a path", {"-", "b"}, {"-", "b"}, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LaunchLine line = parse_launch_line(c.args);
    EXPECT_EQ(line.paths, c.paths);
    EXPECT_EQ(line.output, c.output);
    EXPECT_EQ(line.wait, c.wait);
  }
}

}  // namespace
// opening_size rounds the recorded size, caps it at the work area, then raises it to the 880x560
// minimum, so the minimum wins over a smaller work area; a {0, 0} work area means no cap.
TEST(OpeningSize, TheRecordedSizeKeptInsideTheWorkAreaAndAboveTheMinimum) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double width, height;
    WindowSize work_area;
    WindowSize want;
  };
  // Worked cases: 1000.4x650.6 rounds to 1000x651; 5000x4000 caps to 1600x1000; 1280x800 in an
  // 800x500 area rises to 880x560; negative, zero, NaN or infinite sizes fall back to 1280x800.
  const Case cases[] = {
      {"as recorded", 1000.4, 650.6, {1600, 1000}, {1000, 651}},
      {"larger than the work area", 5000, 4000, {1600, 1000}, {1600, 1000}},
      {"smaller than the minimum", 200, 100, {1600, 1000}, {880, 560}},
      {"a work area below the minimum", 1280, 800, {800, 500}, {880, 560}},
      {"no work area known", 2500, 1500, {0, 0}, {2500, 1500}},
      {"not positive numbers", -5, 0, {1600, 1000}, {1280, 800}},
      {"not numbers at all", nan, inf, {1600, 1000}, {1280, 800}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(opening_size(c.width, c.height, c.work_area), c.want);
  }
}

}  // namespace sidelane::host::desktop
