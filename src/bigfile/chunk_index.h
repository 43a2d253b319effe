// The chunk tables of two mapped text files: line-aligned chunks, the lines
// in each, and each chunk's fingerprint.
//
//   auto index = index_chunk_pairs(left, right, CHUNK_TARGET_SIZE);
//   if (!index) ...                       // a file shrank while read
//   index->left.chunks[k].first_line      // file line that begins chunk k
//   index->scan.left[k]                   // its fingerprint (piece_scan.h)
//
// Lines are counted and fingerprints computed in one pass over each chunk,
// in parallel over the chunks, one thread per core; chunk k of
// both files is read in step, and where the two are equal the right one is
// neither hashed nor counted again.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bigfile/line_chunks.h"
#include "bigfile/mapped_file.h"
#include "bigfile/piece_scan.h"
#include "tasks/progress.h"

namespace sidelane::bigfile {

struct LineChunk {
  ByteRange bytes;
  std::uint64_t first_line = 0;  // lines in all earlier chunks
  std::uint64_t lines = 0;
};

struct ChunkIndex {
  std::vector<ByteRange> ranges;  // the chunks' bytes, in order
  std::vector<LineChunk> chunks;
  std::uint64_t total_lines = 0;
};

struct ChunkPairIndex {
  ChunkIndex left;
  ChunkIndex right;
  PieceScan scan;  // fingerprints, and the chunks compared equal in passing
};

// Nothing when a file shrank while it was read, or when the run was
// cancelled. progress, when given, counts the bytes scanned (both files),
// adding to its total what a long search for a line end reads beforehand;
// a cancel stops both.
[[nodiscard]] std::optional<ChunkPairIndex> index_chunk_pairs(const MappedFile& left, const MappedFile& right,
                                                              std::size_t target,
                                                              tasks::Progress* progress = nullptr);

}  // namespace sidelane::bigfile
