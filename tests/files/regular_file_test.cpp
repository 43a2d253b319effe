// Opening files below a folder without following any symbolic link on the
// way, by openat2 and by the step-by-step way used where openat2 is refused.
#include "files/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "../support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sidelane::test_support::TempDir;

// The tree holds the real file under top/a/b and a copy with other contents under elsewhere, and
// three links are placed at the first, the middle and the last step of a path, each leading into
// elsewhere. A followed link would therefore read "outside\n" rather than "inside\n".
TEST(OpenBeneath, NoLinkIsFollowedAnywhereOnThePath) {
  TempDir dir;
  dir.write("top/a/b/file.txt", "inside\n");
  dir.write("elsewhere/a/b/file.txt", "outside\n");
  const fs::path top = dir.path() / "top";
  fs::create_directory_symlink(dir.path() / "elsewhere/a", top / "first");
  fs::create_directory_symlink(dir.path() / "elsewhere/a/b", top / "a/middle");
  fs::create_symlink(dir.path() / "elsewhere/a/b/file.txt", top / "a/b/last.txt");
  // This one directory descriptor is the base that every relative path in the cases is resolved
  // from, for both openers.
  const int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(at, 0);
  struct Case {
    const char* rel;
    bool opens;
  };
  // Doubled slashes and "." steps must still open the file. A link at any step, a ".." that climbs
  // above the base and comes back in, an absolute path and a missing name must each give -1.
  const Case cases[] = {
      {"a/b/file.txt", true},      {"a//b/./file.txt", true}, {"first/b/file.txt", false},
      {"a/middle/file.txt", false}, {"a/b/last.txt", false},   {"../top/a/b/file.txt", false},
      {"/etc/hostname", false},     {"a/b/missing.txt", false},
  };
  using Opener = int (*)(int, const char*, int);
  const std::pair<const char*, Opener> openers[] = {{"openat2", sidelane::files::open_beneath},
                                                   {"step by step", sidelane::files::detail::open_beneath_stepwise}};
  // Every case runs through both openers, so the step-by-step way is held to the same answers as
  // openat2.
  for (const auto& [how, open] : openers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(how) + ": " + c.rel);
      const int fd = open(at, c.rel, O_RDONLY | O_CLOEXEC);
      if (!c.opens) {
        EXPECT_EQ(fd, -1);
        continue;
      }
      ASSERT_GE(fd, 0) << std::strerror(errno);
      char bytes[16] = {};
      // "inside\n" is 7 bytes, and the zeroed 16-byte buffer keeps what is read terminated for
      // EXPECT_STREQ.
      EXPECT_EQ(::read(fd, bytes, sizeof bytes), 7);
      EXPECT_STREQ(bytes, "inside\n");
      ::close(fd);
    }
  }
  ::close(at);
}

}  // namespace
