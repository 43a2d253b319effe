#include "host/serve.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <iostream>
#include <string>
#include <thread>

#include "commands/registry.h"
#include "host/assets.h"
#include "host/call.h"
#include "host/folder_listing.h"
#include "host/serve_guard.h"
#include "host/serve_http.h"
#include "host/startup.h"
#include "runtime/worker_pool.h"

namespace sidelane::host {
namespace {

constexpr const char* LOOPBACK = "127.0.0.1";
// How often the stop request is repeated until the server has really started
// and stopped (a signal may arrive before listening began).
constexpr std::chrono::milliseconds STOP_RETRY{20};

// SIGINT and SIGTERM write one byte here; a thread waiting on the other end
// stops the server. A handler rather than a blocked-signal mask: libraries
// loaded with the executable start threads before main, and a signal may be
// delivered to any of them.
int g_stop_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(g_stop_pipe[1], &byte, 1);
  errno = saved;
}

bool install_stop_handlers() {
  if (::pipe2(g_stop_pipe, O_CLOEXEC) != 0) return false;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

void wait_for_stop_byte() {
  char byte = 0;
  while (::read(g_stop_pipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
}

std::optional<ServedFile> find_interface_file(std::string_view path) {
  const auto asset = find_asset(path);
  if (!asset) return std::nullopt;
  return ServedFile{asset->bytes, content_type_for(asset->path)};
}

// Runs one command as the desktop program would: UI-thread commands on the
// serial executor, task commands on the workers; waits for its reply.
commands::CommandOutcome run_command(const commands::Dispatcher& dispatcher, runtime::SerialExecutor& ui_thread,
                                     std::string name, std::string body) {
  auto replied = std::make_shared<std::promise<commands::CommandOutcome>>();
  auto outcome = replied->get_future();
  ui_thread.post([&dispatcher, replied, name = std::move(name), body = std::move(body)]() mutable {
    dispatcher.dispatch(name, std::move(body), [replied](commands::CommandOutcome out) { replied->set_value(std::move(out)); });
  });
  return outcome.get();
}

}  // namespace

int run_serve(int port) {
  if (!install_stop_handlers()) {
    std::cerr << "sidelane serve: cannot install the stop signal handlers\n";
    return EXIT_COMMAND_FAILED;
  }
  auto token = random_token();
  if (!token) {
    std::cerr << "sidelane serve: " << token.error() << '\n';
    return EXIT_COMMAND_FAILED;
  }
  auto services = start_up();
  if (!services) {
    std::cerr << "sidelane: " << services.error() << '\n';
    return EXIT_USAGE;
  }

  runtime::WorkerPool workers(runtime::default_worker_count());
  commands::Dispatcher dispatcher(workers);
  commands::register_all_commands(dispatcher, (*services)->context);
  register_serve_commands(dispatcher);
  runtime::SerialExecutor ui_thread;

  ServeHttp server(*token, {find_interface_file, [&](std::string name, std::string body) {
                              return run_command(dispatcher, ui_thread, std::move(name), std::move(body));
                            }});
  const int bound = server.bind(port);
  if (bound <= 0) {
    std::cerr << "sidelane serve: cannot listen on " << LOOPBACK << ':' << port << '\n';
    return EXIT_COMMAND_FAILED;
  }

  std::atomic<bool> listen_done{false};
  std::thread waiter([&] {
    wait_for_stop_byte();
    // Repeated: a signal may arrive before the server has started listening.
    while (!listen_done) {
      server.stop();
      std::this_thread::sleep_for(STOP_RETRY);
    }
  });

  std::printf("http://%s:%d/?token=%s\n", LOOPBACK, bound, token->c_str());
  std::fflush(stdout);
  const bool listened = server.listen();
  listen_done = true;
  // Wake the waiter when the server ended without a signal.
  on_stop_signal(0);
  waiter.join();
  if (!listened) {
    std::cerr << "sidelane serve: the server stopped unexpectedly\n";
    return EXIT_COMMAND_FAILED;
  }
  return EXIT_REPLY;
}

}  // namespace sidelane::host
