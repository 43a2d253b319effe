#include "host/call.h"

#include <cstdio>
#include <future>
#include <iostream>
#include <iterator>

#include "commands/json_args.h"
#include "commands/registry.h"
#include "host/startup.h"
#include "runtime/worker_pool.h"

namespace sidelane::host {
namespace {

std::string read_stdin() {
  return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

void write_line(const std::string& json) {
  std::fwrite(json.data(), 1, json.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int run_call(const std::string& command, const std::string& json_arg) {
  std::string json = json_arg.empty() ? std::string("{}") : json_arg == "-" ? read_stdin() : json_arg;
  if (auto parsed = commands::parse_json_object(json); !parsed) {
    std::cerr << "sidelane call: the arguments must be one JSON object: " << parsed.error() << '\n';
    return EXIT_USAGE;
  }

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
    dispatcher.dispatch(command, std::move(json),
                        [&](commands::CommandOutcome out) { replied.set_value(std::move(out)); });
  });
  const commands::CommandOutcome result = outcome.get();
  write_line(result.json);
  return result.ok ? EXIT_REPLY : EXIT_COMMAND_FAILED;
}

}  // namespace sidelane::host
