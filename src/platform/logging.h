// The program's log: one file per day, `sidelane.log.YYYY-MM-DD`, written by
// a background thread. Level info unless SPDLOG_LEVEL says otherwise.
//
//   LoggingSession session = start_logging(dirs.logs);   // keep for the run
//   log_info("sidelane::host", "Starting Sidelane");
//
// A one-shot `call` writes its few lines itself (LogWriter::Inline) and, for a
// command that may log nothing at all, opens the log only with its first line
// (defer_logging): the start-up line then goes first.
//
// When the folder or the day's file cannot be opened the lines go to standard
// error instead; logging never stops the program.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sidelane::platform {

inline constexpr std::string_view LOG_FILE_BASE = "sidelane.log";

// Who writes the lines to the file: a background thread, so that logging
// never waits for the disk, or the logging thread itself, for a process that
// logs a handful of lines and exits.
enum class LogWriter { Background, Inline };

// The file name for a calendar day: "sidelane.log.2025-03-07".
[[nodiscard]] std::string log_file_name(int year, int month, int day);

// Owns the installed logger; flushes and stops the writer thread when dropped.
class LoggingSession {
 public:
  LoggingSession() = default;
  ~LoggingSession();
  LoggingSession(LoggingSession&& other) noexcept : m_active(other.m_active) { other.m_active = false; }
  LoggingSession& operator=(LoggingSession&&) = delete;
  LoggingSession(const LoggingSession&) = delete;

  // True when the lines go to the daily file, false for standard error.
  [[nodiscard]] bool to_file() const { return m_to_file; }

 private:
  friend LoggingSession start_logging(const std::filesystem::path&, LogWriter);
  friend LoggingSession defer_logging(const std::filesystem::path&, LogWriter, std::string, std::string);
  bool m_active = false;
  bool m_to_file = false;
};

[[nodiscard]] LoggingSession start_logging(const std::filesystem::path& log_dir,
                                           LogWriter writer = LogWriter::Background);

// Opens nothing yet: the first line logged opens the log as start_logging
// would and is preceded by first_line (at info, from first_module). A process
// that logs nothing creates no folder and no file.
[[nodiscard]] LoggingSession defer_logging(const std::filesystem::path& log_dir, LogWriter writer,
                                           std::string first_module, std::string first_line);

// Opens a deferred log now (with its first line); nothing when none waits.
void open_deferred_log();

// One line "{module}: {message}" at level info or warn.
void log_info(std::string_view module, std::string_view message);
void log_warn(std::string_view module, std::string_view message);

}  // namespace sidelane::platform
