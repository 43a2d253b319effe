// Nothing is lost when a save is cut short. `sidelane call` processes are
// killed with SIGKILL at random moments while they save: the target always
// holds the old content or the new, whole, and a later save leaves no
// temporary file behind. A full disk keeps the old file and reports the
// failure. The same for a merged text, the batch report and config.json.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../support/call_helpers.h"
#include "../support/file_size_limit.h"
#include "../support/run_process.h"
#include "../support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sidelane::test_support::json_quote;
using sidelane::test_support::read_file;
using sidelane::test_support::run_process;
using sidelane::test_support::start_process;
using sidelane::test_support::TempDir;

// Kills per writer: enough to land in every phase of a save several times.
constexpr int KILLED_RUNS = 20;

std::string lines_json(char letter, int count) {
  std::string json = "[";
  const std::string line = "\"" + std::string(60, letter) + "\"";
  for (int i = 0; i < count; ++i) json += (i ? "," : "") + line;
  return json + "]";
}

std::string save_merged_args(const fs::path& target, const std::string& lines) {
  return R"({"args":{"path":)" + json_quote(target.string()) + R"(,"lines":)" + lines +
         R"(,"encoding":"UTF-8","had_bom":false,"eol":"LF"}})";
}

// Names in folder that are not one of keep: left-over temporary files.
std::vector<std::string> strays(const fs::path& folder, const std::vector<std::string>& keep) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(keep.begin(), keep.end(), name) == keep.end()) found.push_back(name);
  }
  return found;
}

// One writer under test: its command, how to build arguments, and what
// counts as a whole new content.
struct Writer {
  std::string name;
  fs::path folder;              // where the target and its temporary files live
  std::vector<std::string> keep;  // names that belong in folder
  fs::path target;
  std::string command;
  std::string new_args;
  std::vector<std::string> env;
  std::function<bool(const std::string& content)> is_new;
};

