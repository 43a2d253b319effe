// Reading mapped files that another process may truncate meanwhile.
//
// Reading a mapped page that no longer has file data behind it (the file
// shrank, or the disk failed) raises a fault that would end the program. One
// process-wide handler, installed on first use, catches such faults in two
// ways:
//
//   if (guard_mapping(data, size)) ... read data ...; unguard_mapping(data);
//   if (!mapping_intact(data)) ...      // some pages read as zeros: read the file again
//
//   const void* fault = run_guarded([&] { std::memcpy(out, mapped + offset, n); });
//   if (fault != nullptr) ...            // a page past the file's new end was touched
//
// A fault inside a guarded mapping maps zero pages over the rest of that
// mapping and the read resumes: what is read is then as inconsistent as any
// read of a file that changes meanwhile, but nothing crashes, and
// mapping_intact tells. A fault inside run_guarded's body leaves the body at
// once and reports the address instead, whether or not the mapping is
// guarded. Faults elsewhere keep the disposition they had before.
//
// The jump out of a body skips its stack frames without unwinding them, so a
// body must own nothing that needs a destructor or a lock: plain loops over
// mapped bytes, memcpy, memchr and C library calls whose state the caller
// owns and cleans up afterwards (a hash state, for instance).
//
// The fault handling itself is the platform's (mapping_guard_posix.cpp).
#pragma once

#include <cstddef>
#include <type_traits>

namespace sidelane::memory {

// False when no more mappings can be guarded at once; the caller then reads
// the file instead of mapping it.
[[nodiscard]] bool guard_mapping(const void* data, std::size_t size) noexcept;
void unguard_mapping(const void* data) noexcept;
// False once a page of the guarded mapping at data was replaced by zeros.
[[nodiscard]] bool mapping_intact(const void* data) noexcept;

namespace detail {
[[nodiscard]] const void* run_guarded_raw(void (*body)(void*), void* context) noexcept;
}  // namespace detail

// Runs body; returns nullptr when it finished, else the faulting address.
template <class Body>
[[nodiscard]] const void* run_guarded(Body&& body) noexcept {
  using B = std::remove_reference_t<Body>;
  return detail::run_guarded_raw([](void* context) { (*static_cast<B*>(context))(); },
                                 const_cast<void*>(static_cast<const void*>(&body)));
}

}  // namespace sidelane::memory
