// Comparing two text files that may be far larger than memory comfortably
// holds.
//
//   auto result = compare_big_files(left_path, right_path, options);
//   if (!result) show(result.error());   // "无法打开 a.log：No such file or directory", ...
//   result->same_ranges                   // identical runs, never decoded
//   result->hunks                         // line-level changes of the differing stretches
//
// Both files are mapped read-only and cut into line-aligned chunks of about
// 4 MiB; chunks are matched by fingerprint with the sequence diff (every pair
// reported equal confirmed by its bytes, piece_scan.h), and
// only the stretches of differing chunks are decoded and compared line by
// line. A stretch too large for that becomes one coarse hunk and a warning.
//
// Lines follow the byte 0x0A. In UTF-16 that byte is not a line end (a line
// feed is 0A 00 or 00 0A, and many characters hold a 0A byte), so chunks and
// line numbers of UTF-16 files do not fall on characters; the line model
// stays the byte one so that positions agree with the other large-file
// operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure/failure.h"
#include "bigfile/chunk_text.h"
#include "bigfile/line_chunks.h"
#include "diff/hunk_kind.h"
#include "diff/ignore_options.h"
#include "tasks/progress.h"

namespace sidelane::bigfile {

// Beyond this many lines (both sides together) a differing stretch is not
// compared line by line: the line diff and its output would dwarf the rest.
inline constexpr std::size_t MAX_REGION_LINES = 300000;
// A stretch of fewer lines can still be huge (a file without line feeds is
// one line): beyond this many bytes, both sides together, it is reported
// coarsely as well, since decoding holds several copies of it in memory.
inline constexpr std::uint64_t MAX_REGION_BYTES = 64ull * 1024 * 1024;
// Hunks with the same line count on both sides up to this are marked for
// side-by-side detail in the view.
inline constexpr std::size_t INLINE_MAX_LINES = 200;

inline constexpr std::string_view COARSE_WARNING = "存在超大差异区间（块对 >30 万行），未展开行级明细";

struct BigHunk {
  diff::HunkKind kind = diff::HunkKind::Replace;
  std::uint64_t a_start = 0;
  std::uint64_t a_count = 0;
  std::uint64_t b_start = 0;
  std::uint64_t b_count = 0;
  std::vector<std::string> a_lines;  // decoded, not normalised; empty when coarse
  std::vector<std::string> b_lines;
  bool inline_marked = false;
};

struct LineRange {
  std::uint64_t a_start = 0;
  std::uint64_t a_count = 0;
  std::uint64_t b_start = 0;
  std::uint64_t b_count = 0;
  friend bool operator==(const LineRange&, const LineRange&) = default;
};

struct BigDiffResult {
  std::vector<BigHunk> hunks;
  std::vector<LineRange> same_ranges;
  std::uint64_t left_lines = 0;
  std::uint64_t right_lines = 0;
  std::uint64_t left_size = 0;
  std::uint64_t right_size = 0;
  std::string left_encoding;
  std::string right_encoding;
  std::optional<std::string> warning;
};

// The sizes that shape a comparison; tests shrink them to exercise many
// chunks and coarse stretches with small files.
struct BigCompareLimits {
  std::size_t chunk_target = CHUNK_TARGET_SIZE;
  std::size_t max_region_lines = MAX_REGION_LINES;
  std::uint64_t max_region_bytes = MAX_REGION_BYTES;
  // Off only to check that decoding just the middle of a differing stretch
  // gives the same hunks as decoding all of it.
  bool trim_equal_line_ends = true;
};

// The stages of a comparison, announced as each begins so that a caller can
// time them; the engine itself keeps no clock.
enum class BigPhase { Open, Digest, ChunkDiff, Decode, LineDiff, Finish };
using PhaseObserver = std::function<void(BigPhase)>;

// progress, when given, shows the phases "chunks" (bytes of both files read
// in their one pass, plus what long searches for a line end read before it)
// and "diff" (chunk runs settled); once cancelled the comparison stops with
// tasks::CANCELLED. Failures of a kind: cannot_read (path, cause),
// file_changed (path), bad_pattern.
[[nodiscard]] std::expected<BigDiffResult, Failure> compare_big_files(const std::string& left_path,
                                                                      const std::string& right_path,
                                                                      const diff::IgnoreOptions& options,
                                                                      const BigCompareLimits& limits = {},
                                                                      const PhaseObserver& observer = {},
                                                                      tasks::Progress* progress = nullptr);

}  // namespace sidelane::bigfile
