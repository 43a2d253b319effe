/*
 * Builds the command layer's wording in two forms. Plain strings cover calls that never reached an
 * operation. Failure values pair a kind with a message and the named params that message was built
 * from. Left and right variants differ only in the fixed text chosen by side; the params they
 * carry are the same.
 */
#include "commands/messages.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "tasks/progress.h"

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

namespace {

// Gives the "side" param its value, so a failure records which path it is about apart from the
// message's wording.
std::string side_name(Side side) { return side == Side::Left ? "left" : "right"; }

}  // namespace

// The kind follows the errno. For example, ENOENT gives NotFound, while EACCES or any other value
// gives CannotRead. The strerror text appears both in the message and as the "cause" param.
Failure inaccessible(Side side, std::string_view path, int error_number) {
  // Copied into a string at once, because strerror may reuse its buffer on a later call.
  const std::string cause = std::strerror(error_number);
  const std::string message = side == Side::Left ? fmt::format("无法访问左侧文件 {}: {}", path, cause)
                                                 : fmt::format("无法访问右侧文件 {}: {}", path, cause);
  const FailureKind kind = error_number == ENOENT ? FailureKind::NotFound : FailureKind::CannotRead;
  return Failure(kind, message, {{"path", std::string(path)}, {"side", side_name(side)}, {"cause", cause}});
}

Failure side_not_a_file(Side side, std::string_view path) {
  const std::string message =
      side == Side::Left ? fmt::format("左侧不是文件：{}", path) : fmt::format("右侧不是文件：{}", path);
  return Failure(FailureKind::NotAFile, message, {{"path", std::string(path)}, {"side", side_name(side)}});
}

Failure not_a_file(std::string_view path) {
  return Failure(FailureKind::NotAFile, fmt::format("不是文件：{}", path), {{"path", std::string(path)}});
}

Failure open_failed(std::string_view cause) {
  return Failure(FailureKind::OpenFailed, fmt::format("打开失败: {}", cause), {{"cause", std::string(cause)}});
}

Failure store_unavailable(std::string_view cause) {
  return Failure(FailureKind::StoreUnavailable, fmt::format("规则/历史不可用（数据库打开失败: {}）", cause),
                 {{"cause", std::string(cause)}});
}

// The database's text becomes the message as it stands, with no prefix, and is also kept as
// "cause".
Failure store_error(std::string_view cause) {
  return Failure(FailureKind::StoreError, std::string(cause), {{"cause", std::string(cause)}});
}

// The message arrives already worded by the caller; only the task id is added as a param.
Failure task_running(std::string message, std::string_view task_id) {
  return Failure(FailureKind::TaskRunning, std::move(message), {{"task_id", std::string(task_id)}});
}

// Takes its message from the shared constant, and carries no params.
Failure dialog_closed() { return Failure(FailureKind::DialogClosed, std::string(DIALOG_CHANNEL_CLOSED)); }

Failure cancelled() { return Failure(FailureKind::Cancelled, std::string(tasks::CANCELLED)); }

}  // namespace sidelane::commands
