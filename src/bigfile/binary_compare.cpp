#include "bigfile/binary_compare.h"

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <span>

#include "bigfile/fnv1a.h"
#include "bigfile/mapped_file.h"
#include "bigfile/sigbus_guard.h"
#include "diff/sequence_diff.h"

namespace sidelane::bigfile {
namespace {

// Blocks per parallel task: 3 MiB of work outweighs the task's overhead and
// the guard's setup, leaves over 300 tasks per GiB to balance the cores, and
// is a multiple of both groups of blocks the hash runs side by side (8, 24).
constexpr std::size_t BLOCKS_PER_TASK = 48;

std::string read_message(const std::string& path, std::string_view cause) {
  return fmt::format("无法读取 {}：{}", path, cause);
}

// A file written to while mapped: truncation would have been a crash, any
// other change makes what was read inconsistent.
constexpr std::string_view CHANGED_CAUSE = "文件在对比过程中被修改";

std::uint64_t block_count(std::uint64_t size) { return (size + BLOCK_SIZE - 1) / BLOCK_SIZE; }

// FNV-1a of every block, or false when the file shrank under the read.
[[nodiscard]] bool block_fingerprints(const MappedFile& file, std::vector<std::uint64_t>& out) {
  const std::string_view bytes = file.bytes();
  const auto blocks = static_cast<std::size_t>(block_count(file.size()));
  out.assign(blocks, 0);
  std::atomic<bool> truncated{false};
  const std::size_t tasks = (blocks + BLOCKS_PER_TASK - 1) / BLOCKS_PER_TASK;
  tbb::parallel_for(std::size_t{0}, tasks, [&](std::size_t task) {
    const std::size_t first = task * BLOCKS_PER_TASK;
    const std::size_t count = std::min(BLOCKS_PER_TASK, blocks - first);
    const std::size_t start = first * BLOCK_SIZE;
    const std::size_t end = std::min((first + count) * BLOCK_SIZE, bytes.size());
    const std::span<std::uint64_t> slots(out.data() + first, count);
    const void* fault =
        run_guarded([&] { fnv1a64_blocks(bytes.substr(start, end - start), BLOCK_SIZE, slots); });
    if (fault != nullptr) truncated.store(true, std::memory_order_relaxed);
    // Hashed pages are not read again: keep the resident set small.
    file.release(start, end - start);
  });
  return !truncated.load();
}

// An empty run of blocks sits at the start of block `first`, or at the end
// of the file when there is no such block.
struct Run {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};
Run run_of(std::uint64_t size, std::size_t first, std::size_t count) {
  const std::uint64_t start = std::min<std::uint64_t>(static_cast<std::uint64_t>(first) * BLOCK_SIZE, size);
  const std::uint64_t end =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(first + count) * BLOCK_SIZE, size);
  return {start, end};
}

// The differing run, narrowed to its first differing byte, with previews.
[[nodiscard]] bool make_region(const MappedFile& left, const MappedFile& right, Run a, Run b, ByteRegion& out) {
  const std::uint64_t shorter = std::min(a.end - a.start, b.end - b.start);
  const char* pa = left.bytes().data() + a.start;
  const char* pb = right.bytes().data() + b.start;
  std::uint64_t same = 0;
  char preview_a[PREVIEW_BYTES];
  char preview_b[PREVIEW_BYTES];
  std::size_t length_a = 0;
  std::size_t length_b = 0;
  const void* fault = run_guarded([&] {
    // Blocks of unequal fingerprint can still share a long prefix; compare
    // words first, then the bytes of the first differing word.
    while (same + 8 <= shorter && std::memcmp(pa + same, pb + same, 8) == 0) same += 8;
    while (same < shorter && pa[same] == pb[same]) ++same;
    length_a = static_cast<std::size_t>(std::min<std::uint64_t>(PREVIEW_BYTES, a.end - a.start - same));
    length_b = static_cast<std::size_t>(std::min<std::uint64_t>(PREVIEW_BYTES, b.end - b.start - same));
    std::memcpy(preview_a, pa + same, length_a);
    std::memcpy(preview_b, pb + same, length_b);
  });
  if (fault != nullptr) return false;
  out = {a.start + same, a.end, b.start + same, b.end, hex_preview({preview_a, length_a}),
         hex_preview({preview_b, length_b})};
  return true;
}

}  // namespace

std::string hex_preview(std::string_view bytes) {
  constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += HEX[byte >> 4];
    out += HEX[byte & 0x0F];
  }
  return out;
}

std::expected<BinaryDiffResult, std::string> compare_binary_files(const std::string& left_path,
                                                                  const std::string& right_path,
                                                                  const BinaryPhaseObserver& observer) {
  const auto announce = [&](BinaryPhase phase) {
    if (observer) observer(phase);
  };
  announce(BinaryPhase::Open);
  auto left = MappedFile::open(left_path);
  if (!left) return std::unexpected(read_message(left_path, left.error().cause));
  auto right = MappedFile::open(right_path);
  if (!right) return std::unexpected(read_message(right_path, right.error().cause));
  const auto changed = [&] { return read_message(left->unchanged() ? right_path : left_path, CHANGED_CAUSE); };

  announce(BinaryPhase::Fingerprint);
  std::vector<std::uint64_t> a;
  std::vector<std::uint64_t> b;
  if (!block_fingerprints(*left, a) || !block_fingerprints(*right, b)) return std::unexpected(changed());

  announce(BinaryPhase::BlockDiff);
  BinaryDiffResult result;
  const std::vector<diff::DiffOp> ops =
      diff::diff_sequences<std::uint64_t>(std::span<const std::uint64_t>(a), std::span<const std::uint64_t>(b));
  announce(BinaryPhase::Regions);
  for (const diff::DiffOp& op : ops) {
    const Run ra = run_of(left->size(), op.a_start, op.a_len);
    const Run rb = run_of(right->size(), op.b_start, op.b_len);
    if (op.kind == diff::OpKind::Equal) {
      result.same_ranges.push_back({ra.start, ra.end, rb.start, rb.end});
      continue;
    }
    ByteRegion region;
    if (!make_region(*left, *right, ra, rb, region)) return std::unexpected(changed());
    result.regions.push_back(std::move(region));
  }

  if (!left->unchanged() || !right->unchanged()) return std::unexpected(changed());
  result.left_size = left->size();
  result.right_size = right->size();
  return result;
}

}  // namespace sidelane::bigfile
