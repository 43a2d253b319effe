#include "merge/save_text.h"

#include <fmt/format.h>

#include "encoding/encoder.h"
#include "encoding/encoding.h"
#include "files/file_replace.h"

namespace sidelane::merge {
namespace {

// Text is joined and encoded in pieces of about this size: large enough for
// few system calls, small enough that a million-line save never holds a
// second copy of the whole text.
constexpr std::size_t CHUNK_BYTES = 1 << 20;

constexpr std::string_view CRLF = "\r\n";
constexpr std::string_view LF = "\n";

void encode_into(std::string_view utf8, SaveEncoding encoding, std::string& out) {
  switch (encoding) {
    case SaveEncoding::Utf8: out = utf8; return;
    case SaveEncoding::Utf16Le: out = encoding::encode_utf16(utf8, /*big_endian=*/false); return;
    case SaveEncoding::Utf16Be: out = encoding::encode_utf16(utf8, /*big_endian=*/true); return;
    case SaveEncoding::Gbk: out = encoding::encode_gbk(utf8); return;
  }
}

}  // namespace

SaveFormat save_format(std::string_view encoding_label, bool had_bom, std::string_view eol) {
  SaveFormat format;
  if (encoding_label == encoding::LABEL_GBK) format.encoding = SaveEncoding::Gbk;
  else if (encoding_label == encoding::LABEL_UTF16LE) format.encoding = SaveEncoding::Utf16Le;
  else if (encoding_label == encoding::LABEL_UTF16BE) format.encoding = SaveEncoding::Utf16Be;
  else format.encoding = SaveEncoding::Utf8;  // "UTF-8", "UTF-8 BOM" and anything unknown
  format.byte_order_mark = had_bom;
  // Lone CR is never written: every style but CRLF saves with LF.
  format.terminator = eol == "CRLF" ? CRLF : LF;
  return format;
}

std::string_view byte_order_mark(SaveEncoding encoding) {
  switch (encoding) {
    case SaveEncoding::Utf8: return "\xEF\xBB\xBF";
    case SaveEncoding::Utf16Le: return "\xFF\xFE";
    case SaveEncoding::Utf16Be: return "\xFE\xFF";
    case SaveEncoding::Gbk: return "";
  }
  return "";
}

std::expected<void, std::string> encode_lines(std::span<const std::string_view> lines, const SaveFormat& format,
                                              const ByteSink& sink) {
  if (format.byte_order_mark) {
    if (const std::string_view mark = byte_order_mark(format.encoding); !mark.empty()) {
      if (auto ok = sink(mark); !ok) return ok;
    }
  }
  // Lines are written exactly as given, even when one holds a CR or LF of
  // its own: that is the caller's text (a line edited or pasted with a
  // break in it), and reloading the file shows it as the lines it now is.
  // Splitting or stripping here would save something other than what the
  // user saw.
  std::string text;
  std::string encoded;
  text.reserve(CHUNK_BYTES + CHUNK_BYTES / 4);
  auto flush = [&]() -> std::expected<void, std::string> {
    if (text.empty()) return {};
    // Pieces end after a terminator, so no character is split between two.
    if (format.encoding == SaveEncoding::Utf8) {
      auto ok = sink(text);
      text.clear();
      return ok;
    }
    encode_into(text, format.encoding, encoded);
    text.clear();
    return sink(encoded);
  };
  for (std::string_view line : lines) {
    text += line;
    text += format.terminator;
    if (text.size() >= CHUNK_BYTES) {
      if (auto ok = flush(); !ok) return ok;
    }
  }
  return flush();
}

std::string encode_lines(std::span<const std::string_view> lines, const SaveFormat& format) {
  std::string bytes;
  (void)encode_lines(lines, format, [&](std::string_view piece) -> std::expected<void, std::string> {
    bytes += piece;
    return {};
  });
  return bytes;
}

std::expected<void, Failure> save_lines(const std::string& path, std::span<const std::string_view> lines,
                                        std::string_view encoding_label, bool had_bom, std::string_view eol) {
  auto fail = [&](const std::string& cause) {
    return std::unexpected(Failure(FailureKind::CannotWrite, fmt::format("保存失败 {}: {}", path, cause),
                                   {{"path", path}, {"cause", cause}}));
  };
  auto out = files::FileReplacement::begin(path);
  if (!out) return fail(out.error());
  const SaveFormat format = save_format(encoding_label, had_bom, eol);
  if (auto written = encode_lines(lines, format, [&](std::string_view piece) { return out->write(piece); }); !written)
    return fail(written.error());
  if (auto committed = out->commit(); !committed) return fail(committed.error());
  return {};
}

}  // namespace sidelane::merge
