// config.json reading: any text either parses or is refused with a reason,
// and a parsed record written out reads back as the same record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/config_json.h"
#include "fuzz_check.h"

using namespace sidelane::config;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_config(text);
  if (!parsed) {
    FUZZ_CHECK(!parsed.error().empty());
    return 0;
  }
  const std::string written = format_config(*parsed);
  auto again = parse_config(written);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(format_config(*again) == written);
  return 0;
}
