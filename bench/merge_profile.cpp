// Where the time of one merge_three goes: loading the three files, the merge
// itself and the JSON reply, each timed once, all on the deep stack as the
// command runs them.
//   merge_profile BASE LEFT RIGHT
#include <cstdio>

#include "commands/merge_commands.h"
#include "merge/merge_three.h"
#include "runtime/deep_stack.h"
#include "text/text_document.h"

#include "bench_support.h"

using sidelane::bench::timed;

int main(int argc, char** argv) {
  using namespace sidelane;
  if (argc != 4) {
    std::fprintf(stderr, "usage: merge_profile BASE LEFT RIGHT\n");
    return 2;
  }
  auto ran = runtime::run_deep([&] {
    auto base = timed("load base", [&] { return text::load_text_document(argv[1]); });
    auto left = timed("load left", [&] { return text::load_text_document(argv[2]); });
    auto right = timed("load right", [&] { return text::load_text_document(argv[3]); });
    if (!base || !left || !right) return;
    auto merged = timed("merge lines", [&] {
      return merge::merge_lines(base->lines.views(), left->lines.views(), right->lines.views());
    });
    auto json = timed("JSON reply", [&] { return commands::merge_result_json(merged); });
    std::printf("%-28s %9zu\n", "reply bytes", json.size());
  });
  return ran ? 0 : 1;
}
