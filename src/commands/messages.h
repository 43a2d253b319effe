// Every message the command layer words itself, each written once here.
// The operations' own messages stay with their engines.
#pragma once

#include <string>
#include <string_view>

#include "failure/failure.h"

namespace sidelane::commands {

// ---- The shell's plain-string messages: the call never reached an operation.

// "command {name} missing required key {key}"
[[nodiscard]] std::string missing_key(std::string_view command, std::string_view key);
// "invalid args `{key}` for command `{name}`: {cause}"
[[nodiscard]] std::string invalid_args(std::string_view command, std::string_view key, std::string_view cause);
// "invalid args for command `{name}`: {cause}": the argument text is not a JSON object.
[[nodiscard]] std::string unreadable_args(std::string_view command, std::string_view cause);
// "Command {name} not found"
[[nodiscard]] std::string command_not_found(std::string_view command);

// ---- Prefixes of a task that ended abnormally: "{prefix}: {cause}".

inline constexpr std::string_view DIFF_TEXT_FAILED = "diff 任务失败";
inline constexpr std::string_view DIFF_BIG_FAILED = "大文件对比失败";
inline constexpr std::string_view DIFF_BINARY_FAILED = "二进制对比失败";
inline constexpr std::string_view DIFF_DIRS_FAILED = "文件夹对比失败";
inline constexpr std::string_view MERGE_THREE_FAILED = "三方合并失败";
inline constexpr std::string_view SAVE_FAILED = "保存失败";
inline constexpr std::string_view FETCH_RANGE_FAILED = "读取区间失败";
inline constexpr std::string_view FETCH_BYTES_FAILED = "读取字节失败";
inline constexpr std::string_view BATCH_REPORT_FAILED = "报表生成失败";
inline constexpr std::string_view PROBE_TEXT_FAILED = "读取失败";

// ---- Checks and actions of the command layer itself, as failures of their
// kind (failure/failure.h).

// Which of the paths given a failure is about.
enum class Side { Left, Right };

// "无法访问左侧文件 {path}: {cause}" / "无法访问右侧文件 {path}: {cause}":
// not_found when the path does not exist, else cannot_read.
[[nodiscard]] Failure inaccessible(Side side, std::string_view path, int error_number);
// "左侧不是文件：{path}" / "右侧不是文件：{path}"
[[nodiscard]] Failure side_not_a_file(Side side, std::string_view path);
// "不是文件：{path}"
[[nodiscard]] Failure not_a_file(std::string_view path);
// "打开失败: {cause}"
[[nodiscard]] Failure open_failed(std::string_view cause);
// "规则/历史不可用（数据库打开失败: {cause}）"
[[nodiscard]] Failure store_unavailable(std::string_view cause);
// The database's own message for an operation it refused.
[[nodiscard]] Failure store_error(std::string_view cause);
// "任务 {id} 正在运行", as the registry words it.
[[nodiscard]] Failure task_running(std::string message, std::string_view task_id);
// The native dialogs: a chooser went away without answering.
inline constexpr std::string_view DIALOG_CHANNEL_CLOSED = "对话框通道关闭";
[[nodiscard]] Failure dialog_closed();
// "已取消": a run stopped on request.
[[nodiscard]] Failure cancelled();

}  // namespace sidelane::commands
