/*
 * Builds the batch report as one HTML string and writes it through a temporary file.
 * write_batch_report_at appends the head, then one block per folder pair (a table, or an error box
 * when the comparison failed), then the footer. The summary cards are left empty in the head and
 * filled by a script in the footer, because the totals are known only after every pair has been
 * compared. The finished string is written in 1 MiB pieces, so a cancel can stop the run at any
 * piece and a failed write leaves the target untouched.
 */
#include "dir/batch_report.h"

#include "files/file_replace.h"

#include <fmt/format.h>

#include <array>
#include <cstring>

#include "dir/compare_dirs.h"

namespace sidelane::dir {
namespace report {
namespace {

// A proleptic Gregorian date: month is 1–12, day is 1–31, and year can be negative or above 9999;
// callers check the range they accept.
struct Date {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's
// civil_from_days), valid for the whole 64-bit millisecond range.
Date civil_from_days(std::int64_t days) {
  // Worked example for days = 0: era 4, doe 135080, yoe 369, doy 306, mp 10, which gives day 1,
  // month 1 and year 1969 + 1, so 1970-01-01. The year starts in March, so January and February
  // belong to the next year (+1 on the last line).
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<std::uint64_t>(days - era * 146097);
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::uint64_t mp = (5 * doy + 2) / 153;
  const auto d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {y + (m <= 2 ? 1 : 0), m, d};
}

// Written into the <style> element as "selector { declarations }", in array order, so a later rule
// overrides an earlier rule of equal specificity.
struct StyleRule {
  std::string_view selector;
  std::string_view declarations;
};

constexpr std::array<StyleRule, 23> STYLE_RULES{{
    {"body", "font-family: -apple-system, 'Segoe UI', sans-serif; margin: 0; padding: 24px; background: #f5f5f5; color: #333;"},
    {"h1", "font-size: 22px; margin: 0 0 4px;"},
    {".meta", "color: #888; font-size: 13px; margin-bottom: 20px;"},
    {".summary", "display: flex; gap: 16px; margin-bottom: 24px; flex-wrap: wrap;"},
    {".summary-card", "background: #fff; border-radius: 10px; padding: 16px 20px; box-shadow: 0 1px 3px rgba(0,0,0,.08); min-width: 100px;"},
    {".summary-card .num", "font-size: 28px; font-weight: 700;"},
    {".summary-card .label", "font-size: 12px; color: #888;"},
    {".pair", "background: #fff; border-radius: 10px; margin-bottom: 16px; overflow: hidden; box-shadow: 0 1px 3px rgba(0,0,0,.08);"},
    {".pair-header", "padding: 12px 16px; border-bottom: 1px solid #eee; display: flex; align-items: center; gap: 8px;"},
    {".pair-header .badge", "font-size: 11px; padding: 2px 8px; border-radius: 10px; font-weight: 600;"},
    {".badge-same", "background: #e8f5e9; color: #2e7d32;"},
    {".badge-diff", "background: #fff3e0; color: #e65100;"},
    {".pair-paths", "font-size: 12px; color: #666; word-break: break-all; padding: 8px 16px;"},
    {"table", "width: 100%; border-collapse: collapse; font-size: 13px;"},
    {"th", "text-align: left; padding: 8px 16px; background: #fafafa; border-bottom: 1px solid #eee; font-weight: 600; color: #555;"},
    {"td", "padding: 6px 16px; border-bottom: 1px solid #f0f0f0;"},
    {"tr:last-child td", "border-bottom: none;"},
    {".status-same", "color: #2e7d32;"},
    {".status-changed", "color: #e65100;"},
    {".status-added", "color: #1565c0;"},
    {".status-removed", "color: #c62828;"},
    {".path-cell", "font-family: 'Consolas', monospace; font-size: 12px;"},
    {".footer", "margin-top: 24px; text-align: center; color: #aaa; font-size: 12px;"},
}};

// id must match an id that append_end's script fills. colour is a whole attribute and is inserted
// as it stands after a space.
struct Card {
  std::string_view id;
  std::string_view colour;  // the attribute, empty for none
};

// In the order of ReportWords::card_labels.
constexpr std::array<Card, 6> CARDS{{
    {"total", ""},
    {"same", "style=\"color:#2e7d32\""},
    {"diff", "style=\"color:#e65100\""},
    {"added", "style=\"color:#1565c0\""},
    {"removed", "style=\"color:#c62828\""},
    {"changed", "style=\"color:#e65100\""},
}};

// U+FFB7 between the time and the count, as the Chinese report has always had it.
constexpr ReportWords CHINESE{
    .lang = "zh-CN",
    .title = "Sidelane 批量对比报表",
    .meta = "生成时间：{} \uFFB7 共 {} 对文件夹",
    .card_labels = {"对比对数", "完全一致", "存在差异", "新增文件", "删除文件", "改动文件"},
    .badge_diff = "差异",
    .badge_same = "一致",
    .badge_error = "错误",
    .left = "左侧: ",
    .right = "右侧: ",
    .error = "错误: ",
    .columns = {"状态", "路径", "大小", "修改时间"},
    .status_same = "相同",
    .status_changed = "改动",
    .status_added = "新增",
    .status_removed = "删除",
    .status_type_changed = "类型变化",
    .capped_note = "仅显示前 50 个相同文件，共 {} 个条目",
};

constexpr ReportWords ENGLISH{
    .lang = "en",
    .title = "Sidelane Batch Comparison Report",
    .meta = "Generated: {} \u00B7 Folder pairs: {}",
    .card_labels = {"Pairs compared", "Identical", "Different", "Added files", "Removed files", "Changed files"},
    .badge_diff = "Different",
    .badge_same = "Identical",
    .badge_error = "Error",
    .left = "Left: ",
    .right = "Right: ",
    .error = "Error: ",
    .columns = {"Status", "Path", "Size", "Modified"},
    .status_same = "Same",
    .status_changed = "Changed",
    .status_added = "Added",
    .status_removed = "Removed",
    .status_type_changed = "Type changed",
    .capped_note = "Only the first 50 identical files are shown, of {} entries",
};

// css_class picks one of the .status-* style rules, and label is the text shown in the status
// cell.
struct StatusLook {
  std::string_view css_class;
  std::string_view label;
};

// TypeChanged uses the same colour class as Changed but its own label. Changed falls through to
// the return after the switch.
StatusLook look_of(DirStatus status, const ReportWords& words) {
  switch (status) {
    case DirStatus::Same: return {"status-same", words.status_same};
    case DirStatus::Added: return {"status-added", words.status_added};
    case DirStatus::Removed: return {"status-removed", words.status_removed};
    case DirStatus::TypeChanged: return {"status-changed", words.status_type_changed};
    case DirStatus::Changed: break;
  }
  return {"status-changed", words.status_changed};
}

// The report is written this much at a time, so that a cancel or the
// progress figures need not wait for a document of many megabytes.
constexpr std::size_t WRITE_PIECE_BYTES = 1 << 20;

// A value the failure's message was made from; empty when it has none.
std::string_view param_of(const Failure& failure, std::string_view name) {
  // Returns the first parameter with that name; later parameters with the same name are ignored.
  for (const auto& param : failure.params)
    if (param.name == name) return param.value;
  return {};
}

// A pair's failure in the report's language. The Chinese report keeps the
// comparison's message; the English one words the kinds a folder comparison
// fails with from their values, and keeps the message of any other.
std::string pair_error_text(const Failure& failure, ReportLanguage language) {
  // The Chinese text keeps the comparison's message unchanged. The English text is rebuilt only
  // from the parameters below.
  if (language == ReportLanguage::Chinese) return failure.message;
  const std::string_view path = param_of(failure, "path");
  switch (failure.kind) {
    case FailureKind::NotAFolder:
      // Any side value other than "right", including a missing one, is worded as the left side.
      return fmt::format("The {} side is not a folder: {}", param_of(failure, "side") == "right" ? "right" : "left",
                         path);
    case FailureKind::NotFound:
    case FailureKind::CannotRead:
      // Without a path the message cannot be reworded, so the break falls back to the original
      // message.
      if (!path.empty()) return fmt::format("Cannot read the folder {}: {}", path, param_of(failure, "cause"));
      break;
    default: break;
  }
  return failure.message;
}

// A type change alone does not count as a difference here, because only changed, added and removed
// are tested.
bool has_differences(const DirDiffCounts& c) { return c.changed != 0 || c.added != 0 || c.removed != 0; }

}  // namespace

// Any language other than English gets the Chinese words.
const ReportWords& words_for(ReportLanguage language) {
  return language == ReportLanguage::English ? ENGLISH : CHINESE;
}

// Worked example: seconds = -1 gives days = -1 (floor division, not truncation) and rest = 86399,
// which formats as 1969-12-31T23:59:59Z. A year below 0 also gives "unknown". With nanos =
// 500000000 the fraction "500000000" is trimmed to ".5".
std::string rfc3339_utc(std::int64_t seconds, std::uint32_t nanos) {
  const std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  const std::int64_t rest = seconds - days * 86400;
  const Date date = civil_from_days(days);
  // Four digits are kept for the year, so any date outside 0000–9999 becomes the literal "unknown"
  // rather than a longer year.
  if (date.year > 9999 || date.year < 0) return "unknown";
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", date.year, date.month, date.day, rest / 3600,
                                rest % 3600 / 60, rest % 60);
  if (nanos != 0) {
    std::string fraction = fmt::format("{:09}", nanos);
    while (fraction.back() == '0') fraction.pop_back();
    out += '.';
    out += fraction;
  }
  out += 'Z';
  return out;
}

// For a clock reading before 1970, % gives a negative remainder. Borrowing one second keeps nanos
// within 0–999999999, which rfc3339_utc expects.
std::string now_rfc3339() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  std::int64_t seconds = ns / 1000000000;
  std::int64_t nanos = ns % 1000000000;
  if (nanos < 0) {
    nanos += 1000000000;
    --seconds;
  }
  return rfc3339_utc(seconds, static_cast<std::uint32_t>(nanos));
}

// Binary units: 1536 gives 1536 / 1024 = "1.5KB", and 1023 stays "1023B". Each unit is used until
// the size reaches the next power of 1024.
std::string format_size(std::uint64_t size) {
  if (size < 1024) return fmt::format("{}B", size);
  const auto s = static_cast<double>(size);
  if (size < 1048576) return fmt::format("{:.1f}KB", s / 1024.0);
  if (size < 1073741824) return fmt::format("{:.1f}MB", s / 1048576.0);
  return fmt::format("{:.1f}GB", s / 1073741824.0);
}

// A negative time is clamped to 0, so it shows 1970-01-01 00:00:00. Because the seconds are never
// negative, truncating division gives the right day here.
std::string format_mtime(std::int64_t mtime_ms) {
  const std::int64_t seconds = mtime_ms < 0 ? 0 : mtime_ms / 1000;
  const Date date = civil_from_days(seconds / 86400);
  const std::int64_t rest = seconds % 86400;
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", date.year, date.month, date.day, rest / 3600,
                     rest % 3600 / 60, rest % 60);
}

