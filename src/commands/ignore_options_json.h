// IgnoreOptions from and to JSON: unknown keys are ignored, a repeated key or
// a value of the wrong type (null included) is a decoding error.
#pragma once

#include <expected>
#include <string>

#include "commands/json_args.h"
#include "commands/json_reply.h"
#include "diff/ignore_options.h"

namespace sidelane::commands {

[[nodiscard]] std::expected<diff::IgnoreOptions, std::string> decode_ignore_options(const Json& value);

void write_ignore_options(JsonWriter& w, const diff::IgnoreOptions& options);

}  // namespace sidelane::commands
