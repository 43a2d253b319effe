// sidelane: the desktop program, `call` for one headless command, `serve`
// for the interface in a browser.
#include <CLI/CLI.hpp>

#include <iostream>

#include "host/call.h"

namespace {

constexpr const char* VERSION = "0.1.0";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"侧览 Sidelane: compare and merge text files and folders"};
  app.set_version_flag("--version", VERSION);
  app.require_subcommand(0, 1);

  std::string command;
  std::string json;
  auto* call = app.add_subcommand("call", "Run one back-end command headlessly and print its reply as JSON");
  call->add_option("command", command, "command name, e.g. diff_text")->required();
  call->add_option("json", json, "argument object as JSON (default {}; - reads standard input)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "sidelane: " << e.what() << "\nRun 'sidelane --help' for usage.\n";
    return sidelane::host::EXIT_USAGE;
  }

  if (call->parsed()) return sidelane::host::run_call(command, json);

  // The desktop window and `serve` are not built yet: say so instead of
  // pretending to start.
  std::cerr << "sidelane: the desktop window is not available in this build; use 'sidelane call <command> [JSON]'.\n"
            << app.help();
  return sidelane::host::EXIT_USAGE;
}
