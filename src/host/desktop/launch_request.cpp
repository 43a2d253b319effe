#include "host/desktop/launch_request.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace sidelane::host::desktop {
namespace fs = std::filesystem;
namespace {

std::string absolute_in(const fs::path& directory, const std::string& path) {
  const fs::path given(path);
  return (given.is_absolute() ? given : directory / given).lexically_normal().string();
}

bool is_folder(const std::string& path) {
  std::error_code ec;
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
  return "text";
}

}  // namespace

std::optional<LaunchRequest> launch_request_for(const fs::path& directory, const std::vector<std::string>& paths) {
  if (paths.empty() || paths.size() > MERGE_PATH_COUNT) return std::nullopt;
  LaunchRequest request;
  for (const std::string& path : paths) request.paths.push_back(absolute_in(directory, path));
  if (paths.size() == PICK_PATH_COUNT)
    request.kind = LaunchKind::Pick;
  else if (paths.size() == MERGE_PATH_COUNT)
    request.kind = LaunchKind::ThreeWay;
  else if (is_folder(request.paths[0]) && is_folder(request.paths[1]))
    request.kind = LaunchKind::Folders;
  return request;
}

std::string launch_script(const LaunchRequest& request) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("kind");
  w.String(kind_name(request.kind));
  w.Key("paths");
  w.StartArray();
  for (const std::string& path : request.paths) w.String(path.c_str(), static_cast<rapidjson::SizeType>(path.size()));
  w.EndArray();
  w.EndObject();
  // The load can finish before the page's script has installed its handler;
  // the request then waits in window.sidelanePending for it.
  return std::string("(window.sidelaneOpen || ((r) => (window.sidelanePending = window.sidelanePending || []).push(r)))(") +
         buffer.GetString() + ");";
}

}  // namespace sidelane::host::desktop