// Only &, <, > and " are replaced, so the result is fit for element text and for double-quoted
// attributes.
std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// time_text and the words are inserted without escaping. meta goes through fmt::runtime because it
// is chosen at run time, and it must hold exactly the two {} fields. Each card's number is empty
// here and gets its value from append_end's script through its id.
void append_head(std::string& doc, const ReportWords& words, std::string_view time_text, std::size_t pair_count) {
  doc += fmt::format("<!DOCTYPE html>\n<html lang=\"{}\">\n<head>\n<meta charset=\"UTF-8\">\n", words.lang);
  doc += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n";
  doc += fmt::format("<title>{}</title>\n<style>\n", words.title);
  for (const auto& rule : STYLE_RULES) doc += fmt::format("{} {{ {} }}\n", rule.selector, rule.declarations);
  doc += fmt::format("</style>\n</head>\n<body>\n<h1>{}</h1>\n", words.title);
  doc += fmt::format("<div class=\"meta\">{}</div>\n", fmt::format(fmt::runtime(words.meta), time_text, pair_count));
  doc += "<div class=\"summary\">\n";
  // CARDS and words.card_labels are indexed together, so both must stay in the same order.
  for (std::size_t i = 0; i < CARDS.size(); ++i) {
    doc += "  <div class=\"summary-card\"><div class=\"num\"";
    if (!CARDS[i].colour.empty()) {
      doc += ' ';
      doc += CARDS[i].colour;
    }
    doc += fmt::format(" id=\"{}\"></div><div class=\"label\">{}</div></div>\n", CARDS[i].id,
                       words.card_labels[i]);
  }
  doc += "</div>\n";
}

