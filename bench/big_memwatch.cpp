// Runs a command and reports its wall time, CPU time (user + system, waited-for
// children included), peak resident set and peak private dirty memory
// (sampled from /proc/PID/smaps_rollup), on stderr:
//
//   big_memwatch CMD ARGS...   ->   "wall_s=0.81 cpu_s=1.52 rss_mib=12 private_dirty_mib=9"
//
// Resident set counts the file pages a mapping has touched (shared with the
// page cache); private dirty is the memory the process itself allocated.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace {

// Often enough to catch a peak that lasts a few tens of milliseconds.
constexpr auto SAMPLE_INTERVAL = std::chrono::milliseconds(5);

long private_dirty_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  constexpr std::string_view KEY = "Private_Dirty:";
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(KEY)) return std::strtol(line.c_str() + KEY.size(), nullptr, 10);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: big_memwatch CMD ARGS...\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp(argv[1], argv + 1);
    std::perror("execvp");
    std::_Exit(127);
  }
  long peak_dirty = 0;
  int status = 0;
  rusage usage{};
  while (true) {
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    peak_dirty = std::max(peak_dirty, private_dirty_kib(pid));
    std::this_thread::sleep_for(SAMPLE_INTERVAL);
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::fprintf(stderr, "wall_s=%.2f cpu_s=%.2f rss_mib=%ld private_dirty_mib=%ld\n", wall, cpu,
               usage.ru_maxrss / 1024, peak_dirty / 1024);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
