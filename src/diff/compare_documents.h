// Comparing two loaded text documents line by line.
//
//   auto result = compare_documents(std::move(left), std::move(right), options);
//   if (!result) return std::unexpected(result.error());  // an invalid pattern
//   for (const Hunk& h : result->hunks) ...
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "diff/hunk_kind.h"
#include "diff/ignore_options.h"
#include "diff/inline_diff.h"
#include "text/text_document.h"

namespace sidelane::diff {

// Blocks with more line pairs than this get no character-level detail.
inline constexpr std::size_t INLINE_MAX_BLOCK_LINES = 200;
// Line pairs with a longer line (in UTF-8 bytes) are left out of the detail.
inline constexpr std::size_t INLINE_MAX_LINE_BYTES = 2000;

struct InlinePair {
  std::size_t a_line = 0;
  std::size_t b_line = 0;
  std::vector<Segment> a_segs;
  std::vector<Segment> b_segs;
};

// How a hunk's inline pairs were chosen.
enum class InlinePairing {
  Position,    // the same line count on both sides: line i with line i
  Similarity,  // different line counts: pair_similar_lines
  None,        // no detail: one side empty, or the block over its bound
};

// One differing block in file line numbers (0-based, half-open counts).
struct Hunk {
  HunkKind kind = HunkKind::Replace;
  std::size_t a_start = 0;
  std::size_t a_count = 0;
  std::size_t b_start = 0;
  std::size_t b_count = 0;
  std::vector<InlinePair> inline_pairs;
  InlinePairing pairing = InlinePairing::None;
};

// What the comparison adds beyond the hunks.
struct DetailOptions {
  // Blocks with different line counts get inline pairs of similar lines
  // (line_pairing.h) instead of none.
  bool pair_similar_lines = false;
};

struct DiffTextResult {
  text::TextDocumentInfo left;
  text::TextDocumentInfo right;
  text::LineList left_lines;
  text::LineList right_lines;
  std::vector<Hunk> hunks;
  // The detail asked for, which the reply reports along with the hunks.
  DetailOptions detail;
};

[[nodiscard]] std::expected<DiffTextResult, Failure> compare_documents(text::TextDocument left,
                                                                       text::TextDocument right,
                                                                       const IgnoreOptions& options,
                                                                       const DetailOptions& detail = {});

}  // namespace sidelane::diff
