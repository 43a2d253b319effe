// Large fresh buffers backed by 2 MiB pages where the kernel offers them.
//
//   std::vector<std::string_view> lines;
//   reserve_huge(lines, expected);       // then fill it
//
// Filling fresh memory costs one page fault per page first touched; in a
// buffer of tens of megabytes those faults cost more than writing the bytes.
// Advised before it is first written, such a buffer takes one fault per
// 2 MiB instead of one per 4 KiB. Advice only: where transparent huge pages
// are off nothing changes.
#pragma once

#include <cstddef>
#include <vector>

namespace sidelane::text {

// Buffers below this gain nothing worth a system call.
inline constexpr std::size_t HUGE_PAGE_ADVICE_MIN_BYTES = 4 * 1024 * 1024;

// Advises the whole 2 MiB pages inside [data, data + bytes); call it before
// writing the buffer.
void advise_huge_pages(const void* data, std::size_t bytes) noexcept;

template <class T>
void reserve_huge(std::vector<T>& v, std::size_t count) {
  v.reserve(count);
  advise_huge_pages(v.data(), v.capacity() * sizeof(T));
}

}  // namespace sidelane::text
