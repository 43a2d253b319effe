// diff_dirs and batch_report through `sidelane call`: exact replies, the
// argument failures, and the cases that need another user or a big tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "../dir/tree_builder.h"
#include "../support/call_helpers.h"
#include "../support/run_process.h"
#include "../support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sidelane::test_support::app_error;
using sidelane::test_support::without_kind;
using sidelane::test_support::call;
using sidelane::test_support::json_quote;
using sidelane::test_support::read_file;
using sidelane::test_support::BASE_MS;
using sidelane::test_support::ProcessResult;
using sidelane::test_support::put_dir;
using sidelane::test_support::put_file;
using sidelane::test_support::run_process;
using sidelane::test_support::TempDir;

// The search resumes just past the inserted text, so a replacement that itself contains `from` is
// never scanned again. For example, replacing "a" with "aa" in "a/a" gives "aa/aa" and then stops.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// Runs the command as the unprivileged user "nobody" when the tests run as
// root (root reads every folder), else as the current user.
ProcessResult call_unprivileged(const std::string& command, const std::string& json) {
  // Without root the normal call already lacks access to locked folders, so the unprivileged cases
  // need no switch of user.
  if (::geteuid() != 0) return call(command, json);
  // This bypasses `call` and starts the binary directly with uid and gid 65534 and no
  // supplementary groups. Root would otherwise read every locked entry and the permission cases
  // would pass for the wrong reason.
  return run_process("/usr/bin/setpriv",
                     {"--reuid=65534", "--regid=65534", "--clear-groups", SIDELANE_BINARY, "call", command, json});
}

// `options` is raw JSON text spliced in verbatim, so callers can pass "null", an object or a
// malformed value. An empty string leaves the field out entirely.
std::string dirs_args(const std::string& left, const std::string& right, const std::string& options = "") {
  std::string s = "{\"args\":{\"left_path\":" + json_quote(left) + ",\"right_path\":" + json_quote(right);
  if (!options.empty()) s += ",\"options\":" + options;
  return s + "}}";
}

// Builds one side's metadata object with its keys in the order the reply prints them. The tests
// compare bytes, so changing the order here breaks every exact-reply expectation.
std::string meta(const std::string& rel, bool dir, std::uint64_t size, std::int64_t ms) {
  return "{\"rel_path\":" + json_quote(rel) + ",\"is_dir\":" + (dir ? "true" : "false") +
         ",\"size\":" + std::to_string(size) + ",\"mtime_ms\":" + std::to_string(ms) + "}";
}

// Holds two sibling roots, L and R, inside one temporary folder that is removed with the fixture.
struct Trees {
  TempDir tmp;
  // Members initialise in declaration order, so `tmp` already exists when these paths are computed
  // from it. Moving `tmp` below them would read an unconstructed member.
  fs::path left = tmp.path() / "L";
  fs::path right = tmp.path() / "R";
  // Only the two roots are created here. Files and folders under them are added by each test.
  Trees() {
    fs::create_directory(left);
    fs::create_directory(right);
    // Readable by "nobody" for the unprivileged cases.
    fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  }
};

