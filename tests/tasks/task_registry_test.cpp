// The task registry and what the engines do with a Progress: names live as
// long as their run, figures only grow, a cancel stops every worker, and a
// cancelled run writes nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "../dir/tree_builder.h"
#include "../support/temp_dir.h"
#include "bigfile/big_compare.h"
#include "bigfile/binary_compare.h"
#include "dir/batch_report.h"
#include "dir/compare_dirs.h"
#include "tasks/task_registry.h"

namespace {

namespace fs = std::filesystem;
using sidelane::tasks::CANCELLED;
using sidelane::tasks::Progress;
using sidelane::tasks::ProgressSnapshot;
using sidelane::tasks::TaskRegistry;
using sidelane::test_support::BASE_MS;
using sidelane::test_support::put_file;
using sidelane::test_support::TempDir;

TEST(TaskRegistry, NamesLiveAsLongAsTheirRun) {
  TaskRegistry registry;
  EXPECT_FALSE(registry.progress("never"));
  registry.cancel("never");  // unknown: nothing happens

  auto first = registry.start("dirs-1");
  ASSERT_TRUE(first);
  auto again = registry.start("dirs-1");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "任务 dirs-1 正在运行");
  ASSERT_TRUE(registry.start("dirs-2"));  // a temporary lease: gone at once
  EXPECT_FALSE(registry.progress("dirs-2"));

  first->progress()->begin("content", 10);
  first->progress()->advance(4);
  const auto seen = registry.progress("dirs-1");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->phase, "content");
  EXPECT_EQ(seen->done, 4u);
  EXPECT_EQ(seen->total, 10u);

  registry.cancel("dirs-1");
  EXPECT_TRUE(first->progress()->cancelled());

  TaskRegistry::Lease moved = std::move(*first);
  EXPECT_TRUE(registry.progress("dirs-1"));
  moved = TaskRegistry::Lease{};
  EXPECT_FALSE(registry.progress("dirs-1"));
  EXPECT_TRUE(registry.start("dirs-1"));  // free again once finished
  EXPECT_EQ(TaskRegistry::Lease{}.progress(), nullptr);
}

// Snapshots taken from another thread while work runs, until it returns.
class Watcher {
 public:
  explicit Watcher(const Progress& progress, std::function<void(const ProgressSnapshot&)> on_each = {})
      : m_thread([this, &progress, on_each] {
          while (!m_stop.load()) {
            m_seen.push_back(progress.snapshot());
            if (on_each) on_each(m_seen.back());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
        }) {}
  std::vector<ProgressSnapshot> stop() {
    m_stop = true;
    m_thread.join();
    return std::move(m_seen);
  }

 private:
  std::atomic<bool> m_stop{false};
  std::vector<ProgressSnapshot> m_seen;
  std::thread m_thread;
};

TEST(TaskProgress, FolderComparisonFiguresOnlyGrow) {
  TempDir tmp;
  constexpr int FILES = 400;
  // Same sizes, different times: every file pair is read for its content.
  for (int i = 0; i < FILES; ++i) {
    const std::string rel = "d" + std::to_string(i % 7) + "/f" + std::to_string(i);
    put_file(tmp.path() / "L", rel, "content " + std::to_string(i), BASE_MS);
    put_file(tmp.path() / "R", rel, "content " + std::to_string(i), BASE_MS + 60'000);
  }
  Progress progress;
  Watcher watcher(progress);
  auto result = sidelane::dir::compare_dirs((tmp.path() / "L").string(), (tmp.path() / "R").string(), {}, &progress);
  auto seen = watcher.stop();
  seen.push_back(progress.snapshot());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->counts.same, static_cast<std::uint64_t>(FILES + 7));

  const std::vector<std::string_view> order = {"", "walk", "content"};
  std::size_t rank = 0;
  std::uint64_t done = 0;
  for (const ProgressSnapshot& s : seen) {
    const auto at = std::find(order.begin(), order.end(), s.phase) - order.begin();
    ASSERT_LT(static_cast<std::size_t>(at), order.size()) << s.phase;
    ASSERT_GE(static_cast<std::size_t>(at), rank) << "phases went back";
    if (static_cast<std::size_t>(at) > rank) done = 0;
    rank = static_cast<std::size_t>(at);
    ASSERT_GE(s.done, done) << "figures went back in " << s.phase;
    done = s.done;
    if (s.total != 0) {
      ASSERT_LE(s.done, s.total);
    }
  }
  // Both sides walked (files and folders), then every queued pair compared.
  EXPECT_EQ(seen.back().phase, "content");
  EXPECT_EQ(seen.back().done, static_cast<std::uint64_t>(FILES));
  EXPECT_EQ(seen.back().total, static_cast<std::uint64_t>(FILES));
}

// A sparse file: gigabytes that cost no disk and read quickly. It holds a
// line feed every line_feed_every bytes (none when 0) and "x\n" in the middle.
std::string sparse_file(const TempDir& tmp, const std::string& name, off_t size, off_t line_feed_every = 0) {
  const std::string path = (tmp.path() / name).string();
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0 && ::ftruncate(fd, size) == 0 && ::pwrite(fd, "x\n", 2, size / 2) == 2;
  for (off_t at = line_feed_every - 1; ok && line_feed_every > 0 && at < size; at += line_feed_every)
    ok = ::pwrite(fd, "\n", 1, at) == 1;
  if (fd >= 0) ::close(fd);
  if (!ok) throw std::runtime_error("cannot create " + path);
  return path;
}

TEST(TaskProgress, CancelStopsEveryWorkerOfTheLargeComparisons) {
  TempDir tmp;
  constexpr off_t SIZE = 256ll << 20;
  // Lines of 1 MiB: the chunks are cut at once and the time goes to reading them.
  const std::string left = sparse_file(tmp, "left", SIZE, 1 << 20);
  const std::string right = sparse_file(tmp, "right", SIZE + 4096, 1 << 20);
  struct Case {
    const char* name;
    std::string_view phase;
    std::function<std::expected<void, std::string>(Progress&)> run;
  };
  const std::vector<Case> cases = {
      {"diff_binary", "blocks",
       [&](Progress& p) -> std::expected<void, std::string> {
         auto r = sidelane::bigfile::compare_binary_files(left, right, {}, &p);
         if (!r) return std::unexpected(r.error().message);
         return {};
       }},
      {"diff_big", "chunks",
       [&](Progress& p) -> std::expected<void, std::string> {
         auto r = sidelane::bigfile::compare_big_files(left, right, {}, {}, {}, &p);
         if (!r) return std::unexpected(r.error().message);
         return {};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Progress progress;
    // Cancelled as soon as the read is seen under way.
    Watcher watcher(progress, [&](const ProgressSnapshot& s) {
      if (s.phase == c.phase && s.done > 0) progress.cancel();
    });
    const auto outcome = c.run(progress);
    watcher.stop();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), CANCELLED);
    const ProgressSnapshot after = progress.snapshot();
    EXPECT_EQ(after.phase, c.phase);
    EXPECT_LT(after.done, after.total) << "the workers read on after the cancel";
  }
}

// A first line of 2 GiB is cut from the file only after reading all of it
// for a line end: that search counts as reading and stops on a cancel.
TEST(TaskProgress, CancelStopsTheSearchForALineEnd) {
  TempDir tmp;
  constexpr off_t SIZE = 4ll << 30;
  const std::string left = sparse_file(tmp, "left", SIZE);
  const std::string right = sparse_file(tmp, "right", SIZE);
  Progress progress;
  Watcher watcher(progress, [&](const ProgressSnapshot& s) {
    if (s.phase == "chunks" && s.done > 0) progress.cancel();
  });
  const auto outcome = sidelane::bigfile::compare_big_files(left, right, {}, {}, {}, &progress);
  watcher.stop();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), CANCELLED);
  const ProgressSnapshot after = progress.snapshot();
  EXPECT_EQ(after.phase, "chunks");
  const std::uint64_t searched = after.total - 2 * static_cast<std::uint64_t>(SIZE);
  EXPECT_GT(searched, 0u) << "the search was not counted";
  EXPECT_EQ(after.done, searched) << "the scan began";
  EXPECT_LT(searched, static_cast<std::uint64_t>(SIZE) / 4) << "the search went on after the cancel";
}

