// Reading a mapped file safely while another process may truncate it.
//
//   const void* fault = run_guarded([&] { std::memcpy(out, mapped + offset, n); });
//   if (fault != nullptr) ...   // a page past the file's new end was touched
//
// A read of a mapped page that no longer has file data behind it raises
// SIGBUS, which would end the process. run_guarded installs, once per
// process, a SIGBUS handler that jumps back out of the guarded body of the
// faulting thread; faults outside any guarded body keep their previous
// disposition.
//
// The jump skips the body's stack frames without unwinding them, so a body
// must own nothing that needs a destructor or a lock: plain loops over
// mapped bytes, memcpy, memchr and C library calls whose state the caller
// owns and cleans up afterwards (a hash state, for instance).
#pragma once

#include <type_traits>

namespace sidelane::bigfile {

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

}  // namespace sidelane::bigfile
