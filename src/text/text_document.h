// Loading a text file into decoded lines.
//
//   auto doc = load_text_document("a.txt");
//   if (!doc) show(doc.error());   // "无法读取 a.txt：..." or the binary message
//   doc->lines[0], doc->encoding, doc->eol
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "failure/failure.h"
#include "text/file_bytes.h"
#include "text/line_list.h"
#include "text/line_scan.h"

namespace sidelane::text {

// Line-ending styles.
inline constexpr std::string_view EOL_NONE = "NONE";
inline constexpr std::string_view EOL_LF = "LF";
inline constexpr std::string_view EOL_CRLF = "CRLF";
inline constexpr std::string_view EOL_CR = "CR";
inline constexpr std::string_view EOL_MIXED = "MIXED";

struct SplitText {
  LineList lines;
  TerminatorCounts counts;
};

// The summary of a loaded file, as reported beside its lines.
struct TextDocumentInfo {
  std::string path;
  std::uint64_t size = 0;
  std::string encoding;
  bool had_bom = false;
  std::size_t line_count = 0;
  std::string eol;
  std::size_t replacement_chars = 0;
};

struct TextDocument {
  LineList lines;
  TextDocumentInfo info;
  // The terminator after the last line as decoded ("\r\n", "\n", "\r"), or
  // empty when the text does not end with one: what a patch needs to say
  // whether the file ends with a line end.
  std::string_view final_line_end;
};

// The terminator a text ends with, as a view of its last bytes; empty when
// it ends with none.
[[nodiscard]] std::string_view final_line_end(std::string_view text);

// Splits on CRLF, lone CR and lone LF; the text after the last terminator is a
// line only when it is not empty.
[[nodiscard]] SplitText split_lines(std::string text);

[[nodiscard]] std::string_view classify_eol(const TerminatorCounts& counts);

// The binary check looks no further than this.
inline constexpr std::size_t BINARY_CHECK_BYTES = 8192;

// True when the first 8 KiB look like binary content rather than text.
[[nodiscard]] bool looks_binary(std::string_view bytes);

// Reads, checks, decodes and splits one file.
// Failures: cannot_read (path, cause) or binary_file (path).
[[nodiscard]] std::expected<TextDocument, Failure> load_text_document(const std::string& path);

// The two halves of loading: reading and the binary check, then decoding and
// splitting. The second fails only when the file shrank under a mapped read
// and reading it again fails.
[[nodiscard]] std::expected<FileBytes, Failure> read_text_bytes(const std::string& path);
[[nodiscard]] std::expected<TextDocument, Failure> decode_text_document(const std::string& path, FileBytes bytes);

// "无法读取 {path}：{cause}": a file that cannot be read (cannot_read), for
// every reader of files that words it this way; not_a_file when the cause
// is the refusal of a pipe, socket or device.
[[nodiscard]] Failure unreadable(std::string_view path, std::string_view cause);

// The kind of a failure to read a file from the reader's cause: not_a_file
// for files::NOT_A_FILE, else cannot_read.
[[nodiscard]] FailureKind read_failure_kind(std::string_view cause);

// Reads a whole regular file; the error is the operating system's text, or
// "不是文件" for a pipe, socket or device (never opened, so never waited on).
[[nodiscard]] std::expected<std::string, std::string> read_whole_file(const std::string& path);

}  // namespace sidelane::text
