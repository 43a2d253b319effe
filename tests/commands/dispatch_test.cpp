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
            R"({"code":"INTERNAL","message":"diff 任务失败: boom","feature":"",)"
            R"("kind":"task_failed","params":{"command":"explode","cause":"boom"}})");
}

// Uses about depth * 64 KiB of stack; returns something that depends on
// every frame so that no frame can be left out.
std::size_t use_stack(std::size_t depth) {
  volatile unsigned char frame[64 * 1024];
  frame[0] = static_cast<unsigned char>(depth);
  frame[sizeof frame - 1] = 1;
  return depth == 0 ? frame[0] : frame[sizeof frame - 1] + use_stack(depth - 1);
}

// The comparisons recurse deeply on long inputs: a task runs on a stack far
// larger than a thread's default 8 MiB, on a pool's worker and in `call`'s
// pool of no workers alike.
TEST(Dispatch, TasksRunOnADeepStack) {
  constexpr std::size_t DEPTH = 384;  // 24 MiB
  for (std::size_t threads : {std::size_t{0}, std::size_t{1}}) {
    runtime::WorkerPool workers(threads);
    Dispatcher dispatcher(workers);
    dispatcher.add({"deep", Runs::Task, "diff 任务失败", [](const rapidjson::Value&) {
                      return reply_json(std::to_string(use_stack(DEPTH)));
                    }});
    std::promise<CommandOutcome> reply;
    dispatcher.dispatch("deep", "{}", [&](CommandOutcome out) { reply.set_value(std::move(out)); });
    EXPECT_EQ(reply.get_future().get().json, std::to_string(DEPTH)) << threads << " workers";
  }
}

// A row that answers later (a native dialog) gets the reply function; it
// answers once, and arguments that are not an object never reach it.
TEST(Dispatch, CommandsThatAnswerLaterKeepTheirReply) {
  runtime::WorkerPool workers(1);
  Dispatcher dispatcher(workers);
  ReplyFn held;
  int started = 0;
  CommandSpec spec{"choose", Runs::UiThreadAnswersLater, "", nullptr};
  spec.answer_later = [&](const rapidjson::Value&, ReplyFn reply) {
    ++started;
    held = std::move(reply);
  };
  dispatcher.add(std::move(spec));

  std::vector<std::string> replies;
  const auto record = [&](CommandOutcome out) { replies.push_back(out.json); };
  dispatcher.dispatch("choose", "[1]", record);
  EXPECT_EQ(started, 0);
  EXPECT_EQ(replies, std::vector<std::string>{R"("invalid args for command `choose`: invalid type: sequence, expected a JSON object")"});

  replies.clear();
  dispatcher.dispatch("choose", "{}", record);
  ASSERT_EQ(started, 1);
  EXPECT_TRUE(replies.empty());
  held(reply_json("\"/tmp/a\""));
  held(reply_json("null"));
  EXPECT_EQ(replies, std::vector<std::string>{"\"/tmp/a\""});
}

}  // namespace
}  // namespace sidelane::commands
