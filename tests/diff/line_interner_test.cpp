#include "diff/line_interner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sidelane::diff {
namespace {

// Sized for nothing, so the table has to grow several times on the way.
TEST(LineInterner, EqualTextsShareIdsAcrossGrowth) {
  std::vector<std::string> texts;
  for (int i = 0; i < 5000; ++i) texts.push_back("line " + std::to_string(i % 3000));
  texts.push_back("");
  texts.push_back(std::string("\0x", 2));
  texts.push_back(std::string("\0y", 2));
  LineInterner interner(0);
  const auto ids = interner.intern_all(texts);
  EXPECT_EQ(interner.distinct(), 3003u);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t j : {std::size_t{0}, i / 2, (i + 3000) % texts.size()}) {
      EXPECT_EQ(ids[i] == ids[j], texts[i] == texts[j]) << i << " " << j;
    }
  }
}

}  // namespace
}  // namespace sidelane::diff
