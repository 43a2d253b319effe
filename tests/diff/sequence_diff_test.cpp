#include "diff/sequence_diff.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sidelane::diff {

// Readable failure messages for scripts.
void PrintTo(const DiffOp& op, std::ostream* os) {
  if (op.kind == OpKind::Equal) {
    *os << "Equal(" << op.a_start << ", " << op.b_start << ", " << op.a_len << ")";
  } else {
    *os << "Change(" << op.a_start << ", " << op.a_len << ", " << op.b_start << ", " << op.b_len
        << ")";
  }
}

namespace {

DiffOp E(std::size_t a_start, std::size_t b_start, std::size_t len) {
  return equal_op(a_start, b_start, len);
}
DiffOp C(std::size_t a_start, std::size_t a_len, std::size_t b_start, std::size_t b_len) {
  return change_op(a_start, a_len, b_start, b_len);
}

std::vector<DiffOp> diff_chars(std::string_view a, std::string_view b) {
  return diff_sequences<char>(std::span<const char>(a.data(), a.size()),
                              std::span<const char>(b.data(), b.size()));
}

std::vector<DiffOp> diff_ids(const std::vector<std::uint32_t>& a,
                             const std::vector<std::uint32_t>& b) {
  return diff_sequences<std::uint32_t>(std::span<const std::uint32_t>(a),
                                       std::span<const std::uint32_t>(b));
}

// The properties every script must have: operations in order, each starting
// where the previous ended, covering both sequences; Equal ranges really
// equal; no empty operation and no two neighbours of one kind; and applying
// the script to a (keep Equal ranges of a, take Change ranges from b) gives b.
template <class T, class Eq = std::equal_to<T>>
testing::AssertionResult is_valid_script(const std::vector<DiffOp>& ops, std::span<const T> a,
                                         std::span<const T> b) {
  std::size_t x = 0;
  std::size_t y = 0;
  std::vector<T> applied;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const DiffOp& op = ops[i];
    if (op.a_start != x || op.b_start != y) {
      return testing::AssertionFailure() << "op " << i << " starts at (" << op.a_start << ", "
                                         << op.b_start << "), expected (" << x << ", " << y << ")";
    }
    if (op.a_len + op.b_len == 0) return testing::AssertionFailure() << "op " << i << " is empty";
    if (i > 0 && ops[i - 1].kind == op.kind) {
      return testing::AssertionFailure() << "ops " << i - 1 << " and " << i << " share a kind";
    }
    if (x + op.a_len > a.size() || y + op.b_len > b.size()) {
      return testing::AssertionFailure() << "op " << i << " runs past the end";
    }
    if (op.kind == OpKind::Equal) {
      if (op.a_len != op.b_len) return testing::AssertionFailure() << "op " << i << " uneven";
      for (std::size_t j = 0; j < op.a_len; ++j) {
        if (!Eq{}(a[x + j], b[y + j])) {
          return testing::AssertionFailure() << "op " << i << " pairs unequal elements";
        }
        applied.push_back(a[x + j]);
      }
    } else {
      applied.insert(applied.end(), b.begin() + static_cast<std::ptrdiff_t>(y),
                     b.begin() + static_cast<std::ptrdiff_t>(y + op.b_len));
    }
    x += op.a_len;
    y += op.b_len;
  }
  if (x != a.size() || y != b.size()) {
    return testing::AssertionFailure() << "script ends at (" << x << ", " << y << ") not ("
                                       << a.size() << ", " << b.size() << ")";
  }
  if (!std::equal(applied.begin(), applied.end(), b.begin(), b.end(), Eq{})) {
    return testing::AssertionFailure() << "applying the script to a does not give b";
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult is_valid_chars(const std::vector<DiffOp>& ops, std::string_view a,
                                        std::string_view b) {
  return is_valid_script<char>(ops, std::span<const char>(a.data(), a.size()),
                               std::span<const char>(b.data(), b.size()));
}

std::size_t change_cost(const std::vector<DiffOp>& ops) {
  std::size_t cost = 0;
  for (const DiffOp& op : ops) {
    if (op.kind == OpKind::Change) cost += op.a_len + op.b_len;
  }
  return cost;
}

template <class Seq>
std::size_t lcs_length(const Seq& a, const Seq& b) {
  std::vector<std::size_t> row(b.size() + 1, 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diag = 0;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = a[i - 1] == b[j - 1] ? diag + 1 : std::max(row[j], row[j - 1]);
      diag = up;
    }
  }
  return row[b.size()];
}

// The diff's callers run it on a 64 MiB thread; GoogleTest's main thread has
// the default 8 MiB, so deep cases get a thread like the callers'.
constexpr std::size_t DEEP_STACK_BYTES = std::size_t{64} << 20;

void run_on_deep_stack(const std::function<void()>& body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, DEEP_STACK_BYTES), 0);
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  const int created =
      pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attr);
  ASSERT_EQ(created, 0);
  pthread_join(thread, nullptr);
}

