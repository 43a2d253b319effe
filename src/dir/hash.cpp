#include "dir/hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>

#include "dir/dir_types.h"

namespace sidelane::dir {
namespace {

// Fetched once: an implicit fetch per EVP_DigestInit_ex costs a lookup.
const EVP_MD* sha256() {
  static const EVP_MD* md = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched ? fetched : EVP_sha256();
  }();
  return md;
}

// Opens a file for reading its bytes: non-blocking, so that a FIFO put in
// place of a file after the walk cannot hang the open, and refused unless it
// is a regular file. -1 on any failure; st receives the file's status.
int open_regular(int at, const char* path, LinkPolicy links, struct stat& st) {
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (links == LinkPolicy::NoFollow) flags |= O_NOFOLLOW;
  const int fd = ::openat(at, path, flags);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads fd to its end into ctx through buffer; false on a read error.
bool feed(int fd, EVP_MD_CTX* ctx, unsigned char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (EVP_DigestUpdate(ctx, buffer, static_cast<std::size_t>(got)) != 1) return false;
  }
}

struct CtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

std::string to_hex(const Digest& digest) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out(64, '0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    out[2 * i] = HEX[digest[i] >> 4];
    out[2 * i + 1] = HEX[digest[i] & 15];
  }
  return out;
}

std::optional<std::string> hash_file(const std::string& path, LinkPolicy links) {
  struct stat st {};
  const int fd = open_regular(AT_FDCWD, path.c_str(), links, st);
  if (fd < 0) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[HASH_BLOCK_SIZE]);
  bool ok = ctx && block && EVP_DigestInit_ex(ctx.get(), sha256(), nullptr) == 1 &&
            feed(fd, ctx.get(), block.get(), HASH_BLOCK_SIZE);
  ::close(fd);
  Digest digest{};
  unsigned int length = 0;
  if (!ok || EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != digest.size())
    return std::nullopt;
  return to_hex(digest);
}

FileHasher::FileHasher() : m_ctx(EVP_MD_CTX_new()), m_buffer(HASH_BLOCK_SIZE) {
  if (!m_ctx) throw std::bad_alloc();
}

FileHasher::~FileHasher() {
  if (m_folder_fd >= 0) ::close(m_folder_fd);
  EVP_MD_CTX_free(m_ctx);
}

std::optional<Digest> FileHasher::digest_whole(const char* file) {
  struct stat st {};
  const int fd = open_regular(AT_FDCWD, file, LinkPolicy::NoFollow, st);
  if (fd < 0) return std::nullopt;
  return digest_open(fd, st);
}

std::optional<Digest> FileHasher::digest_in_tree(const std::string& root, const std::string& rel) {
  const std::size_t slash = rel.rfind('/');
  const std::string_view folder = slash == std::string::npos ? std::string_view() : std::string_view(rel).substr(0, slash);
  const char* name = rel.c_str() + (slash == std::string::npos ? 0 : slash + 1);
  if (m_folder_fd < 0 || root != m_root || folder != m_folder) {
    if (m_folder_fd >= 0) ::close(m_folder_fd);
    m_root = root;
    m_folder = folder;
    m_path.assign(root);
    if (!folder.empty()) {
      if (!m_path.empty() && m_path.back() != '/') m_path += '/';
      m_path += folder;
    }
    m_folder_fd = ::open(m_path.empty() ? "." : m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder_fd < 0) return std::nullopt;
  }
  struct stat st {};
  const int fd = open_regular(m_folder_fd, name, LinkPolicy::NoFollow, st);
  if (fd < 0) return std::nullopt;
  return digest_open(fd, st);
}

std::optional<Digest> FileHasher::digest_open(int fd, const struct stat& st) {
  bool ok = EVP_DigestInit_ex(m_ctx, sha256(), nullptr) == 1;
  const auto size = static_cast<std::size_t>(st.st_size);
  if (ok && size < m_buffer.size()) {
    // A small file in one read: asking for one byte more than its size, a
    // read that returns exactly the size has reached the end, which saves
    // the second read per file. Anything else goes on reading to the end.
    const ssize_t got = ::read(fd, m_buffer.data(), size + 1);
    if (got < 0 && errno != EINTR) ok = false;
    else if (got > 0) ok = EVP_DigestUpdate(m_ctx, m_buffer.data(), static_cast<std::size_t>(got)) == 1;
    if (ok && got != static_cast<ssize_t>(size)) ok = feed(fd, m_ctx, m_buffer.data(), m_buffer.size());
  } else if (ok) {
    ok = feed(fd, m_ctx, m_buffer.data(), m_buffer.size());
  }
  ::close(fd);
  Digest digest{};
  unsigned int length = 0;
  if (!ok || EVP_DigestFinal_ex(m_ctx, digest.data(), &length) != 1 || length != digest.size()) return std::nullopt;
  return digest;
}

}  // namespace sidelane::dir
