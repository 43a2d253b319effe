// Decoding one required top-level argument of a separate-parameter command
// (`theme`, `autoStart`, `id`, ...), with the shell's messages:
//
//   auto id = required_arg(DELETE_RULE_SET, call, "id", decode_i64);
//   if (!id) return plain_error(id.error());
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "commands/command.h"
#include "commands/json_args.h"

namespace sidelane::commands {

template <class T>
[[nodiscard]] std::expected<T, std::string> required_arg(std::string_view command, const Json& call,
                                                         std::string_view key,
                                                         std::expected<T, std::string> (*decode)(const Json&)) {
  auto raw = top_level_required(command, call, key);
  if (!raw) return std::unexpected(std::move(raw.error()));
  auto value = decode(**raw);
  if (!value) return std::unexpected(invalid_args(command, key, value.error()));
  return value;
}

}  // namespace sidelane::commands
