// The program's log: one file per day, `sidelane.log.YYYY-MM-DD`, written by
// a background thread. Level info unless SPDLOG_LEVEL says otherwise.
//
//   LoggingSession session = start_logging(dirs.logs);   // keep for the run
//   log_info("sidelane::host", "Starting Sidelane");
//
// When the folder or the day's file cannot be opened the lines go to standard
// error instead; logging never stops the program.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sidelane::platform {

inline constexpr std::string_view LOG_FILE_BASE = "sidelane.log";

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
  friend LoggingSession start_logging(const std::filesystem::path&);
  bool m_active = false;
  bool m_to_file = false;
};

[[nodiscard]] LoggingSession start_logging(const std::filesystem::path& log_dir);

// One line "{module}: {message}" at level info or warn.
void log_info(std::string_view module, std::string_view message);
void log_warn(std::string_view module, std::string_view message);

}  // namespace sidelane::platform
