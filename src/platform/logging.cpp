#include "platform/logging.h"

#include <fmt/format.h>
#include <spdlog/async.h>
#include <spdlog/cfg/env.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <system_error>

namespace sidelane::platform {
namespace {

namespace fs = std::filesystem;

// Queued lines before a caller would wait; far above what start-up and the
// commands ever produce at once.
constexpr std::size_t LOG_QUEUE_SIZE = 8192;
// One writer thread keeps lines in order.
constexpr std::size_t LOG_WRITER_THREADS = 1;
// New file at local midnight.
constexpr int ROTATE_HOUR = 0;
constexpr int ROTATE_MINUTE = 0;
// Time, level, then "module: message".
constexpr const char* LOG_PATTERN = "%Y-%m-%d %H:%M:%S.%e %l %v";

// spdlog's daily sink names files by a calculator; ours appends ".YYYY-MM-DD"
// to the whole base name instead of splitting off an extension.
struct DottedDateName {
  static spdlog::filename_t calc_filename(const spdlog::filename_t& base, const std::tm& now) {
    return (fs::path(base).parent_path() / log_file_name(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday)).string();
  }
};

using DailySink = spdlog::sinks::daily_file_sink<std::mutex, DottedDateName>;

spdlog::sink_ptr open_sink(const fs::path& log_dir, bool& to_file) {
  std::error_code ec;
  fs::create_directories(log_dir, ec);
  if (!ec) {
    try {
      to_file = true;
      return std::make_shared<DailySink>((log_dir / LOG_FILE_BASE).string(), ROTATE_HOUR, ROTATE_MINUTE);
    } catch (const spdlog::spdlog_ex&) {
      // The day's file cannot be opened: fall through to standard error.
    }
  }
  to_file = false;
  return std::make_shared<spdlog::sinks::stderr_sink_mt>();
}

}  // namespace

std::string log_file_name(int year, int month, int day) {
  return fmt::format("{}.{:04d}-{:02d}-{:02d}", LOG_FILE_BASE, year, month, day);
}

LoggingSession start_logging(const fs::path& log_dir) {
  LoggingSession session;
  auto sink = open_sink(log_dir, session.m_to_file);
  spdlog::init_thread_pool(LOG_QUEUE_SIZE, LOG_WRITER_THREADS);
  auto logger = std::make_shared<spdlog::async_logger>("sidelane", std::move(sink), spdlog::thread_pool(),
                                                       spdlog::async_overflow_policy::block);
  logger->set_pattern(LOG_PATTERN);
  logger->set_level(spdlog::level::info);
  // Each line reaches the file as soon as the writer handles it, so a crash
  // loses nothing already logged.
  logger->flush_on(spdlog::level::trace);
  spdlog::set_default_logger(logger);
  spdlog::cfg::load_env_levels();
  session.m_active = true;
  return session;
}

LoggingSession::~LoggingSession() {
  if (m_active) spdlog::shutdown();
}

namespace {

void log_line(spdlog::level::level_enum level, std::string_view module, std::string_view message) {
  // After the session has ended there is no logger left to write to.
  if (auto* logger = spdlog::default_logger_raw()) logger->log(level, "{}: {}", module, message);
}

}  // namespace

void log_info(std::string_view module, std::string_view message) {
  log_line(spdlog::level::info, module, message);
}

void log_warn(std::string_view module, std::string_view message) {
  log_line(spdlog::level::warn, module, message);
}

}  // namespace sidelane::platform
