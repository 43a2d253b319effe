// Built with -mavx2 (see CMakeLists.txt): xxhash.h, inlined here, then picks
// its AVX2 accumulation loop. Nothing else in this file may run unless the
// processor has AVX2.
#include "bigfile/xxh3_avx2.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace sidelane::bigfile {

void xxh3_128_update_avx2(void* state, const void* bytes, std::size_t n) {
  // The inlined state type is the library's, under the inline prefix: the
  // same declaration from the same header.
  XXH3_128bits_update(static_cast<XXH3_state_t*>(state), bytes, n);
}

}  // namespace sidelane::bigfile
