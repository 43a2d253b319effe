// Every command of the dispatch table, fed a command name and an argument
// object: decoding never crashes, and every call ends in exactly one reply.
// Input: the command name, a line feed, then the argument JSON.
//
// The commands really run, inside a scratch folder: every "/" in a string
// value becomes "_" and ".." becomes "__", so no path leaves the folder made
// for the input (and no https address reaches the opener). The folder, the
// database (in memory) and nothing else are fresh for each input.
#include <rapidjson/document.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "commands/app_context.h"
#include "commands/dispatch.h"
#include "commands/json_args.h"
#include "commands/registry.h"
#include "config/app_state.h"
#include "fuzz_check.h"
#include "runtime/worker_pool.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;
using namespace sidelane;

struct Harness {
  fs::path root;
  std::unique_ptr<config::AppState> config;
  std::unique_ptr<commands::AppContext> context;
  std::unique_ptr<runtime::WorkerPool> workers;
  std::unique_ptr<commands::Dispatcher> dispatcher;
  std::unique_ptr<store::Store> store;
};

Harness& harness() {
  static Harness* h = [] {
    auto* made = new Harness;
    std::string pattern = (fs::temp_directory_path() / "sidelane-fuzz-XXXXXX").string();
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    made->root = pattern;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
      ::setenv(name, pattern.c_str(), 1);
    made->config = std::make_unique<config::AppState>(made->root / "config");
    made->context = std::make_unique<commands::AppContext>(commands::AppContext{*made->config, nullptr, "no store"});
    made->workers = std::make_unique<runtime::WorkerPool>(2);
    made->dispatcher = std::make_unique<commands::Dispatcher>(*made->workers);
    commands::register_all_commands(*made->dispatcher, *made->context);
    return made;
  }();
  return *h;
}

// Keeps every path of the input inside the current folder.
void confine(rapidjson::Value& value, rapidjson::Document::AllocatorType& allocator) {
  if (value.IsString()) {
    std::string text(value.GetString(), value.GetStringLength());
    bool changed = false;
    for (char& c : text)
      if (c == '/') c = '_', changed = true;
    if (text == "..") text = "__", changed = true;
    if (changed) value.SetString(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
  } else if (value.IsArray()) {
    for (auto& item : value.GetArray()) confine(item, allocator);
  } else if (value.IsObject()) {
    for (auto& member : value.GetObject()) confine(member.value, allocator);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const std::string_view name = input.substr(0, newline);
  const std::string_view json = input.substr(newline + 1);

  Harness& h = harness();
  std::string scratch = (h.root / "call-XXXXXX").string();
  FUZZ_CHECK(::mkdtemp(scratch.data()) != nullptr);
  FUZZ_CHECK(::chdir(scratch.c_str()) == 0);
  auto store = store::Store::open(":memory:");
  FUZZ_CHECK(store.has_value());
  h.store = std::move(*store);
  h.context->store = h.store.get();

  std::promise<commands::CommandOutcome> replied;
  auto reply = [&](commands::CommandOutcome out) { replied.set_value(std::move(out)); };
  auto parsed = commands::parse_json_object(json);
  if (parsed) {
    confine(*parsed, parsed->GetAllocator());
    h.dispatcher->dispatch_parsed(name, std::move(*parsed), reply);
  } else {
    h.dispatcher->dispatch(name, std::string(json), reply);
  }
  const commands::CommandOutcome outcome = replied.get_future().get();
  FUZZ_CHECK(!outcome.json.empty());

  FUZZ_CHECK(::chdir(h.root.c_str()) == 0);
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
