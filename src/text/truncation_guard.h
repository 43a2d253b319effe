// Read-only file mappings that survive the file shrinking under them.
//
//   if (guard_mapping(data, size)) ... read data ...; unguard_mapping(data);
//   if (!mapping_intact(data)) ...      // some pages read as zeros: read the file again
//
// Reading a mapped page that no longer has file data behind it (another
// process truncated the file) raises SIGBUS, which would end the program.
// For a guarded mapping a process-wide handler maps zero pages over the rest
// of the mapping instead, and the read resumes: what is read is then as
// inconsistent as any read of a file that changes meanwhile, but nothing
// crashes. A read error of the disk shows the same way. Faults elsewhere keep
// the disposition they had before.
#pragma once

#include <cstddef>

namespace sidelane::text {

// False when no more mappings can be guarded at once; the caller then reads
// the file instead of mapping it.
[[nodiscard]] bool guard_mapping(const void* data, std::size_t size) noexcept;
void unguard_mapping(const void* data) noexcept;
// False once a page of the guarded mapping at data was replaced by zeros.
[[nodiscard]] bool mapping_intact(const void* data) noexcept;

}  // namespace sidelane::text