// k is the pair's 1-based number shown in the header.
void append_pair_block(std::string& doc, const ReportWords& words, std::size_t k, std::string_view left,
                       std::string_view right, const DirDiffResult& result) {
  doc += "<div class=\"pair\">\n<div class=\"pair-header\">";
  doc += has_differences(result.counts) ? fmt::format("<span class=\"badge badge-diff\">{}</span>", words.badge_diff)
                                        : fmt::format("<span class=\"badge badge-same\">{}</span>", words.badge_same);
  doc += fmt::format(" <span style=\"color:#888;font-size:13px\">#{}</span></div>\n", k);
  doc += fmt::format("<div class=\"pair-paths\">{}{}<br/>{}{}</div>\n", words.left, html_escape(left), words.right,
                     html_escape(right));
  doc += "<table>\n<thead><tr>";
  for (const auto column : words.columns) doc += fmt::format("<th>{}</th>", column);
  doc += "</tr></thead>\n<tbody>";
  // Every entry whose status is not Same gets a row. Only the first SAME_ROW_CAP Same entries do;
  // later ones are skipped but still count in result.entries.
  std::size_t same_rows = 0;
  for (const auto& entry : result.entries) {
    if (entry.status == DirStatus::Same) {
      if (same_rows == SAME_ROW_CAP) continue;
      ++same_rows;
    }
    const StatusLook look = look_of(entry.status, words);
    // An entry with no left side takes its size and time from the right side, so each entry needs
    // at least one of the two.
    const DirFileMeta& meta = entry.left ? *entry.left : *entry.right;
    doc += fmt::format("<tr><td class=\"{}\">{}</td><td class=\"path-cell\">{}</td><td>{}</td><td>{}</td></tr>",
                       look.css_class, look.label, html_escape(entry.rel_path), format_size(meta.size),
                       format_mtime(meta.mtime_ms));
  }
  doc += "</tbody></table>";
  // The note depends on the total entry count of any status, not on how many Same rows were
  // skipped, and it reports that total.
  if (result.entries.size() > SAME_ROW_CAP) {
    doc += fmt::format("<div style=\"padding:8px 16px;color:#aaa;font-size:12px\">{}</div>",
                       fmt::format(fmt::runtime(words.capped_note), result.entries.size()));
  }
  doc += "</div>";
}

