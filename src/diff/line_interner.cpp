/*
 * Interns texts into dense ids with an open-addressing table that uses linear probing. Each slot
 * packs the hash's high 32 bits above id + 1, so 0 marks an empty slot, and a probe reads the text
 * only when those tag bits match. Texts and hashes are stored by id, so ids count first sightings.
 * grow rehashes from the stored hashes.
 */
#include "diff/line_interner.h"

#include <xxhash.h>

#include <algorithm>
#include <bit>


namespace sidelane::diff {
namespace {

constexpr std::size_t MIN_SLOTS = 1024;
constexpr unsigned TAG_SHIFT = 32;
constexpr std::uint64_t ID_MASK = 0xFFFFFFFFull;

std::uint64_t slot_value(std::uint64_t hash, std::uint32_t id) {
  // id + 1 keeps id 0 apart from an empty slot: hash 0x12345678_9ABCDEF0 with id 2 gives
  // 0x12345678_00000003.
  return (hash >> TAG_SHIFT << TAG_SHIFT) | (static_cast<std::uint64_t>(id) + 1);
}

}  // namespace

LineInterner::LineInterner(std::size_t expected_distinct) {
  // Keep the table at most half full.
  const std::size_t slots = std::bit_ceil(std::max(MIN_SLOTS, expected_distinct * 2));
  m_slots.assign(slots, 0);
  m_mask = slots - 1;
  m_texts.reserve(expected_distinct);
  m_hashes.reserve(expected_distinct);
}

// Any hash gives the same ids (they number texts in order of first sight);
// XXH3 is among the fastest on short texts and spreads them well.
std::uint64_t LineInterner::hash_text(std::string_view text) { return XXH3_64bits(text.data(), text.size()); }

std::uint32_t LineInterner::intern(std::string_view text) { return intern(text, hash_text(text)); }

memory::HugeVector<std::uint32_t> LineInterner::intern_hashed(std::span<const std::string_view> texts,
                                                       std::span<const std::uint64_t> hashes) {
  // Looking a few lines ahead hides most of the table's cache misses.
  constexpr std::size_t PREFETCH_AHEAD = 8;
  memory::HugeVector<std::uint32_t> ids;
  ids.reserve(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i + PREFETCH_AHEAD < texts.size()) __builtin_prefetch(&m_slots[hashes[i + PREFETCH_AHEAD] & m_mask]);
    ids.push_back(intern(texts[i], hashes[i]));
  }
  return ids;
}

std::uint32_t LineInterner::intern(std::string_view text, std::uint64_t hash) {
  const std::uint64_t tag = hash >> TAG_SHIFT << TAG_SHIFT;
  std::size_t slot = hash & m_mask;
  // The loop ends because the table stays at most half full, so an empty slot always exists.
  for (;;) {
    const std::uint64_t entry = m_slots[slot];
    if (entry == 0) break;
    if ((entry & ~ID_MASK) == tag) {
      const auto id = static_cast<std::uint32_t>((entry & ID_MASK) - 1);
      // Equal tags can come from different texts, so the text comparison decides.
      if (m_texts[id] == text) return id;
    }
    slot = (slot + 1) & m_mask;
  }
  const auto id = static_cast<std::uint32_t>(m_texts.size());
  m_texts.push_back(text);
  m_hashes.push_back(hash);
  m_slots[slot] = slot_value(hash, id);
  // Doubling happens once more than half the slots are used.
  if (m_texts.size() * 2 > m_slots.size()) grow();
  return id;
}

void LineInterner::grow() {
  memory::HugeVector<std::uint64_t> slots(m_slots.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (std::uint32_t id = 0; id < m_texts.size(); ++id) {
    std::size_t slot = m_hashes[id] & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = slot_value(m_hashes[id], id);
  }
  m_slots = std::move(slots);
  m_mask = mask;
}

}  // namespace sidelane::diff
