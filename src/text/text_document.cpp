#include "text/text_document.h"

#include <algorithm>
#include <memory>

#include "encoding/encoding.h"
#include "files/regular_file.h"

namespace sidelane::text {
namespace {

// Zero bytes above this share of the checked bytes mean binary content.
constexpr double BINARY_ZERO_SHARE = 0.05;

// A UTF-16 code unit below U+0100 (its high byte zero) that text holds:
// tab, line feed, vertical tab, form feed, carriage return, printable ASCII
// and Latin-1. NUL, the other controls, DEL and the C1 controls are not.
constexpr bool is_text_latin_unit(unsigned unit) {
  return (unit >= 0x09 && unit <= 0x0D) || (unit >= 0x20 && unit <= 0x7E) || unit >= 0xA0;
}

constexpr bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Whether the zero bytes of head sit where UTF-16 text in this byte order
// puts them. Such text has a zero in the high byte of every ASCII and
// Latin-1 character, and in the low byte of the much rarer characters
// U+xx00 (U+4E00, the private use area's U+E000, a low surrogate such as
// the DE00 of U+1F600): the zeros gather at one byte parity. So every unit
// below U+0100 must be a text character, and such units must be at least
// twice as many as the U+xx00 ones outside surrogate pairs (whose zeros say
// nothing either way). Executables, images, archives and databases fail on
// their U+0000 units; zeros spread evenly over both parities fail on the
// count.
bool zeros_fit_utf16(std::string_view head, bool big_endian) {
  const std::size_t units = head.size() / 2;
  // A zero in a last byte that makes no unit is in no character.
  if (units == 0 || (head.size() % 2 == 1 && head.back() == '\0')) return false;
  const auto unit_at = [&](std::size_t i) {
    const auto first = static_cast<unsigned char>(head[2 * i]);
    const auto second = static_cast<unsigned char>(head[2 * i + 1]);
    return big_endian ? (first << 8 | second) : (second << 8 | first);
  };
  std::size_t latin = 0;
  std::size_t round = 0;
  for (std::size_t i = 0; i < units; ++i) {
    const unsigned unit = unit_at(i);
    if (is_high_surrogate(unit) && i + 1 < units && is_low_surrogate(unit_at(i + 1))) {
      ++i;
      continue;
    }
    if (unit <= 0xFF) {
      if (!is_text_latin_unit(unit)) return false;
      ++latin;
    } else if ((unit & 0xFF) == 0) {
      ++round;
    }
  }
  return latin >= 2 * round;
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
  memory::HugeVector<std::string_view> views;
  views.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) views.emplace_back(text->data() + offsets[i], lines[i].size());
  return LineList(std::move(text), std::move(views));
}

SplitText split_lines(std::string text) {
  auto owned = std::make_shared<const std::string>(std::move(text));
  LineScan scan = scan_lines(*owned);
  return {LineList(std::move(owned), std::move(scan.lines)), scan.counts};
}

std::string_view final_line_end(std::string_view text) {
  if (text.ends_with("\r\n")) return text.substr(text.size() - 2);
  if (text.ends_with('\n') || text.ends_with('\r')) return text.substr(text.size() - 1);
  return {};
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
  const std::string_view head = bytes.substr(0, std::min(size, BINARY_CHECK_BYTES));
  const auto zeros = static_cast<std::size_t>(std::ranges::count(head, '\0'));
  if (zeros == 0) return false;
  // UTF-16 text without a mark is the one kind of text full of zeros.
  if (zeros_fit_utf16(head, false) || zeros_fit_utf16(head, true)) return false;
  // Beyond that, a few stray zeros (a NUL written into a log) keep a file text.
  return static_cast<double>(zeros) / static_cast<double>(head.size()) > BINARY_ZERO_SHARE;
}

Failure unreadable(std::string_view path, std::string_view cause) {
  std::string message = "无法读取 ";
  message += path;
  message += "：";
  message += cause;
  return Failure(read_failure_kind(cause), std::move(message),
                 {{"path", std::string(path)}, {"cause", std::string(cause)}});
}

FailureKind read_failure_kind(std::string_view cause) {
  return cause == files::NOT_A_FILE ? FailureKind::NotAFile : FailureKind::CannotRead;
}

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
  auto bytes = FileBytes::read_into_memory(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return std::move(*bytes).into_string();
}

namespace {

std::expected<FileBytes, Failure> checked(const std::string& path, std::expected<FileBytes, std::string> bytes) {
  if (!bytes) return std::unexpected(unreadable(path, bytes.error()));
  if (looks_binary(bytes->view()))
    return std::unexpected(Failure(FailureKind::BinaryFile, path + " 是二进制文件，请使用文件夹对比或大文件字节对比",
                                   {{"path", path}}));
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
  doc.final_line_end = final_line_end(*owned);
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

std::expected<FileBytes, Failure> read_text_bytes(const std::string& path) {
  return checked(path, FileBytes::read(path));
}

std::expected<TextDocument, Failure> decode_text_document(const std::string& path, FileBytes bytes) {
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
  doc.final_line_end = final_line_end(all.substr(mark));
  doc.lines = LineList(std::make_shared<const FileBytes>(std::move(bytes)), std::move(scan.lines));
  return doc;
}

std::expected<TextDocument, Failure> load_text_document(const std::string& path) {
  auto bytes = read_text_bytes(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return decode_text_document(path, std::move(*bytes));
}

}  // namespace sidelane::text