// The rows come sorted by rel_path: "a.txt" < "b.txt" < "d" < "line…" < "new.txt".
TEST(CallDiffDirs, ExactReply) {
  Trees t;
  put_file(t.left, "a.txt", "same", BASE_MS);
  // Equal bytes with mtimes 1500 ms apart still give "same", so the time alone does not make a row
  // changed.
  put_file(t.right, "a.txt", "same", BASE_MS + 1500);
  put_file(t.left, "b.txt", "left", BASE_MS);
  // Both sides are 4 bytes with the same time, yet the row is "changed". The bytes themselves are
  // compared, not just size and time.
  put_file(t.right, "b.txt", "righ", BASE_MS);
  // The name carries a newline, & and angle brackets. Only the newline is escaped in the JSON
  // reply; the other characters appear as they are.
  put_file(t.left, "line\nbreak & <x>", "z", 5);
  put_file(t.right, "new.txt", "12345", 7);
  // A folder on the left and a file on the right under one name give "type_changed". That row is
  // counted under "changed", which is why changed is 2 (b.txt and d).
  put_dir(t.left, "d", 1000);
  put_file(t.right, "d", "file now", 2000);
  // The symlink gets no row at all: symbolic links are not compared.
  fs::create_symlink("a.txt", t.left / "link");
  // total_compared is 3 because only rows present on both sides count (a.txt, b.txt, d). The
  // folder's size is reported as 0, and the reply ends with a newline.
  const std::string reply =
      "{\"entries\":["
      "{\"rel_path\":\"a.txt\",\"status\":\"same\",\"left\":" + meta("a.txt", false, 4, BASE_MS) +
      ",\"right\":" + meta("a.txt", false, 4, BASE_MS + 1500) + "},"
      "{\"rel_path\":\"b.txt\",\"status\":\"changed\",\"left\":" + meta("b.txt", false, 4, BASE_MS) +
      ",\"right\":" + meta("b.txt", false, 4, BASE_MS) + "},"
      "{\"rel_path\":\"d\",\"status\":\"type_changed\",\"left\":" + meta("d", true, 0, 1000) +
      ",\"right\":" + meta("d", false, 8, 2000) + "},"
      "{\"rel_path\":\"line\\nbreak & <x>\",\"status\":\"removed\",\"left\":" + meta("line\nbreak & <x>", false, 1, 5) +
      ",\"right\":null},"
      "{\"rel_path\":\"new.txt\",\"status\":\"added\",\"left\":null,\"right\":" + meta("new.txt", false, 5, 7) + "}"
      "],\"left_root\":" + json_quote(t.left.string()) + ",\"right_root\":" + json_quote(t.right.string()) +
      ",\"counts\":{\"same\":1,\"changed\":2,\"added\":1,\"removed\":1,\"total_compared\":3},\"warning\":null}\n";
  // Each `call` runs the command in its own process and captures its stdout and exit code.
  auto r = call("diff_dirs", dirs_args(t.left.string(), t.right.string()));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, reply);
  // Options given as null or empty behave as absent; unknown fields are ignored.
  EXPECT_EQ(call("diff_dirs", dirs_args(t.left.string(), t.right.string(), "null")).out, reply);
  // Both the null options and the unknown key must yield the identical reply, byte for byte.
  EXPECT_EQ(call("diff_dirs", dirs_args(t.left.string(), t.right.string(), "{\"other\":1}")).out, reply);
}

// A row whose names are not UTF-8 shows their text; each side's rel_path
// carries that side's bytes as \udcXX escapes, and the text comparison given
// the root joined with it opens that very file.
TEST(CallDiffDirs, SidesOfARowWhoseNameIsNotUtf8OpenTheirOwnFiles) {
  // These two names differ only in one byte that is not valid UTF-8 on its own.
  Trees t;
  put_file(t.left, "h\xe9.txt", "left side\n", BASE_MS);
  // The names are different, yet their display text is the same, so the two files pair up as one
  // row.
  put_file(t.right, "h\xe8.txt", "right side\n", BASE_MS);
  auto r = call("diff_dirs", dirs_args(t.left.string(), t.right.string()));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string ms = std::to_string(BASE_MS);
  // The sizes are 10 and 11 because "left side\n" has 10 bytes and "right side\n" has 11. The row
  // is "changed" since the contents differ.
  const std::string row = R"({"rel_path":"h)" "\xEF\xBF\xBD" R"(.txt","status":"changed",)"
                          R"("left":{"rel_path":"h\udce9.txt","is_dir":false,"size":10,"mtime_ms":)" + ms +
                          R"(},"right":{"rel_path":"h\udce8.txt","is_dir":false,"size":11,"mtime_ms":)" + ms + "}}";
  EXPECT_NE(r.out.find(row), std::string::npos) << r.out;

  const auto in_root = [](const fs::path& root, const std::string& escaped_rel) {
    const std::string quoted = json_quote(root.string());
    return quoted.substr(0, quoted.size() - 1) + "/" + escaped_rel + "\"";
  };
  // Passing each side's escaped path back to diff_text checks that the escape maps to the original
  // bytes. Each escape must map to its own side's file.
  auto text = call("diff_text", "{\"args\":{\"left_path\":" + in_root(t.left, "h\\udce9.txt") +
                                    ",\"right_path\":" + in_root(t.right, "h\\udce8.txt") + "}}");
  ASSERT_EQ(text.exit_code, 0) << text.out;
  // Each side's own content must show up, so neither path was resolved to the other file.
  EXPECT_NE(text.out.find("\"left side\""), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\"right side\""), std::string::npos) << text.out;
}

