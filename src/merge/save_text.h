// Saving lines as a text file in a chosen encoding, mark and line ending.
//
//   auto saved = save_lines("out.txt", lines, "UTF-16LE", /*had_bom=*/true, "CRLF");
//   if (!saved) show(saved.error());   // "保存失败 out.txt: Permission denied"
//
// Labels and styles are the ones the loader reports; an unknown encoding
// label means UTF-8 and any line-ending style but "CRLF" means LF.
#pragma once

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "failure/failure.h"

namespace sidelane::merge {

enum class SaveEncoding { Utf8, Utf16Le, Utf16Be, Gbk };

struct SaveFormat {
  SaveEncoding encoding = SaveEncoding::Utf8;
  bool byte_order_mark = false;
  std::string_view terminator = "\n";
};

[[nodiscard]] SaveFormat save_format(std::string_view encoding_label, bool had_bom, std::string_view eol);

// The mark written for an encoding; GBK has none.
[[nodiscard]] std::string_view byte_order_mark(SaveEncoding encoding);

// Produces the file's bytes in pieces, in order: the mark when asked for,
// then every line followed by the terminator. Stops at the first piece the
// sink refuses and returns its error.
using ByteSink = std::function<std::expected<void, std::string>(std::string_view)>;
[[nodiscard]] std::expected<void, std::string> encode_lines(std::span<const std::string_view> lines,
                                                            const SaveFormat& format, const ByteSink& sink);

// The whole file's bytes at once.
[[nodiscard]] std::string encode_lines(std::span<const std::string_view> lines, const SaveFormat& format);

// Encodes and writes the lines to path, replacing the file only once every
// byte is on disk. The failure is cannot_write (path, cause).
[[nodiscard]] std::expected<void, Failure> save_lines(const std::string& path, std::span<const std::string_view> lines,
                                                      std::string_view encoding_label, bool had_bom,
                                                      std::string_view eol);

}  // namespace sidelane::merge
