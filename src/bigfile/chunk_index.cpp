#include "bigfile/chunk_index.h"

#include <functional>

#include "bigfile/sigbus_guard.h"

namespace sidelane::bigfile {
namespace {

// The chunks of one file. Finding a cut reads the mapping around each 4 MiB
// mark; a long search without a line feed hands back the pages it has read.
std::optional<std::vector<ByteRange>> cut(const MappedFile& file, std::size_t target) {
  std::vector<ByteRange> ranges;
  const std::function<void(ByteRange)> passed = [&](ByteRange r) { file.release(r.start, r.end - r.start); };
  if (run_guarded([&] { cut_line_chunks(file.bytes(), target, ranges, passed); }) != nullptr) return std::nullopt;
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
  auto left_ranges = cut(left, target);
  if (!left_ranges || tasks::is_cancelled(progress)) return std::nullopt;
  auto right_ranges = cut(right, target);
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
