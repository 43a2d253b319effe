#include "platform/logging.h"

#include <fmt/format.h>
#include <spdlog/async.h>
#include <spdlog/cfg/env.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>

#include "files/private_folders.h"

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

// Where anyone may create entries (sticky and writable by all, as /tmp is,
// where the logs go when there is no home folder).
bool is_shared_folder(const fs::path& folder) {
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
}

// Logs name the files compared: private to the user, like the folder. In a
// shared folder the log folder may have been put there by another user, or
// be a link to theirs: it is used only when it is this user's own.
bool prepare_log_folder(const fs::path& log_dir) {
  if (files::create_private_folders(log_dir.parent_path())) return false;
  if (is_shared_folder(log_dir.parent_path())) return files::claim_private_folder(log_dir).has_value();
  return !files::create_private_folders(log_dir);
}

// The day's file is opened without following a link (and must be a plain
// file of this user); spdlog's own stream is then pointed at that very
// descriptor, so what it writes goes nowhere else.
spdlog::file_event_handlers no_follow_handlers() {
  auto opened = std::make_shared<int>(-1);
  spdlog::file_event_handlers handlers;
  handlers.before_open = [opened](const spdlog::filename_t& name) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
      if (fd >= 0) ::close(fd);
      throw spdlog::spdlog_ex("the log file is a link or not this user's own: " + name);
    }
    *opened = fd;
  };
  handlers.after_open = [opened](const spdlog::filename_t&, std::FILE* stream) {
    if (*opened < 0) return;
    ::dup3(*opened, ::fileno(stream), O_CLOEXEC);
    ::close(*opened);
    *opened = -1;
  };
  return handlers;
}

spdlog::sink_ptr open_sink(const fs::path& log_dir, bool& to_file) {
  if (prepare_log_folder(log_dir)) {
    try {
      to_file = true;
      return std::make_shared<DailySink>((log_dir / LOG_FILE_BASE).string(), ROTATE_HOUR, ROTATE_MINUTE, false, 0,
                                         no_follow_handlers());
    } catch (const spdlog::spdlog_ex&) {
      // The day's file cannot be opened: fall through to standard error.
    }
  }
  to_file = false;
  return std::make_shared<spdlog::sinks::stderr_sink_mt>();
}

// Installs the program's logger as spdlog's default; true when it writes to
// the daily file.
bool install_logger(const fs::path& log_dir, LogWriter writer) {
  bool to_file = false;
  auto sink = open_sink(log_dir, to_file);
  std::shared_ptr<spdlog::logger> logger;
  if (writer == LogWriter::Background) {
    spdlog::init_thread_pool(LOG_QUEUE_SIZE, LOG_WRITER_THREADS);
    logger = std::make_shared<spdlog::async_logger>("sidelane", std::move(sink), spdlog::thread_pool(),
                                                    spdlog::async_overflow_policy::block);
  } else {
    logger = std::make_shared<spdlog::logger>("sidelane", std::move(sink));
  }
  logger->set_pattern(LOG_PATTERN);
  logger->set_level(spdlog::level::info);
  // Each line reaches the file as soon as the writer handles it, so a crash
  // loses nothing already logged.
  logger->flush_on(spdlog::level::trace);
  spdlog::set_default_logger(logger);
  spdlog::cfg::load_env_levels();
  return to_file;
}

// A log that opens with its first line (defer_logging).
struct DeferredLog {
  std::mutex mutex;
  std::atomic<bool> waiting{false};
  fs::path dir;
  LogWriter writer = LogWriter::Inline;
  std::string first_module;
  std::string first_line;
};

DeferredLog& deferred_log() {
  static DeferredLog log;
  return log;
}

void write_line(spdlog::level::level_enum level, std::string_view module, std::string_view message) {
  // After the session has ended there is no logger left to write to.
  if (auto* logger = spdlog::default_logger_raw()) logger->log(level, "{}: {}", module, message);
}

void open_waiting_log() {
  DeferredLog& log = deferred_log();
  std::lock_guard lock(log.mutex);
  if (!log.waiting.load()) return;  // another thread opened it meanwhile
  install_logger(log.dir, log.writer);
  write_line(spdlog::level::info, log.first_module, log.first_line);
  log.waiting.store(false);
}

void log_line(spdlog::level::level_enum level, std::string_view module, std::string_view message) {
  open_deferred_log();
  write_line(level, module, message);
}

}  // namespace

std::string log_file_name(int year, int month, int day) {
  return fmt::format("{}.{:04d}-{:02d}-{:02d}", LOG_FILE_BASE, year, month, day);
}

LoggingSession start_logging(const fs::path& log_dir, LogWriter writer) {
  LoggingSession session;
  session.m_to_file = install_logger(log_dir, writer);
  session.m_active = true;
  return session;
}

LoggingSession defer_logging(const fs::path& log_dir, LogWriter writer, std::string first_module,
                             std::string first_line) {
  DeferredLog& log = deferred_log();
  {
    std::lock_guard lock(log.mutex);
    log.dir = log_dir;
    log.writer = writer;
    log.first_module = std::move(first_module);
    log.first_line = std::move(first_line);
  }
  // Until the first line, nothing else may write to spdlog's console default.
  spdlog::set_default_logger(nullptr);
  log.waiting.store(true);
  LoggingSession session;
  session.m_active = true;
  session.m_to_file = true;  // unknown until opened; the daily file is the intent
  return session;
}

void open_deferred_log() {
  if (deferred_log().waiting.load()) open_waiting_log();
}

LoggingSession::~LoggingSession() {
  if (!m_active) return;
  deferred_log().waiting.store(false);
  spdlog::shutdown();
}

void log_info(std::string_view module, std::string_view message) {
  log_line(spdlog::level::info, module, message);
}

void log_warn(std::string_view module, std::string_view message) {
  log_line(spdlog::level::warn, module, message);
}

}  // namespace sidelane::platform
