// SHA-256 through OpenSSL's EVP interface (hardware SHA where the CPU has it).
//
//   auto sha = Sha256Algorithm::fetch();
//   Sha256Context ctx(*sha);
//   ctx.update(bytes); ... ;  Sha256Hex hex = ctx.final_hex();
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>

struct evp_md_st;
struct evp_md_ctx_st;

namespace sidelane::bigfile {

// A digest as 64 lowercase hexadecimal characters.
using Sha256Hex = std::array<char, 64>;

// The fetched algorithm, shared read-only by every context of one comparison.
class Sha256Algorithm {
 public:
  [[nodiscard]] static std::expected<Sha256Algorithm, std::string> fetch();
  Sha256Algorithm(Sha256Algorithm&& other) noexcept;
  Sha256Algorithm& operator=(Sha256Algorithm&&) = delete;
  Sha256Algorithm(const Sha256Algorithm&) = delete;
  ~Sha256Algorithm();

  [[nodiscard]] const evp_md_st* get() const { return m_md; }

 private:
  explicit Sha256Algorithm(evp_md_st* md) : m_md(md) {}
  evp_md_st* m_md;
};

// One running digest. Every call reports failure as false; OpenSSL only
// fails here on allocation failure or a broken provider.
class Sha256Context {
 public:
  explicit Sha256Context(const Sha256Algorithm& algorithm);
  Sha256Context(const Sha256Context&) = delete;
  Sha256Context& operator=(const Sha256Context&) = delete;
  ~Sha256Context();

  [[nodiscard]] bool ok() const { return m_ok; }
  // Safe to call inside run_guarded: no destructor runs on the way out.
  void update(const void* data, std::size_t size) noexcept;
  // The digest of everything updated so far; the context must be ok().
  [[nodiscard]] Sha256Hex final_hex();

 private:
  evp_md_ctx_st* m_ctx;
  bool m_ok;
};

// The last OpenSSL error as text, for failure messages.
[[nodiscard]] std::string openssl_error_text();

}  // namespace sidelane::bigfile
