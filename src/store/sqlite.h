// A small RAII layer over the SQLite C API: one connection, prepared
// statements, bound parameters only. Errors are the library's own text.
//
//   auto db = Database::open(path);                      // settings applied
//   auto st = db->prepare("SELECT id FROM t WHERE name=?1");
//   st->bind_text(1, name);
//   while (auto row = st->step()) { if (!*row) break; st->column_int64(0); }
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace sidelane::store {

// How long a statement waits for another process's lock before failing.
inline constexpr int BUSY_TIMEOUT_MS = 5000;

class Statement {
 public:
  Statement(Statement&& other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt) { other.m_stmt = nullptr; }
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  [[nodiscard]] std::expected<void, std::string> bind_text(int index, std::string_view text);
  [[nodiscard]] std::expected<void, std::string> bind_int64(int index, std::int64_t value);

  // true: a row is ready; false: the statement is done.
  [[nodiscard]] std::expected<bool, std::string> step();

  [[nodiscard]] std::int64_t column_int64(int column) const;
  // The column's bytes, embedded NULs included.
  [[nodiscard]] std::string column_text(int column) const;

 private:
  friend class Database;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
  sqlite3* m_db;
  sqlite3_stmt* m_stmt;
};

class Database {
 public:
  // Read-write, created if missing, URI names allowed, extended result codes,
  // the busy time-out, and no locking inside the connection: its owner
  // serialises all use.
  [[nodiscard]] static std::expected<Database, std::string> open(const std::string& path);

  Database(Database&& other) noexcept : m_db(other.m_db) { other.m_db = nullptr; }
  Database& operator=(Database&&) = delete;
  Database(const Database&) = delete;
  ~Database();

  // Runs statements without parameters (a schema batch).
  [[nodiscard]] std::expected<void, std::string> exec(const char* sql);
  [[nodiscard]] std::expected<Statement, std::string> prepare(std::string_view sql);

 private:
  explicit Database(sqlite3* db) : m_db(db) {}
  [[nodiscard]] std::string error_text() const;
  sqlite3* m_db;
};

}  // namespace sidelane::store
