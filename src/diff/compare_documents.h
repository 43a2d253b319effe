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

// One differing block in file line numbers (0-based, half-open counts).
struct Hunk {
  HunkKind kind = HunkKind::Replace;
  std::size_t a_start = 0;
  std::size_t a_count = 0;
  std::size_t b_start = 0;
  std::size_t b_count = 0;
  std::vector<InlinePair> inline_pairs;
};

struct DiffTextResult {
  text::TextDocumentInfo left;
  text::TextDocumentInfo right;
  text::LineList left_lines;
  text::LineList right_lines;
  std::vector<Hunk> hunks;
};

[[nodiscard]] std::expected<DiffTextResult, std::string> compare_documents(text::TextDocument left,
                                                                           text::TextDocument right,
                                                                           const IgnoreOptions& options);

}  // namespace sidelane::diff
