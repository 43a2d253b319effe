// Lines of one decoded text, held as views into the text they came from.
//
//   LineList lines = split_lines(std::move(text), counts);
//   for (std::string_view line : lines.views()) { ... }
//
// One buffer plus views instead of one allocation per line: a million-line
// file stays one allocation, and views survive moves of the list.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sidelane::text {

class LineList {
 public:
  LineList() = default;
  LineList(std::unique_ptr<const std::string> text, std::vector<std::string_view> lines)
      : m_text(std::move(text)), m_lines(std::move(lines)) {}

  // Lines that own their texts (used by tests and small callers).
  static LineList from_strings(std::span<const std::string> lines);

  [[nodiscard]] std::size_t size() const { return m_lines.size(); }
  [[nodiscard]] bool empty() const { return m_lines.empty(); }
  [[nodiscard]] std::string_view operator[](std::size_t i) const { return m_lines[i]; }
  [[nodiscard]] std::span<const std::string_view> views() const { return m_lines; }
  [[nodiscard]] auto begin() const { return m_lines.begin(); }
  [[nodiscard]] auto end() const { return m_lines.end(); }

 private:
  std::unique_ptr<const std::string> m_text;  // owns what m_lines points into
  std::vector<std::string_view> m_lines;
};

}  // namespace sidelane::text
