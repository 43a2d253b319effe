// Reading mapped files while another process truncates them: the fault is
// caught where it is guarded and nowhere else.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "memory/mapping_guard.h"

namespace {

using sidelane::memory::guard_mapping;
using sidelane::memory::mapping_intact;
using sidelane::memory::run_guarded;
using sidelane::memory::unguard_mapping;
using sidelane::test_support::TempDir;

constexpr std::size_t FILE_SIZE = 1 << 16;  // several pages

// A file of FILE_SIZE bytes 'x', mapped read-only; truncate() empties the
// file under the mapping, so that reading any of its pages faults.
class MappedFixture {
 public:
  MappedFixture() : m_path(m_dir.write("f", std::string(FILE_SIZE, 'x'))) {
    const int fd = ::open(m_path.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("open failed");
    m_data = static_cast<const char*>(::mmap(nullptr, FILE_SIZE, PROT_READ, MAP_PRIVATE, fd, 0));
    ::close(fd);
    if (m_data == MAP_FAILED) throw std::runtime_error("mmap failed");
  }
  ~MappedFixture() { ::munmap(const_cast<char*>(m_data), FILE_SIZE); }
  MappedFixture(const MappedFixture&) = delete;
  MappedFixture& operator=(const MappedFixture&) = delete;

  [[nodiscard]] const char* data() const { return m_data; }
  [[nodiscard]] bool truncate() const { return ::truncate(m_path.c_str(), 0) == 0; }
  [[nodiscard]] bool holds(const void* address) const {
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    const auto start = reinterpret_cast<std::uintptr_t>(m_data);
    return a >= start && a < start + FILE_SIZE;
  }

 private:
  TempDir m_dir;
  std::string m_path;
  const char* m_data = nullptr;
};

TEST(MappingGuard, ReadPastATruncationIsCaughtWhereGuarded) {
  struct Case {
    const char* name;
    bool guarded;  // registered with guard_mapping
    bool in_body;  // read inside run_guarded
    // What the read sees: the body left with the fault's address, or the
    // rest of the mapping read as zeros and the mapping marked.
    bool body_left;
    bool reads_zeros;
  };
  const Case cases[] = {
      {"body over an unguarded mapping", false, true, true, false},
      {"body over a guarded mapping", true, true, true, false},
      {"plain read of a guarded mapping", true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MappedFixture file;
    if (c.guarded) ASSERT_TRUE(guard_mapping(file.data(), FILE_SIZE));
    ASSERT_TRUE(file.truncate());

    std::vector<char> copy(FILE_SIZE, '?');
    char* out = copy.data();
    const char* source = file.data();
    const void* fault = nullptr;
    if (c.in_body) {
      fault = run_guarded([&] { std::memcpy(out, source, FILE_SIZE); });
    } else {
      std::memcpy(out, source, FILE_SIZE);
    }
    EXPECT_EQ(fault != nullptr, c.body_left);
    if (fault != nullptr) EXPECT_TRUE(file.holds(fault));
    EXPECT_EQ(copy == std::vector<char>(FILE_SIZE, '\0'), c.reads_zeros);
    if (c.guarded) {
      EXPECT_EQ(mapping_intact(file.data()), !c.reads_zeros);
      unguard_mapping(file.data());
    }
    // The guard is left in a clean state: a later read succeeds.
    EXPECT_EQ(run_guarded([&] { std::memcpy(out, "y", 1); }), nullptr);
  }
}

TEST(MappingGuard, AFaultLeavesOnlyTheInnermostBody) {
  MappedFixture file;
  ASSERT_TRUE(file.truncate());
  const char* source = file.data();
  const void* inner = nullptr;
  bool outer_went_on = false;
  const void* outer = run_guarded([&] {
    inner = run_guarded([&] {
      volatile char c = source[FILE_SIZE - 1];
      (void)c;
    });
    outer_went_on = true;
  });
  EXPECT_EQ(outer, nullptr);
  EXPECT_TRUE(outer_went_on);
  EXPECT_TRUE(file.holds(inner));
}

TEST(MappingGuard, AGuardedMappingIsIntactUntilAFaultAndAgainWhenGuardedAnew) {
  MappedFixture file;
  ASSERT_TRUE(guard_mapping(file.data(), FILE_SIZE));
  EXPECT_TRUE(mapping_intact(file.data()));
  ASSERT_TRUE(file.truncate());
  volatile char c = file.data()[FILE_SIZE / 2];
  EXPECT_EQ(c, '\0');
  EXPECT_FALSE(mapping_intact(file.data()));
  unguard_mapping(file.data());
  // A mapping no longer guarded has nothing to report.
  EXPECT_TRUE(mapping_intact(file.data()));
  ASSERT_TRUE(guard_mapping(file.data(), FILE_SIZE));
  EXPECT_TRUE(mapping_intact(file.data()));
  unguard_mapping(file.data());
}

TEST(MappingGuard, GuardsAreRefusedWhenAllAreTakenAndFreedByUnguard) {
  // Addresses of no mapping: only the bookkeeping is exercised.
  static char slots[1024];
  std::size_t taken = 0;
  while (taken < sizeof slots && guard_mapping(&slots[taken], 1)) ++taken;
  ASSERT_GT(taken, 0u);
  ASSERT_LT(taken, sizeof slots) << "the guard never refused";
  unguard_mapping(&slots[0]);
  EXPECT_TRUE(guard_mapping(&slots[taken], 1));
  EXPECT_FALSE(guard_mapping(&slots[taken + 1], 1));
  for (std::size_t i = 1; i <= taken; ++i) unguard_mapping(&slots[i]);
}

// SIGBUS ends the process; under a sanitizer, its own handler (the previous
// disposition) reports the fault and exits non-zero instead.
bool ended_by_the_fault(int status) {
  constexpr int SETUP_FAILED = 3;
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGBUS;
  return WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != SETUP_FAILED;
}

TEST(MappingGuardDeathTest, AFaultOutsideEveryGuardStillEndsTheProcess) {
  struct Case {
    const char* name;
    bool guarded_then_unguarded;
  };
  for (const Case c : {Case{"never guarded", false}, Case{"guarded, then unguarded", true}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          MappedFixture file;
          // The handler is installed, by a body and by a guard of another mapping.
          (void)run_guarded([] {});
          static const char other = 0;
          if (!guard_mapping(&other, 1)) std::_Exit(3);
          if (c.guarded_then_unguarded) {
            if (!guard_mapping(file.data(), FILE_SIZE)) std::_Exit(3);
            unguard_mapping(file.data());
          }
          if (!file.truncate()) std::_Exit(3);
          volatile char byte = file.data()[FILE_SIZE - 1];
          (void)byte;
          std::_Exit(0);
        },
        ended_by_the_fault, "");
  }
}

}  // namespace
