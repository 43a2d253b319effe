#include "text/text_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "encoding/encoding.h"

namespace sidelane::text {
namespace {

// The binary check looks no further than this.
constexpr std::size_t BINARY_CHECK_BYTES = 8192;
// Zeros at one parity above this share mean UTF-16 text without a mark.
constexpr double UTF16_ZERO_SHARE = 0.35;
// Zeros above this share of the checked bytes mean binary content.
constexpr double BINARY_ZERO_SHARE = 0.05;

}  // namespace

LineList LineList::from_strings(std::span<const std::string> lines) {
  auto text = std::make_unique<std::string>();
  std::size_t total = 0;
  for (const auto& line : lines) total += line.size();
  text->reserve(total);
  std::vector<std::size_t> offsets;
  offsets.reserve(lines.size());
  for (const auto& line : lines) {
    offsets.push_back(text->size());
    text->append(line);
  }
  std::vector<std::string_view> views;
  views.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) views.emplace_back(text->data() + offsets[i], lines[i].size());
  return LineList(std::move(text), std::move(views));
}

SplitText split_lines(std::string text) {
  auto owned = std::make_unique<std::string>(std::move(text));
  const char* data = owned->data();
  const std::size_t n = owned->size();
  std::vector<std::string_view> lines;
  TerminatorCounts counts;

  std::size_t line_start = 0;
  std::size_t pos = 0;
  while (pos < n) {
    // Find the next LF with memchr, then look for lone CRs before it.
    const void* found = std::memchr(data + pos, '\n', n - pos);
    const std::size_t lf = found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : n;
    std::size_t scan = pos;
    while (scan < lf) {
      const void* cr_found = std::memchr(data + scan, '\r', lf - scan);
      if (!cr_found) break;
      const std::size_t cr = static_cast<std::size_t>(static_cast<const char*>(cr_found) - data);
      if (cr + 1 == lf && lf < n) break;  // the CR of a CRLF pair
      lines.emplace_back(data + line_start, cr - line_start);
      ++counts.cr;
      line_start = cr + 1;
      scan = cr + 1;
    }
    if (lf == n) break;
    if (lf > line_start && data[lf - 1] == '\r') {
      lines.emplace_back(data + line_start, lf - 1 - line_start);
      ++counts.crlf;
    } else {
      lines.emplace_back(data + line_start, lf - line_start);
      ++counts.lf;
    }
    line_start = lf + 1;
    pos = lf + 1;
  }
  if (line_start < n) lines.emplace_back(data + line_start, n - line_start);
  return {LineList(std::move(owned), std::move(lines)), counts};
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
  if (n >= 2) {
    const double pairs = static_cast<double>(n / 2);
    if (static_cast<double>(even) / pairs > UTF16_ZERO_SHARE ||
        static_cast<double>(odd) / pairs > UTF16_ZERO_SHARE)
      return false;
  }
  return static_cast<double>(zeros) / static_cast<double>(n) > BINARY_ZERO_SHARE;
}

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::strerror(errno));
  struct stat st {};
  std::size_t expected = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) expected = static_cast<std::size_t>(st.st_size);

  // Read to the end rather than trusting the size: the file may change or be
  // a pseudo-file whose size reads as zero. The buffer grows without being
  // zero-filled first; only what read() wrote is kept.
  constexpr std::size_t READ_BLOCK = 1 << 20;
  std::string bytes;
  std::size_t used = 0;
  std::size_t goal = expected + READ_BLOCK;  // room to see the end without growing
  int error = 0;
  for (;;) {
    if (used == goal) goal = used * 2;  // the file is longer than it said
    const std::size_t want = goal - used;
    ssize_t got = 0;
    bytes.resize_and_overwrite(used + want, [&](char* data, std::size_t) {
      do {
        got = ::read(fd, data + used, want);
      } while (got < 0 && errno == EINTR);
      if (got < 0) error = errno;
      return used + static_cast<std::size_t>(std::max<ssize_t>(got, 0));
    });
    if (got <= 0) break;
    used += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (error != 0) return std::unexpected(std::strerror(error));
  return bytes;
}

std::expected<std::string, std::string> read_text_bytes(const std::string& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return std::unexpected("无法读取 " + path + "：" + bytes.error());
  if (looks_binary(*bytes)) return std::unexpected(path + " 是二进制文件，请使用文件夹对比或大文件字节对比");
  return bytes;
}

TextDocument decode_text_document(const std::string& path, std::string bytes) {
  const std::uint64_t size = bytes.size();
  // Well-formed UTF-8 becomes the text without a copy; otherwise the raw
  // bytes are released here, before splitting.
  encoding::DecodedText decoded = encoding::detect_and_decode(std::move(bytes));
  std::string().swap(bytes);

  SplitText split = split_lines(std::move(decoded.text));
  TextDocument doc;
  doc.info.path = path;
  doc.info.size = size;
  doc.info.encoding = std::move(decoded.encoding);
  doc.info.had_bom = decoded.had_bom;
  doc.info.line_count = split.lines.size();
  doc.info.eol = std::string(classify_eol(split.counts));
  doc.info.replacement_chars = decoded.replacement_chars;
  doc.lines = std::move(split.lines);
  return doc;
}

std::expected<TextDocument, std::string> load_text_document(const std::string& path) {
  auto bytes = read_text_bytes(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return decode_text_document(path, std::move(*bytes));
}

}  // namespace sidelane::text
