/*
 * Both commands first pass the path through normalised, which makes it absolute and lexically
 * clean without touching the disk. path_kind then classifies it with one status call and reports a
 * missing path as a result, not an error. list_folder stats the path, reads its entries with a
 * directory_iterator and sorts them. The two command functions read the path argument, run these
 * and write the reply JSON. register_serve_commands adds both to a dispatcher as tasks.
 */
#include "host/folder_listing.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "commands/json_reply.h"
#include "commands/json_args.h"
#include "dir/walk.h"

namespace sidelane::host {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view LIST_FOLDER = "list_folder";
constexpr std::string_view PATH_KIND = "path_kind";

fs::path home_folder() {
  const char* home = std::getenv("HOME");
  // An unset or empty HOME falls back to "/".
  return home && *home ? fs::path(home) : fs::path("/");
}

// The path as listed: absolute, normalised, the home folder for "".
// "无法打开文件夹 {path}: {cause}"
Failure folder_unopened(const std::string& path, const std::string& cause) {
  return Failure(FailureKind::CannotRead, fmt::format("无法打开文件夹 {}: {}", path, cause),
                 {{"path", path}, {"target", "folder"}, {"cause", cause}});
}

std::expected<fs::path, Failure> normalised(const std::string& path) {
  std::error_code ec;
  // A relative path is resolved against the current working directory. lexically_normal folds "."
  // and ".." by text alone, so "/a/b/../c" becomes "/a/c" even when b is a link.
  fs::path folder = fs::absolute(path.empty() ? home_folder() : fs::path(path), ec).lexically_normal();
  if (ec) return std::unexpected(folder_unopened(path, ec.message()));
  // "/a/b/" normalises to "/a/b/" with an empty last part: drop it.
  if (folder.has_relative_path() && folder.filename().empty()) folder = folder.parent_path();
  return folder;
}

}  // namespace

std::expected<PathCheck, Failure> path_kind(const std::string& path) {
  auto absolute = normalised(path);
  if (!absolute) return std::unexpected(std::move(absolute.error()));
  std::error_code ec;
  // Follows symbolic links: a link to a folder is a folder, a broken one is missing.
  const fs::file_status status = fs::status(*absolute, ec);
  PathCheck check{absolute->string(), PathKind::Missing};
  // Checked before ec, which may also be set for a missing path; for path_kind a missing path is
  // an answer, not a failure.
  if (status.type() == fs::file_type::not_found) return check;
  if (ec)
    return std::unexpected(Failure(FailureKind::CannotRead, fmt::format("无法访问 {}: {}", check.path, ec.message()),
                                   {{"path", check.path}, {"cause", ec.message()}}));
  // Anything that exists and is not a directory, a device or socket included, counts as File.
  check.kind = fs::is_directory(status) ? PathKind::Folder : PathKind::File;
  return check;
}

