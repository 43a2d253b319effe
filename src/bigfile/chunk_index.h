// The chunk table of one mapped text file: line-aligned chunks, the lines in
// each, and each chunk's SHA-256 digest.
//
//   auto index = index_chunks(file, CHUNK_TARGET_SIZE, sha);
//   if (!index) ...                     // truncated while read, or OpenSSL failed
//   index->chunks[k].first_line         // file line that begins chunk k
//
// Lines are counted and digests computed in one pass over each chunk, in
// parallel over the chunks on the process-wide oneTBB pool; each worker reads
// its chunk straight from the shared read-only mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "bigfile/line_chunks.h"
#include "bigfile/mapped_file.h"
#include "bigfile/sha256.h"

namespace sidelane::bigfile {

struct LineChunk {
  ByteRange bytes;
  std::uint64_t first_line = 0;  // lines in all earlier chunks
  std::uint64_t lines = 0;
};

struct ChunkIndex {
  std::vector<LineChunk> chunks;
  std::vector<Sha256Hex> digests;  // one per chunk, in chunk order
  std::uint64_t total_lines = 0;
};

struct IndexFailure {
  enum class Kind { Truncated, Digest };
  Kind kind = Kind::Truncated;
  std::string cause;  // OpenSSL's text for Digest
};

// release_pages drops each chunk's pages from this process's page tables once
// it is digested, so the resident set stays small on files larger than memory.
[[nodiscard]] std::expected<ChunkIndex, IndexFailure> index_chunks(const MappedFile& file, std::size_t target,
                                                                   const Sha256Algorithm& sha,
                                                                   bool release_pages = true);

}  // namespace sidelane::bigfile
