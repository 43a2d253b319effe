/*
 * Implements Store over one Database connection. open runs the schema batch before any Store
 * exists. Each public method then takes m_mutex, prepares its statement afresh, binds every
 * parameter by number, and steps it. Reads step until done and copy each row's columns into
 * structs in SELECT order, while writes step once through run_to_end. A failure from prepare, bind
 * or step is returned as the library's own text, and nothing is retried.
 */
#include "store/store.h"

namespace sidelane::store {
namespace {

// Every statement says IF NOT EXISTS, so running the batch on each open leaves existing tables,
// rows and the index as they are. The descending ts index matches LIST_HISTORY's first sort key.
constexpr const char* SCHEMA =
    "CREATE TABLE IF NOT EXISTS rule_sets (\n"
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  name TEXT NOT NULL UNIQUE,\n"
    "  opts_json TEXT NOT NULL,\n"
    "  created_at INTEGER NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS compare_history (\n"
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  kind TEXT NOT NULL,\n"
    "  left_path TEXT NOT NULL,\n"
    "  right_path TEXT NOT NULL,\n"
    "  result TEXT NOT NULL,\n"
    "  ts INTEGER NOT NULL\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS idx_history_ts ON compare_history(ts DESC);\n";

constexpr std::string_view LIST_RULE_SETS = "SELECT id, name, opts_json FROM rule_sets ORDER BY name";
// ?2 appears twice but is bound once. On a name clash only opts_json changes, so created_at keeps
// the first save's time.
constexpr std::string_view SAVE_RULE_SET =
    "INSERT INTO rule_sets(name, opts_json, created_at) VALUES(?1, ?2, ?3)\n"
    "             ON CONFLICT(name) DO UPDATE SET opts_json=?2";
// The upsert's update path sets no last-insert id, so the row is looked up.
constexpr std::string_view RULE_SET_ID = "SELECT id FROM rule_sets WHERE name=?1";
constexpr std::string_view DELETE_RULE_SET = "DELETE FROM rule_sets WHERE id=?1";
constexpr std::string_view ADD_HISTORY =
    "INSERT INTO compare_history(kind, left_path, right_path, result, ts) VALUES(?1,?2,?3,?4,?5)";
// Equal times come oldest id first, stated rather than left to the index.
constexpr std::string_view LIST_HISTORY =
    "SELECT id, kind, left_path, right_path, result, ts FROM compare_history ORDER BY ts DESC, id ASC LIMIT ?1";

using Fail = std::unexpected<std::string>;

// Runs a statement that returns no rows.
std::expected<void, std::string> run_to_end(Statement& st) {
  // One step is enough for a write: it yields no row, so success means done. A true result would
  // simply be ignored here.
  auto done = st.step();
  if (!done) return Fail(std::move(done.error()));
  return {};
}

}  // namespace

std::expected<std::unique_ptr<Store>, std::string> Store::open(const std::string& path) {
  auto db = Database::open(path);
  if (!db) return Fail(std::move(db.error()));
  // A failed batch returns its error and no Store is made.
  if (auto schema = db->exec(SCHEMA); !schema) return Fail(std::move(schema.error()));
  // The constructor is private, so std::make_unique cannot reach it.
  return std::unique_ptr<Store>(new Store(std::move(*db)));
}

std::expected<std::vector<RuleSet>, std::string> Store::list_rule_sets() {
  // The lock covers prepare through the last step, since the connection is opened without locking
  // of its own and relies on its owner to serialise use.
  std::lock_guard guard(m_mutex);
  auto st = m_db.prepare(LIST_RULE_SETS);
  if (!st) return Fail(std::move(st.error()));
  std::vector<RuleSet> rows;
  for (;;) {
    auto row = st->step();
    if (!row) return Fail(std::move(row.error()));
    if (!*row) break;
    rows.push_back({st->column_int64(0), st->column_text(1), st->column_text(2)});
  }
  return rows;
}

std::expected<RuleSet, std::string> Store::save_rule_set(std::string_view name, std::string_view opts_json,
                                                         std::int64_t now) {
  // Both the upsert and the lookup run under one lock, so no other call on this Store can change
  // or delete the row between them.
  std::lock_guard guard(m_mutex);
  auto upsert = m_db.prepare(SAVE_RULE_SET);
  if (!upsert) return Fail(std::move(upsert.error()));
  if (auto b = upsert->bind_text(1, name); !b) return Fail(std::move(b.error()));
  if (auto b = upsert->bind_text(2, opts_json); !b) return Fail(std::move(b.error()));
  if (auto b = upsert->bind_int64(3, now); !b) return Fail(std::move(b.error()));
  if (auto r = run_to_end(*upsert); !r) return Fail(std::move(r.error()));

  auto lookup = m_db.prepare(RULE_SET_ID);
  if (!lookup) return Fail(std::move(lookup.error()));
  if (auto b = lookup->bind_text(1, name); !b) return Fail(std::move(b.error()));
  // One step is enough: name is UNIQUE, so at most one row matches.
  auto row = lookup->step();
  if (!row) return Fail(std::move(row.error()));
  // The upsert just succeeded, so the name has a row.
  return RuleSet{*row ? lookup->column_int64(0) : 0, std::string(name), std::string(opts_json)};
}

std::expected<void, std::string> Store::delete_rule_set(std::int64_t id) {
  std::lock_guard guard(m_mutex);
  auto st = m_db.prepare(DELETE_RULE_SET);
  if (!st) return Fail(std::move(st.error()));
  if (auto b = st->bind_int64(1, id); !b) return Fail(std::move(b.error()));
  // Deleting an id that matches no row still steps to done, so it returns success.
  return run_to_end(*st);
}

std::expected<void, std::string> Store::add_history(std::string_view kind, std::string_view left,
                                                    std::string_view right, std::string_view result,
                                                    std::int64_t now) {
  std::lock_guard guard(m_mutex);
  auto st = m_db.prepare(ADD_HISTORY);
  if (!st) return Fail(std::move(st.error()));
  // index runs 1 to 4 across kind, left, right and result in that order, matching ?1 to ?4; now
  // then goes to ?5.
  int index = 1;
  for (std::string_view text : {kind, left, right, result})
    if (auto b = st->bind_text(index++, text); !b) return Fail(std::move(b.error()));
  if (auto b = st->bind_int64(5, now); !b) return Fail(std::move(b.error()));
  return run_to_end(*st);
}

std::expected<std::vector<HistoryEntry>, std::string> Store::list_history(std::uint32_t limit) {
  std::lock_guard guard(m_mutex);
  auto st = m_db.prepare(LIST_HISTORY);
  if (!st) return Fail(std::move(st.error()));
  // The unsigned 32-bit limit widens losslessly to int64. For example, 50 binds as LIMIT 50, and 0
  // yields an empty vector.
  if (auto b = st->bind_int64(1, limit); !b) return Fail(std::move(b.error()));
  std::vector<HistoryEntry> rows;
  for (;;) {
    auto row = st->step();
    if (!row) return Fail(std::move(row.error()));
    if (!*row) break;
    rows.push_back({st->column_int64(0), st->column_text(1), st->column_text(2), st->column_text(3),
                    st->column_text(4), st->column_int64(5)});
  }
  return rows;
}

}  // namespace sidelane::store