// With these options, x.tmp is dropped by the pattern, so it is not reported as removed.
TEST(CallDiffDirs, OptionsApply) {
  Trees t;
  put_file(t.left, "x.tmp", "1");
  put_file(t.left, "big.bin", std::string(5 * 1048576, 'x'));
  // The sizes differ by 7 bytes against a tolerance of 10, so the pair counts as "same" and is the
  // only compared row.
  put_file(t.right, "big.bin", std::string(5 * 1048576 + 7, 'x'));
  auto r = call("diff_dirs",
                dirs_args(t.left.string(), t.right.string(), R"({"size_tolerance":10,"ignore_patterns":["*.tmp"]})"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("\"counts\":{\"same\":1,\"changed\":0,\"added\":0,\"removed\":0,\"total_compared\":1}"),
            std::string::npos)
      << r.out;
}

// The rows' paths of a diff_dirs reply, in order.
std::vector<std::string> row_paths(const std::string& reply) {
  // Row objects have "status" right after rel_path, while each side's metadata has "is_dir" there.
  // So only the row paths are captured.
  static const std::regex ROW(R"re(\{"rel_path":"([^"]*)","status")re");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(reply.begin(), reply.end(), ROW); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

// Ignore lines written as in a .gitignore, and each side's own rule files.
TEST(CallDiffDirs, IgnoreLikeGit) {
  Trees t;
  // Both sides hold the same files, so any row that disappears was removed by an ignore rule,
  // never by a difference.
  for (const fs::path& side : {t.left, t.right}) {
    for (const char* rel : {"a.log", "keep.log", "build/out.o", "src/build/gen.c", "node_modules/m/i.js",
                            "web/node_modules/x.js", "dist/b.js", "lib/dist", "src/main.c", ".git/HEAD"})
      put_file(side, rel, "x");
  }
  put_file(t.left, ".gitignore", "*.log\n");                 // left's rules apply to both sides' rows
  put_file(t.right, "src/.gitignore", "/build\n!x.c\n");    // anchored at src/ on the right
  put_file(t.right, ".git/info/exclude", "lib/\n");
  struct Row {
    const char* options;
    std::vector<std::string> rows;
  };
  // Row 1 shows how each line behaves. "node_modules" matches at any depth. "dist/" matches only
  // folders, so the file lib/dist stays. "!keep.log" re-includes a file that "*.log" dropped.
  // "/build" is anchored at the root, so src/build stays. "#" lines are ignored. Row 2 applies the
  // rule files: left *.log, right src/.gitignore and exclude. With use_gitignore, .git itself is
  // also not listed.
  const std::vector<Row> rows = {
      {R"({"ignore_lines":["node_modules","dist/","*.log","!keep.log","/build","# a comment"]})",
       {".git", ".git/HEAD", ".git/info", ".git/info/exclude", ".gitignore", "keep.log", "lib", "lib/dist", "src", "src/.gitignore", "src/build",
        "src/build/gen.c", "src/main.c", "web"}},
      {R"({"use_gitignore":true})",
       {".gitignore", "build", "build/out.o", "dist", "dist/b.js", "node_modules", "node_modules/m",
        "node_modules/m/i.js", "src", "src/.gitignore", "src/main.c", "web", "web/node_modules",
        "web/node_modules/x.js"}},
      // The field's lines come after the files' and win over them.
      {R"({"use_gitignore":true,"ignore_lines":["!keep.log","build/","node_modules"]})",
       {".gitignore", "dist", "dist/b.js", "keep.log", "src", "src/.gitignore", "src/main.c", "web"}},
  };
  // Each option set runs against the same trees, and the rows are compared as an ordered list.
  for (const Row& row : rows) {
    auto r = call("diff_dirs", dirs_args(t.left.string(), t.right.string(), row.options));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(row_paths(r.out), row.rows) << row.options;
  }
  // Off, nothing is left out: the switch given as false changes no byte.
  const std::string plain = call("diff_dirs", dirs_args(t.left.string(), t.right.string())).out;
  EXPECT_EQ(call("diff_dirs", dirs_args(t.left.string(), t.right.string(), R"({"use_gitignore":false,"ignore_lines":[]})")).out,
            plain);
  // a.log is present in the baseline, which proves the left .gitignore has no effect unless
  // switched on.
  EXPECT_NE(plain.find("\"rel_path\":\"a.log\""), std::string::npos);
}

// Entries copied from the left root to the right one, each answered on its own.
TEST(CallCopyEntries, FilesAndFoldersWithTheirModesAndTimes) {
  // Entries are handled in array order, and each gets its own record in the reply.
  Trees t;
  put_file(t.left, "a.txt", "new", BASE_MS);
  // The target already exists and no overwrite flag is given, so the expected outcome is "exists"
  // with the file listed.
  put_file(t.right, "a.txt", "old", BASE_MS);
  // The mtime of 1000 ms is checked later as st_mtim.tv_sec == 1.
  put_file(t.left, "sub/deep/b.sh", "#!/bin/sh\n", 1000);
  // Mode 0750 on the source must carry over to the copy.
  fs::permissions(t.left / "sub/deep/b.sh", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  put_dir(t.left, "sub/empty", 2000);
  put_file(t.left, "sub/c.txt", "c", 3000);
  put_file(t.right, "sub/c.txt", "right's c", 3000);
  fs::create_symlink("/etc/passwd", t.left / "sub/link");  // never copied, as never compared
  put_file(t.left, "way", "a file", BASE_MS);
  // A folder on the right stands where the left has a file, which yields a cannot_write failure
  // and leaves the folder untouched.
  put_file(t.right, "way/inside.txt", "a folder is in the way", BASE_MS);
  const auto copy = [&](const std::string& entries) {
    return call("copy_entries", "{\"args\":{\"from_root\":" + json_quote(t.left.string()) +
                                    ",\"to_root\":" + json_quote(t.right.string()) + ",\"entries\":" + entries + "}}");
  };
  struct Row {
    const char* rel;
    const char* answer;
  };
  // "sub" comes after "sub/deep/b.sh", so b.sh has already been copied when the folder is checked.
  // "gone" does not exist on the left.
  auto r = copy(R"([{"rel_path":"a.txt"},{"rel_path":"sub/deep/b.sh"},{"rel_path":"sub"},{"rel_path":"way"},{"rel_path":"gone"}])");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const Row& row : {
           Row{"a.txt", R"({"rel_path":"a.txt","outcome":"exists","files_copied":0,"existing":["a.txt"],"error":null})"},
           Row{"sub/deep/b.sh", R"({"rel_path":"sub/deep/b.sh","outcome":"copied","files_copied":1,"existing":[],"error":null})"},
           // b.sh is there by now and c.txt was there: the folder copies nothing over them.
           Row{"sub", R"({"rel_path":"sub","outcome":"exists","files_copied":0,"existing":[)"},
           Row{"way", R"({"rel_path":"way","outcome":"failed","files_copied":0,"existing":[],"error":{"kind":"cannot_write")"},
           Row{"gone", R"({"rel_path":"gone","outcome":"failed","files_copied":0,"existing":[],"error":{"kind":"not_found")"},
       }) {
    // The answers are matched as substrings, so rows given only as a prefix leave their existing
    // list or error message unchecked.
    EXPECT_NE(r.out.find(row.answer), std::string::npos) << row.rel << "\n" << r.out;
  }
  // Without overwrite, every conflicting target keeps its earlier bytes.
  EXPECT_EQ(read_file(t.right / "a.txt"), "old");
  EXPECT_EQ(read_file(t.right / "sub/c.txt"), "right's c");
  EXPECT_EQ(read_file(t.right / "way/inside.txt"), "a folder is in the way");
  EXPECT_EQ(read_file(t.right / "sub/deep/b.sh"), "#!/bin/sh\n");
  EXPECT_EQ(fs::status(t.right / "sub/deep/b.sh").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  struct stat st {};
  ASSERT_EQ(::stat((t.right / "sub/deep/b.sh").c_str(), &st), 0);
  // 1000 ms becomes 1 whole second.
  EXPECT_EQ(st.st_mtim.tv_sec, 1);
  // This is checked after the first call only. So the "sub" entry reported as "exists" with 0
  // files still created its empty subfolder.
  EXPECT_TRUE(fs::is_directory(t.right / "sub/empty"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(t.right / "sub/link")));

  // With the user's agreement the same entries replace what is there.
  r = copy(R"([{"rel_path":"a.txt","overwrite":true},{"rel_path":"sub","overwrite":true}])");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(R"({"rel_path":"a.txt","outcome":"copied","files_copied":1,"existing":[],"error":null})"),
            std::string::npos) << r.out;
  // files_copied is 2 for b.sh and c.txt. The empty folder is not a file and the link is skipped.
  EXPECT_NE(r.out.find(R"({"rel_path":"sub","outcome":"copied","files_copied":2,"existing":[],"error":null})"),
            std::string::npos) << r.out;
  EXPECT_EQ(read_file(t.right / "a.txt"), "new");
  EXPECT_EQ(read_file(t.right / "sub/c.txt"), "c");
  // The copies now compare as the same.
  auto d = call("diff_dirs", dirs_args((t.left / "sub").string(), (t.right / "sub").string()));
  EXPECT_NE(d.out.find("\"changed\":0,\"added\":0,\"removed\":0"), std::string::npos) << d.out;
}

// Rows moved to a stand-in trash: each entry answered on its own, a failure
// of one leaving the others done, and the items recoverable from the trash.
TEST(CallTrashEntries, EachEntryGoesToTheTrashOrSaysWhyNot) {
  Trees t;
  put_file(t.left, "a.txt", "a");
  put_file(t.left, "sub/deep/b.txt", "b");
  put_file(t.tmp.path(), "outside/c.txt", "c");
  // A folder symlink inside the root leads to files outside it.
  fs::create_directory_symlink(t.tmp.path() / "outside", t.left / "link");
  const fs::path data = t.tmp.path() / "data";
  const std::string args = "{\"args\":{\"root\":" + json_quote(t.left.string()) +
                           ",\"entries\":[\"a.txt\",\"gone.txt\",\"link/c.txt\",\"sub\"]}}";
  // XDG_DATA_HOME points the trash at data/Trash, so the test never touches the user's own trash.
  auto r = run_process(SIDELANE_BINARY, {"call", "trash_entries", args}, {}, {},
                       {"XDG_DATA_HOME=" + data.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  struct Row {
    const char* rel;
    const char* answer;  // the start of its record in the reply
  };
  // A missing entry fails with not_found, and a path through the link fails with cannot_write.
  // Neither failure stops the later "sub" entry.
  for (const Row& row : {Row{"a.txt", R"({"rel_path":"a.txt","ok":true,"trashed_as":"a.txt","error":null})"},
                         Row{"gone.txt", R"({"rel_path":"gone.txt","ok":false,"trashed_as":null,"error":{"kind":"not_found")"},
                         Row{"link/c.txt", R"({"rel_path":"link/c.txt","ok":false,"trashed_as":null,"error":{"kind":"cannot_write")"},
                         Row{"sub", R"({"rel_path":"sub","ok":true,"trashed_as":"sub","error":null})"}}) {
    EXPECT_NE(r.out.find(row.answer), std::string::npos) << row.rel << "\n" << r.out;
  }
  // The entry list is followed by a cancelled flag, false for a run that was not cancelled.
  EXPECT_NE(r.out.find("],\"cancelled\":false}"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(t.left / "a.txt"));
  EXPECT_FALSE(fs::exists(t.left / "sub"));
  // The whole folder moves into Trash/files with its contents intact, so it can be restored.
  EXPECT_EQ(read_file((data / "Trash/files/sub/deep/b.txt").string()), "b");
  // Each trashed item also gets a .trashinfo record under Trash/info.
  EXPECT_TRUE(fs::exists(data / "Trash/info/a.txt.trashinfo"));
  // The file reached through the link is still in place.
  EXPECT_EQ(read_file((t.tmp.path() / "outside/c.txt").string()), "c");  // never reached through the link
}

TEST(CallDiffDirs, Failures) {
  Trees t;
  const std::string L = t.left.string();
  const std::string R = t.right.string();
  struct Case {
    std::string json;
    std::string out;
    int exit = 1;
  };
  const std::string tail = "\n";
  // Cases leave exit at its default of 1. Argument errors come back as a single JSON string naming
  // the field and the expected type.
  const Case cases[] = {
      {"{}", "\"command diff_dirs missing required key args\"\n"},
      {"{\"args\":{\"left_path\":\"" + L + "\"}}",
       "\"invalid args `args` for command `diff_dirs`: missing field `right_path`\"\n"},
      {dirs_args(L, R, R"({"size_tolerance":-1})"),
       "\"invalid args `args` for command `diff_dirs`: invalid value: integer `-1`, expected u64\"\n"},
      {dirs_args(L, R, R"({"size_tolerance":1.5})"),
       "\"invalid args `args` for command `diff_dirs`: invalid type: floating point `1.5`, expected u64\"\n"},
      {dirs_args(L, R, R"({"ignore_patterns":"*.o"})"),
       "\"invalid args `args` for command `diff_dirs`: invalid type: string \\\"*.o\\\", expected a sequence\"\n"},
      {dirs_args(L, R, R"({"size_tolerance":1,"size_tolerance":2})"),
       "\"invalid args `args` for command `diff_dirs`: duplicate field `size_tolerance`\"\n"},
      {dirs_args("/nonexistent-sl", R), app_error("左侧不是目录：/nonexistent-sl")},
      {dirs_args(L, "/nonexistent-sr"), app_error("右侧不是目录：/nonexistent-sr")},
      {"{\"task_id\":5," + dirs_args(L, R).substr(1),
       "\"invalid args `task_id` for command `diff_dirs`: invalid type: integer `5`, expected a string\"\n"},
      {dirs_args(L, R, R"({"ignore_patterns":["ok","{a"]})"),
       app_error("忽略模式无效 `{a`: error parsing glob '{a': unclosed alternate group; missing '}' (maybe escape "
                 "'{' with '[{]'?)")},
  };
  // SCOPED_TRACE prints the case's JSON when one of its expectations fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto r = call("diff_dirs", c.json);
    EXPECT_EQ(r.exit_code, c.exit);
    EXPECT_EQ(without_kind(r.out), c.out);
  }
}

// A named run answers as an unnamed one; outside its process a name is
// unknown: no figures, and cancelling it does nothing.
TEST(CallTasks, NamesChangeNoReplyAndAreUnknownElsewhere) {
  // Both calls run on empty roots, so only the task name could make their replies differ.
  Trees t;
  const std::string plain = call("diff_dirs", dirs_args(t.left.string(), t.right.string())).out;
  // Dropping the leading "{" of the args object lets task_id sit as a sibling of args.
  const auto named = call("diff_dirs", "{\"task_id\":\"d1\"," + dirs_args(t.left.string(), t.right.string()).substr(1));
  EXPECT_EQ(named.exit_code, 0);
  EXPECT_EQ(named.out, plain);
  // Every `call` is its own process, so "d1" from the call above no longer exists. Progress and
  // cancel both answer null with exit 0.
  const struct {
    const char* command;
    const char* json;
    std::string out;
    int exit;
  } cases[] = {
      {"task_progress", R"({"task_id":"d1"})", "null\n", 0},
      {"cancel_task", R"({"task_id":"d1"})", "null\n", 0},
      {"task_progress", "{}", "\"command task_progress missing required key task_id\"\n", 1},
      {"cancel_task", R"({"task_id":null})",
       "\"invalid args `task_id` for command `cancel_task`: invalid type: null, expected a string\"\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + std::string(" ") + c.json);
    auto r = call(c.command, c.json);
    EXPECT_EQ(r.exit_code, c.exit);
    EXPECT_EQ(r.out, c.out);
  }
}

// One unreadable folder fails the whole comparison. No partial list is returned for the readable
// entries.
TEST(CallDiffDirs, UnreadableSubfolderFailsTheComparison) {
  Trees t;
  put_file(t.left, "ok.txt", "x");
  put_file(t.left, "a/locked/secret.txt", "x");
  const fs::path locked = t.left / "a/locked";
  // The run below must be unprivileged, because root would still list this folder.
  fs::permissions(locked, fs::perms::none);
  auto r = call_unprivileged("diff_dirs", dirs_args(t.left.string(), t.right.string()));
  // Permissions are restored before the checks, so the temporary tree can be removed even when an
  // expectation fails.
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(without_kind(r.out), app_error("无法读取目录 " + locked.string() + "：Permission denied"));
}

// Unlike an unreadable folder, an unreadable file does not fail the call.
TEST(CallDiffDirs, UnreadableFileCountsAsDifferent) {
  Trees t;
  // put_file returns the written path, which is needed below to lock the file.
  const auto locked = put_file(t.left, "locked.txt", "same", BASE_MS);
  put_file(t.right, "locked.txt", "same", BASE_MS);
  put_file(t.left, "open.txt", "same", BASE_MS);
  put_file(t.right, "open.txt", "same", BASE_MS);
  // Size and time match on both sides, so "changed" here can only come from failing to read the
  // contents.
  fs::permissions(locked, fs::perms::none);
  auto r = call_unprivileged("diff_dirs", dirs_args(t.left.string(), t.right.string()));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("{\"rel_path\":\"locked.txt\",\"status\":\"changed\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"rel_path\":\"open.txt\",\"status\":\"same\""), std::string::npos) << r.out;
}

TEST(CallDiffDirs, MoreThanTheEntryLimit) {
  Trees t;
  // 200001 files: a file is refused only once the table holds more than
  // 200000, so all are kept; one more and the walk is truncated.
  for (int d = 0; d < 200; ++d) {
    // Spreading the files over 200 folders keeps each folder's listing small.
    const fs::path sub = t.left / ("d" + std::to_string(d));
    fs::create_directory(sub);
  }
  int made = 0;
  auto make = [&](int n) {
    for (int i = 0; i < n; ++i, ++made) {
      // made % 200 deals the files round-robin across the folders, continuing where the previous
      // make() call stopped.
      const fs::path file = t.left / ("d" + std::to_string(made % 200)) / std::to_string(made);
      // The temporary stream creates an empty file and closes it at the end of the statement.
      std::ofstream(file.string()).flush();
    }
  };
  // The walk counts folders as entries too.
  make(200001 - 200);  // 200 folders + 199801 files = 200001 entries
  auto full = call("diff_dirs", dirs_args(t.left.string(), t.right.string()));
  ASSERT_EQ(full.exit_code, 0);
  // The right root is empty, so every entry is "removed" and none is compared.
  EXPECT_NE(full.out.find("\"removed\":200001,\"total_compared\":0},\"warning\":null}"), std::string::npos)
      << full.out.substr(full.out.size() - 200);
  // This brings the tree to 200002 entries. The reply still lists 200001 and adds the warning.
  make(1);
  auto cut = call("diff_dirs", dirs_args(t.left.string(), t.right.string()));
  ASSERT_EQ(cut.exit_code, 0);
  EXPECT_NE(cut.out.find("\"removed\":200001,\"total_compared\":0},\"warning\":\"条目数超过 200000，结果已截断\"}"),
            std::string::npos)
      << cut.out.substr(cut.out.size() - 200);
}

// ---- batch_report

// locale, when not empty, is the JSON value of the optional `locale` field.
std::string report_args(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& out,
                        const std::string& locale = "") {
  // Each pair is written as a two-element JSON array [left, right].
  std::string s = "{\"args\":{\"pairs\":[";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i) s += ',';
    s += "[" + json_quote(pairs[i].first) + "," + json_quote(pairs[i].second) + "]";
  }
  s += "],\"output_path\":" + json_quote(out);
  if (!locale.empty()) s += ",\"locale\":" + locale;
  return s + "}}";
}

std::string without_time(std::string doc) {
  // The pattern matches the timestamp label in either language up to the next space. Only the
  // first match is replaced, and $1 keeps the label, so the golden files differ only where the
  // time was.
  static const std::regex time(R"((生成时间：|Generated: )[^ ]+ )");
  return std::regex_replace(doc, time, "$1@TIME@ ", std::regex_constants::format_first_only);
}

TEST(CallBatchReport, ReportMatchesTheGoldenApartFromTheTime) {
  TempDir tmp;
  const fs::path L = tmp.path() / "L";
  const fs::path R = tmp.path() / "R";
  // The sizes 1536, 1023 and 1048576 sit at or near kibibyte and mebibyte boundaries. 86399999 ms
  // is the last millisecond of the first day.
  put_file(L, "a.txt", std::string(1536, 'a'), 0);
  put_file(R, "a.txt", std::string(1536, 'a'), 1500);
  // These names carry characters that HTML and JSON treat specially, so the golden file also pins
  // down their escaping.
  put_file(L, "gone & <old>.txt", std::string(1023, 'g'), 86399999);
  put_file(R, "new \"q\" 'a'.bin", std::string(1048576, 'n'), BASE_MS);
  put_file(L, "t", "x", BASE_MS);
  put_dir(R, "t", BASE_MS);
  // The 55 equal files make the third pair identical on both sides.
  for (int i = 0; i < 55; ++i) {
    put_file(L, "many/s" + std::to_string(100 + i), "s", BASE_MS);
    put_file(R, "many/s" + std::to_string(100 + i), "s", BASE_MS);
  }
  // The folder times are set after the files are in place, since adding a file changes a folder's
  // modification time.
  put_dir(L, "many", BASE_MS);
  put_dir(R, "many", BASE_MS);
  const std::string out = (tmp.path() / "report.html").string();
  // The locale field's JSON (empty: absent) and the golden its report matches.
  const std::pair<std::string, std::string> cases[] = {{"", "dir/report.html"},
                                                       {"null", "dir/report.html"},
                                                       {"\"zh\"", "dir/report.html"},
                                                       {"\"zh-CN\"", "dir/report.html"},
                                                       {"\"en\"", "dir/report-en.html"}};
  for (const auto& [locale, golden_name] : cases) {
    SCOPED_TRACE(locale);
    // The second pair's left side does not exist, yet the batch still exits 0.
    auto r = call("batch_report", report_args({{L.string(), R.string()},
                                               {(tmp.path() / "missing").string(), R.string()},
                                               {(L / "many").string(), (R / "many").string()}},
                                              out, locale));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // The first pair gives one added, one removed and one changed (t turns from a file into a
    // folder); a.txt is the same. The third pair is the only same one, so diff_count is 2: the
    // first pair and the missing one.
    EXPECT_EQ(r.out, "{\"total_pairs\":3,\"same_count\":1,\"diff_count\":2,\"total_added\":1,\"total_removed\":1,"
                     "\"total_changed\":1,\"output_path\":" + json_quote(out) + "}\n");
    std::string doc = without_time(read_file(out));
    // Replacing the temporary root with a placeholder lets the golden file stay the same across
    // runs.
    replace_all(doc, tmp.path().string(), "@ROOT@");
    const fs::path golden = fs::path(SIDELANE_TEST_DATA_DIR) / golden_name;
    // With SIDELANE_UPDATE_GOLDEN set, the golden file is rewritten from this run instead of being
    // checked.
    if (std::getenv("SIDELANE_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << doc;
    else EXPECT_EQ(doc, read_file(golden));
  }
}

TEST(CallBatchReport, Failures) {
  TempDir tmp;
  const std::string out = (tmp.path() / "r.html").string();
  struct Case {
    std::string json;
    std::string reply;
  };
  // The camelCase outputPath key is not recognised, so output_path counts as missing. Locale
  // accepts only the three listed values.
  const Case cases[] = {
      {"{}", "\"command batch_report missing required key args\"\n"},
      {"{\"args\":{\"pairs\":[],\"outputPath\":\"x.html\"}}",
       "\"invalid args `args` for command `batch_report`: missing field `output_path`\"\n"},
      {"{\"args\":{\"pairs\":[[\"a\",\"b\",\"c\"]],\"output_path\":\"x.html\"}}",
       "\"invalid args `args` for command `batch_report`: invalid length 3, expected a tuple of size 2\"\n"},
      {"{\"args\":{\"pairs\":[[\"a\"]],\"output_path\":\"x.html\"}}",
       "\"invalid args `args` for command `batch_report`: invalid length 1, expected a tuple of size 2\"\n"},
      {"{\"args\":{\"pairs\":[[\"a\",5]],\"output_path\":\"x.html\"}}",
       "\"invalid args `args` for command `batch_report`: invalid type: integer `5`, expected a string\"\n"},
      {"{\"args\":{\"pairs\":{},\"output_path\":\"x.html\"}}",
       "\"invalid args `args` for command `batch_report`: invalid type: map, expected a sequence\"\n"},
      {report_args({}, "x.html", "\"fr\""),
       "\"invalid args `args` for command `batch_report`: unknown variant `fr`, expected one of `zh`, `zh-CN`, "
       "`en`\"\n"},
      {report_args({}, "x.html", "5"),
       "\"invalid args `args` for command `batch_report`: invalid type: integer `5`, expected a string\"\n"},
      {report_args({}, (tmp.path() / "no/r.html").string()),
       app_error("写入报表失败 " + (tmp.path() / "no/r.html").string() + ": No such file or directory")},
  };
  // Every case is expected to fail with exit code 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto r = call("batch_report", c.json);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(without_kind(r.out), c.reply);
  }
  // None of the failing calls leaves an x.html in the working folder.
  EXPECT_FALSE(fs::exists("x.html"));
}

TEST(CallBatchReport, FailedWriteKeepsTheEarlierReport) {
  TempDir tmp;
  // Others may traverse the temporary folder, so the user from call_unprivileged can reach the
  // report.
  fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const fs::path folder = tmp.path() / "reports";
  put_file(folder, "r.html", "earlier report");
  // Writable file, but a folder the user may not create files in.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(folder / "r.html", fs::perms::all);
  // Without root the test runs as the owner, so the owner's write bit has to go instead.
  if (::geteuid() != 0) fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  const std::string out = (folder / "r.html").string();
  auto r = call_unprivileged("batch_report", report_args({}, out));
  // Write access is restored before the checks, so cleanup still works.
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(without_kind(r.out), app_error("写入报表失败 " + out + ": Permission denied"));
  // The earlier report survives the failed write, and no other file is left beside it in the
  // folder.
  EXPECT_EQ(read_file(out), "earlier report");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace
