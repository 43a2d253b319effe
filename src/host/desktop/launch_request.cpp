/*
 * Turns the desktop command line into a comparison request and into the script that delivers it to
 * the page. parse_launch_line splits options from paths. launch_request_for makes the paths
 * absolute against the launching directory and picks the kind by path count and a folder test.
 * launch_script serializes the request into a call that works whether or not the page's handler is
 * installed yet.
 */
#include "host/desktop/launch_request.h"

#include "commands/json_reply.h"

namespace sidelane::host::desktop {
namespace fs = std::filesystem;
namespace {

std::string absolute_in(const fs::path& directory, const std::string& path) {
  const fs::path given(path);
  // Lexical normalizing folds . and .. without touching the disk: from /home/u, "../x/a.txt"
  // becomes /home/x/a.txt.
  return (given.is_absolute() ? given : directory / given).lexically_normal().string();
}

bool is_folder(const std::string& path) {
  std::error_code ec;
  // A path that is missing or cannot be examined counts as not a folder, so such a pair compares
  // as text.
  return fs::is_directory(path, ec);
}

const char* kind_name(LaunchKind kind) {
  switch (kind) {
    case LaunchKind::Pick:
      return "pick";
    case LaunchKind::Text:
      return "text";
    case LaunchKind::Folders:
      return "dir";
    case LaunchKind::ThreeWay:
      return "three";
  }
  // Reached only by a value outside the enumerators, which falls back to the text view's name.
  return "text";
}

}  // namespace

LaunchLine parse_launch_line(const std::vector<std::string>& args) {
  constexpr std::string_view OUTPUT_EQUALS = "--output=";
  LaunchLine line;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument, a bare "-", anything not starting with '-', and everything after "--" are
    // taken as paths.
    if (options_ended || arg.empty() || arg[0] != '-' || arg == "-") {
      line.paths.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "--wait") {
      line.wait = true;
    } else if ((arg == "-o" || arg == "--output") && i + 1 < args.size()) {
      line.output = args[++i];
    } else if (arg.starts_with(OUTPUT_EQUALS)) {
      line.output = arg.substr(OUTPUT_EQUALS.size());
    } else if (arg.starts_with("-o")) {
      line.output = arg.substr(2);
    }
  }
  // An output implies waiting: {"-o", "m.txt", "b", "l", "r"} gives wait true without --wait.
  line.wait = line.wait || !line.output.empty();
  return line;
}

std::optional<LaunchRequest> launch_request_for(const fs::path& directory, const std::vector<std::string>& paths) {
  if (paths.empty() || paths.size() > MERGE_PATH_COUNT) return std::nullopt;
  LaunchRequest request;
  for (const std::string& path : paths) request.paths.push_back(absolute_in(directory, path));
  // One path is Pick and three are ThreeWay. Two stay Text unless both resolve to existing
  // folders.
  if (paths.size() == PICK_PATH_COUNT)
    request.kind = LaunchKind::Pick;
  else if (paths.size() == MERGE_PATH_COUNT)
    request.kind = LaunchKind::ThreeWay;
  else if (is_folder(request.paths[0]) && is_folder(request.paths[1]))
    request.kind = LaunchKind::Folders;
  return request;
}

std::string launch_script(const LaunchRequest& request) {
  using commands::write_key;
  using commands::write_string;
  commands::JsonBuffer buffer;
  commands::JsonWriter w(buffer);
  w.StartObject();
  write_key(w, "kind");
  write_string(w, kind_name(request.kind));
  write_key(w, "paths");
  w.StartArray();
  for (const std::string& path : request.paths) write_string(w, path);
  w.EndArray();
  // launchId and output are written only for a launch that waits, and output only when it is not
  // empty.
  if (request.launch_id) {
    write_key(w, "launchId");
    w.Int(*request.launch_id);
    if (!request.output.empty()) {
      write_key(w, "output");
      write_string(w, request.output);
    }
  }
  w.EndObject();
  // The load can finish before the page's script has installed its handler;
  // the request then waits in window.sidelanePending for it.
  return std::string("(window.sidelaneOpen || ((r) => (window.sidelanePending = window.sidelanePending || []).push(r)))(") +
         buffer.GetString() + ");";
}

}  // namespace sidelane::host::desktop
