// Large tables in 2 MiB pages, and their memory used again once freed.
//
//   HugeVector<std::uint32_t> ids;    // a std::vector with its own allocator
//   ids.reserve(lines.size());
//
// Filling fresh memory costs one page fault per page first touched; for the
// tables of a large comparison (tens of megabytes) those faults cost more
// than writing the bytes, and on a virtual machine far more. An allocation
// of half a megabyte or more therefore comes 2 MiB-aligned and advised for huge
// pages (one fault per 2 MiB where the kernel has them), and when freed it is
// kept for the next large allocation of the process instead of being handed
// back: a comparison frees its hash tables just before it needs tables of a
// similar size for the sequence diff. Kept memory is marked free for the
// kernel to take back under pressure. Smaller allocations use the ordinary
// allocator.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace sidelane::memory {

// From this size on an allocation is a large one: below, the faults saved
// are too few to pay for a mapping of its own.
inline constexpr std::size_t LARGE_ALLOCATION_MIN_BYTES = 512 * 1024;

namespace detail {
// Throws std::bad_alloc when no memory is left.
[[nodiscard]] void* allocate_large(std::size_t bytes);
void release_large(void* data, std::size_t bytes) noexcept;
}  // namespace detail

template <class T>
struct HugePageAllocator {
  using value_type = T;

  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

  [[nodiscard]] T* allocate(std::size_t n) {
    if (n * sizeof(T) < LARGE_ALLOCATION_MIN_BYTES) return std::allocator<T>().allocate(n);
    return static_cast<T*>(detail::allocate_large(n * sizeof(T)));
  }
  void deallocate(T* data, std::size_t n) noexcept {
    if (n * sizeof(T) < LARGE_ALLOCATION_MIN_BYTES) {
      std::allocator<T>().deallocate(data, n);
    } else {
      detail::release_large(data, n * sizeof(T));
    }
  }

  friend bool operator==(const HugePageAllocator&, const HugePageAllocator&) { return true; }
};

template <class T>
using HugeVector = std::vector<T, HugePageAllocator<T>>;

}  // namespace sidelane::memory
