// Comparing two files byte for byte, without reading them as text.
//
//   auto result = compare_binary_files(left_path, right_path);
//   if (!result) show(result.error());   // "无法读取 a.bin：No such file or directory"
//   result->same_ranges                   // identical runs of 64 KiB blocks
//   result->regions                       // differing runs, from their first differing byte
//
// Both files are mapped read-only, so files larger than memory compare too.
// Each 64 KiB block gets a 128-bit fingerprint (piece_scan.h: blocks read in
// parallel, one thread per core, the blocks at the same place on
// both sides compared byte for byte on the way), and the two fingerprint
// lists are diffed with the sequence diff. Every pair of blocks reported
// equal is confirmed equal by its bytes; a differing run is narrowed to its
// first differing byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "failure/failure.h"
#include "tasks/progress.h"

namespace sidelane::bigfile {

// Fine enough to localise a change, coarse enough that the block diff runs
// over only 16384 numbers per GiB.
inline constexpr std::size_t BLOCK_SIZE = 65536;
// Bytes of each side shown in a region's preview.
inline constexpr std::size_t PREVIEW_BYTES = 64;

struct ByteRegion {
  std::uint64_t a_start = 0;  // first differing byte of the left run
  std::uint64_t a_end = 0;    // end of the left run (exclusive)
  std::uint64_t b_start = 0;
  std::uint64_t b_end = 0;
  std::string a_preview;  // up to PREVIEW_BYTES bytes from a_start as "00 ab 10"
  std::string b_preview;
  friend bool operator==(const ByteRegion&, const ByteRegion&) = default;
};

// Left start, left end, right start, right end (ends exclusive).
struct SameBytes {
  std::uint64_t a_start = 0;
  std::uint64_t a_end = 0;
  std::uint64_t b_start = 0;
  std::uint64_t b_end = 0;
  friend bool operator==(const SameBytes&, const SameBytes&) = default;
};

struct BinaryDiffResult {
  std::vector<ByteRegion> regions;
  std::vector<SameBytes> same_ranges;
  std::uint64_t left_size = 0;
  std::uint64_t right_size = 0;
};

// Lowercase hexadecimal pairs separated by single spaces.
[[nodiscard]] std::string hex_preview(std::string_view bytes);

// The stages of a comparison, announced as each begins so that a caller can
// time them; the engine itself keeps no clock.
enum class BinaryPhase { Open, Fingerprint, BlockDiff, Regions };
using BinaryPhaseObserver = std::function<void(BinaryPhase)>;

// progress, when given, shows the phases "blocks" (bytes read, both files)
// and "diff" (runs settled); once cancelled the comparison stops with
// tasks::CANCELLED. Failures of a kind: cannot_read (path, cause),
// file_changed (path).
[[nodiscard]] std::expected<BinaryDiffResult, Failure> compare_binary_files(
    const std::string& left_path, const std::string& right_path, const BinaryPhaseObserver& observer = {},
    tasks::Progress* progress = nullptr);

}  // namespace sidelane::bigfile
