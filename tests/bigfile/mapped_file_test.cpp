// Mapping files and surviving their truncation while mapped.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "../support/temp_dir.h"
#include "bigfile/mapped_file.h"
#include "memory/mapping_guard.h"

namespace {

using sidelane::bigfile::MapFailure;
using sidelane::bigfile::MappedFile;
using sidelane::memory::run_guarded;
using sidelane::test_support::TempDir;

// Also sizes the stack buffer that the truncation test copies into.
constexpr std::size_t FILE_SIZE = 1 << 16;  // several pages

// On failure, open reports a stage and the system's error text. An empty file still opens, with
// size 0 and empty bytes.
TEST(MappedFile, MapsContentAndReportsOpenFailures) {
  TempDir dir;
  auto file = MappedFile::open(dir.write("f", "hello"));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->bytes(), "hello");
  EXPECT_TRUE(file->unchanged());

  auto empty = MappedFile::open(dir.write("e", ""));
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size(), 0u);
  EXPECT_TRUE(empty->bytes().empty());

  auto missing = MappedFile::open((dir.path() / "missing").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().stage, MapFailure::Stage::Open);
  EXPECT_EQ(missing.error().cause, "No such file or directory");

  auto folder = MappedFile::open(dir.path().string());
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().stage, MapFailure::Stage::Open);
  EXPECT_EQ(folder.error().cause, "Is a directory");
}

// Once the file is cut to zero length, reading its mapped pages faults. run_guarded returns the
// faulting address, or nullptr when the body completes.
TEST(MappedFile, ReadPastATruncationIsCaughtAndNoticed) {
  TempDir dir;
  const std::string path = dir.write("f", std::string(FILE_SIZE, 'x'));
  auto file = MappedFile::open(path);
  ASSERT_TRUE(file.has_value());
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);

  char copy[FILE_SIZE];
  const char* source = file->bytes().data();
  const void* fault = run_guarded([&] { std::memcpy(copy, source, FILE_SIZE); });
  ASSERT_NE(fault, nullptr);
  // The fault address falls inside this mapping, and the size change makes unchanged() false.
  EXPECT_TRUE(file->contains(fault));
  EXPECT_FALSE(file->unchanged());
  // The guard is left in a clean state: a later read succeeds.
  EXPECT_EQ(run_guarded([&] { std::memcpy(copy, path.data(), 1); }), nullptr);
}

// A file that grows while mapped also stops counting as unchanged, not only one that shrinks.
TEST(MappedFile, GrowingFileCountsAsChanged) {
  TempDir dir;
  const std::string path = dir.write("f", "abc");
  auto file = MappedFile::open(path);
  ASSERT_TRUE(file.has_value());
  dir.write("f", "abcdef");
  EXPECT_FALSE(file->unchanged());
}

// SIGBUS ends the process; under a sanitizer, its own handler (the previous
// disposition) reports the fault and exits non-zero instead.
bool ended_by_the_fault(int status) {
  // Matches the child's _Exit(3) when truncate fails, so a setup failure is not mistaken for the
  // fault. An exit of 0 means the read did not fault.
  constexpr int SETUP_FAILED = 3;
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGBUS;
  return WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != SETUP_FAILED;
}

// EXPECT_EXIT runs the body in a child process and passes its status to ended_by_the_fault.
TEST(MappedFileDeathTest, AFaultOutsideAnyGuardStillEndsTheProcess) {
  TempDir dir;
  const std::string path = dir.write("f", std::string(FILE_SIZE, 'x'));
  // The read of the last byte happens after truncation and outside any guard, so the installed
  // handler must let the fault end the child.
  EXPECT_EXIT(
      {
        auto file = MappedFile::open(path);
        // Install the guard's handler, then fault outside any guarded body.
        (void)run_guarded([] {});
        if (::truncate(path.c_str(), 0) != 0) std::_Exit(3);
        volatile char c = file->bytes()[FILE_SIZE - 1];
        (void)c;
        std::_Exit(0);
      },
      ended_by_the_fault, "");
}

}  // namespace
