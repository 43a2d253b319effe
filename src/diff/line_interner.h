// Turns texts into small integer ids so that the sequence diff compares and
// hashes 32-bit numbers instead of whole lines. Equal texts get equal ids.
//
//   LineInterner interner(expected_count);
//   std::vector<std::uint32_t> ids = interner.intern_all(lines);
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "memory/huge_pages.h"

namespace sidelane::diff {

class LineInterner {
 public:
  explicit LineInterner(std::size_t expected_distinct = 0);

  [[nodiscard]] std::uint32_t intern(std::string_view text);
  // The same with the text's hash_text already computed.
  [[nodiscard]] std::uint32_t intern(std::string_view text, std::uint64_t hash);

  [[nodiscard]] static std::uint64_t hash_text(std::string_view text);

  // Ids of a whole side whose hashes were computed beforehand (for instance on
  // another thread).
  [[nodiscard]] memory::HugeVector<std::uint32_t> intern_hashed(std::span<const std::string_view> texts,
                                                         std::span<const std::uint64_t> hashes);

  template <class Range>
  [[nodiscard]] memory::HugeVector<std::uint32_t> intern_all(const Range& texts) {
    memory::HugeVector<std::uint32_t> ids;
    ids.reserve(std::size(texts));
    for (const auto& t : texts) ids.push_back(intern(std::string_view(t)));
    return ids;
  }

  [[nodiscard]] std::size_t distinct() const { return m_texts.size(); }

 private:
  void grow();

  memory::HugeVector<std::string_view> m_texts;  // id -> text (views into the caller's lines)
  memory::HugeVector<std::uint64_t> m_hashes;    // id -> hash, kept to rehash without rereading texts
  // Open addressing; a slot holds the hash's high 32 bits above id + 1 (0 =
  // empty), so most probes that miss never touch the text or m_hashes.
  memory::HugeVector<std::uint64_t> m_slots;
  std::size_t m_mask = 0;
};

}  // namespace sidelane::diff
