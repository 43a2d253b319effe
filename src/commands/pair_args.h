// The argument record shared by the comparisons of two paths:
// {"args": {"left_path", "right_path", "options"}}, where absent or null
// options mean the defaults.
//
//   auto args = decode_pair_args<diff::IgnoreOptions>("diff_text", call, "DiffTextArgs", decode_ignore_options);
//   if (!args) return plain_error(args.error());   // the shell's message
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "commands/command.h"
#include "commands/json_args.h"

namespace sidelane::commands {

template <class Options>
struct PairArgs {
  std::string left_path;
  std::string right_path;
  Options options;
};

// decode_options: const Json& -> std::expected<Options, std::string cause>.
template <class Options, class DecodeOptions>
[[nodiscard]] std::expected<PairArgs<Options>, std::string> decode_pair_args(std::string_view command,
                                                                             const Json& call,
                                                                             std::string_view record_name,
                                                                             DecodeOptions&& decode_options) {
  auto raw = top_level_required(command, call, "args");
  if (!raw) return std::unexpected(std::move(raw.error()));
  auto fail = [&](const std::string& cause) { return std::unexpected(invalid_args(command, "args", cause)); };

  auto record = RecordReader::open(**raw, record_name);
  if (!record) return fail(record.error());
  PairArgs<Options> args;
  auto left = record->required_string("left_path");
  if (!left) return fail(left.error());
  auto right = record->required_string("right_path");
  if (!right) return fail(right.error());
  args.left_path = std::move(*left);
  args.right_path = std::move(*right);
  if (const Json* options = record->find("options"); options && !options->IsNull()) {
    auto decoded = decode_options(*options);
    if (!decoded) return fail(decoded.error());
    args.options = std::move(*decoded);
  }
  return args;
}

}  // namespace sidelane::commands
