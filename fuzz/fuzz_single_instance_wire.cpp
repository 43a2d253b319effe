// The single-instance message: any bytes from the socket either give a frame
// header or are refused, any payload parses (as a launch or as a waiting
// launch), and what a launch builds parses back to the same directory and
// arguments (and output file and paths).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/detail/decoders.h"
#include "fuzz_check.h"
#include "host/single_instance/single_instance_wire.h"

using namespace sidelane::host::single_instance;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (auto header = decode_frame_header(bytes)) FUZZ_CHECK(header->length <= MAX_PAYLOAD_BYTES);
  const Notification parsed = parse_payload(bytes);
  FUZZ_CHECK(sidelane::encoding::detail::is_valid_utf8(parsed.directory));
  const WaitRequest waiting = parse_wait_payload(bytes);
  FUZZ_CHECK(sidelane::encoding::detail::is_valid_utf8(waiting.directory) &&
             sidelane::encoding::detail::is_valid_utf8(waiting.output));

  // The input read as fields split at NUL: build, frame, unframe, parse.
  std::vector<std::string> fields(1);
  for (char c : bytes) {
    if (c == '\0') fields.emplace_back();
    else fields.back().push_back(c);
  }
  if (!sidelane::encoding::detail::is_valid_utf8(bytes)) return 0;
  const std::string directory = fields.front();
  const std::vector<std::string> args(fields.begin() + 1, fields.end());
  const std::string frame = encode_frame(NOTIFY_TAG, build_payload(directory, args));
  auto header = decode_frame_header(frame);
  FUZZ_CHECK(header && header->tag == NOTIFY_TAG && header->length + FRAME_HEADER_SIZE == frame.size());
  const Notification back = parse_payload(std::string_view(frame).substr(FRAME_HEADER_SIZE));
  FUZZ_CHECK(back.directory == directory && back.args == args);

  if (args.empty()) return 0;
  const WaitRequest request{directory, args.front(), std::vector<std::string>(args.begin() + 1, args.end())};
  const WaitRequest request_back = parse_wait_payload(build_wait_payload(request));
  FUZZ_CHECK(request_back.directory == request.directory && request_back.output == request.output &&
             request_back.paths == request.paths);
  return 0;
}
