// sidelane: the desktop program, `call` for one headless command, `serve`
// for the interface in a browser.
#include <CLI/CLI.hpp>

#include <iostream>

#include "host/call.h"
#include "host/desktop_loader.h"
#include "host/desktop/launch_request.h"
#include "host/serve.h"

int main(int argc, char** argv) {
  CLI::App app{"侧览 Sidelane: compare and merge text files and folders"};
  app.set_version_flag("--version", SIDELANE_VERSION);
  // At most one subcommand; with none, the positional paths and the options below select the
  // desktop program.
  app.require_subcommand(0, 1);

  std::string command;
  std::string json;
  auto* call = app.add_subcommand("call", "Run one back-end command headlessly and print its reply as JSON");
  call->add_option("command", command, "command name, e.g. diff_text")->required();
  call->add_option("json", json, "argument object as JSON (default {}; - reads standard input)");

  int port = 0;
  auto* serve = app.add_subcommand("serve", "Serve the interface and the commands on 127.0.0.1 until interrupted");
  // A port outside 0 to 65535 fails inside app.parse and is reported as a usage error like any
  // other parse error.
  serve->add_option("--port", port, "port to listen on (0: any free port)")->check(CLI::Range(0, 65535));

  // No subcommand: the desktop program, optionally opening a comparison of
  // two files (or folders) or a merge of three, as `git difftool` and
  // `git mergetool` call it.
  std::vector<std::string> paths;
  app.add_option("paths", paths, "LEFT RIGHT to compare, BASE LEFT RIGHT to merge, or one PATH for the home page");
  std::string output;
  app.add_option("-o,--output", output,
                 "with BASE LEFT RIGHT: save the merge into this file; wait, and exit 0 once it was saved, "
                 "1 when the merge view is left unsaved");
  bool wait = false;
  app.add_flag("--wait", wait, "wait until the comparison or merge view is left (exit 0)");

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

  // Either subcommand returns here, so the path and flag checks below apply to the desktop program
  // only.
  if (call->parsed()) return sidelane::host::run_call(command, json);
  if (serve->parsed()) return sidelane::host::run_serve(port);

  namespace desktop = sidelane::host::desktop;
  const auto usage = [](const char* why) {
    std::cerr << "sidelane: " << why << "\nRun 'sidelane --help' for usage.\n";
    return sidelane::host::EXIT_USAGE;
  };
  if (paths.size() > desktop::MERGE_PATH_COUNT) return usage("give two paths to compare or three to merge");
  // count distinguishes an empty value from an absent option: `-o ""` gives count 1 and an empty
  // name, and is refused.
  if (app.count("--output") > 0 && (output.empty() || paths.size() != desktop::MERGE_PATH_COUNT))
    return usage("-o/--output saves a merge: give BASE LEFT RIGHT and a file name");
  // With zero or one path there is no comparison or merge view to wait for, so --wait is refused.
  if (wait && paths.size() < desktop::COMPARE_PATH_COUNT)
    return usage("--wait needs two paths to compare or three to merge");
  // The loader receives the original argc and argv, not the values parsed here.
  return sidelane::host::run_desktop_module(argc, argv);
}