std::expected<FolderListing, Failure> list_folder(const std::string& path) {
  auto absolute = normalised(path);
  if (!absolute) return std::unexpected(std::move(absolute.error()));
  const fs::path folder = std::move(*absolute);
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  // Unlike path_kind, a missing folder is a NotFound failure here.
  if (status.type() == fs::file_type::not_found)
    return std::unexpected(Failure(FailureKind::NotFound, fmt::format("找不到文件夹：{}", folder.string()),
                                   {{"path", folder.string()}, {"target", "folder"}}));
  if (ec) return std::unexpected(folder_unopened(folder.string(), ec.message()));
  if (!fs::is_directory(status))
    return std::unexpected(
        Failure(FailureKind::NotAFolder, fmt::format("不是文件夹：{}", folder.string()), {{"path", folder.string()}}));

  FolderListing listing;
  listing.path = folder.string();
  // The root has no relative part and so no parent. "/home/u" gives parent "/home"; "/" gives
  // none, which is written as null.
  if (folder.has_relative_path()) listing.parent = folder.parent_path().string();

  // With skip_permission_denied, a folder that cannot be opened for lack of permission lists as
  // empty instead of failing.
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return std::unexpected(folder_unopened(folder.string(), ec.message()));
  // increment(ec) does not throw. An error part-way through fails the whole listing; no partial
  // listing is returned.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(folder_unopened(folder.string(), ec.message()));
    std::error_code kind_ec;
    // Follows symbolic links, so a link to a folder can be entered; a broken
    // link lists as a file.
    const bool is_dir = it->is_directory(kind_ec);
    // name is the display form with bad UTF-8 replaced, while path keeps the real bytes. openable
    // is always true.
    listing.entries.push_back(
        {dir::lossy_utf8(it->path().filename().string()), it->path().string(), is_dir && !kind_ec, true});
  }
  std::sort(listing.entries.begin(), listing.entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
    // Folders sort before files. std::string's < compares bytes as unsigned char, so "B" comes
    // before "a".
    if (a.is_dir != b.is_dir) return a.is_dir;
    // Names that show alike keep the order of their bytes.
    if (a.name != b.name) return a.name < b.name;
    // When two entries show the same name, for example two names with one bad byte at the same
    // place, the path decides.
    return a.path < b.path;
  });
  return listing;
}

namespace {

std::string write_listing(const FolderListing& listing) {
  commands::JsonBuffer buffer;
  commands::JsonWriter w(buffer);
  w.StartObject();
  commands::write_key(w, "path");
  commands::write_string(w, listing.path);
  commands::write_key(w, "parent");
  commands::write_optional_string(w, listing.parent);
  commands::write_key(w, "entries");
  w.StartArray();
  for (const auto& entry : listing.entries) {
    w.StartObject();
    commands::write_key(w, "name");
    commands::write_string(w, entry.name);
    commands::write_key(w, "path");
    commands::write_string(w, entry.path);
    commands::write_key(w, "is_dir");
    w.Bool(entry.is_dir);
    commands::write_key(w, "openable");
    w.Bool(entry.openable);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return commands::take_json(buffer);
}

std::string_view kind_name(PathKind kind) {
  switch (kind) {
    case PathKind::Folder:
      return "folder";
    case PathKind::File:
      return "file";
    case PathKind::Missing:
      // Missing leaves the switch for the shared return below, so a value outside the enum also
      // reads "missing".
      break;
  }
  return "missing";
}

commands::CommandOutcome path_kind_command(const commands::Json& call) {
  // A missing or non-string path is answered with plain_error; a Failure from path_kind goes back
  // through app_error.
  auto path = commands::required_arg(PATH_KIND, call, "path", commands::decode_string);
  if (!path) return commands::plain_error(path.error());
  auto check = path_kind(*path);
  if (!check) return commands::app_error(check.error());
  commands::JsonBuffer buffer;
  commands::JsonWriter w(buffer);
  w.StartObject();
  commands::write_key(w, "path");
  commands::write_string(w, check->path);
  commands::write_key(w, "kind");
  commands::write_string(w, kind_name(check->kind));
  w.EndObject();
  return commands::reply_json(commands::take_json(buffer));
}

commands::CommandOutcome list_folder_command(const commands::Json& call) {
  auto path = commands::required_arg(LIST_FOLDER, call, "path", commands::decode_string);
  if (!path) return commands::plain_error(path.error());
  auto listing = list_folder(*path);
  if (!listing) return commands::app_error(listing.error());
  return commands::reply_json(write_listing(*listing));
}

}  // namespace

void register_serve_commands(commands::Dispatcher& dispatcher) {
  // A task: listing a large or slow (network) folder must not hold up the
  // UI-thread commands.
  dispatcher.add({std::string(LIST_FOLDER), commands::Runs::Task, "列出文件夹失败", list_folder_command});
  dispatcher.add({std::string(PATH_KIND), commands::Runs::Task, "检查路径失败", path_kind_command});
}

}  // namespace sidelane::host