// An error block has no pair number and no table; the two paths and the error sit on one box.
void append_error_block(std::string& doc, const ReportWords& words, std::string_view left, std::string_view right,
                        std::string_view error) {
  doc += fmt::format("<div class=\"pair\"><div class=\"pair-header\"><span class=\"badge badge-diff\">{}</span></div>",
                     words.badge_error);
  doc += fmt::format("<div class=\"pair-paths\">{}{} \u00B7 {}{}<br/>{}{}</div></div>", words.left, html_escape(left),
                     words.right, html_escape(right), words.error, html_escape(error));
}

// The script fills the empty summary numbers of append_head by the same ids as CARDS. Totals are
// written as plain integers.
void append_end(std::string& doc, const BatchSummary& s) {
  doc += fmt::format("<div class=\"footer\">{} \u00B7 {} \u00B7 {} \u00B7 {}</div>\n", VENDOR_LINE, VENDOR_WEB,
                     VENDOR_MAIL, PRODUCT);
  doc += "<script>\n";
  const std::array<std::pair<std::string_view, std::uint64_t>, 6> numbers{{{"total", s.total_pairs},
                                                                           {"same", s.same_count},
                                                                           {"diff", s.diff_count},
                                                                           {"added", s.total_added},
                                                                           {"removed", s.total_removed},
                                                                           {"changed", s.total_changed}}};
  for (const auto& [id, n] : numbers)
    doc += fmt::format("document.getElementById('{}').textContent = {};\n", id, n);
  doc += "</script>\n</body></html>";
}

