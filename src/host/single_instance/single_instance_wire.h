// What a second launch tells the running program: one framed message over
// the listener socket, and the one-byte acknowledgement that answers it.
// A launch that waits for its outcome (git's difftool and mergetool) sends
// WAIT_TAG instead and, after the acknowledgement, reads one OUTCOME_TAG
// frame when its view ends.
//
//   std::string frame = encode_frame(NOTIFY_TAG, build_payload(cwd, argv));
//   ... the listener reads FRAME_HEADER_SIZE bytes, decode_frame_header(),
//   then header.length payload bytes:
//   Notification n = parse_payload(payload);   // n.directory, n.args
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sidelane::host::single_instance {

// Marks a launch notification; any other tag is read and ignored.
inline constexpr std::uint32_t NOTIFY_TAG = 0x606;
// A launch that waits: payload build_wait_payload(); the connection stays
// open until the OUTCOME_TAG frame, whose payload is the launch's exit code
// as decimal text.
inline constexpr std::uint32_t WAIT_TAG = 0x707;
inline constexpr std::uint32_t OUTCOME_TAG = 0x708;
// Tag and payload length, each a little-endian 32-bit number.
inline constexpr std::size_t FRAME_HEADER_SIZE = 8;
// Far above any real command line; a larger length means the peer is not a
// launch of this program and the connection is dropped unread.
inline constexpr std::uint32_t MAX_PAYLOAD_BYTES = 1U << 20;
// The byte the running program writes back from its main loop.
inline constexpr char ACK_BYTE = 0x06;

struct FrameHeader {
  std::uint32_t tag = 0;
  std::uint32_t length = 0;
};

[[nodiscard]] std::string encode_frame(std::uint32_t tag, std::string_view payload);

// header must hold FRAME_HEADER_SIZE bytes; nullopt when the length exceeds
// MAX_PAYLOAD_BYTES.
[[nodiscard]] std::optional<FrameHeader> decode_frame_header(std::string_view header);

// The launching copy's current directory, then its arguments (program path
// first), joined with "|". A "|" or "\" inside a field is written as "\|" or
// "\\": file names here may contain "|", and must come back whole.
[[nodiscard]] std::string build_payload(std::string_view directory, const std::vector<std::string>& args);

struct Notification {
  std::string directory;
  std::vector<std::string> args;
};

// Reads a payload back: invalid UTF-8 becomes U+FFFD, the text up to the
// first unescaped "|" is the directory, the rest splits at every unescaped
// "|" into arguments (none when there is no "|").
[[nodiscard]] Notification parse_payload(std::string_view payload);

// Paths travel as text, here and in the page's commands: a path whose bytes
// are not valid UTF-8 would come back as another name. A launch is checked
// first and refused when any field is such a path. nullopt when all are
// valid, else that field with each byte of a malformed sequence written as
// \xHH, for the message. directory counts only when there are arguments
// besides the program path (relative paths are taken from it).
[[nodiscard]] std::optional<std::string> field_not_utf8(std::string_view directory,
                                                        const std::vector<std::string>& args);

// What a waiting launch asks for: the paths, and the file a merge saves into
// (empty when none), relative paths taken from directory.
struct WaitRequest {
  std::string directory;
  std::string output;
  std::vector<std::string> paths;
};

// The same fields as a notification: directory, output, then the paths.
[[nodiscard]] std::string build_wait_payload(const WaitRequest& request);
[[nodiscard]] WaitRequest parse_wait_payload(std::string_view payload);

}  // namespace sidelane::host::single_instance
