// A failure the user is told about: its kind, for a program to act on, the
// finished message, and the values that message was made from, so that an
// interface can word it in its own language.
//
//   return std::unexpected(Failure(FailureKind::BinaryFile, message, {{"path", path}}));
//   return std::unexpected(std::string("..."));  // a failure of no known kind: Internal
//
// The kinds, their wire names and parameters (every parameter is a string;
// `side` is "left", "right" or "base" where a pair or triple of paths was given):
//
//   internal          an unexpected failure; the message is all there is    —
//   task_failed       a command's work ended abnormally (exception, thread)  command, cause
//   cancelled         the run was stopped on request                          —
//   task_running      a run of the same task id is still going                task_id
//   not_found         the path does not exist                                 path, side?, cause?, target?
//   cannot_read       the path exists but could not be read (or listed)       path, side?, cause, target?
//   not_a_file        a file was expected (a folder, a device, ...)           path, side?, cause?
//   not_a_folder      a folder was expected, or it does not exist             path, side?
//   binary_file       the text comparison refuses binary content              path
//   file_changed      a file changed on disk while it was being compared      path
//   cannot_write      a file could not be written                             path, cause
//   bad_pattern       an ignore rule's pattern does not compile               rule, pattern, cause
//   limit_exceeded    the input is beyond what the program handles            cause
//   store_unavailable the rule and history database did not open              cause
//   store_error       the rule and history database refused an operation      cause
//   open_failed       the desktop's opener could not be started               cause
//   dialog_closed     a native dialog went away without answering             —
//
// `rule` of bad_pattern is "ignore_line", "normalize" or "ignore_glob";
// `target` is "folder" where a folder to list was missing or unreadable.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sidelane {

enum class FailureKind : std::uint8_t {
  Internal,
  TaskFailed,
  Cancelled,
  TaskRunning,
  NotFound,
  CannotRead,
  NotAFile,
  NotAFolder,
  BinaryFile,
  FileChanged,
  CannotWrite,
  BadPattern,
  LimitExceeded,
  StoreUnavailable,
  StoreError,
  OpenFailed,
  DialogClosed,
};

// The kind's name on the wire: snake_case, stable.
[[nodiscard]] constexpr std::string_view failure_kind_name(FailureKind kind) {
  switch (kind) {
    case FailureKind::Internal: return "internal";
    case FailureKind::TaskFailed: return "task_failed";
    case FailureKind::Cancelled: return "cancelled";
    case FailureKind::TaskRunning: return "task_running";
    case FailureKind::NotFound: return "not_found";
    case FailureKind::CannotRead: return "cannot_read";
    case FailureKind::NotAFile: return "not_a_file";
    case FailureKind::NotAFolder: return "not_a_folder";
    case FailureKind::BinaryFile: return "binary_file";
    case FailureKind::FileChanged: return "file_changed";
    case FailureKind::CannotWrite: return "cannot_write";
    case FailureKind::BadPattern: return "bad_pattern";
    case FailureKind::LimitExceeded: return "limit_exceeded";
    case FailureKind::StoreUnavailable: return "store_unavailable";
    case FailureKind::StoreError: return "store_error";
    case FailureKind::OpenFailed: return "open_failed";
    case FailureKind::DialogClosed: return "dialog_closed";
  }
  return "internal";
}

// One value the message was made from, by name.
struct FailureParam {
  std::string_view name;  // a literal
  std::string value;
};

struct Failure {
  FailureKind kind = FailureKind::Internal;
  std::string message;
  std::vector<FailureParam> params;

  // A failure of no known kind: its message is all there is. Implicit, so
  // that a function returning a plain message keeps working unchanged.
  Failure(std::string text) : message(std::move(text)) {}                // NOLINT(google-explicit-constructor)
  Failure(std::string_view text) : message(text) {}                       // NOLINT(google-explicit-constructor)
  Failure(const char* text) : message(text) {}                            // NOLINT(google-explicit-constructor)
  Failure(FailureKind failure_kind, std::string text, std::vector<FailureParam> values = {})
      : kind(failure_kind), message(std::move(text)), params(std::move(values)) {}

  // The same failure with one more parameter.
  [[nodiscard]] Failure with(std::string_view name, std::string value) && {
    params.push_back({name, std::move(value)});
    return std::move(*this);
  }

  // Compares the message: what a reader of the failure sees.
  friend bool operator==(const Failure& failure, std::string_view text) { return failure.message == text; }
  friend std::ostream& operator<<(std::ostream& out, const Failure& failure) {
    return out << failure_kind_name(failure.kind) << ": " << failure.message;
  }
};

}  // namespace sidelane
