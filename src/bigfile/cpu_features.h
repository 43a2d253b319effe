// What the processor offers beyond the plain x86-64 the build targets.
#pragma once

namespace sidelane::bigfile {

// True where the processor has AVX2; read once.
[[nodiscard]] bool has_avx2();

}  // namespace sidelane::bigfile
