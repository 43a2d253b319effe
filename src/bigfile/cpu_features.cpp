// Built without -mavx2 on purpose: the check must run on any processor.
#include "bigfile/cpu_features.h"

namespace sidelane::bigfile {

bool has_avx2() {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
#else
  return false;
#endif
}

}  // namespace sidelane::bigfile
