/*
 * Owning wrappers over SQLite's C API: a Database holds a connection and prepares Statements on
 * it, each Statement finalizes itself when destroyed, and failures return the connection's current
 * error message.
 */
#include "store/sqlite.h"

namespace sidelane::store {
namespace {

std::string message_of(sqlite3* db) { return sqlite3_errmsg(db); }

}  // namespace

Statement::~Statement() {
  if (m_stmt) sqlite3_finalize(m_stmt);
}

std::expected<void, std::string> Statement::bind_text(int index, std::string_view text) {
  // SQLITE_TRANSIENT: SQLite copies the bytes, so the caller's buffer may go.
  if (sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    return std::unexpected(message_of(m_db));
  return {};
}

std::expected<void, std::string> Statement::bind_int64(int index, std::int64_t value) {
  if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK) return std::unexpected(message_of(m_db));
  return {};
}

std::expected<bool, std::string> Statement::step() {
  // Only a row or done count as success; any other code, a busy database after the timeout
  // included, becomes the error text.
  const int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(message_of(m_db));
}

std::int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(m_stmt, column); }

std::string Statement::column_text(int column) const {
  // The text is fetched before its byte count so the count matches the converted text; a NULL
  // column yields an empty string.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
  const int size = sqlite3_column_bytes(m_stmt, column);
  return text ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

std::expected<Database, std::string> Database::open(const std::string& path) {
  sqlite3* raw = nullptr;
  // NOMUTEX puts the connection in multi-thread mode, so one Database must not be used by two
  // threads at once.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // The handle exists even when the open failed; it carries the message.
  Database db(raw);
  if (rc != SQLITE_OK) {
    // A null handle means SQLite could not allocate one, so only the generic text for the code is
    // available.
    if (!raw) return std::unexpected(std::string(sqlite3_errstr(rc)));
    return std::unexpected(db.error_text());
  }
  sqlite3_extended_result_codes(raw, 1);
  // A locked database is retried for up to BUSY_TIMEOUT_MS before a call fails as busy.
  sqlite3_busy_timeout(raw, BUSY_TIMEOUT_MS);
  return db;
}

Database::~Database() {
  if (m_db) sqlite3_close_v2(m_db);
}

std::string Database::error_text() const { return message_of(m_db); }

std::expected<void, std::string> Database::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : error_text();
    sqlite3_free(message);
    return std::unexpected(std::move(text));
  }
  return {};
}

std::expected<Statement, std::string> Database::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // The length is passed, so sql needs no terminator; anything after the first statement is
  // ignored.
  if (sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
    return std::unexpected(error_text());
  return Statement(m_db, stmt);
}

}  // namespace sidelane::store