// ---------------------------------------------------------------------------

TEST(SequenceDiffScripts, ExactScriptsForSmallInputs) {
  struct Case {
    const char* name;
    std::string_view a;
    std::string_view b;
    std::vector<DiffOp> expected;
  };
  const std::vector<Case> cases = {
      {"two empty sequences", "", "", {}},
      {"identical sequences: one Equal", "abc", "abc", {E(0, 0, 3)}},
      {"a empty: one insertion", "", "xyz", {C(0, 0, 0, 3)}},
      {"b empty: one deletion", "xyz", "", {C(0, 3, 0, 0)}},
      {"deletion between prefix and suffix", "xyz", "xz", {E(0, 0, 1), C(1, 1, 1, 0), E(2, 1, 1)}},
      {"replacement between prefix and suffix",
       "abXcd",
       "abYcd",
       {E(0, 0, 2), C(2, 1, 2, 1), E(3, 3, 2)}},
      // p and q are unique on both sides. Candidates in a order: p (0, 1) is
      // kept; q (1, 0) is dropped since 0 is not greater than 1.
      {"crossing anchors: the first in a order wins",
       "pq",
       "qp",
       {C(0, 0, 0, 1), E(0, 1, 1), C(1, 1, 2, 0)}},
      // Candidates p (0, 2), q (1, 0), r (2, 1). The greedy pass keeps p only;
      // a longest increasing subsequence would keep q and r instead.
      {"greedy anchors, not the longest increasing run",
       "pqr",
       "qrp",
       {C(0, 0, 0, 2), E(0, 2, 1), C(1, 2, 3, 0)}},
      // p occurs once in a but twice in b, so only q (2, 1) anchors. Had p
      // been taken at its first b position (1, 2) it would win over q.
      {"an element repeated on one side is no anchor",
       "spq",
       "tqpup",
       {C(0, 2, 0, 1), E(2, 1, 1), C(3, 0, 2, 3)}},
      // No element is unique, so the Myers search runs on the whole input.
      // Keeping pp and keeping qq both cost 4. Pass 2 reaches x = 2 on
      // diagonal -2 (inserting qq, then matching pp) and x = 4 on diagonal 2
      // (deleting pp, then matching qq). In pass 4 on diagonal 0,
      // V[-1] = 3 < V[1] = 4, so the path comes down from diagonal 1, i.e.
      // from the deletion branch: pp is deleted, qq kept, pp inserted.
      {"no unique element: Myers with its tie rule",
       "ppqq",
       "qqpp",
       {C(0, 2, 0, 0), E(2, 0, 2), C(4, 0, 2, 2)}},
      // p occurs twice in a, so again no anchor. Pass 1 reaches x = 1 on
      // diagonal -1 (q inserted, a[0] matched with b[1]) and on diagonal 1
      // (a[0] deleted). In pass 2 on diagonal 0 the reaches tie, V[-1] = V[1],
      // and a tie takes the step right from diagonal -1: a[0] stays matched
      // with b[1]. Preferring the step down would match a[1] instead.
      {"equal reach: the deletion from diagonal k-1 wins",
       "pp",
       "qpq",
       {C(0, 0, 0, 1), E(0, 1, 1), C(1, 1, 2, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<DiffOp> ops = diff_chars(c.a, c.b);
    EXPECT_EQ(ops, c.expected);
    EXPECT_TRUE(is_valid_chars(ops, c.a, c.b));
  }
}

TEST(SequenceDiffScripts, CoalesceFoldsNeighboursAndDropsEmptyOps) {
  struct Case {
    const char* name;
    std::vector<DiffOp> raw;
    std::vector<DiffOp> expected;
  };
  const std::vector<Case> cases = {
      {"empty list", {}, {}},
      {"neighbouring Equals fold, starts of the first stay",
       {E(0, 0, 1), E(1, 1, 2)},
       {E(0, 0, 3)}},
      {"a deletion and an insertion fold into one Change",
       {C(0, 1, 0, 0), C(1, 0, 0, 1), C(1, 2, 1, 0)},
       {C(0, 3, 0, 1)}},
      {"empty operations are dropped", {E(0, 0, 0), C(0, 0, 0, 0)}, {}},
      // Folding happens before removal: the empty Change still separates
      // the two Equals, which stay two operations.
      {"an empty op separates neighbours while folding",
       {E(0, 0, 1), C(1, 0, 1, 0), E(1, 1, 1)},
       {E(0, 0, 1), E(1, 1, 1)}},
      {"alternating kinds are kept as they are",
       {E(0, 0, 1), C(1, 1, 1, 0), E(2, 1, 1)},
       {E(0, 0, 1), C(1, 1, 1, 0), E(2, 1, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(coalesce_ops(c.raw), c.expected);
  }
}

// a = [c, c, a-only...], b = [b-only..., c, c]: the only common element is c,
// twice on each side, so there is no anchor, and keeping both c costs
// N + M - 4 (far more than MYERS_COST_CAP).
TEST(SequenceDiffScripts, MyersCostLimitDependsOnMiddleSize) {
  struct Case {
    const char* name;
    std::size_t n;
    std::size_t m;
    bool searched_to_end;
  };
  const std::vector<Case> cases = {
      {"N + M = MYERS_EXACT_LIMIT is searched to the end", 1500, 1500, true},
      {"N + M one above the limit gives up at the cap", 1501, 1500, false},
      {"2000 against 2000 gives up at the cap", 2000, 2000, false},
  };
  constexpr std::uint32_t common = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> a = {common, common};
    for (std::uint32_t i = 0; i + 2 < c.n; ++i) a.push_back(1'000'000 + i);
    std::vector<std::uint32_t> b;
    for (std::uint32_t i = 0; i + 2 < c.m; ++i) b.push_back(2'000'000 + i);
    b.push_back(common);
    b.push_back(common);

    const std::vector<DiffOp> ops = diff_ids(a, b);
    const std::vector<DiffOp> expected =
        c.searched_to_end
            ? std::vector<DiffOp>{C(0, 0, 0, c.m - 2), E(0, c.m - 2, 2), C(2, c.n - 2, c.m, 0)}
            : std::vector<DiffOp>{C(0, c.n, 0, c.m)};
    EXPECT_EQ(ops, expected);
  }
}

// Over the cost limit's size threshold but with a cheap optimal script: the
// search still runs and, finishing within MYERS_COST_CAP, is optimal.
TEST(SequenceDiffScripts, LargeMiddleWithCheapScriptIsSearched) {
  // Only two values, each repeated, framed so that no prefix or suffix is
  // shared and nothing is unique.
  std::vector<std::uint32_t> a = {7, 7};
  std::vector<std::uint32_t> b = {8, 8};
  for (std::uint32_t i = 0; i < 1600; ++i) {
    a.push_back(i % 2);
    if (i % 80 != 3) b.push_back(i % 2);
  }
  a.insert(a.end(), {7, 7});
  b.insert(b.end(), {8, 8});
  ASSERT_GT(a.size() + b.size(), MYERS_EXACT_LIMIT);

  const std::vector<DiffOp> ops = diff_ids(a, b);
  EXPECT_TRUE(is_valid_script<std::uint32_t>(ops, a, b));
  EXPECT_EQ(change_cost(ops), a.size() + b.size() - 2 * lcs_length(a, b));
}

TEST(SequenceDiffElements, UsesTheGivenHashAndEquality) {
  struct CaseInsensitiveHash {
    std::size_t operator()(const std::string& s) const {
      std::string lower = s;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return std::hash<std::string>{}(lower);
    }
  };
  struct CaseInsensitiveEq {
    bool operator()(const std::string& x, const std::string& y) const {
      return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
        return std::tolower(static_cast<unsigned char>(p)) ==
               std::tolower(static_cast<unsigned char>(q));
      });
    }
  };
  // "Beta" anchors only if the hash and equality ignore case; "x" and "y"
  // keep prefix and suffix apart.
  const std::vector<std::string> a = {"x", "alpha", "Beta", "gamma", "x"};
  const std::vector<std::string> b = {"y", "ALPHA", "beta", "delta", "y"};
  const std::vector<DiffOp> ops =
      diff_sequences<std::string, CaseInsensitiveHash, CaseInsensitiveEq>(
          std::span<const std::string>(a), std::span<const std::string>(b));
  EXPECT_EQ(ops, (std::vector<DiffOp>{C(0, 1, 0, 1), E(1, 1, 2), C(3, 2, 3, 2)}));
  EXPECT_TRUE((is_valid_script<std::string, CaseInsensitiveEq>(
      ops, std::span<const std::string>(a), std::span<const std::string>(b))));
}

// ---------------------------------------------------------------------------

// Inputs framed as x...x against y...y over {p, q, r}: x and y are never
// shared, so the middle is the whole input; skipping pairs in which some
// value occurs once on each side leaves inputs without anchors, which go
// straight to the Myers search. Within MYERS_EXACT_LIMIT it must be optimal.
TEST(SequenceDiffProperties, MyersSearchIsOptimalWithoutAnchors) {
  std::mt19937 rng(20240611);
  std::size_t checked = 0;
  for (int iteration = 0; iteration < 3000; ++iteration) {
    const std::size_t max_len = iteration % 20 == 0 ? 120 : 12;
    std::uniform_int_distribution<std::size_t> length(0, max_len);
    std::uniform_int_distribution<int> letter(0, 2);
    const auto random_body = [&](char frame) {
      std::string s(1, frame);
      for (std::size_t i = length(rng); i > 0; --i) s.push_back(static_cast<char>('p' + letter(rng)));
      s.push_back(frame);
      return s;
    };
    const std::string a = random_body('x');
    const std::string b = random_body('y');
    bool has_anchor = false;
    for (char ch : std::string_view("pqr")) {
      has_anchor |= std::count(a.begin(), a.end(), ch) == 1 && std::count(b.begin(), b.end(), ch) == 1;
    }
    if (has_anchor) continue;

    SCOPED_TRACE(a + " / " + b);
    const std::vector<DiffOp> ops = diff_chars(a, b);
    ASSERT_TRUE(is_valid_chars(ops, a, b));
    ASSERT_EQ(change_cost(ops), a.size() + b.size() - 2 * lcs_length(a, b));
    ++checked;
  }
  // Guards against a generator that filters (nearly) everything out.
  EXPECT_GT(checked, 1000u);
}

// Every path (prefix, anchors, Myers, give-up) yields a valid script, and the
// script depends on element values only: a hash that sends everything to one
// slot gives the same result as std::hash.
TEST(SequenceDiffProperties, ScriptsAreValidAndIndependentOfTheHash) {
  struct OneBucketHash {
    std::size_t operator()(char) const { return 42; }
  };
  std::mt19937 rng(7);
  for (int iteration = 0; iteration < 3000; ++iteration) {
    std::uniform_int_distribution<int> alphabet_size(1, 12);
    std::uniform_int_distribution<std::size_t> length(0, 40);
    const int letters = alphabet_size(rng);
    std::uniform_int_distribution<int> letter(0, letters - 1);
    std::string a;
    std::string b;
    for (std::size_t i = length(rng); i > 0; --i) a.push_back(static_cast<char>('a' + letter(rng)));
    for (std::size_t i = length(rng); i > 0; --i) b.push_back(static_cast<char>('a' + letter(rng)));

    SCOPED_TRACE(a + " / " + b);
    const std::vector<DiffOp> ops = diff_chars(a, b);
    ASSERT_TRUE(is_valid_chars(ops, a, b));
    const std::vector<DiffOp> colliding = diff_sequences<char, OneBucketHash>(
        std::span<const char>(a.data(), a.size()), std::span<const char>(b.data(), b.size()));
    ASSERT_EQ(colliding, ops);
  }
}

// ---------------------------------------------------------------------------

// Level d of the input is A_d = [alpha, u(d+1), u(d)] + A_(d+1) against the
// same with beta for alpha. Within A_d only u(d) is unique on both sides (u(d+1)
// also occurs inside A_(d+1)), so each level anchors one element and recurses
// into the next with depth + 1: [alpha] against [beta] before it, then A_(d+1).
// From depth MAX_ANCHOR_DEPTH on, the rest is one Change.
TEST(SequenceDiffDeep, AnchorRecursionStopsAtMaxDepth) {
  constexpr std::size_t levels = MAX_ANCHOR_DEPTH + 200;
  constexpr std::uint32_t alpha = 1;
  constexpr std::uint32_t beta = 2;
  const auto unique_id = [](std::size_t d) { return static_cast<std::uint32_t>(10 + d); };
  std::vector<std::uint32_t> a;
  std::vector<std::uint32_t> b;
  for (std::size_t d = 0; d < levels; ++d) {
    a.insert(a.end(), {alpha, unique_id(d + 1), unique_id(d)});
    b.insert(b.end(), {beta, unique_id(d + 1), unique_id(d)});
  }
  a.insert(a.end(), {alpha, unique_id(levels), alpha});
  b.insert(b.end(), {beta, unique_id(levels), beta});

  std::vector<DiffOp> expected;
  for (std::size_t d = 0; d < MAX_ANCHOR_DEPTH; ++d) {
    expected.push_back(C(3 * d, 1, 3 * d, 1));
    expected.push_back(E(3 * d + 1, 3 * d + 1, 2));
  }
  const std::size_t cut = 3 * MAX_ANCHOR_DEPTH;
  expected.push_back(C(cut, a.size() - cut, cut, b.size() - cut));

  run_on_deep_stack([&] {
    const std::vector<DiffOp> ops = diff_ids(a, b);
    EXPECT_TRUE(is_valid_script<std::uint32_t>(ops, a, b));
    EXPECT_EQ(ops, expected);
  });
}

// ---------------------------------------------------------------------------

constexpr std::uint32_t MILLION = 1'000'000;

TEST(SequenceDiffLarge, MillionIdenticalLinesAreOneEqual) {
  std::vector<std::uint32_t> a(MILLION);
  for (std::uint32_t i = 0; i < MILLION; ++i) a[i] = i % 1000;  // many repeats
  const std::vector<std::uint32_t> b = a;
  EXPECT_EQ(diff_ids(a, b), (std::vector<DiffOp>{E(0, 0, MILLION)}));
}

// A million lines, every seventh one blank (a repeated id), with 1000 edits
// spread out: replacements, deletions and insertions in turn. Unique lines
// anchor everything between the edits, so the script costs exactly the edits.
TEST(SequenceDiffLarge, MillionLinesWithScatteredEdits) {
  constexpr std::uint32_t blank = 0;
  constexpr std::uint32_t spacing = 1000;
  constexpr std::uint32_t first_edit = 500;
  std::vector<std::uint32_t> a(MILLION);
  for (std::uint32_t i = 0; i < MILLION; ++i) a[i] = i % 7 == 0 ? blank : i + 1;

  std::vector<std::uint32_t> b;
  b.reserve(MILLION + spacing);
  std::uint32_t new_id = 2 * MILLION;
  std::size_t edit_cost = 0;
  for (std::uint32_t i = 0; i < MILLION; ++i) {
    if (i % spacing != first_edit) {
      b.push_back(a[i]);
      continue;
    }
    switch ((i / spacing) % 3) {
      case 0:  // replace
        b.push_back(new_id++);
        edit_cost += 2;
        break;
      case 1:  // delete
        edit_cost += 1;
        break;
      default:  // insert before
        b.push_back(new_id++);
        b.push_back(a[i]);
        edit_cost += 1;
        break;
    }
  }

  run_on_deep_stack([&] {
    const std::vector<DiffOp> ops = diff_ids(a, b);
    EXPECT_TRUE(is_valid_script<std::uint32_t>(ops, a, b));
    EXPECT_EQ(change_cost(ops), edit_cost);
    ASSERT_GE(ops.size(), 4u);
    EXPECT_EQ(ops[0], E(0, 0, first_edit));
    EXPECT_EQ(ops[1], C(first_edit, 1, first_edit, 1));
    EXPECT_EQ(ops[3], C(spacing + first_edit, 1, spacing + first_edit, 0));
  });
}

}  // namespace
}  // namespace sidelane::diff
