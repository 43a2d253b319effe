// Generates folder pairs for bench/dir_compare.sh.
//
//   dir_gen pair L R SMALL BIG CHANGE_PERMILLE SIZES SEED [LAYOUT]
//       SMALL files of 100..8191 bytes, BIG files of 2..20 MB under big/;
//       R is a copy of L in which CHANGE_PERMILLE per thousand of the files
//       have one byte flipped (same size). SIZES is "same", or "grow" to make
//       every small file on the right 1..9 bytes longer (so that sizes decide
//       every small pair). Times are equal. LAYOUT places the small files:
//       "wide" (the default: folders of 100, ten to a parent), "flat" (all in
//       one folder) or "deep" (three to a folder, in a tree of folders with
//       three subfolders each).
//   dir_gen times L R equal|shift
//       Sets every file time on R to L's (equal) or L's plus one hour (shift).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void write_all(const std::string& path, const char* data, std::size_t n) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w <= 0) {
      std::perror(path.c_str());
      std::exit(1);
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  ::close(fd);
}

void fill(std::mt19937_64& rng, std::vector<char>& buf, std::size_t n) {
  buf.resize(n);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t v = rng();
    std::memcpy(buf.data() + i, &v, 8);
  }
  for (; i < n; ++i) buf[i] = static_cast<char>(rng());
}

// Files of a small folder for each layout.
long files_per_folder(const std::string& layout) {
  if (layout == "flat") return 1L << 40;
  if (layout == "deep") return 3;
  return 100;
}

// The folder of the k-th group of small files.
std::string small_folder(const std::string& layout, long k) {
  if (layout == "flat") return "flat";
  if (layout == "deep") {
    // Folder k of a complete tree with three subfolders to a folder, in
    // breadth-first order: folder 0 is "d", the parent of k is (k - 1) / 3.
    std::string path = "d";
    std::vector<long> steps;
    for (; k > 0; k = (k - 1) / 3) steps.push_back((k - 1) % 3);
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) path += "/d" + std::to_string(*it);
    return path;
  }
  return "s" + std::to_string(k / 10) + "/t" + std::to_string(k % 10);
}

int pair(const fs::path& L, const fs::path& R, long small, long big, long permille, const std::string& sizes,
         std::uint64_t seed, const std::string& layout) {
  std::mt19937_64 rng(seed);
  std::vector<char> buf;
  const bool grow = sizes == "grow";
  auto emit = [&](const std::string& rel, std::size_t size) {
    fill(rng, buf, size);
    write_all((L / rel).string(), buf.data(), buf.size());
    if (static_cast<long>(rng() % 1000) < permille) buf[rng() % buf.size()] ^= 0x5a;
    if (grow && size < 1048576) buf.resize(buf.size() + 1 + rng() % 9, 'g');
    write_all((R / rel).string(), buf.data(), buf.size());
  };
  const long per_folder = files_per_folder(layout);
  for (long i = 0; i < small; ++i) {
    const std::string folder = small_folder(layout, i / per_folder);
    if (i % per_folder == 0) {
      fs::create_directories(L / folder);
      fs::create_directories(R / folder);
    }
    emit(folder + "/f" + std::to_string(i) + ".dat", 100 + rng() % 8092);
  }
  if (big > 0) {
    fs::create_directories(L / "big");
    fs::create_directories(R / "big");
  }
  for (long i = 0; i < big; ++i) emit("big/b" + std::to_string(i) + ".bin", 2000000 + rng() % 18000001);
  return 0;
}

int times(const fs::path& L, const fs::path& R, bool shift) {
  for (auto it = fs::recursive_directory_iterator(R); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path rel = fs::relative(it->path(), R);
    struct stat st {};
    if (::lstat((L / rel).c_str(), &st) != 0) continue;
    timespec t[2] = {st.st_mtim, st.st_mtim};
    if (shift) t[0].tv_sec = t[1].tv_sec = st.st_mtim.tv_sec + 3600;
    ::utimensat(AT_FDCWD, it->path().c_str(), t, AT_SYMLINK_NOFOLLOW);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "pair" && (argc == 9 || argc == 10))
    return pair(argv[2], argv[3], std::atol(argv[4]), std::atol(argv[5]), std::atol(argv[6]), argv[7],
                std::strtoull(argv[8], nullptr, 10), argc == 10 ? argv[9] : "wide");
  if (mode == "times" && argc == 5) return times(argv[2], argv[3], std::string(argv[4]) == "shift");
  std::fprintf(stderr,
               "usage: dir_gen pair L R SMALL BIG CHANGE_PERMILLE same|grow SEED [wide|flat|deep]\n"
               "       dir_gen times L R equal|shift\n");
  return 2;
}
