#include "memory/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

namespace sidelane::memory::detail {
namespace {

constexpr std::size_t HUGE_PAGE = 2 * 1024 * 1024;
// Freed regions kept for reuse: a comparison has a handful of large tables
// alive at once.
constexpr std::size_t MAX_KEPT_REGIONS = 8;
// A kept region serves a request of at least this share of its size, so
// that a small table does not hold a large region.
constexpr std::size_t MIN_USE_DIVISOR = 2;

std::size_t rounded(std::size_t bytes) { return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE; }

struct Region {
  void* data = nullptr;
  std::size_t size = 0;
};

struct KeptRegions {
  std::mutex mutex;
  Region regions[MAX_KEPT_REGIONS];

  // The smallest kept region that fits size well, taken out of the list.
  Region take(std::size_t size) {
    std::lock_guard lock(mutex);
    Region* best = nullptr;
    for (Region& r : regions) {
      if (r.data == nullptr || r.size < size || r.size / MIN_USE_DIVISOR > size) continue;
      if (best == nullptr || r.size < best->size) best = &r;
    }
    if (best == nullptr) return {};
    return std::exchange(*best, Region{});
  }

  bool keep(Region region) {
    std::lock_guard lock(mutex);
    for (Region& r : regions) {
      if (r.data != nullptr) continue;
      r = region;
      return true;
    }
    return false;
  }
};

KeptRegions& kept() {
  static KeptRegions regions;
  return regions;
}

}  // namespace

void* allocate_large(std::size_t bytes) {
  const std::size_t size = rounded(bytes);
  if (Region reused = kept().take(size); reused.data != nullptr) {
    // The rest of a larger region stays with it and goes back with it.
    if (reused.size > size) ::munmap(static_cast<char*>(reused.data) + size, reused.size - size);
    return reused.data;
  }
  // Mapped with room to align the start to a huge page; the slack is unmapped.
  void* mapped = ::mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  if (aligned > start) ::munmap(mapped, aligned - start);
  const std::uintptr_t tail = aligned + size;
  const std::uintptr_t end = start + size + HUGE_PAGE;
  if (end > tail) ::munmap(reinterpret_cast<void*>(tail), end - tail);
  // Refused advice (no huge pages, an older kernel) leaves ordinary pages.
  (void)::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void release_large(void* data, std::size_t bytes) noexcept {
  const std::size_t size = rounded(bytes);
  // Its pages stay mapped until the kernel needs them elsewhere; reused
  // before that, they cost no fault.
  (void)::madvise(data, size, MADV_FREE);
  if (!kept().keep({data, size})) ::munmap(data, size);
}

}  // namespace sidelane::memory::detail
