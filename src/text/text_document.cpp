#include "text/text_document.h"

#include <algorithm>
#include <memory>

#include "encoding/encoding.h"

namespace sidelane::text {
namespace {

// The binary check looks no further than this.
constexpr std::size_t BINARY_CHECK_BYTES = 8192;
// Text may hold a stray zero byte (a NUL written into a log, a test file of
// control characters): one per started KiB is taken as text. Compressed data
// (images, archives, document streams) holds about four per KiB.
constexpr std::size_t STRAY_ZERO_SPAN = 1024;
// ...and only among at least this many bytes per zero.
constexpr std::size_t STRAY_ZERO_MIN_TEXT = 16;
// A UTF-16 code unit holding a zero byte that text holds: U+0000..U+00FF
// other than NUL, the C0 controls (bar tab, line feed, vertical tab, form
// feed and carriage return), DEL and the C1 controls; or U+xx00 in the
// alphabets, symbols, CJK and Hangul (U+0100..U+9FFF, U+AC00..U+D7FF), not
// in Yi, the surrogates or the private use area.
constexpr bool is_text_unit(unsigned char high, unsigned char low) {
  if (high == 0) return (low >= 0x09 && low <= 0x0D) || (low >= 0x20 && low <= 0x7E) || low >= 0xA0;
  if (low == 0) return high <= 0x9F || (high >= 0xAC && high <= 0xD7);
  return true;
}

// Whether the zero bytes sit where UTF-16 text without a mark has them:
// more of them at one parity, the high bytes of its ASCII and Latin-1
// characters, than at the other, and each in a code unit that is a text
// character. Executables, images, archives and databases fail at once on
// their U+0000 units; the stray zeros of compressed data fall on both
// parities alike and one in five in a unit no text holds.
bool looks_like_utf16(std::string_view head, std::size_t even_zeros, std::size_t odd_zeros) {
  if (odd_zeros == even_zeros) return false;
  // Zeros at odd offsets are the high bytes of little-endian units.
  const std::size_t high_at = odd_zeros > even_zeros ? 1 : 0;
  for (std::size_t unit = 0; unit + 1 < head.size(); unit += 2) {
    const auto high = static_cast<unsigned char>(head[unit + high_at]);
    const auto low = static_cast<unsigned char>(head[unit + 1 - high_at]);
    if ((high == 0 || low == 0) && !is_text_unit(high, low)) return false;
  }
  return true;
}

}  // namespace

LineList LineList::from_strings(std::span<const std::string> lines) {
  auto text = std::make_shared<std::string>();
  std::size_t total = 0;
  for (const auto& line : lines) total += line.size();
  text->reserve(total);
  std::vector<std::size_t> offsets;
  offsets.reserve(lines.size());
  for (const auto& line : lines) {
    offsets.push_back(text->size());
    text->append(line);
  }
  HugeVector<std::string_view> views;
  views.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) views.emplace_back(text->data() + offsets[i], lines[i].size());
  return LineList(std::move(text), std::move(views));
}

SplitText split_lines(std::string text) {
  auto owned = std::make_shared<const std::string>(std::move(text));
  LineScan scan = scan_lines(*owned);
  return {LineList(std::move(owned), std::move(scan.lines)), scan.counts};
}

std::string_view classify_eol(const TerminatorCounts& c) {
  if (c.crlf > 0) return (c.lf == 0 && c.cr == 0) ? EOL_CRLF : EOL_MIXED;
  if (c.lf == 0) return c.cr == 0 ? EOL_NONE : EOL_CR;
  return c.cr == 0 ? EOL_LF : EOL_MIXED;
}

bool looks_binary(std::string_view bytes) {
  const std::size_t size = bytes.size();
  // A UTF-16 byte-order mark skips the check; a UTF-8 one does not.
  if (size >= 2) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) return false;
  }
  const std::size_t n = std::min(size, BINARY_CHECK_BYTES);
  std::size_t even = 0;
  std::size_t odd = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] == '\0') ++((i % 2 == 0) ? even : odd);
  }
  const std::size_t zeros = even + odd;
  if (zeros == 0) return false;
  // A stray zero among text, not a file of little else.
  const bool stray = zeros <= (n + STRAY_ZERO_SPAN - 1) / STRAY_ZERO_SPAN && zeros * STRAY_ZERO_MIN_TEXT < n;
  if (stray) return false;
  // Beyond a stray zero, text in UTF-8 or GBK holds none; UTF-16 text
  // without a mark is the one kind of text that does.
  return n < 2 || !looks_like_utf16(bytes.substr(0, n), even, odd);
}

