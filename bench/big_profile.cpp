// Where the time of a large-file comparison goes, per pass over one mapped
// file on one thread (CPU seconds of that thread, so other load on the
// machine does not inflate them):
//
//   big_profile FILE
//
// Passes: touching every page (mapping cost), counting line feeds, reading
// with pread into one small buffer (the copy floor), XXH3-128 of the
// mapping, and the piece scan that diff_big runs (index_chunk_pairs of the
// file against itself on one thread: read in step, compare, one side hashed).
#include <cstdio>
#include <ctime>
#include <functional>
#include <span>
#include <vector>

#include "bigfile/binary_compare.h"
#include "bigfile/chunk_index.h"
#include "runtime/parallel_for.h"
#include "bigfile/line_chunks.h"
#include "bigfile/mapped_file.h"

#include <xxhash.h>

namespace {

using namespace sidelane::bigfile;

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Maps the file afresh for each pass so that every pass pays its own page
// faults, as a real comparison does.
void pass(const char* name, const char* path, const std::function<void(std::string_view, const MappedFile&)>& body) {
  auto file = MappedFile::open(path);
  if (!file) {
    std::fprintf(stderr, "cannot map %s: %s\n", path, file.error().cause.c_str());
    std::exit(1);
  }
  const double start = thread_cpu_seconds();
  body(file->bytes(), *file);
  const double seconds = thread_cpu_seconds() - start;
  const double gib = static_cast<double>(file->size()) / (1024.0 * 1024 * 1024);
  std::printf("| %s | %.3f | %.2f |\n", name, seconds / gib, gib / seconds * 1.073741824);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: big_profile FILE\n");
    return 2;
  }
  const char* path = argv[1];
  const sidelane::runtime::ParallelThreadLimit one_thread(1);
  volatile std::uint64_t sink = 0;

  std::printf("| pass (one thread) | CPU s per GiB | GB/s |\n|---|---|---|\n");
  pass("touch every page", path, [&](std::string_view bytes, const MappedFile&) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 4096) sum += static_cast<unsigned char>(bytes[i]);
    sink = sum;
  });
  pass("count line feeds", path, [&](std::string_view bytes, const MappedFile&) { sink = count_line_feeds(bytes); });
  pass("pread into a 256 KiB buffer", path, [&](std::string_view, const MappedFile& file) {
    std::vector<char> buffer(256 * 1024);
    std::uint64_t sum = 0;
    for (std::uint64_t at = 0; at < file.size(); at += buffer.size()) {
      sum += file.read_at(at, buffer.data(), buffer.size());
    }
    sink = sum;
  });
  pass("XXH3-128 of the mapping", path, [&](std::string_view bytes, const MappedFile&) {
    sink = XXH3_128bits(bytes.data(), bytes.size()).low64;
  });
  pass("piece scan of the file against itself", path, [&](std::string_view, const MappedFile& file) {
    auto index = index_chunk_pairs(file, file, CHUNK_TARGET_SIZE);
    sink = index ? index->left.total_lines : 0;
  });
  return 0;
}
