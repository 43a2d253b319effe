#include "bigfile/chunk_index.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "bigfile/sigbus_guard.h"

namespace sidelane::bigfile {
namespace {

// Each slice is counted and then digested while it is still in cache; small
// enough for the second-level cache of any core, large enough to keep the
// per-call overhead of the digest invisible.
constexpr std::size_t SLICE_SIZE = 64 * 1024;
// Digested pages are handed back at the end of each chunk and, within a
// chunk of several GiB (a file without line feeds), this often, so that it
// does not stay resident whole. Each release interrupts the other cores to
// flush their address translations: releasing every MiB cost 7 % of the
// digest time, once per 4 MiB chunk about 3 %. A multiple of SLICE_SIZE.
constexpr std::size_t RELEASE_STEP = 1024 * SLICE_SIZE;

}  // namespace

std::expected<ChunkIndex, IndexFailure> index_chunks(const MappedFile& file, std::size_t target,
                                                     const Sha256Algorithm& sha, bool release_pages) {
  const std::string_view bytes = file.bytes();
  ChunkIndex index;
  std::vector<ByteRange> ranges;
  // Finding a cut reads the mapping too; a long search hands back its pages
  // (the digest pass maps them again).
  const std::function<void(ByteRange)> passed = [&](ByteRange r) {
    if (release_pages) file.release(r.start, r.end - r.start);
  };
  if (run_guarded([&] { cut_line_chunks(bytes, target, ranges, passed); }) != nullptr) {
    return std::unexpected(IndexFailure{IndexFailure::Kind::Truncated, {}});
  }
  const std::size_t n = ranges.size();
  index.chunks.resize(n);
  index.digests.resize(n);

  std::atomic<bool> truncated{false};
  std::atomic<bool> digest_failed{false};
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, n, 1),
      [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k != r.end(); ++k) {
          if (truncated.load(std::memory_order_relaxed)) return;
          const ByteRange range = ranges[k];
          Sha256Context ctx(sha);
          std::uint64_t line_feeds = 0;
          bool ends_with_line_feed = false;
          const void* fault = run_guarded([&] {
            std::uint64_t released = range.start;
            for (std::uint64_t at = range.start; at < range.end; at += SLICE_SIZE) {
              const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(SLICE_SIZE, range.end - at));
              const std::string_view slice = bytes.substr(static_cast<std::size_t>(at), length);
              line_feeds += count_line_feeds(slice);
              ctx.update(slice.data(), slice.size());
              if (release_pages && at + length - released >= RELEASE_STEP) {
                file.release(released, at + length - released);
                released = at + length;
              }
            }
            ends_with_line_feed = bytes[static_cast<std::size_t>(range.end - 1)] == '\n';
            if (release_pages) file.release(released, range.end - released);
          });
          if (fault != nullptr) {
            truncated.store(true, std::memory_order_relaxed);
            return;
          }
          index.chunks[k] = {range, 0, line_feeds + (ends_with_line_feed ? 0 : 1)};
          index.digests[k] = ctx.final_hex();
          if (!ctx.ok()) digest_failed.store(true, std::memory_order_relaxed);
        }
      },
      tbb::simple_partitioner());

  if (truncated.load()) return std::unexpected(IndexFailure{IndexFailure::Kind::Truncated, {}});
  if (digest_failed.load()) return std::unexpected(IndexFailure{IndexFailure::Kind::Digest, openssl_error_text()});

  std::uint64_t lines = 0;
  for (LineChunk& chunk : index.chunks) {
    chunk.first_line = lines;
    lines += chunk.lines;
  }
  index.total_lines = lines;
  return index;
}

}  // namespace sidelane::bigfile
