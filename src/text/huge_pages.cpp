#include "text/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace sidelane::text {
namespace {

constexpr std::uintptr_t HUGE_PAGE_SIZE = 2 * 1024 * 1024;

}  // namespace

void advise_huge_pages(const void* data, std::size_t bytes) noexcept {
  if (bytes < HUGE_PAGE_ADVICE_MIN_BYTES) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + HUGE_PAGE_SIZE - 1) & ~(HUGE_PAGE_SIZE - 1);
  const std::uintptr_t last = (start + bytes) & ~(HUGE_PAGE_SIZE - 1);
  if (last <= first) return;
  // Refused advice (no huge pages, an older kernel) leaves ordinary pages.
  (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace sidelane::text
