#include "diff/sequence_diff.h"

#include <utility>
#include <vector>

namespace sidelane::diff {

namespace detail {

void append_folded(std::vector<DiffOp>& out, const DiffOp& op) {
  if (!out.empty() && out.back().kind == op.kind) {
    out.back().a_len += op.a_len;
    out.back().b_len += op.b_len;
  } else {
    out.push_back(op);
  }
}

}  // namespace detail

std::vector<DiffOp> coalesce_ops(std::vector<DiffOp> raw) {
  // Fold first, drop empties after: an empty operation still separates its
  // neighbours during folding, as the raw list had them.
  std::size_t kept = 0;
  for (const DiffOp& op : raw) {
    if (kept > 0 && raw[kept - 1].kind == op.kind) {
      raw[kept - 1].a_len += op.a_len;
      raw[kept - 1].b_len += op.b_len;
    } else {
      raw[kept++] = op;
    }
  }
  raw.resize(kept);
  std::erase_if(raw, [](const DiffOp& op) { return op.a_len + op.b_len == 0; });
  return raw;
}

}  // namespace sidelane::diff