// A cancel before the run, while it compares its pairs, or while it writes
// the report: an earlier report stays as it was, and no file is left beside
// it. A cancel seen too late to take effect (the report already complete)
// is tried again, so the work is made long enough that it rarely is.
TEST(TaskProgress, CancelledBatchReportWritesNothing) {
  TempDir tmp;
  const fs::path out_dir = tmp.path() / "out";
  const std::string output = (out_dir / "report.html").string();
  const std::string left = (tmp.path() / "L").string();
  const std::string right = (tmp.path() / "R").string();
  for (int i = 0; i < 3; ++i) {
    put_file(left, "f" + std::to_string(i), "same");
    put_file(right, "f" + std::to_string(i), "same");
  }
  // Pairs that fail at once with long names in their error blocks: a report
  // of tens of MB whose writing takes many pieces.
  const std::string missing = (tmp.path() / "missing" / std::string(3000, '&')).string();
  const std::vector<sidelane::dir::FolderPair> one_pair(1, {left, right});
  const std::vector<sidelane::dir::FolderPair> many_pairs(2000, {left, right});
  const std::vector<sidelane::dir::FolderPair> big_report(1200, {missing, right});
  struct Case {
    const char* when;
    const std::vector<sidelane::dir::FolderPair>& pairs;
    std::string_view cancel_in;  // the phase whose sight cancels; empty: before the run
  };
  const Case cases[] = {
      {"before the run", one_pair, ""},
      {"while comparing the pairs", many_pairs, "walk"},
      {"while writing the report", big_report, "write"},
  };
  constexpr int ATTEMPTS = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    bool cancelled = false;
    for (int attempt = 0; attempt < ATTEMPTS && !cancelled; ++attempt) {
      put_file(out_dir, "report.html", "earlier report");
      Progress progress;
      if (c.cancel_in.empty()) progress.cancel();
      Watcher watcher(progress, [&](const ProgressSnapshot& s) {
        if (s.phase == c.cancel_in) progress.cancel();
      });
      auto summary = sidelane::dir::write_batch_report(c.pairs, output, &progress);
      watcher.stop();
      if (summary) continue;  // finished before the cancel was seen
      cancelled = true;
      EXPECT_EQ(summary.error(), CANCELLED);
      std::ifstream in(output);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier report");
      EXPECT_EQ(std::distance(fs::directory_iterator(out_dir), fs::directory_iterator()), 1);
    }
    EXPECT_TRUE(cancelled) << "no cancel took effect in " << ATTEMPTS << " runs";
  }
}

}  // namespace