std::string unreadable(std::string_view path, std::string_view cause) {
  std::string message = "无法读取 ";
  message += path;
  message += "：";
  message += cause;
  return message;
}

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
  auto bytes = FileBytes::read_into_memory(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return std::move(*bytes).into_string();
}

namespace {

std::expected<FileBytes, std::string> checked(const std::string& path, std::expected<FileBytes, std::string> bytes) {
  if (!bytes) return std::unexpected(unreadable(path, bytes.error()));
  if (looks_binary(bytes->view())) return std::unexpected(path + " 是二进制文件，请使用文件夹对比或大文件字节对比");
  return bytes;
}

TextDocumentInfo summary(const std::string& path, std::uint64_t size, std::string encoding, bool had_bom,
                         std::size_t replacement_chars, const LineScan& scan) {
  return {path,          size, std::move(encoding), had_bom, scan.lines.size(), std::string(classify_eol(scan.counts)),
          replacement_chars};
}

// Text other than UTF-8 is decoded into a new buffer and split there.
TextDocument decode_into_copy(const std::string& path, FileBytes bytes) {
  const std::uint64_t size = bytes.view().size();
  encoding::DecodedText decoded = encoding::detect_and_decode(bytes.view());
  bytes = FileBytes::from_string({});  // the raw bytes are not needed any more
  auto owned = std::make_shared<const std::string>(std::move(decoded.text));
  LineScan scan = scan_lines(*owned);
  TextDocument doc;
  doc.info = summary(path, size, std::move(decoded.encoding), decoded.had_bom, decoded.replacement_chars, scan);
  doc.lines = LineList(std::move(owned), std::move(scan.lines));
  return doc;
}

// A first look that keeps files which are plainly not UTF-8 (GBK, UTF-16)
// from being cut into lines before they are decoded. It only chooses the way
// to the same result: the whole text is checked either way.
constexpr std::size_t UTF8_PROBE_BYTES = 64 * 1024;

bool probably_utf8(std::string_view bytes) {
  if (bytes.size() <= UTF8_PROBE_BYTES) return true;
  return encoding::may_be_utf8(bytes.substr(0, UTF8_PROBE_BYTES));
}

}  // namespace

std::expected<FileBytes, std::string> read_text_bytes(const std::string& path) {
  return checked(path, FileBytes::read(path));
}

std::expected<TextDocument, std::string> decode_text_document(const std::string& path, FileBytes bytes) {
  const std::string_view all = bytes.view();
  if (!probably_utf8(all)) return decode_into_copy(path, std::move(bytes));

  // UTF-8 decodes to itself: the lines are cut straight from the file's bytes
  // in the same pass that looks for zero bytes and non-ASCII ones, which
  // then spare the encoding check its own passes.
  const std::size_t mark = all.starts_with(encoding::UTF8_MARK) ? encoding::UTF8_MARK.size() : 0;
  LineScan scan = scan_lines(all.substr(mark));
  if (!bytes.intact()) {
    // The file shrank while mapped and read partly as zeros: read it again.
    auto again = checked(path, FileBytes::read_into_memory(path));
    if (!again) return std::unexpected(std::move(again.error()));
    return decode_text_document(path, std::move(*again));
  }
  const auto utf8 = encoding::view_as_utf8(all, {scan.has_zero, !scan.ascii});
  if (!utf8) return decode_into_copy(path, std::move(bytes));

  TextDocument doc;
  doc.info = summary(path, all.size(), std::string(utf8->encoding), utf8->had_bom, utf8->replacement_chars, scan);
  doc.lines = LineList(std::make_shared<const FileBytes>(std::move(bytes)), std::move(scan.lines));
  return doc;
}

std::expected<TextDocument, std::string> load_text_document(const std::string& path) {
  auto bytes = read_text_bytes(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return decode_text_document(path, std::move(*bytes));
}

}  // namespace sidelane::text
