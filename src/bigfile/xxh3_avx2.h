// XXH3-128's streaming update compiled for AVX2, for processors that have
// it; the program otherwise uses the system library's SSE2 build. Both give
// the same hash, and the state is the library's XXH3_state_t.
//
//   if (has_avx2()) xxh3_128_update_avx2(state, bytes, n);
//   else XXH3_128bits_update(state, bytes, n);
#pragma once

#include <cstddef>

#include "bigfile/cpu_features.h"

namespace sidelane::bigfile {

// state: an XXH3_state_t from XXH3_createState, reset by XXH3_128bits_reset.
void xxh3_128_update_avx2(void* state, const void* bytes, std::size_t n);

}  // namespace sidelane::bigfile
