// Saved rule sets and the comparison history in sidelane.db, behind one lock.
//
//   auto store = Store::open(dir / DATABASE_FILE);   // schema prepared
//   auto saved = store->save_rule_set("A", "{}", now);
//   auto rows = store->list_history(50);
//
// Every error is the database library's text. Nothing is retried.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "store/sqlite.h"

namespace sidelane::store {

inline constexpr std::string_view DATABASE_FILE = "sidelane.db";

struct RuleSet {
  std::int64_t id = 0;
  std::string name;
  std::string opts_json;
  bool operator==(const RuleSet&) const = default;
};

struct HistoryEntry {
  std::int64_t id = 0;
  std::string kind;
  std::string left_path;
  std::string right_path;
  std::string result;
  std::int64_t ts = 0;
  bool operator==(const HistoryEntry&) const = default;
};

class Store {
 public:
  // Opens (creating if needed) and runs the schema batch, which leaves
  // existing tables untouched.
  [[nodiscard]] static std::expected<std::unique_ptr<Store>, std::string> open(const std::string& path);

  // All rule sets by name in byte order.
  [[nodiscard]] std::expected<std::vector<RuleSet>, std::string> list_rule_sets();
  // Inserts the name, or replaces only the options of an existing one (its
  // id and created_at stay). Returns the row holding the name.
  [[nodiscard]] std::expected<RuleSet, std::string> save_rule_set(std::string_view name, std::string_view opts_json,
                                                                  std::int64_t now);
  // An id that matches no row is not an error.
  [[nodiscard]] std::expected<void, std::string> delete_rule_set(std::int64_t id);

  [[nodiscard]] std::expected<void, std::string> add_history(std::string_view kind, std::string_view left,
                                                             std::string_view right, std::string_view result,
                                                             std::int64_t now);
  // At most limit entries, newest first; equal times in the order added.
  [[nodiscard]] std::expected<std::vector<HistoryEntry>, std::string> list_history(std::uint32_t limit);

 private:
  explicit Store(Database db) : m_db(std::move(db)) {}
  std::mutex m_mutex;
  Database m_db;
};

}  // namespace sidelane::store
