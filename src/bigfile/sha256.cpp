/*
 * Wraps OpenSSL's EVP digest calls for SHA-256. fetch obtains the algorithm once; each
 * Sha256Context initializes against it, update feeds bytes, and final_hex renders the 32-byte
 * digest as 64 lowercase hex characters. Any failing step sets m_ok false instead of throwing.
 */
#include "bigfile/sha256.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <utility>

namespace sidelane::bigfile {

std::expected<Sha256Algorithm, std::string> Sha256Algorithm::fetch() {
  // An explicitly fetched algorithm spares every context the implicit
  // lookup (and its locking) that EVP_sha256() costs on each init.
  EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (md == nullptr) return std::unexpected(openssl_error_text());
  return Sha256Algorithm(md);
}

// The source is left holding nullptr, so its destructor's EVP_MD_free does nothing.
Sha256Algorithm::Sha256Algorithm(Sha256Algorithm&& other) noexcept : m_md(std::exchange(other.m_md, nullptr)) {}

Sha256Algorithm::~Sha256Algorithm() { EVP_MD_free(m_md); }

Sha256Context::Sha256Context(const Sha256Algorithm& algorithm) : m_ctx(EVP_MD_CTX_new()), m_ok(false) {
  // When allocation or initialization fails, later updates do nothing and final_hex returns an
  // empty digest.
  m_ok = m_ctx != nullptr && EVP_DigestInit_ex2(m_ctx, algorithm.get(), nullptr) == 1;
}

Sha256Context::~Sha256Context() { EVP_MD_CTX_free(m_ctx); }

void Sha256Context::update(const void* data, std::size_t size) noexcept {
  if (m_ok && EVP_DigestUpdate(m_ctx, data, size) != 1) m_ok = false;
}

Sha256Hex Sha256Context::final_hex() {
  constexpr char HEX[] = "0123456789abcdef";
  unsigned char digest[32];
  unsigned int length = 0;
  Sha256Hex hex{};
  // On failure the result is all zero characters, not hex; callers check ok() afterwards.
  if (!m_ok || EVP_DigestFinal_ex(m_ctx, digest, &length) != 1 || length != sizeof digest) {
    m_ok = false;
    return hex;
  }
  for (std::size_t i = 0; i < sizeof digest; ++i) {
    // Each byte becomes two characters, high nibble first: 0xA7 becomes 'a' then '7'.
    hex[2 * i] = HEX[digest[i] >> 4];
    hex[2 * i + 1] = HEX[digest[i] & 0x0F];
  }
  return hex;
}

std::string openssl_error_text() {
  const unsigned long code = ERR_get_error();
  // A zero code means OpenSSL queued no error, so a fixed message is used.
  if (code == 0) return "OpenSSL SHA-256 unavailable";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace sidelane::bigfile
