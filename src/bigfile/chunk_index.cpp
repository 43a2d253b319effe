#include "bigfile/chunk_index.h"

#include <functional>

#include "memory/mapping_guard.h"

namespace sidelane::bigfile {
namespace {

// The chunks of one file. Finding a cut reads the mapping around each 4 MiB
// mark. A long search without a line feed (a file of one huge line) reads as
// much as the scan after it: each window it passes is counted as read, on
// top of the scan's total, its pages are handed back, and a cancel stops it.
std::optional<std::vector<ByteRange>> cut(const MappedFile& file, std::size_t target, tasks::Progress* progress) {
  std::vector<ByteRange> ranges;
  const std::function<bool(ByteRange)> passed = [&](ByteRange r) {
    file.release(r.start, r.end - r.start);
    tasks::grow_total(progress, r.end - r.start);
    tasks::advance(progress, r.end - r.start);
    return !tasks::is_cancelled(progress);
  };
  bool finished = false;
  if (memory::run_guarded([&] { finished = cut_line_chunks(file.bytes(), target, ranges, passed); }) != nullptr)
    return std::nullopt;
  if (!finished) return std::nullopt;
  return ranges;
}

ChunkIndex tabulate(std::vector<ByteRange> ranges, const std::vector<std::uint64_t>& lines) {
  ChunkIndex index;
  index.chunks.reserve(ranges.size());
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    index.chunks.push_back({ranges[k], total, lines[k]});
    total += lines[k];
  }
  index.total_lines = total;
  index.ranges = std::move(ranges);
  return index;
}

}  // namespace

std::optional<ChunkPairIndex> index_chunk_pairs(const MappedFile& left, const MappedFile& right, std::size_t target,
                                                tasks::Progress* progress) {
  auto left_ranges = cut(left, target, progress);
  if (!left_ranges || tasks::is_cancelled(progress)) return std::nullopt;
  auto right_ranges = cut(right, target, progress);
  if (!right_ranges || tasks::is_cancelled(progress)) return std::nullopt;
  auto scan = scan_pieces(left, *left_ranges, right, *right_ranges,
                          {.count_lines = true, .pieces_per_task = 1, .progress = progress});
  if (!scan) return std::nullopt;
  ChunkPairIndex index;
  index.left = tabulate(std::move(*left_ranges), scan->left_lines);
  index.right = tabulate(std::move(*right_ranges), scan->right_lines);
  index.scan = std::move(*scan);
  return index;
}

}  // namespace sidelane::bigfile
