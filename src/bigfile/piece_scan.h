// Fingerprints of the pieces of two files (the chunks of the large-file
// comparison, the blocks of the binary one), with the pieces that sit at
// the same index on both sides compared byte for byte on the way.
//
//   auto scan = scan_pieces(left, left_pieces, right, right_pieces, {.count_lines = true});
//   if (!scan) ...                                     // a file shrank under the read
//   ops = diff_sequences<Fingerprint, FingerprintHash>(scan->left, scan->right);
//   auto exact = confirm_equal_ops(std::move(ops), *scan, left, left_pieces, right, right_pieces);
//
// The files are read with pread into small buffers that stay in cache (the
// kernel copies from its page cache through its own large pages, which on
// a virtual machine is several times cheaper than touching the mapping
// page by page), and pieces are handled in parallel, one thread per core
// (runtime/parallel_for.h). Piece k of the left file and piece k of the right file are
// read in step: where they have the same length their bytes are compared
// slice by slice, and where they prove equal the right piece takes the left
// piece's fingerprint and line count without being hashed or counted again.
//
// A fingerprint is XXH3-128 of the piece's bytes. It aligns the pieces; it
// does not decide equality on its own: confirm_equal_ops compares the bytes
// of every pair of pieces the diff reports equal and that were not already
// compared while scanning, so every equal range reported is exactly equal.
//
// A Progress, when given, counts the bytes read by the scan (both files) and
// is checked for a cancel at every slice; a cancelled scan or confirmation
// returns nothing, as for a shrunk file, and the caller tells the two apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bigfile/line_chunks.h"
#include "bigfile/mapped_file.h"
#include "diff/sequence_diff.h"
#include "tasks/progress.h"

namespace sidelane::bigfile {

struct Fingerprint {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

// For the sequence diff's counting table; the bits are already well mixed.
struct FingerprintHash {
  std::size_t operator()(const Fingerprint& f) const { return static_cast<std::size_t>(f.low); }
};

struct ScanOptions {
  bool count_lines = false;  // count 0x0A bytes per piece (plus an unterminated tail)
  // Pieces per parallel task: enough work to outweigh a task's overhead.
  std::size_t pieces_per_task = 1;
  tasks::Progress* progress = nullptr;
};

struct PieceScan {
  std::vector<Fingerprint> left;
  std::vector<Fingerprint> right;
  std::vector<std::uint64_t> left_lines;  // empty unless count_lines
  std::vector<std::uint64_t> right_lines;
  // same_at[k]: piece k of both sides compared equal while scanning.
  std::vector<std::uint8_t> same_at;
};

// Nothing when a file shrank (or could not be read) while scanning, or when
// the run was cancelled.
[[nodiscard]] std::optional<PieceScan> scan_pieces(const MappedFile& left, std::span<const ByteRange> left_pieces,
                                                   const MappedFile& right, std::span<const ByteRange> right_pieces,
                                                   const ScanOptions& options);

// ops with every Equal operation's pairs of pieces confirmed equal by their
// bytes; a pair that differs despite equal fingerprints (a collision) leaves
// its Equal operation as a Change of that pair. Nothing when a file shrank
// or the run was cancelled.
[[nodiscard]] std::optional<std::vector<diff::DiffOp>> confirm_equal_ops(
    std::vector<diff::DiffOp> ops, const PieceScan& scan, const MappedFile& left,
    std::span<const ByteRange> left_pieces, const MappedFile& right, std::span<const ByteRange> right_pieces,
    const tasks::Progress* progress = nullptr);

}  // namespace sidelane::bigfile
