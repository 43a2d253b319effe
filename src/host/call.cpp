#include "host/call.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>

#include "commands/json_args.h"
#include "commands/json_lines.h"
#include "commands/registry.h"
#include "host/startup.h"
#include "runtime/worker_pool.h"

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
  // (the deep stack, data-parallel work) exist besides this one.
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

  std::optional<commands::CommandOutcome> result;
  dispatcher.dispatch_parsed(command, std::move(*parsed), [&](commands::CommandOutcome out) { result = std::move(out); });
  if (result->body) write_body_line(*result->body);
  else write_line(result->json);
  return result->ok ? EXIT_REPLY : EXIT_COMMAND_FAILED;
}

}  // namespace sidelane::host
