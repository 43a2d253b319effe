/*
 * Tests for the batch folder comparison report. Each test builds left and right trees in a
 * temporary folder and calls write_batch_report_at with a fixed generation time, so the output can
 * be checked exactly. Checks either compare the written file byte for byte against expected_head,
 * hand-built pair blocks and expected_end, or search it for pieces. The returned summary's counts
 * must agree with the numbers that the closing script assigns to the cards. The formatting helpers
 * in report and the failure paths of writing the file are also covered.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../support/temp_dir.h"
#include "dir/batch_report.h"
#include "tree_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace sidelane::dir;
using sidelane::test_support::BASE_MS;
using sidelane::test_support::put_dir;
using sidelane::test_support::put_file;
using sidelane::test_support::TempDir;

// Fixed generation time passed to every report, so the head's meta line can be reproduced; it is
// the string that rfc3339_utc gives for 1704164645 s and 500000000 ns in Times.
constexpr std::string_view TIME = "2024-01-02T03:04:05.5Z";

// Opens in binary mode so the bytes, UTF-8 text included, are compared exactly as written; a file
// that cannot be opened yields no bytes, so the comparison that follows fails instead of crashing.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The document head exactly as the report writes it, line by line.
std::string expected_head(std::string_view time, std::size_t pairs) {
  // The summary cards' number divs are empty here because the counts are filled in only by the
  // script that expected_end writes, so the head depends on nothing but the time and the pair
  // count.
  std::string s;
  for (std::string_view line :
       {"<!DOCTYPE html>", "<html lang=\"zh-CN\">", "<head>", "<meta charset=\"UTF-8\">",
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">",
        "<title>Sidelane 批量对比报表</title>", "<style>",
        "body { font-family: -apple-system, 'Segoe UI', sans-serif; margin: 0; padding: 24px; background: #f5f5f5; "
        "color: #333; }",
        "h1 { font-size: 22px; margin: 0 0 4px; }", ".meta { color: #888; font-size: 13px; margin-bottom: 20px; }",
        ".summary { display: flex; gap: 16px; margin-bottom: 24px; flex-wrap: wrap; }",
        ".summary-card { background: #fff; border-radius: 10px; padding: 16px 20px; box-shadow: 0 1px 3px "
        "rgba(0,0,0,.08); min-width: 100px; }",
        ".summary-card .num { font-size: 28px; font-weight: 700; }",
        ".summary-card .label { font-size: 12px; color: #888; }",
        ".pair { background: #fff; border-radius: 10px; margin-bottom: 16px; overflow: hidden; box-shadow: 0 1px "
        "3px rgba(0,0,0,.08); }",
        ".pair-header { padding: 12px 16px; border-bottom: 1px solid #eee; display: flex; align-items: center; gap: "
        "8px; }",
        ".pair-header .badge { font-size: 11px; padding: 2px 8px; border-radius: 10px; font-weight: 600; }",
        ".badge-same { background: #e8f5e9; color: #2e7d32; }", ".badge-diff { background: #fff3e0; color: #e65100; }",
        ".pair-paths { font-size: 12px; color: #666; word-break: break-all; padding: 8px 16px; }",
        "table { width: 100%; border-collapse: collapse; font-size: 13px; }",
        "th { text-align: left; padding: 8px 16px; background: #fafafa; border-bottom: 1px solid #eee; font-weight: "
        "600; color: #555; }",
        "td { padding: 6px 16px; border-bottom: 1px solid #f0f0f0; }", "tr:last-child td { border-bottom: none; }",
        ".status-same { color: #2e7d32; }", ".status-changed { color: #e65100; }",
        ".status-added { color: #1565c0; }", ".status-removed { color: #c62828; }",
        ".path-cell { font-family: 'Consolas', monospace; font-size: 12px; }",
        ".footer { margin-top: 24px; text-align: center; color: #aaa; font-size: 12px; }", "</style>", "</head>",
        "<body>", "<h1>Sidelane 批量对比报表</h1>"}) {
    s += line;
    s += '\n';
  }
  // pairs is the number of folder pairs passed in, error pairs included: in
  // PairAndErrorBlocksByteForByte the missing folder still counts toward 3.
  s += "<div class=\"meta\">生成时间：" + std::string(time) + " \xEF\xBE\xB7 共 " + std::to_string(pairs) +
       " 对文件夹</div>\n";
  s += "<div class=\"summary\">\n";
  s += "  <div class=\"summary-card\"><div class=\"num\" id=\"total\"></div><div class=\"label\">对比对数</div></div>\n";
  s += "  <div class=\"summary-card\"><div class=\"num\" style=\"color:#2e7d32\" id=\"same\"></div><div "
       "class=\"label\">完全一致</div></div>\n";
  s += "  <div class=\"summary-card\"><div class=\"num\" style=\"color:#e65100\" id=\"diff\"></div><div "
       "class=\"label\">存在差异</div></div>\n";
  s += "  <div class=\"summary-card\"><div class=\"num\" style=\"color:#1565c0\" id=\"added\"></div><div "
       "class=\"label\">新增文件</div></div>\n";
  s += "  <div class=\"summary-card\"><div class=\"num\" style=\"color:#c62828\" id=\"removed\"></div><div "
       "class=\"label\">删除文件</div></div>\n";
  s += "  <div class=\"summary-card\"><div class=\"num\" style=\"color:#e65100\" id=\"changed\"></div><div "
       "class=\"label\">改动文件</div></div>\n";
  s += "</div>\n";
  return s;
}

// Parameters follow the order of the card ids in expected_head; each becomes one textContent
// assignment, so a count sent to the wrong card shows up as a mismatch.
std::string expected_end(std::uint64_t total, std::uint64_t same, std::uint64_t diff, std::uint64_t added,
                         std::uint64_t removed, std::uint64_t changed) {
  std::string s =
      "<div class=\"footer\">Sidelane project \xC2\xB7 https://sidelane.example.org \xC2\xB7 "
      "contact@sidelane.example.org \xC2\xB7 Sidelane v1.0.0</div>\n<script>\n";
  // Array order fixes the order of the script lines, which must match the report's own order since
  // the whole document is compared as one string.
  const std::pair<const char*, std::uint64_t> numbers[] = {{"total", total}, {"same", same},       {"diff", diff},
                                                           {"added", added}, {"removed", removed}, {"changed", changed}};
  for (const auto& [id, n] : numbers)
    s += "document.getElementById('" + std::string(id) + "').textContent = " + std::to_string(n) + ";\n";
  s += "</script>\n</body></html>";
  return s;
}

// With no pairs the document is the head followed directly by the end, with no pair blocks
// between, and output_path echoes the path given.
TEST(BatchReport, EmptyPairList) {
  TempDir dir;
  const std::string out = (dir.path() / "report.html").string();
  auto summary = write_batch_report_at({}, out, TIME);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->total_pairs, 0u);
  EXPECT_EQ(summary->same_count + summary->diff_count + summary->total_added + summary->total_removed +
                summary->total_changed,
            0u);
  EXPECT_EQ(summary->output_path, out);
  EXPECT_EQ(slurp(out), expected_head(TIME, 0) + expected_end(0, 0, 0, 0, 0, 0));
}

TEST(BatchReport, PairAndErrorBlocksByteForByte) {
  TempDir dir;
  const fs::path L = dir.path() / "L";
  const fs::path R = dir.path() / "R";
  put_file(L, "a.txt", std::string(1536, 'a'), 0);
  // a.txt has equal bytes but mtimes 0 and 1500 ms; it is reported same, and its row shows mtime
  // 0.
  put_file(R, "a.txt", std::string(1536, 'a'), 1500);  // hashed, same
  // 86399999 ms is one millisecond short of a day, so the time column truncates to the day's last
  // second rather than rounding up.
  put_file(L, "gone & <old>.txt", std::string(1023, 'g'), 86399999);
  put_file(R, "new \"q\" 'a'.bin", std::string(1048576, 'n'), BASE_MS);
  // t is a file on the left and a folder on the right; the report calls this a type change, counts
  // it in total_changed and shows the file's 1B size.
  put_file(L, "t", "x", BASE_MS);
  put_dir(R, "t", BASE_MS);
  put_dir(L, "", BASE_MS);
  put_dir(R, "", BASE_MS);
  const std::string out = (dir.path() / "report.html").string();
  // The trailing & checks that error blocks escape paths too; it appears as &amp; below.
  const std::string missing = (dir.path() / "nope&").string();
  // A differing pair, a missing left folder, and a folder against itself: diff_count 2 covers the
  // first pair and the error pair, and same_count 1 is the third pair.
  auto summary = write_batch_report_at({{L.string(), R.string()}, {missing, R.string()}, {L.string(), L.string()}},
                                       out, TIME);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->total_pairs, 3u);
  EXPECT_EQ(summary->same_count, 1u);
  EXPECT_EQ(summary->diff_count, 2u);
  EXPECT_EQ(summary->total_added, 1u);
  EXPECT_EQ(summary->total_removed, 1u);
  EXPECT_EQ(summary->total_changed, 1u);

  const std::string table_head =
      "<table>\n<thead><tr><th>状态</th><th>路径</th><th>大小</th><th>修改时间</th></tr></thead>\n<tbody>";
  std::string expected = expected_head(TIME, 3);
  // Blocks are numbered by position in the pair list; the error pair uses #2 without showing it,
  // so the identical pair is #3.
  expected += "<div class=\"pair\">\n<div class=\"pair-header\"><span class=\"badge badge-diff\">差异</span> <span "
              "style=\"color:#888;font-size:13px\">#1</span></div>\n";
  expected += "<div class=\"pair-paths\">左侧: " + L.string() + "<br/>右侧: " + R.string() + "</div>\n";
  expected += table_head;
  expected += "<tr><td class=\"status-same\">相同</td><td class=\"path-cell\">a.txt</td><td>1.5KB</td><td>1970-01-01 "
              "00:00:00</td></tr>";
  expected += "<tr><td class=\"status-removed\">删除</td><td class=\"path-cell\">gone &amp; &lt;old&gt;.txt</td>"
              "<td>1023B</td><td>1970-01-01 23:59:59</td></tr>";
  expected += "<tr><td class=\"status-added\">新增</td><td class=\"path-cell\">new &quot;q&quot; 'a'.bin</td>"
              "<td>1.0MB</td><td>2024-01-02 03:04:05</td></tr>";
  expected += "<tr><td class=\"status-changed\">类型变化</td><td class=\"path-cell\">t</td><td>1B</td><td>2024-01-02 "
              "03:04:05</td></tr>";
  expected += "</tbody></table></div>";
  // An error block has no newlines and no table, and it joins the two paths with a separator
  // instead of <br/>.
  expected += "<div class=\"pair\"><div class=\"pair-header\"><span class=\"badge badge-diff\">错误</span></div>"
              "<div class=\"pair-paths\">左侧: " + dir.path().string() + "/nope&amp; \xC2\xB7 右侧: " + R.string() +
              "<br/>错误: 左侧不是目录：" + dir.path().string() + "/nope&amp;</div></div>";
  // Comparing L with itself lists every entry as same, with t as a plain file.
  expected += "<div class=\"pair\">\n<div class=\"pair-header\"><span class=\"badge badge-same\">一致</span> <span "
              "style=\"color:#888;font-size:13px\">#3</span></div>\n";
  expected += "<div class=\"pair-paths\">左侧: " + L.string() + "<br/>右侧: " + L.string() + "</div>\n";
  expected += table_head;
  expected += "<tr><td class=\"status-same\">相同</td><td class=\"path-cell\">a.txt</td><td>1.5KB</td><td>1970-01-01 "
              "00:00:00</td></tr>";
  expected += "<tr><td class=\"status-same\">相同</td><td class=\"path-cell\">gone &amp; &lt;old&gt;.txt</td>"
              "<td>1023B</td><td>1970-01-01 23:59:59</td></tr>";
  expected += "<tr><td class=\"status-same\">相同</td><td class=\"path-cell\">t</td><td>1B</td><td>2024-01-02 "
              "03:04:05</td></tr>";
  expected += "</tbody></table></div>";
  expected += expected_end(3, 1, 2, 1, 1, 1);
  EXPECT_EQ(slurp(out), expected);
}

// Sixty "same" entries: fifty rows and the note with the entry count.
TEST(BatchReport, SameRowsAreCappedAtFifty) {
  TempDir dir;
  const fs::path L = dir.path() / "L";
  // Names are padded to two digits so that name order matches number order; f49 present and f50
  // absent then show the rows kept are the first fifty by name.
  for (int i = 0; i < 60; ++i) put_file(L, "f" + std::string(i < 10 ? "0" : "") + std::to_string(i), "same");
  const std::string out = (dir.path() / "r.html").string();
  auto summary = write_batch_report_at({{L.string(), L.string()}}, out, TIME);
  ASSERT_TRUE(summary);
  // same_count counts identical pairs, not identical files.
  EXPECT_EQ(summary->same_count, 1u);
  const std::string doc = slurp(out);
  std::size_t rows = 0;
  for (std::size_t at = doc.find("<tr><td class=\"status-same\">"); at != std::string::npos;
       at = doc.find("<tr><td class=\"status-same\">", at + 1))
    ++rows;
  EXPECT_EQ(rows, 50u);
  EXPECT_NE(doc.find("f49</td>"), std::string::npos);
  EXPECT_EQ(doc.find("f50</td>"), std::string::npos);
  // The note follows the table inside the pair block and gives the pair's entry count, 60.
  EXPECT_NE(doc.find("</tbody></table><div style=\"padding:8px 16px;color:#aaa;font-size:12px\">仅显示前 50 "
                     "个相同文件，共 60 个条目</div></div>"),
            std::string::npos);
  EXPECT_NE(doc.find("badge-same\">一致"), std::string::npos);
}

TEST(BatchReport, OtherStatusesAreNeverCapped) {
  TempDir dir;
  const fs::path L = dir.path() / "L";
  const fs::path R = dir.path() / "R";
  for (int i = 0; i < 60; ++i) {
    put_file(L, "c" + std::to_string(i), "left");
    // Contents of 4 and 6 bytes make every file changed.
    put_file(R, "c" + std::to_string(i), "right!");
  }
  const std::string out = (dir.path() / "r.html").string();
  auto summary = write_batch_report_at({{L.string(), R.string()}}, out, TIME);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->total_changed, 60u);
  const std::string doc = slurp(out);
  std::size_t rows = 0;
  for (std::size_t at = doc.find("<tr><td class=\"status-changed\">改动"); at != std::string::npos;
       at = doc.find("<tr><td class=\"status-changed\">改动", at + 1))
    ++rows;
  EXPECT_EQ(rows, 60u);
  // No row here is same, yet the note still appears with 60, so it is triggered by the pair having
  // more than fifty entries, not by same rows being dropped.
  EXPECT_NE(doc.find("仅显示前 50 个相同文件，共 60 个条目"), std::string::npos);
}

TEST(BatchReport, NoNoteAtFiftyEntries) {
  TempDir dir;
  const fs::path L = dir.path() / "L";
  for (int i = 0; i < 50; ++i) put_file(L, "f" + std::to_string(100 + i), "x");
  const std::string out = (dir.path() / "r.html").string();
  ASSERT_TRUE(write_batch_report_at({{L.string(), L.string()}}, out, TIME));
  // Exactly fifty entries gives no note: the note needs strictly more than fifty.
  EXPECT_EQ(slurp(out).find("仅显示前"), std::string::npos);
}

TEST(BatchReport, ReplacesAnEarlierReport) {
  TempDir dir;
  const std::string out = (dir.path() / "r.html").string();
  put_file(dir.path(), "r.html", "old report");
  ASSERT_TRUE(write_batch_report_at({}, out, TIME));
  EXPECT_EQ(slurp(out).substr(0, 15), "<!DOCTYPE html>");
  // Only r.html remains in the folder, so replacing the old report leaves no temporary file beside
  // it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(BatchReport, WriteFailures) {
  TempDir dir;
  const std::string missing = (dir.path() / "no/such/r.html").string();
  auto a = write_batch_report_at({}, missing, TIME);
  ASSERT_FALSE(a);
  // The message is the fixed prefix, the path, then the system's text for the failed call.
  EXPECT_EQ(a.error(), "写入报表失败 " + missing + ": No such file or directory");
  // A folder in the way: the rename fails and leaves nothing behind.
  put_file(dir.path(), "folder/keep.txt", "keep");
  const std::string folder = (dir.path() / "folder").string();
  auto b = write_batch_report_at({}, folder, TIME);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error(), "写入报表失败 " + folder + ": Is a directory");
  // One entry, the folder itself, means the failed write left no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  EXPECT_EQ(slurp(dir.path() / "folder/keep.txt"), "keep");
}

// One report of every block in each language: the words the report writes
// itself follow the language, the paths and the layout do not.
TEST(BatchReport, WordsFollowTheLanguage) {
  TempDir dir;
  const fs::path L = dir.path() / "L";
  const fs::path R = dir.path() / "R";
  put_file(L, "same.txt", "s");
  put_file(R, "same.txt", "s");
  put_file(L, "edit.txt", "left");
  put_file(R, "edit.txt", "right!");
  put_file(L, "gone.txt", "g");
  put_file(R, "new.txt", "n");
  put_file(L, "t", "x");
  put_dir(R, "t");
  // Fifty-five same entries in L/many make the fourth pair identical but over the cap, so its note
  // gives 55.
  for (int i = 0; i < 55; ++i) put_file(L, "many/s" + std::to_string(100 + i), "s");
  const std::string missing_left = (dir.path() / "no-left").string();
  const std::string missing_right = (dir.path() / "no-right").string();
  // diff_count is 3 because both error pairs count as different alongside the first pair.
  const std::vector<FolderPair> pairs{{L.string(), R.string()},
                                      {missing_left, R.string()},
                                      {L.string(), missing_right},
                                      {(L / "many").string(), (L / "many").string()}};
  struct Case {
    ReportLanguage language;
    std::vector<std::string> pieces;  // in document order
  };
  const Case cases[] = {
      {ReportLanguage::Chinese,
       {"<html lang=\"zh-CN\">", "<title>Sidelane 批量对比报表</title>", "<h1>Sidelane 批量对比报表</h1>",
        "<div class=\"meta\">生成时间：" + std::string(TIME) + " \xEF\xBE\xB7 共 4 对文件夹</div>",
        "<div class=\"label\">对比对数</div>", "<div class=\"label\">改动文件</div>",
        "<span class=\"badge badge-diff\">差异</span>", "左侧: " + L.string() + "<br/>右侧: " + R.string(),
        "<th>状态</th><th>路径</th><th>大小</th><th>修改时间</th>", "status-changed\">改动</td>",
        "status-removed\">删除</td>", "status-added\">新增</td>", "status-same\">相同</td>",
        "status-changed\">类型变化</td>", "<span class=\"badge badge-diff\">错误</span>",
        "左侧: " + missing_left + " \xC2\xB7 右侧: " + R.string() + "<br/>错误: 左侧不是目录：" + missing_left,
        "<br/>错误: 右侧不是目录：" + missing_right, "<span class=\"badge badge-same\">一致</span>",
        "仅显示前 50 个相同文件，共 55 个条目"}},
      {ReportLanguage::English,
       {"<html lang=\"en\">", "<title>Sidelane Batch Comparison Report</title>",
        "<h1>Sidelane Batch Comparison Report</h1>",
        "<div class=\"meta\">Generated: " + std::string(TIME) + " \xC2\xB7 Folder pairs: 4</div>",
        "<div class=\"label\">Pairs compared</div>", "<div class=\"label\">Changed files</div>",
        "<span class=\"badge badge-diff\">Different</span>", "Left: " + L.string() + "<br/>Right: " + R.string(),
        "<th>Status</th><th>Path</th><th>Size</th><th>Modified</th>", "status-changed\">Changed</td>",
        "status-removed\">Removed</td>", "status-added\">Added</td>", "status-same\">Same</td>",
        "status-changed\">Type changed</td>", "<span class=\"badge badge-diff\">Error</span>",
        "Left: " + missing_left + " \xC2\xB7 Right: " + R.string() +
            "<br/>Error: The left side is not a folder: " + missing_left,
        "<br/>Error: The right side is not a folder: " + missing_right,
        "<span class=\"badge badge-same\">Identical</span>",
        "Only the first 50 identical files are shown, of 55 entries"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.language));
    // Both languages write to the same path, so the second run replaces the first report.
    const std::string out = (dir.path() / "r.html").string();
    auto summary = write_batch_report_at(pairs, out, TIME, nullptr, c.language);
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->diff_count, 3u);
    const std::string doc = slurp(out);
    // Each piece is searched from the end of the previous match, so the pieces must appear in this
    // order; a missing piece leaves the position unchanged, so later pieces are still checked.
    std::size_t at = 0;
    for (const auto& piece : c.pieces) {
      const std::size_t found = doc.find(piece, at);
      EXPECT_NE(found, std::string::npos) << piece;
      if (found != std::string::npos) at = found + piece.size();
    }
    if (c.language == ReportLanguage::English) {
      // Nothing beyond U+07FF: no CJK, no full-width or half-width forms.
      for (const unsigned char byte : doc) ASSERT_LT(byte, 0xE0) << doc;
    }
  }
}

TEST(BatchReport, Sizes) {
  using report::format_size;
  EXPECT_EQ(format_size(0), "0B");
  EXPECT_EQ(format_size(512), "512B");
  EXPECT_EQ(format_size(1023), "1023B");
  EXPECT_EQ(format_size(1024), "1.0KB");
  EXPECT_EQ(format_size(1536), "1.5KB");
  // 1048575 bytes is about 1023.999 KB; the unit stays KB until 1048576, and one decimal rounds it
  // to 1024.0KB.
  EXPECT_EQ(format_size(1048575), "1024.0KB");
  EXPECT_EQ(format_size(1048576), "1.0MB");
  // Seven bytes over 5 MB still print as 5.0MB, since one decimal drops them.
  EXPECT_EQ(format_size(5 * 1048576 + 7), "5.0MB");
  EXPECT_EQ(format_size(1073741824), "1.0GB");
  // GB is the largest unit, so 3 << 40 bytes prints as 3072.0GB.
  EXPECT_EQ(format_size(3ull << 40), "3072.0GB");
}

TEST(BatchReport, Times) {
  using report::format_mtime;
  EXPECT_EQ(format_mtime(0), "1970-01-01 00:00:00");
  // format_mtime takes milliseconds, and negative values are clamped to the epoch.
  EXPECT_EQ(format_mtime(-5), "1970-01-01 00:00:00");
  EXPECT_EQ(format_mtime(BASE_MS), "2024-01-02 03:04:05");
  EXPECT_EQ(format_mtime(951782400000), "2000-02-29 00:00:00");
  // format_mtime has no upper limit and prints a five-digit year.
  EXPECT_EQ(format_mtime(253402300800000), "10000-01-01 00:00:00");
  using report::rfc3339_utc;
  EXPECT_EQ(rfc3339_utc(0, 0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(rfc3339_utc(1704164645, 500000000), "2024-01-02T03:04:05.5Z");
  // The fraction drops trailing zeros (500000000 gives .5), keeps all nine digits when needed (123
  // gives .000000123), and is left out at zero.
  EXPECT_EQ(rfc3339_utc(1704164645, 123), "2024-01-02T03:04:05.000000123Z");
  EXPECT_EQ(rfc3339_utc(253402300799, 0), "9999-12-31T23:59:59Z");
  // Unlike format_mtime, the first second that would need a five-digit year gives "unknown".
  EXPECT_EQ(rfc3339_utc(253402300800, 0), "unknown");
  const std::string now = report::now_rfc3339();
  // now is not fixed, so only its shape is checked: position 10 is the T after the ten-character
  // date part.
  EXPECT_EQ(now.back(), 'Z');
  EXPECT_EQ(now[10], 'T');
}

TEST(BatchReport, Escaping) {
  // The single quote passes through unescaped, which matches the 'a' in the added row of
  // PairAndErrorBlocksByteForByte.
  EXPECT_EQ(report::html_escape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e'f");
  // Escaping is applied again to text that already holds an entity: its & becomes &amp;.
  EXPECT_EQ(report::html_escape("&lt;"), "&amp;lt;");
}

}  // namespace
