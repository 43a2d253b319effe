#include "bigfile/chunk_text.h"

#include <algorithm>
#include <cstring>

#include "memory/mapping_guard.h"

namespace sidelane::bigfile {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr std::string_view UTF16LE_BOM = "\xFF\xFE";
constexpr std::string_view UTF16BE_BOM = "\xFE\xFF";
// The longest UTF-8 sequence; a cut can leave at most this minus one bytes.
constexpr std::size_t MAX_UTF8_SEQUENCE = 4;

// Length of a UTF-8 sequence from its lead byte; 0 for a continuation or an
// invalid lead.
std::size_t utf8_sequence_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The prefix without a final UTF-8 sequence that the cut left incomplete;
// unchanged when the end holds none.
std::string_view without_cut_sequence(std::string_view prefix) {
  const std::size_t n = prefix.size();
  for (std::size_t back = 1; back < MAX_UTF8_SEQUENCE && back <= n; ++back) {
    const auto byte = static_cast<unsigned char>(prefix[n - back]);
    if ((byte & 0xC0) == 0x80) continue;  // continuation: keep looking for its lead
    const std::size_t length = utf8_sequence_length(byte);
    return length > back ? prefix.substr(0, n - back) : prefix;
  }
  return prefix;
}

}  // namespace

std::string label_of_prefix(std::string_view prefix, std::uint64_t file_size) {
  std::string label = encoding::detect_and_decode(prefix).encoding;
  if (file_size <= prefix.size() || label != encoding::LABEL_GBK) return label;
  const std::string_view whole = without_cut_sequence(prefix);
  if (whole.size() == prefix.size() || whole.empty()) return label;
  std::string retry = encoding::detect_and_decode(whole).encoding;
  return retry == encoding::LABEL_UTF8 ? retry : label;
}

std::string sniff_encoding(const MappedFile& file) {
  const std::string_view bytes = file.bytes();
  std::string prefix(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), ENCODING_SNIFF_BYTES)), '\0');
  // An empty file has no mapping (a null pointer that memcpy may not get).
  if (!prefix.empty() &&
      memory::run_guarded([&] { std::memcpy(prefix.data(), bytes.data(), prefix.size()); }) != nullptr)
    return {};
  return label_of_prefix(prefix, file.size());
}

encoding::Encoding decoder_for_label(std::string_view label) {
  if (label == encoding::LABEL_GBK) return encoding::Encoding::Gbk;
  if (label == encoding::LABEL_UTF16LE) return encoding::Encoding::Utf16Le;
  if (label == encoding::LABEL_UTF16BE) return encoding::Encoding::Utf16Be;
  return encoding::Encoding::Utf8;
}

StretchDecoder stretch_decoder(std::string_view head, encoding::Encoding file_decoder) {
  if (head.starts_with(UTF8_BOM)) return {encoding::Encoding::Utf8, UTF8_BOM.size(), encoding::LABEL_UTF8_BOM};
  if (head.starts_with(UTF16LE_BOM)) return {encoding::Encoding::Utf16Le, UTF16LE_BOM.size(), encoding::LABEL_UTF16LE};
  if (head.starts_with(UTF16BE_BOM)) return {encoding::Encoding::Utf16Be, UTF16BE_BOM.size(), encoding::LABEL_UTF16BE};
  switch (file_decoder) {
    case encoding::Encoding::Gbk:
      return {file_decoder, 0, encoding::LABEL_GBK};
    case encoding::Encoding::Utf16Le:
      return {file_decoder, 0, encoding::LABEL_UTF16LE};
    case encoding::Encoding::Utf16Be:
      return {file_decoder, 0, encoding::LABEL_UTF16BE};
    case encoding::Encoding::Utf8:
      break;
  }
  return {encoding::Encoding::Utf8, 0, encoding::LABEL_UTF8};
}

void split_decoded_lines(StretchText& out, bool ends_with_line_feed) {
  const std::string_view text = out.text;
  out.lines.clear();
  std::size_t start = 0;
  while (true) {
    const std::size_t feed = text.find('\n', start);
    std::string_view piece = text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
    while (piece.ends_with('\r')) piece.remove_suffix(1);
    out.lines.push_back(piece);
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
  // Only a real empty piece goes: in UTF-16 a final 0x0A byte need not be a line feed.
  if (ends_with_line_feed && out.lines.back().empty()) out.lines.pop_back();
}

bool read_range(const MappedFile& file, ByteRange range, std::string& out) {
  // Read with pread rather than copied out of the mapping: no page faults,
  // and a truncated file shows as a short count.
  const auto length = static_cast<std::size_t>(range.end - range.start);
  bool whole = true;
  // Only `length` bytes are asked for: libstdc++ 12 may pass the grown
  // capacity as the second argument instead.
  out.resize_and_overwrite(length, [&](char* bytes, std::size_t) {
    whole = file.read_at(range.start, bytes, length) == length;
    return length;
  });
  return whole;
}

void decode_lines(std::string_view raw, const StretchDecoder& decoder, StretchText& out) {
  out.lines.clear();
  if (raw.empty()) {
    out.text.clear();
    return;
  }
  out.text = encoding::decode_with(decoder.encoding, raw.substr(decoder.skip), decoder.label, decoder.skip > 0).text;
  split_decoded_lines(out, raw.back() == '\n');
}

}  // namespace sidelane::bigfile
