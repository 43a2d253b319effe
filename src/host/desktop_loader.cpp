/*
 * Copies the module's bytes, bounded by the two assembler symbols, into an anonymous memfd and
 * loads it with dlopen through its /proc/self/fd path. It then looks up sidelane_desktop_main and
 * calls it with the program's arguments. Each failure prints one line through fail and gives exit
 * code 1.
 */
#include "host/desktop_loader.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

// The module's bytes, placed in the executable by desktop_module_blob.S.
extern "C" const unsigned char sidelane_desktop_module_begin[];
extern "C" const unsigned char sidelane_desktop_module_end[];

namespace sidelane::host {
namespace {

constexpr const char* ENTRY_POINT = "sidelane_desktop_main";

int fail(const std::string& why) {
  std::fprintf(stderr, "sidelane: cannot start the desktop program: %s\n", why.c_str());
  return 1;
}

bool write_all(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    // A write interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure, so the loop cannot spin forever.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int run_desktop_module(int argc, char** argv) {
  const int fd = ::memfd_create("sidelane-desktop", MFD_CLOEXEC);
  if (fd < 0) return fail(std::string("memfd_create: ") + std::strerror(errno));
  // The size is the distance between the end and begin symbols.
  const auto size = static_cast<std::size_t>(sidelane_desktop_module_end - sidelane_desktop_module_begin);
  if (!write_all(fd, sidelane_desktop_module_begin, size)) {
    // errno is saved before close can overwrite it.
    const int err = errno;
    ::close(fd);
    return fail(std::string("writing the module: ") + std::strerror(err));
  }
  // The descriptor stays open for the life of the process: the loaded
  // module is mapped from it.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  // RTLD_NOW resolves every symbol at load, so a missing library or symbol fails here with
  // dlerror's message. RTLD_LOCAL keeps the module's symbols out of the global scope.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return fail(::dlerror());
  auto* entry = reinterpret_cast<int (*)(int, char**)>(::dlsym(module, ENTRY_POINT));
  if (!entry) return fail(::dlerror());
  return entry(argc, argv);
}

}  // namespace sidelane::host
