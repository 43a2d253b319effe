#include "bigfile/binary_compare.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "bigfile/mapped_file.h"
#include "bigfile/piece_scan.h"
#include "diff/sequence_diff.h"
#include "memory/mapping_guard.h"
#include "text/text_document.h"

namespace sidelane::bigfile {
namespace {

// Blocks per parallel task: 3 MiB of work outweighs the task's overhead and
// leaves over 300 tasks per GiB to balance the cores.
constexpr std::size_t BLOCKS_PER_TASK = 48;

// A file written to while mapped: truncation would have been a crash, any
// other change makes what was read inconsistent.
constexpr std::string_view CHANGED_CAUSE = "文件在对比过程中被修改";

std::uint64_t block_count(std::uint64_t size) { return (size + BLOCK_SIZE - 1) / BLOCK_SIZE; }

// The file's blocks of BLOCK_SIZE bytes, the last one shorter.
std::vector<ByteRange> blocks_of(std::uint64_t size) {
  std::vector<ByteRange> out;
  out.reserve(static_cast<std::size_t>(block_count(size)));
  for (std::uint64_t at = 0; at < size; at += BLOCK_SIZE) out.push_back({at, std::min<std::uint64_t>(at + BLOCK_SIZE, size)});
  return out;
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
  const void* fault = memory::run_guarded([&] {
    // Blocks of unequal fingerprint can still share a long prefix; compare
    // words first, then the bytes of the first differing word.
    while (same + 8 <= shorter && std::memcmp(pa + same, pb + same, 8) == 0) same += 8;
    while (same < shorter && pa[same] == pb[same]) ++same;
    length_a = static_cast<std::size_t>(std::min<std::uint64_t>(PREVIEW_BYTES, a.end - a.start - same));
    length_b = static_cast<std::size_t>(std::min<std::uint64_t>(PREVIEW_BYTES, b.end - b.start - same));
    // An empty file has no mapping: its bytes are a null pointer, which
    // memcpy may not be given even for no bytes.
    if (length_a > 0) std::memcpy(preview_a, pa + same, length_a);
    if (length_b > 0) std::memcpy(preview_b, pb + same, length_b);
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

std::expected<BinaryDiffResult, Failure> compare_binary_files(const std::string& left_path,
                                                              const std::string& right_path,
                                                              const BinaryPhaseObserver& observer,
                                                              tasks::Progress* progress) {
  const auto announce = [&](BinaryPhase phase) {
    if (observer) observer(phase);
  };
  announce(BinaryPhase::Open);
  auto left = MappedFile::open(left_path);
  if (!left) return std::unexpected(text::unreadable(left_path, left.error().cause));
  auto right = MappedFile::open(right_path);
  if (!right) return std::unexpected(text::unreadable(right_path, right.error().cause));
  const auto changed = [&] {
    const std::string& path = left->unchanged() ? right_path : left_path;
    return Failure(FailureKind::FileChanged, text::unreadable(path, CHANGED_CAUSE).message, {{"path", path}});
  };

  announce(BinaryPhase::Fingerprint);
  const std::vector<ByteRange> left_blocks = blocks_of(left->size());
  const std::vector<ByteRange> right_blocks = blocks_of(right->size());
  tasks::begin_phase(progress, "blocks", left->size() + right->size());
  const auto scan = scan_pieces(*left, left_blocks, *right, right_blocks,
                                {.pieces_per_task = BLOCKS_PER_TASK, .progress = progress});
  if (tasks::is_cancelled(progress)) return std::unexpected(std::string(tasks::CANCELLED));
  if (!scan) return std::unexpected(changed());

  announce(BinaryPhase::BlockDiff);
  BinaryDiffResult result;
  const auto ops = confirm_equal_ops(diff::diff_sequences<Fingerprint, FingerprintHash>(
                                         std::span<const Fingerprint>(scan->left), std::span<const Fingerprint>(scan->right)),
                                     *scan, *left, left_blocks, *right, right_blocks, progress);
  if (tasks::is_cancelled(progress)) return std::unexpected(std::string(tasks::CANCELLED));
  if (!ops) return std::unexpected(changed());
  announce(BinaryPhase::Regions);
  tasks::begin_phase(progress, "diff", ops->size());
  for (const diff::DiffOp& op : *ops) {
    if (tasks::is_cancelled(progress)) return std::unexpected(std::string(tasks::CANCELLED));
    tasks::advance(progress);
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
