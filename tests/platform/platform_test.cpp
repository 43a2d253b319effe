// Data folders, portable mode, the autostart entry, logging and the opener.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "../support/temp_dir.h"
#include "platform/app_dirs.h"
#include "platform/app_icon_location.h"
#include "platform/autostart.h"
#include "platform/logging.h"
#include "platform/open_path.h"
#include "platform/portable.h"

namespace sidelane::platform {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, which the
// tests compare against like any other content.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Sets an environment variable for one scope, restoring the old value.
class ScopedEnv {
 public:
  // The old value is kept only when the variable was set, so the destructor can tell an unset
  // variable (unset again) from an empty one (restored as empty).
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Restores exactly what the constructor found, so tests that change HOME, PATH or
  // XDG_CONFIG_HOME leave the process environment as it was for the tests after them.
  ~ScopedEnv() {
    if (m_old) ::setenv(m_name, m_old->c_str(), 1);
    else ::unsetenv(m_name);
  }
  // Copying is removed because two objects would each restore the variable on destruction, the
  // later one undoing whatever happened in between.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is stored, so the name must outlive the object; every use here passes a
  // string literal.
  const char* m_name;
  // nullopt means the variable was not set when the scope began.
  std::optional<std::string> m_old;
};

// resolve_app_dirs gets the portable base, an environment lookup, a fallback home and a temporary
// folder ("/tmp/x"); each case checks which of them decides the config, data and log folders.
TEST(AppDirsTest, PortableAndPerUserFolders) {
  using Env = std::map<std::string, std::string, std::less<>>;
  struct Case {
    std::string name;
    std::optional<fs::path> portable;
    Env env;
    // Empty means there is no account home either; with no HOME as well, config and data fail and
    // logs go under the temporary folder ("/tmp/x/sidelane").
    std::string home_fallback;
    std::optional<fs::path> config;  // nullopt: the config and data errors
    fs::path logs;
  };
  const Case cases[] = {
      {"portable: everything in data", fs::path("/opt/sl"), {{"HOME", "/home/u"}}, "", "/opt/sl/data", "/opt/sl/data"},
      {"XDG folders", std::nullopt, {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_STATE_HOME", "/s"}}, "",
       "/c/sidelane", "/s/sidelane/logs"},
      {"home defaults", std::nullopt, {{"HOME", "/home/u"}}, "", "/home/u/.config/sidelane",
       "/home/u/.local/state/sidelane/logs"},
      {"relative XDG values are ignored", std::nullopt,
       {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "rel"}, {"XDG_STATE_HOME", "rel"}}, "", "/home/u/.config/sidelane",
       "/home/u/.local/state/sidelane/logs"},
      {"no HOME: the account's home", std::nullopt, {}, "/root", "/root/.config/sidelane",
       "/root/.local/state/sidelane/logs"},
      {"no home at all", std::nullopt, {}, "", std::nullopt, "/tmp/x/sidelane"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Env& env = c.env;
    // The lookup returns an empty string for a name not in the case's map, so an unset variable
    // and an empty one look the same to the resolver.
    auto dirs = resolve_app_dirs(
        c.portable,
        [&](std::string_view name) {
          auto it = env.find(name);
          return it == env.end() ? std::string() : it->second;
        },
        c.home_fallback, "/tmp/x");
    // In every case that succeeds the data folder is expected to be the same as the config folder.
    if (c.config) {
      ASSERT_TRUE(dirs.config && dirs.data);
      EXPECT_EQ(*dirs.config, *c.config);
      EXPECT_EQ(*dirs.data, *c.config);
    } else {
      EXPECT_EQ(dirs.config.error(), "failed to get config dir");
      EXPECT_EQ(dirs.data.error(), "data dir");
    }
    EXPECT_EQ(dirs.logs, c.logs);
  }
}

// The marker is a file named sidelane.portable beside the executable; when it counts, the portable
// base is the folder holding it.
TEST(Portable, OnlyARegularMarkerFileCounts) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& marker)> make;
    bool portable;
  };
  // A fifo is accepted while a symlink to a regular file is refused, so the check looks at the
  // marker entry itself and does not follow links.
  const Case cases[] = {
      {"regular file", [](const fs::path& m) { std::ofstream(m) << ""; }, true},
      {"no marker", [](const fs::path&) {}, false},
      {"directory", [](const fs::path& m) { fs::create_directory(m); }, false},
      {"link to a file", [](const fs::path& m) {
         std::ofstream(m.parent_path() / "real") << "";
         fs::create_symlink(m.parent_path() / "real", m);
       }, false},
      {"fifo", [](const fs::path& m) { ::mkfifo(m.c_str(), 0600); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Only the marker is created; the executable path dir/sidelane need not exist for detection.
    c.make(dir.path() / "sidelane.portable");
    auto base = detect_portable_base(dir.path() / "sidelane");
    EXPECT_EQ(base.has_value(), c.portable);
    if (base) { EXPECT_EQ(*base, dir.path()); }
  }
  // A bare name has an empty parent, so there is no folder in which to look for a marker.
  EXPECT_FALSE(detect_portable_base("sidelane"));  // no parent folder
}

TEST(Autostart, ExecValueQuotesThePath) {
  struct Case {
    std::string exe;
    std::string exec;
  };
  // Worked example of the two escaping layers: a quote becomes \" inside the quotes, then its
  // backslash is doubled, giving \\"; a newline is written as the two characters backslash and n,
  // and % is doubled to %%.
  const Case cases[] = {
      {"/usr/bin/sidelane", R"("/usr/bin/sidelane")"},
      {"/opt/my apps/sidelane", R"("/opt/my apps/sidelane")"},
      // ", `, $ and \ are escaped inside the quotes, then every backslash
      // is doubled once more for the desktop-entry string.
      {R"(/a"b/s)", R"("/a\\"b/s")"},
      {"/a$(rm -rf x)/s", R"("/a\\$(rm -rf x)/s")"},
      {"/a`id`/s", R"("/a\\`id\\`/s")"},
      {R"(/a\b/s)", R"("/a\\\\b/s")"},
      {"/100%/s", R"("/100%%/s")"},
      {"/line\nbreak/s", R"("/line\nbreak/s")"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_value(c.exe), c.exec) << c.exe;
}

TEST(AppIconLocation, ThemeNameInSearchedPrefixesElseTheFile) {
  TempDir dir;
  const fs::path prefix = dir.path() / "home" / ".local";
  const fs::path icons = prefix / "share" / "icons" / "hicolor" / "scalable" / "apps";
  fs::create_directories(icons);
  std::ofstream(icons / "sidelane.svg") << "<svg/>";
  // The share folder that holds the icon tree; a case finds the icon by name only when this folder
  // is among the searched data folders.
  const std::string share = (prefix / "share").string();
  const std::string home = (dir.path() / "home").string();
  using Env = std::map<std::string, std::string, std::less<>>;
  struct Case {
    std::string name;
    Env env;
    bool by_name;
  };
  // Entries are compared after normalising, so "share/../share/" with a trailing slash still
  // matches, while relative entries are never counted.
  const Case cases[] = {
      {"prefix among the data dirs", {{"XDG_DATA_DIRS", "/usr/share:" + share}}, true},
      {"spelt with a trailing slash and ..", {{"XDG_DATA_DIRS", share + "/../share/"}}, true},
      {"the data home", {{"XDG_DATA_HOME", share}, {"XDG_DATA_DIRS", "/usr/share"}}, true},
      {"~/.local/share by default", {{"HOME", home}, {"XDG_DATA_DIRS", "/usr/share"}}, true},
      {"a prefix nobody searches", {{"HOME", "/nonexistent"}, {"XDG_DATA_DIRS", "/usr/share"}}, false},
      {"relative entries do not count", {{"XDG_DATA_HOME", "share"}, {"XDG_DATA_DIRS", "share"}}, false},
  };
  for (const auto& c : cases) {
    const EnvLookup env = [&](std::string_view name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    };
    const auto icon = find_app_icon(prefix / "bin" / "sidelane", env, "");
    ASSERT_TRUE(icon) << c.name;
    // When no searched folder holds the theme, the entry falls back to the absolute path of the
    // icon file.
    EXPECT_EQ(icon->entry_value(), c.by_name ? std::string("sidelane") : (icons / "sidelane.svg").string()) << c.name;
  }
  // A copy of the executable with no share/ tree beside it has no icon.
  EXPECT_FALSE(find_app_icon(dir.path() / "sidelane", [](std::string_view) { return std::string(); }, ""));
}

// An empty icon leaves out the Icon= line entirely; a path is escaped like Exec, so its backslash
// comes out doubled.
TEST(Autostart, EntryNamesTheIconWhenThereIsOne) {
  EXPECT_EQ(autostart_entry("/usr/bin/sidelane", "").find("Icon="), std::string::npos);
  EXPECT_NE(autostart_entry("/usr/bin/sidelane", "sidelane").find("\nIcon=sidelane\n"), std::string::npos);
  EXPECT_NE(autostart_entry("/opt/s/bin/sidelane", "/opt/a\\b/sidelane.svg").find("\nIcon=/opt/a\\\\b/sidelane.svg\n"),
            std::string::npos);
}

TEST(Autostart, EntryFollowsTheSwitch) {
  TempDir home;
  // Points the config home at the temporary folder, so the entry is written under cfg/autostart
  // and never into the real user config.
  ScopedEnv config_home("XDG_CONFIG_HOME", (home.path() / "cfg").string());
  const auto entry = home.path() / "cfg" / "autostart" / "sidelane.desktop";
  // Mode 0755 makes the file executable and keeps it writable only by its owner, which the safety
  // check below requires.
  const std::string exe = home.write("bin/sidelane", "program");
  ::chmod(exe.c_str(), 0755);
  ASSERT_TRUE(set_autostart_for(true, exe));
  // The test program has no icon beside it.
  EXPECT_EQ(read_file(entry), autostart_entry(exe, ""));
  EXPECT_NE(read_file(entry).find("\nExec=\""), std::string::npos);
  // Enabling again and disabling an absent entry both succeed, so the switch can be applied
  // without first checking the current state.
  ASSERT_TRUE(set_autostart_for(true, exe));  // already there
  ASSERT_TRUE(set_autostart_for(false, exe));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_TRUE(set_autostart_for(false, exe));  // already gone
  // Nothing left behind by the atomic write.
  EXPECT_TRUE(fs::is_empty(entry.parent_path()));

  // An executable others could change is never registered; an entry already
  // there stays as it was.
  ASSERT_TRUE(set_autostart_for(true, exe));
  ::chmod((home.path() / "bin").c_str(), 0777);
  EXPECT_FALSE(set_autostart_for(true, home.write("bin/other", "x")));
  // The refused registration leaves the earlier entry byte for byte unchanged.
  EXPECT_EQ(read_file(entry), autostart_entry(exe, ""));
}

// What may start at every log-on: a file that only its owner (the user or
// root) can change, in folders that only their owners can change; a folder
// above may be shared if it is sticky (as /tmp), the program's own may not.
TEST(Autostart, OnlyExecutablesNobodyElseCanChange) {
  // The sticky /tmp above this private folder is what lets the "below a shared sticky folder" case
  // come out safe.
  TempDir dir;  // private (0700), under /tmp (sticky)
  struct Case {
    const char* name;
    mode_t exe_mode;
    mode_t folder_mode;
    mode_t parent_mode;
    bool safe;
  };
  const Case cases[] = {
      {"an installed program", 0755, 0755, 0755, true},
      {"writable by others", 0757, 0755, 0755, false},
      {"writable by its group", 0775, 0755, 0755, false},
      {"in a folder others can write", 0755, 0777, 0755, false},
      {"in a shared sticky folder itself", 0755, 01777, 0755, false},
      {"below a shared sticky folder", 0755, 0755, 01777, true},
      {"below a shared folder without the sticky bit", 0755, 0755, 0777, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path parent = dir.path() / "parent";
    const fs::path folder = parent / "bin";
    // Every case reuses the same path and sets all three modes again, so no mode carries over from
    // the case before.
    const std::string exe = dir.write("parent/bin/sidelane", "program");
    ::chmod(exe.c_str(), c.exe_mode);
    ::chmod(folder.c_str(), c.folder_mode);
    ::chmod(parent.c_str(), c.parent_mode);
    // unsafe_autostart_target gives a truthy value when there is a problem, so its negation is
    // compared with safe.
    EXPECT_EQ(!unsafe_autostart_target(exe), c.safe);
  }
  // A missing file, a folder and a relative path are each refused before any permission is looked
  // at.
  EXPECT_TRUE(unsafe_autostart_target(dir.path() / "missing"));
  EXPECT_TRUE(unsafe_autostart_target(dir.path()));  // a folder
  EXPECT_TRUE(unsafe_autostart_target("relative/sidelane"));
}

TEST(Logging, DailyFileWithTheLineOrStandardError) {
  TempDir dir;
  {
    // The logs folder does not exist yet, so starting a session creates it.
    LoggingSession session = start_logging(dir.path() / "logs");
    EXPECT_TRUE(session.to_file());
    log_info("sidelane::test", "hello log");
  }  // flushed when the session ends
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The file name is built from today's local date, the same date the session is expected to write
  // under.
  const auto file = dir.path() / "logs" / log_file_name(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  // The name has the fixed length of sidelane.log followed by a dotted date of four, two and two
  // digits.
  EXPECT_EQ(file.filename().string().size(), std::string("sidelane.log.2025-03-07").size());
  const std::string text = read_file(file);
  EXPECT_NE(text.find(" info sidelane::test: hello log\n"), std::string::npos) << text;

  // A folder that cannot be created (a file is in the way) never stops us.
  const auto blocker = dir.write("blocker", "");
  // A regular file stands where the folder should be created, so the session cannot write to a
  // file.
  LoggingSession fallback = start_logging(fs::path(blocker) / "logs");
  EXPECT_FALSE(fallback.to_file());
  // Logging through the fallback session still works and goes to standard error.
  log_info("sidelane::test", "to standard error");
}

// Without a home folder the logs go to the shared temporary folder, where
// another user may have put the log folder or a link first; and a link in
// place of the day's file is never written through.
TEST(Logging, NeverWritesThroughALinkOrAnotherUsersFolder) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string today = log_file_name(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  struct Case {
    const char* name;
    bool shared_parent;
    std::function<void(const fs::path& logs, const fs::path& victim)> plant;
    bool to_file;
  };
  // Each case plants something at the log folder path, or inside it, before the session starts;
  // only the first may end up writing to a file.
  const std::vector<Case> cases{
      {"an own folder in a shared folder is narrowed and used", true,
       [](const fs::path& logs, const fs::path&) {
         // Created with 0755; a successful session is expected to narrow it to 0700, which is
         // checked below.
         fs::create_directory(logs);
         ::chmod(logs.c_str(), 0755);
       },
       true},
      {"a link in place of the folder in a shared folder", true,
       [](const fs::path& logs, const fs::path& victim) { fs::create_directory_symlink(victim.parent_path(), logs); },
       false},
      {"a link in place of the day's file", false,
       [&](const fs::path& logs, const fs::path& victim) {
         fs::create_directory(logs);
         fs::create_symlink(victim, logs / today);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path parent = dir.path() / "tmp";
    fs::create_directory(parent);
    // 01777 mirrors a shared temporary folder, where a folder already at the log path may belong
    // to someone else.
    if (c.shared_parent) ::chmod(parent.c_str(), 01777);
    fs::create_directory(dir.path() / "victim");
    const fs::path victim = dir.write("victim/" + today, "theirs\n");
    const fs::path logs = parent / "sidelane";
    c.plant(logs, victim);
    {
      LoggingSession session = start_logging(logs);
      EXPECT_EQ(session.to_file(), c.to_file);
      log_info("sidelane::test", "a line");
    }
    // The victim file keeps its contents in every case, whether the link stands in place of the
    // folder or of the day's file.
    EXPECT_EQ(read_file(victim), "theirs\n");
    if (c.to_file) {
      struct stat st {};
      // lstat examines the log path itself, so a link there would be reported as a link and not as
      // its target.
      ASSERT_EQ(::lstat(logs.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700U);
      EXPECT_NE(read_file(logs / today).find("a line"), std::string::npos);
    }
  }
}

// A stand-in for xdg-open that records its arguments, one per line.
struct FakeOpener {
  TempDir bin;
  fs::path record = bin.path() / "args.txt";
  FakeOpener() {
    // The script writes the argument count and then each argument, one per line, to a .part file
    // and renames it, so the record appears complete or not at all.
    const auto script = bin.write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record.string() +
                                                  ".part\"\n/bin/mv \"" + record.string() + ".part\" \"" +
                                                  record.string() + "\"\n");
    // The owner needs execute permission for the script to be found and run through PATH.
    fs::permissions(script, fs::perms::owner_all);
  }
  std::string wait_for_record() const {
    // Polls for at most 500 × 10 ms = 5 s; if the record never appears, the read gives an empty
    // string and the comparison fails.
    for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_file(record);
  }
};

TEST(OpenPath, ThePathIsOneArgumentNeverInterpreted) {
  TempDir dir;
  const std::string existing[] = {dir.write("with space/a.txt", ""), dir.write("\"q\"; touch pwned", ""),
                                  dir.write("$(id)", ""), dir.write("路径/文件", ""), dir.path().string(),
                                  "https://example.org/a b?q=1"};
  for (const auto& path : existing) {
    const bool is_address = path.starts_with("https://");
    FakeOpener opener;
    // PATH holds only the fake opener, so open_path can reach no other xdg-open.
    ScopedEnv env_path("PATH", opener.bin.path().string());
    auto started = open_path(path);
    // An address with a blank is not one token: refused like any other text.
    ASSERT_EQ(started.has_value(), !is_address) << path;
    // "1" first proves that a path containing blanks, quotes or $(...) arrived as one argument.
    if (!is_address) EXPECT_EQ(opener.wait_for_record(), "1\n" + path + "\n");
  }
  // No file named pwned appears, so the quoted text in the path was never run by a shell.
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
}

// Only an existing absolute path or an https address reaches the opener:
// no option-like text, no other scheme, nothing relative or missing.
TEST(OpenPath, OnlyExistingAbsolutePathsAndHttpsAddresses) {
  const struct {
    std::string target;
    bool openable;
  } cases[] = {
      {"/", true},
      {"https://example.org/docs?page=1#top", true},
      {"-flag", false},
      {"--help", false},
      {"relative/file.txt", false},
      {"/no/such/place", false},
      {"", false},
      {"https://", false},
      {"http://example.org", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://example.org/\nline", false},
  };
  // The opener is installed so that any spawn would leave a record; it is never expected to run.
  FakeOpener opener;
  ScopedEnv env_path("PATH", opener.bin.path().string());
  for (const auto& c : cases) {
    EXPECT_EQ(!openable_problem(c.target), c.openable) << c.target;
    if (!c.openable) {
      auto started = open_path(c.target);
      ASSERT_FALSE(started.has_value()) << c.target;
      // Every refused target gets the same NOT_OPENABLE message, whatever the reason it was
      // refused.
      EXPECT_EQ(started.error(), std::string(NOT_OPENABLE));
    }
  }
  EXPECT_FALSE(fs::exists(opener.record));
}

TEST(OpenPath, TheChildIsReaped) {
  FakeOpener opener;
  ScopedEnv env_path("PATH", opener.bin.path().string());
  // spawn_detached returns the child's pid, which is probed below after the script has finished.
  auto pid = spawn_detached({"xdg-open", "x"});
  ASSERT_TRUE(pid);
  opener.wait_for_record();
  // A zombie still answers kill(pid, 0); a reaped process does not.
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    // ESRCH means the pid no longer exists, so the zombie has been reaped; it is polled for up to
    // 5 s.
    gone = ::kill(*pid, 0) != 0 && errno == ESRCH;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
}

TEST(OpenPath, MissingOpenerIsTheCause) {
  TempDir empty;
  ScopedEnv env_path("PATH", empty.path().string());
  // /tmp passes the openable check, so the failure comes from starting the opener, reported with
  // the system's message for ENOENT.
  auto started = open_path("/tmp");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "No such file or directory");
}

}  // namespace
}  // namespace sidelane::platform
