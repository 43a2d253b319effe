// Lines of one decoded text, held as views into the text they came from.
//
//   LineList lines = split_lines(std::move(text)).lines;
//   for (std::string_view line : lines.views()) { ... }
//
// One buffer plus views instead of one allocation per line: a million-line
// file stays one allocation, and views survive moves of the list. The buffer
// is whatever owns the text: a string, or the file's own mapping.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "memory/huge_pages.h"

namespace sidelane::text {

class LineList {
 public:
  LineList() = default;
  // lines view memory that owner keeps alive.
  LineList(std::shared_ptr<const void> owner, memory::HugeVector<std::string_view> lines)
      : m_owner(std::move(owner)), m_lines(std::move(lines)) {}

  // Lines that own their texts (used by tests and small callers).
  static LineList from_strings(std::span<const std::string> lines);

  [[nodiscard]] std::size_t size() const { return m_lines.size(); }
  [[nodiscard]] bool empty() const { return m_lines.empty(); }
  [[nodiscard]] std::string_view operator[](std::size_t i) const { return m_lines[i]; }
  [[nodiscard]] std::span<const std::string_view> views() const { return m_lines; }
  [[nodiscard]] auto begin() const { return m_lines.begin(); }
  [[nodiscard]] auto end() const { return m_lines.end(); }

 private:
  std::shared_ptr<const void> m_owner;  // what m_lines points into
  memory::HugeVector<std::string_view> m_lines;
};

}  // namespace sidelane::text
