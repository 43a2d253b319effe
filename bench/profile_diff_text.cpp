// Where the time of one diff_text goes: loading, interning, the sequence diff,
// the whole comparison and the JSON reply, each timed once.
//   profile_diff_text LEFT RIGHT
#include <cstdio>
#include <span>

#include "commands/text_commands.h"
#include "diff/compare_documents.h"
#include "diff/line_interner.h"
#include "diff/sequence_diff.h"
#include "runtime/deep_stack.h"
#include "text/text_document.h"

#include "bench_support.h"

using sidelane::bench::timed;

int main(int argc, char** argv) {
  using namespace sidelane;
  // Exactly two paths are needed; any other count prints usage and exits with 2, while a failed
  // load exits with 1.
  if (argc != 3) {
    std::fprintf(stderr, "usage: profile_diff_text LEFT RIGHT\n");
    return 2;
  }
  auto left = timed("load left", [&] { return text::load_text_document(argv[1]); });
  auto right = timed("load right", [&] { return text::load_text_document(argv[2]); });
  if (!left || !right) return 1;

  auto ids = timed("intern lines", [&] {
    // One interner serves both files, so equal lines get the same id on either side and the
    // sequence diff compares integers rather than text.
    diff::LineInterner interner(left->lines.size() + right->lines.size());
    return std::pair{interner.intern_all(left->lines.views()), interner.intern_all(right->lines.views())};
  });
  auto ops = timed("diff_sequences (ids)", [&] {
    // The result of run_on_deep_stack is dereferenced without a check.
    return *runtime::run_on_deep_stack([&] {
      return diff::diff_sequences<std::uint32_t>(std::span<const std::uint32_t>(ids.first),
                                                 std::span<const std::uint32_t>(ids.second));
    });
  });
  std::printf("%-28s %9zu\n", "operations", ops.size());

  // Both documents are moved in here, so left and right must not be read after this step.
  auto result = timed("compare_documents (all)", [&] {
    return *runtime::run_on_deep_stack(
        [&] { return diff::compare_documents(std::move(*left), std::move(*right), {}); });
  });
  // The comparison result is moved into the JSON builder; only the reply's size is printed.
  auto json = timed("reply JSON", [&] { return commands::diff_text_result_json(std::move(*result)); });
  std::printf("%-28s %9zu\n", "reply bytes", json.size());
  return 0;
}