// Worked example: 2.5 MiB are written as pieces of 1 MiB, 1 MiB and 0.5 MiB, and progress advances
// by each piece's size. A cancel or a failed write returns before commit, and the temporary file
// goes with `out`.
std::expected<void, std::string> replace_file(const std::string& path, std::string_view bytes,
                                              tasks::Progress* progress) {
  auto out = files::FileReplacement::begin(path);
  if (!out) return std::unexpected(std::move(out.error()));
  for (std::size_t at = 0; at < bytes.size(); at += WRITE_PIECE_BYTES) {
    if (tasks::is_cancelled(progress)) return std::unexpected(std::string(tasks::CANCELLED));
    const std::string_view piece = bytes.substr(at, WRITE_PIECE_BYTES);
    // The write error is returned unchanged to the caller.
    if (auto wrote = out->write(piece); !wrote) return wrote;
    tasks::advance(progress, piece.size());
  }
  // The last moment a cancel can take effect: once the file is replaced the
  // report is complete. Until then the temporary file goes with `out`.
  if (tasks::is_cancelled(progress)) return std::unexpected(std::string(tasks::CANCELLED));
  return out->commit();
}

}  // namespace report

// Pairs are compared one after another with the same progress. The cancel check comes after each
// comparison, because a cancelled comparison may itself return a failure that must not be reported
// as an error block.
std::expected<BatchSummary, Failure> write_batch_report_at(const std::vector<FolderPair>& pairs,
                                                           const std::string& output_path,
                                                           std::string_view time_text,
                                                           tasks::Progress* progress, ReportLanguage language) {
  const report::ReportWords& words = report::words_for(language);
  BatchSummary summary;
  summary.total_pairs = pairs.size();
  summary.output_path = output_path;
  std::string doc;
  report::append_head(doc, words, time_text, pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto& [left, right] = pairs[i];
    // Each pair uses default options.
    auto result = compare_dirs(left, right, DirDiffOptions{}, progress);
    if (tasks::is_cancelled(progress)) return std::unexpected(std::string(tasks::CANCELLED));
    if (!result) {
      // A failed pair counts as different but adds nothing to the added, removed and changed
      // totals.
      report::append_error_block(doc, words, left, right, report::pair_error_text(result.error(), language));
      ++summary.diff_count;
      continue;
    }
    // The truncation warning of a comparison is not shown.
    report::append_pair_block(doc, words, i + 1, left, right, *result);
    const auto& c = result->counts;
    if (c.changed == 0 && c.added == 0 && c.removed == 0) ++summary.same_count;
    else ++summary.diff_count;
    summary.total_added += c.added;
    summary.total_removed += c.removed;
    summary.total_changed += c.changed;
  }
  report::append_end(doc, summary);
  tasks::begin_phase(progress, "write", doc.size());
  // A write that failed because of a cancel reports CANCELLED, not CannotWrite. The Failure's
  // message text is Chinese in either language, and its parameters carry the path and the cause.
  if (auto written = report::replace_file(output_path, doc, progress); !written) {
    if (tasks::is_cancelled(progress)) return std::unexpected(std::string(tasks::CANCELLED));
    return std::unexpected(Failure(FailureKind::CannotWrite,
                                   fmt::format("写入报表失败 {}: {}", output_path, written.error()),
                                   {{"path", output_path}, {"cause", written.error()}}));
  }
  return summary;
}

std::expected<BatchSummary, Failure> write_batch_report(const std::vector<FolderPair>& pairs,
                                                        const std::string& output_path,
                                                        tasks::Progress* progress, ReportLanguage language) {
  // Stamps the report with the current UTC time, including its nanosecond fraction.
  return write_batch_report_at(pairs, output_path, report::now_rfc3339(), progress, language);
}

}  // namespace sidelane::dir
