#include "host/call.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "commands/json_args.h"
#include "commands/json_lines.h"
#include "commands/registry.h"
#include "host/call_progress.h"
#include "host/startup.h"
#include "runtime/worker_pool.h"
#include "tasks/task_registry.h"

namespace sidelane::host {
namespace {

// Reads standard input in large blocks: argument objects can carry whole files.
std::string read_stdin() {
  constexpr std::size_t BLOCK = 1 << 20;
  std::string text;
  std::size_t used = 0;
  for (;;) {
    std::size_t got = 0;
    text.resize_and_overwrite(used + BLOCK, [&](char* data, std::size_t) {
      got = std::fread(data + used, 1, BLOCK, stdin);
      return used + got;
    });
    used += got;
    if (got < BLOCK) break;
  }
  return text;
}

void write_line(const std::string& json) {
  std::fwrite(json.data(), 1, json.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Writes all of bytes to standard output; a closed pipe or a full disk ends
// the writing (the reader has gone, as with any reply).
void write_out(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

// A reply of whole files streams through a small buffer: the reply itself
// is never held in memory.
void write_body_line(commands::ReplyBody& body) {
  std::fflush(stdout);  // what went before (ENCDBG lines) stays before
  commands::ReplyBuffer out(write_out);
  body.write(out);
  out.put('\n');
  out.finish();
}

// How often the progress line is redrawn; the first waits as long, so a
// quick command draws none.
constexpr std::chrono::milliseconds PROGRESS_INTERVAL{250};
// The name of this process's own run when the caller gave none.
constexpr std::string_view CALL_TASK_ID = "call";

// The run's name, giving the arguments one when they have none.
std::string name_the_run(rapidjson::Document& args) {
  if (auto it = args.FindMember("task_id"); it != args.MemberEnd() && it->value.IsString())
    return {it->value.GetString(), it->value.GetStringLength()};
  if (args.HasMember("task_id")) return {};  // invalid: the command reports it
  args.AddMember("task_id", rapidjson::Value(CALL_TASK_ID.data(), args.GetAllocator()), args.GetAllocator());
  return std::string(CALL_TASK_ID);
}

// One progress line on standard error, redrawn on its own thread while the
// command runs on this one, and cleared when it is destroyed.
class ProgressLine {
 public:
  explicit ProgressLine(std::string task_id)
      : m_thread([id = std::move(task_id)](std::stop_token stop) { draw(stop, id); }) {}

 private:
  static void draw(std::stop_token stop, const std::string& task_id) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    bool drawn = false;
    while (!wake.wait_for(lock, stop, PROGRESS_INTERVAL, [&] { return stop.stop_requested(); })) {
      const auto snapshot = tasks::process_tasks().progress(task_id);
      if (!snapshot || snapshot->phase.empty()) continue;
      std::cerr << "\r\x1b[K" << progress_line(*snapshot) << std::flush;
      drawn = true;
    }
    if (drawn) std::cerr << "\r\x1b[K" << std::flush;
  }

  std::jthread m_thread;  // asked to stop and joined first on destruction
};

}  // namespace

int run_call(const std::string& command, const std::string& json_arg) {
  std::string json = json_arg.empty() ? std::string("{}") : json_arg == "-" ? read_stdin() : json_arg;
  auto parsed = commands::parse_json_object(json);
  if (!parsed) {
    std::cerr << "sidelane call: the arguments must be one JSON object: " << parsed.error() << '\n';
    return EXIT_USAGE;
  }
  std::string().swap(json);

  // One command runs on this thread, wherever the desktop program would run
  // it: a pool of no workers runs a task as it is submitted, so the reply is
  // there when dispatch returns. Only the threads a command starts itself
  // (the deep stack, data-parallel work) and, on a terminal, the one drawing
  // its progress exist besides this one.
  auto services = start_up_for_call();
  runtime::WorkerPool on_this_thread(0);
  commands::Dispatcher dispatcher(on_this_thread, commands::ReplyForm::Pieces);
  commands::register_all_commands(dispatcher, services->context);

  // The same start-up as the desktop program, except that a command working
  // on files alone does without the configuration and the database. It fails
  // only when there is no per-user folder at all, which is reported like a
  // usage error: nothing ran.
  const commands::CommandSpec* spec = dispatcher.find(command);
  if (spec == nullptr || spec->needs != commands::Needs::FilesOnly) {
    if (auto finished = finish_start_up(*services); !finished) {
      std::cerr << "sidelane: " << finished.error() << '\n';
      return EXIT_USAGE;
    }
  }

  // Progress goes to a terminal only: standard output carries the reply
  // alone, and a redirected standard error stays free of line redraws.
  std::optional<ProgressLine> progress;
  if (spec && spec->runs == commands::Runs::Task && ::isatty(STDERR_FILENO) == 1) {
    if (std::string task_id = name_the_run(*parsed); !task_id.empty()) progress.emplace(std::move(task_id));
  }

  std::optional<commands::CommandOutcome> result;
  dispatcher.dispatch_parsed(command, std::move(*parsed), [&](commands::CommandOutcome out) { result = std::move(out); });
  progress.reset();  // the line is cleared before the reply is written
  if (result->body) write_body_line(*result->body);
  else write_line(result->json);
  return result->ok ? EXIT_REPLY : EXIT_COMMAND_FAILED;
}

}  // namespace sidelane::host