// Runs the writer's command to completion once, for its duration.
std::chrono::milliseconds timed_run(const Writer& w, const fs::path& args_file) {
  const auto start = std::chrono::steady_clock::now();
  const int pid = start_process(SIDELANE_BINARY, {"call", w.command, "-"}, args_file.string(), w.env);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << w.name;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

void kill_while_saving(const Writer& w, const std::string& old_content) {
  SCOPED_TRACE(w.name);
  TempDir scratch;
  const fs::path args_file = scratch.path() / "args.json";
  std::ofstream(args_file) << w.new_args;
  const auto whole = timed_run(w, args_file);
  ASSERT_TRUE(w.is_new(read_file(w.target)));

  std::mt19937 random(20240611);
  // Up to twice the measured time: a run slowed by a busy machine is still
  // killed after its save now and then.
  std::uniform_int_distribution<long> delay(0, 2 * whole.count());
  int saw_old = 0, saw_new = 0;
  for (int run = 0; run < KILLED_RUNS; ++run) {
    std::ofstream(w.target, std::ios::binary | std::ios::trunc) << old_content;
    const int pid = start_process(SIDELANE_BINARY, {"call", w.command, "-"}, args_file.string(), w.env);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    const std::string content = read_file(w.target);
    const bool is_old = content == old_content;
    ASSERT_TRUE(is_old || w.is_new(content)) << "run " << run << ": a mixed or empty file of " << content.size()
                                             << " bytes";
    (is_old ? saw_old : saw_new)++;
  }
  // Kills landed both before and after the moment the new content appeared.
  EXPECT_GT(saw_old, 0);
  EXPECT_GT(saw_new, 0);

  // Whatever the killed saves left behind, the next save cleans up.
  timed_run(w, args_file);
  EXPECT_EQ(strays(w.folder, w.keep), std::vector<std::string>{});
}

class SaveSafety : public ::testing::Test {
 protected:
  TempDir home;
  std::vector<std::string> env() const {
    return {"HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + (home.path() / "config").string(),
            "XDG_STATE_HOME=" + (home.path() / "state").string(), "XDG_RUNTIME_DIR=" + home.path().string()};
  }
};

TEST_F(SaveSafety, AKilledSaveLeavesTheOldOrTheNewContentWhole) {
  TempDir files;
  // A merged text of some megabytes: long enough to be killed half-way.
  const fs::path text = files.path() / "merged.txt";
  const std::string new_lines = lines_json('n', 60'000);
  const std::string new_text = [] {
    std::string t;
    for (int i = 0; i < 60'000; ++i) t += std::string(60, 'n') + "\n";
    return t;
  }();
  kill_while_saving({"save_merged", files.path(), {"merged.txt"}, text, "save_merged",
                     save_merged_args(text, new_lines), env(),
                     [&](const std::string& c) { return c == new_text; }},
                    std::string(2'000'000, 'o'));

  // A copy from another folder over an existing file, the user having agreed.
  TempDir source;
  TempDir copies;
  const std::string copied(8'000'000, 'c');
  std::ofstream(source.path() / "big.bin", std::ios::binary) << copied;
  kill_while_saving({"copy_entries", copies.path(), {"big.bin"}, copies.path() / "big.bin", "copy_entries",
                     R"({"args":{"from_root":)" + json_quote(source.path().string()) + R"(,"to_root":)" +
                         json_quote(copies.path().string()) + R"(,"entries":[{"rel_path":"big.bin","overwrite":true}]}})",
                     env(), [&](const std::string& c) { return c == copied; }},
                    std::string(3'000'000, 'o'));

  // The batch report of a folder pair with many files.
  TempDir left, right;
  for (int i = 0; i < 2000; ++i) {
    left.write("f" + std::to_string(i) + ".txt", "left " + std::to_string(i));
    right.write("f" + std::to_string(i) + ".txt", i % 2 ? "changed" : "left " + std::to_string(i));
  }
  const fs::path report = files.path() / "report.html";
  kill_while_saving({"batch_report", files.path(), {"merged.txt", "report.html"}, report, "batch_report",
                     R"({"args":{"pairs":[[)" + json_quote(left.path().string()) + "," +
                         json_quote(right.path().string()) + R"(]],"output_path":)" + json_quote(report.string()) +
                         "}}",
                     env(),
                     [](const std::string& c) {
                       return c.starts_with("<!DOCTYPE html>") && c.ends_with("</body></html>") &&
                              c.find("f1999.txt") != std::string::npos;
                     }},
                    "<html>old report</html>");

  // config.json, written by every setting change.
  const fs::path config_dir = home.path() / "config" / "sidelane";
  fs::create_directories(config_dir);
  std::string many_recent = "{\"general\":{\"theme\":\"old\"},\"recent\":[";
  for (int i = 0; i < 20; ++i) many_recent += std::string(i ? "," : "") + R"({"left":"l)" + std::to_string(i) + R"(","right":"r","ts":1})";
  many_recent += "]}";
  kill_while_saving({"config.json", config_dir, {"config.json", "sidelane.db"}, config_dir / "config.json",
                     "save_general", R"({"theme":"new","locale":"en","autoStart":false})", env(),
                     [](const std::string& c) {
                       return c.starts_with("{\n  \"configVersion\": 1,") && c.ends_with("\n}") &&
                              c.find(R"("theme": "new")") != std::string::npos;
                     }},
                    many_recent);
}

// A disk that fills up during the save: the old file stays as it was and
// the failure is reported. On a small tmpfs of its own when this process may
// mount one (in a private mount namespace), else under a file-size limit.
TEST_F(SaveSafety, AFullDiskKeepsTheOldFileAndReportsTheFailure) {
  TempDir stage;
  const std::string old_text = "old content\n";
  const bool can_mount = run_process("/usr/bin/unshare", {"-m", "/bin/sh", "-c",
                                                          "mount -t tmpfs -o size=64k tmpfs \"$0\"", stage.path().string()})
                             .exit_code == 0;
  struct Case {
    std::string name;
    std::string command;
    std::function<std::string(const fs::path& target)> args;
    std::function<std::string(const fs::path& target)> message;
  };
  const std::string big = lines_json('x', 4000);  // about 240 KB, beyond the disk
  const Case cases[] = {
      {"save_merged", "save_merged", [&](const fs::path& t) { return save_merged_args(t, big); },
       [](const fs::path& t) { return "保存失败 " + t.string() + ": "; }},
      {"batch_report", "batch_report",
       [&](const fs::path& t) {
         return R"({"args":{"pairs":[["/no/such/left/)" + std::string(100'000, 'l') +
                R"(","/r"]],"output_path":)" + json_quote(t.string()) + "}}";
       },
       [](const fs::path& t) { return "写入报表失败 " + t.string() + ": "; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (can_mount ? " on a full tmpfs" : " under a file-size limit"));
    TempDir disk;
    const fs::path target = disk.path() / "target";
    sidelane::test_support::ProcessResult result;
    std::string after;
    if (can_mount) {
      // Inside the namespace: mount, put the old file there, save, copy the
      // target back out where this process can see it.
      const std::string script =
          "set -e; mount -t tmpfs -o size=64k tmpfs \"$1\"; printf 'old content\\n' > \"$1/target\"; set +e; "
          "\"$2\" call \"$3\" - < \"$4\"; code=$?; cp \"$1/target\" \"$5\"; ls -A \"$1\" > \"$5.names\"; exit $code";
      const fs::path out = stage.path() / (c.name + ".after");
      const fs::path args = stage.path() / (c.name + ".json");
      std::ofstream(args) << c.args(target);
      result = run_process("/usr/bin/unshare", {"-m", "/bin/sh", "-c", script, "sh", disk.path().string(),
                                                SIDELANE_BINARY, c.command, args.string(), out.string()});
      after = read_file(out);
      EXPECT_EQ(read_file(out.string() + ".names"), "target\n");
    } else {
      std::ofstream(target) << old_text;
      sidelane::test_support::FileSizeLimit full(64 * 1024);
      result = run_process(SIDELANE_BINARY, {"call", c.command, "-"}, {}, c.args(target));
      after = read_file(target);
      EXPECT_EQ(strays(disk.path(), {"target"}), std::vector<std::string>{});
    }
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_EQ(result.out.rfind(R"({"code":"INTERNAL","message":")" + c.message(target), 0), 0u) << result.out;
    EXPECT_EQ(after, old_text);
  }
}

}  // namespace
