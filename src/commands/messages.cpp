#include "commands/messages.h"

#include <fmt/format.h>

namespace sidelane::commands {

std::string missing_key(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string invalid_args(std::string_view command, std::string_view key, std::string_view cause) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, cause);
}

std::string unreadable_args(std::string_view command, std::string_view cause) {
  return fmt::format("invalid args for command `{}`: {}", command, cause);
}

std::string command_not_found(std::string_view command) { return fmt::format("Command {} not found", command); }

std::string left_inaccessible(std::string_view path, std::string_view cause) {
  return fmt::format("无法访问左侧文件 {}: {}", path, cause);
}

std::string right_inaccessible(std::string_view path, std::string_view cause) {
  return fmt::format("无法访问右侧文件 {}: {}", path, cause);
}

std::string left_not_a_file(std::string_view path) { return fmt::format("左侧不是文件：{}", path); }

std::string right_not_a_file(std::string_view path) { return fmt::format("右侧不是文件：{}", path); }

std::string not_a_file(std::string_view path) { return fmt::format("不是文件：{}", path); }

std::string open_failed(std::string_view cause) { return fmt::format("打开失败: {}", cause); }

std::string store_unavailable(std::string_view cause) {
  return fmt::format("规则/历史不可用（数据库打开失败: {}）", cause);
}

}  // namespace sidelane::commands
