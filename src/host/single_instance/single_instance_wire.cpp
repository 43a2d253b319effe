/*
 * Encodes and decodes what a second launch sends the running copy: a frame is an 8-byte header
 * (tag, then payload length, each a little-endian 32-bit number) followed by the payload. A
 * payload is the directory and then each argument, joined by unescaped separators, with separators
 * and escapes inside a field preceded by an escape. Parsing decodes the payload as UTF-8 before
 * splitting it. Wait payloads reuse the same layout, with the output file as the first argument
 * and the paths after it.
 */
#include "host/single_instance/single_instance_wire.h"

#include <fmt/format.h>

#include "encoding/encoding.h"
#include "encoding/utf8.h"

namespace sidelane::host::single_instance {
namespace {

constexpr char SEPARATOR = '|';
constexpr char ESCAPE = '\\';

// Low byte first: the tag 0x606 is written as 06 06 00 00.
void put_u32_le(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t get_u32_le(std::string_view bytes) {
  std::uint32_t value = 0;
  // Reads from byte 3 down to byte 0, so byte 0 ends in the lowest bits; bytes must hold at least
  // 4 bytes.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  return value;
}

void append_escaped(std::string& out, std::string_view field) {
  for (char c : field) {
    if (c == SEPARATOR || c == ESCAPE) out.push_back(ESCAPE);
    out.push_back(c);
  }
}

// Splits at unescaped separators and removes the escapes.
std::vector<std::string> split_fields(std::string_view text) {
  // Starts with one field, so empty text yields a single empty directory and text with no
  // separator yields only the directory.
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // An escape as the last character has nothing to escape and is kept as itself; "a\|b|c" splits
    // into "a|b" and "c".
    if (c == ESCAPE && i + 1 < text.size()) {
      fields.back().push_back(text[++i]);
    } else if (c == SEPARATOR) {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

// nullopt when bytes are valid UTF-8, else bytes with every malformed
// sequence escaped byte by byte.
std::optional<std::string> escaped_if_invalid(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::string escaped;
  bool invalid = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t start = i;
    // Each pass covers start to i, so the loop relies on utf8_next moving i past the bytes it
    // read.
    if (encoding::utf8_next(p, bytes.size(), i) != encoding::UTF8_MALFORMED) {
      escaped.append(bytes.substr(start, i - start));
      continue;
    }
    invalid = true;
    // Every byte of the malformed span is written separately; the byte E9 becomes the text \xe9.
    for (std::size_t k = start; k < i; ++k) escaped += fmt::format("\\x{:02x}", p[k]);
  }
  if (!invalid) return std::nullopt;
  return escaped;
}

}  // namespace

std::optional<std::string> field_not_utf8(std::string_view directory, const std::vector<std::string>& args) {
  // Starts at 1 so the program path is never checked; the first malformed field found is the one
  // returned.
  for (std::size_t i = 1; i < args.size(); ++i)
    if (auto escaped = escaped_if_invalid(args[i])) return escaped;
  if (args.size() > 1) return escaped_if_invalid(directory);
  return std::nullopt;
}

std::string encode_frame(std::uint32_t tag, std::string_view payload) {
  std::string frame;
  frame.reserve(FRAME_HEADER_SIZE + payload.size());
  put_u32_le(frame, tag);
  put_u32_le(frame, static_cast<std::uint32_t>(payload.size()));
  frame.append(payload);
  return frame;
}

std::optional<FrameHeader> decode_frame_header(std::string_view header) {
  if (header.size() < FRAME_HEADER_SIZE) return std::nullopt;
  FrameHeader decoded{get_u32_le(header.substr(0, 4)), get_u32_le(header.substr(4, 4))};
  // Only the length is checked; an unknown tag still decodes.
  if (decoded.length > MAX_PAYLOAD_BYTES) return std::nullopt;
  return decoded;
}

std::string build_payload(std::string_view directory, const std::vector<std::string>& args) {
  std::string payload;
  append_escaped(payload, directory);
  for (const std::string& arg : args) {
    payload.push_back(SEPARATOR);
    append_escaped(payload, arg);
  }
  return payload;
}

Notification parse_payload(std::string_view payload) {
  const std::string text = encoding::decode_with(encoding::Encoding::Utf8, payload, encoding::LABEL_UTF8, false).text;
  std::vector<std::string> fields = split_fields(text);
  // split_fields always returns at least one field, so front() is safe even for an empty payload.
  Notification notification{std::move(fields.front()), {}};
  notification.args.assign(std::make_move_iterator(fields.begin() + 1), std::make_move_iterator(fields.end()));
  return notification;
}

std::string build_wait_payload(const WaitRequest& request) {
  // The output goes first even when empty, so parsing always finds it as the first argument.
  std::vector<std::string> fields{request.output};
  fields.insert(fields.end(), request.paths.begin(), request.paths.end());
  return build_payload(request.directory, fields);
}

WaitRequest parse_wait_payload(std::string_view payload) {
  Notification fields = parse_payload(payload);
  WaitRequest request{std::move(fields.directory), {}, {}};
  // A payload with no separator gives a request with only the directory, and no output or paths.
  if (fields.args.empty()) return request;
  request.output = std::move(fields.args.front());
  request.paths.assign(std::make_move_iterator(fields.args.begin() + 1), std::make_move_iterator(fields.args.end()));
  return request;
}

}  // namespace sidelane::host::single_instance
