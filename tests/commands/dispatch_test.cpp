#include "commands/dispatch.h"

#include <gtest/gtest.h>

#include <future>

#include "../support/temp_dir.h"
#include "commands/registry.h"

namespace sidelane::commands {
namespace {

using test_support::TempDir;

// The configuration and database state registration needs; these tests use
// neither, so no database is opened.
struct TestContext {
  TempDir dir;
  config::AppState config{dir.path()};
  AppContext context{config, nullptr, {}};
};

TEST(Dispatch, ConcurrentTasksEachGetTheirOwnReply) {
  TempDir dir;
  const auto a = dir.write("a.txt", "one\ntwo\n");
  const auto b = dir.write("b.txt", "one\nthree\n");
  runtime::WorkerPool workers(4);
  Dispatcher dispatcher(workers);
  TestContext state;
  register_all_commands(dispatcher, state.context);

  constexpr int CALLS = 8;
  std::vector<std::promise<CommandOutcome>> replies(CALLS);
  for (int i = 0; i < CALLS; ++i) {
    // Odd calls compare a file with itself, even ones the two different files.
    const auto& right = i % 2 ? a : b;
    dispatcher.dispatch("diff_text", R"({"args":{"left_path":")" + a + R"(","right_path":")" + right + "\"}}",
                        [&, i](CommandOutcome out) { replies[i].set_value(std::move(out)); });
  }
  for (int i = 0; i < CALLS; ++i) {
    auto out = replies[i].get_future().get();
    ASSERT_TRUE(out.ok) << out.json;
    EXPECT_NE(out.json.find(i % 2 ? "\"hunk_count\":0" : "\"hunk_count\":1"), std::string::npos);
  }
}

TEST(Dispatch, UnknownCommandRepliesBeforeReturning) {
  runtime::WorkerPool workers(1);
  Dispatcher dispatcher(workers);
  TestContext state;
  register_all_commands(dispatcher, state.context);
  bool replied = false;
  dispatcher.dispatch("Diff_Text", "{}", [&](CommandOutcome out) {
    replied = true;
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.json, "\"Command Diff_Text not found\"");
  });
  EXPECT_TRUE(replied);
}

TEST(Dispatch, FailingHandlerGetsTheCommandPrefix) {
  runtime::WorkerPool workers(1);
  Dispatcher dispatcher(workers);
  dispatcher.add({"explode", Runs::Task, "diff 任务失败",
                  [](const rapidjson::Value&) -> CommandOutcome { throw std::runtime_error("boom"); }});
  std::promise<CommandOutcome> reply;
  dispatcher.dispatch("explode", "{}", [&](CommandOutcome out) { reply.set_value(std::move(out)); });
  EXPECT_EQ(reply.get_future().get().json,
            R"({"code":"INTERNAL","message":"diff 任务失败: boom","feature":""})");
}

}  // namespace
}  // namespace sidelane::commands
