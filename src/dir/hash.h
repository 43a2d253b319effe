// SHA-256 content digests of the folder comparison (OpenSSL EVP).
//
//   auto hex = hash_file("/data/a.bin");   // 64 lowercase hex digits, or nullopt
//   FileHasher h;                           // one per thread: reuses its buffer
//   auto d = h.digest_whole("/data/a.bin");  // raw 32 bytes, or nullopt
#pragma once

#include <openssl/evp.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sidelane::dir {

using Digest = std::array<std::uint8_t, 32>;

enum class LinkPolicy { Follow, NoFollow };

[[nodiscard]] std::string to_hex(const Digest& digest);

// Streaming digest in HASH_BLOCK_SIZE blocks: one block of memory whatever
// the file's size. Nothing when the file cannot be opened or read, or is not
// a regular file (FIFOs, sockets and devices are never read: they could block
// or never end).
[[nodiscard]] std::optional<std::string> hash_file(const std::string& path, LinkPolicy links = LinkPolicy::Follow);

// Digests whole files with one reused buffer and one reused digest context;
// for one thread at a time. Opening is the expensive part on small files, so
// nothing is mapped and nothing is allocated per file.
class FileHasher {
 public:
  FileHasher();
  ~FileHasher();
  FileHasher(const FileHasher&) = delete;
  FileHasher& operator=(const FileHasher&) = delete;

  // The digest of a regular file's bytes (not following a final symbolic
  // link), or nothing when it cannot be opened or read or is not regular.
  [[nodiscard]] std::optional<Digest> digest_whole(const char* path);

  // The same for root/rel. Files are opened relative to their folder, which
  // stays open while the next files are in the same folder: a queue sorted by
  // path then resolves each folder once instead of once per file.
  [[nodiscard]] std::optional<Digest> digest_in_tree(const std::string& root, const std::string& rel);

 private:
  std::optional<Digest> digest_open(int fd, const struct stat& st);

  EVP_MD_CTX* m_ctx;
  std::vector<unsigned char> m_buffer;
  std::string m_path;
  std::string m_folder;  // the open folder, relative to m_root
  std::string m_root;
  int m_folder_fd = -1;
};

}  // namespace sidelane::dir
