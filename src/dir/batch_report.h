// The batch comparison report: many folder pairs, one
// self-contained HTML file, and the totals.
//
//   auto summary = write_batch_report({{"/a1", "/b1"}, {"/a2", "/b2"}}, "/out/report.html");
//   if (!summary) show(summary.error());   // "写入报表失败 {path}: {cause}"
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dir/dir_types.h"
#include "failure/failure.h"
#include "tasks/progress.h"

namespace sidelane::dir {

using FolderPair = std::pair<std::string, std::string>;

// The language of the report's own words. Paths and the comparisons' error
// texts are written as they are; Chinese is the report as it has always been.
enum class ReportLanguage { Chinese, English };

// Compares every pair with compare_dirs (default options), builds the whole
// document in memory and writes it once. The file is written to a temporary
// file beside the target and renamed over it, so a failed write leaves an
// earlier report intact. progress, when given, follows each pair's
// comparison and then the phase "write"; a cancelled run stops with
// tasks::CANCELLED and writes nothing; a failed write is cannot_write.
[[nodiscard]] std::expected<BatchSummary, Failure> write_batch_report(
    const std::vector<FolderPair>& pairs, const std::string& output_path, tasks::Progress* progress = nullptr,
    ReportLanguage language = ReportLanguage::Chinese);

// The same, with the generation time given (tests fix it).
[[nodiscard]] std::expected<BatchSummary, Failure> write_batch_report_at(
    const std::vector<FolderPair>& pairs, const std::string& output_path, std::string_view time_text,
    tasks::Progress* progress = nullptr, ReportLanguage language = ReportLanguage::Chinese);

// Pieces of the document, exposed for tests.
namespace report {

// Every word the report writes itself, in one language.
struct ReportWords {
  std::string_view lang;  // of the <html> element
  std::string_view title;
  std::string_view meta;  // {} the generation time, {} the number of pairs
  std::array<std::string_view, 6> card_labels;  // total, same, diff, added, removed, changed
  std::string_view badge_diff;
  std::string_view badge_same;
  std::string_view badge_error;
  std::string_view left;  // "左侧: "
  std::string_view right;
  std::string_view error;
  std::array<std::string_view, 4> columns;  // status, path, size, modified
  std::string_view status_same;
  std::string_view status_changed;
  std::string_view status_added;
  std::string_view status_removed;
  std::string_view status_type_changed;
  std::string_view capped_note;  // {} the number of entries
};

[[nodiscard]] const ReportWords& words_for(ReportLanguage language);

inline constexpr std::string_view VENDOR_LINE = "Sidelane project";
inline constexpr std::string_view VENDOR_WEB = "https://sidelane.example.org";
inline constexpr std::string_view VENDOR_MAIL = "contact@sidelane.example.org";
inline constexpr std::string_view PRODUCT = "Sidelane v1.0.0";
// At most this many "same" rows per pair.
inline constexpr std::size_t SAME_ROW_CAP = 50;

// RFC 3339 in UTC with the nanosecond fraction trimmed, or "unknown" past
// the year 9999.
[[nodiscard]] std::string rfc3339_utc(std::int64_t seconds, std::uint32_t nanos);
[[nodiscard]] std::string now_rfc3339();
// 512B, 1.5KB, 1.0MB, 2.0GB.
[[nodiscard]] std::string format_size(std::uint64_t size);
// "YYYY-MM-DD hh:mm:ss" in UTC; negative taken as 0.
[[nodiscard]] std::string format_mtime(std::int64_t mtime_ms);
[[nodiscard]] std::string html_escape(std::string_view text);

void append_head(std::string& doc, const ReportWords& words, std::string_view time_text, std::size_t pair_count);
void append_pair_block(std::string& doc, const ReportWords& words, std::size_t k, std::string_view left,
                       std::string_view right, const DirDiffResult& result);
void append_error_block(std::string& doc, const ReportWords& words, std::string_view left, std::string_view right,
                        std::string_view error);
void append_end(std::string& doc, const BatchSummary& summary);

// Writes bytes to path through a temporary file in the same folder, renamed
// over the target only once complete (see files/file_replace.h); the error is
// the system's description of the failure. progress, when given, counts the
// bytes written; a cancel before the rename stops with tasks::CANCELLED and
// leaves the target as it was.
[[nodiscard]] std::expected<void, std::string> replace_file(const std::string& path, std::string_view bytes,
                                                            tasks::Progress* progress = nullptr);

}  // namespace report
}  // namespace sidelane::dir
