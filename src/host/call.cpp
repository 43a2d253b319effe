#include "host/call.h"

#include <cstdio>
#include <future>
#include <iostream>

#include "commands/json_args.h"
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

}  // namespace

int run_call(const std::string& command, const std::string& json_arg) {
  std::string json = json_arg.empty() ? std::string("{}") : json_arg == "-" ? read_stdin() : json_arg;
  auto parsed = commands::parse_json_object(json);
  if (!parsed) {
    std::cerr << "sidelane call: the arguments must be one JSON object: " << parsed.error() << '\n';
    return EXIT_USAGE;
  }
  std::string().swap(json);

  // The same start-up as the desktop program; it fails only when there is no
  // per-user folder at all, which is reported like a usage error: nothing ran.
  auto services = start_up();
  if (!services) {
    std::cerr << "sidelane: " << services.error() << '\n';
    return EXIT_USAGE;
  }

  runtime::WorkerPool workers(runtime::default_worker_count());
  commands::Dispatcher dispatcher(workers);
  commands::register_all_commands(dispatcher, (*services)->context);
  runtime::SerialExecutor ui_thread;

  std::promise<commands::CommandOutcome> replied;
  auto outcome = replied.get_future();
  ui_thread.post([&] {
    dispatcher.dispatch_parsed(command, std::move(*parsed),
                               [&](commands::CommandOutcome out) { replied.set_value(std::move(out)); });
  });
  const commands::CommandOutcome result = outcome.get();
  write_line(result.json);
  return result.ok ? EXIT_REPLY : EXIT_COMMAND_FAILED;
}

}  // namespace sidelane::host
