// The rule-set and history store over a real database file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "../support/temp_dir.h"
#include "store/store.h"

namespace sidelane::store {
namespace {

using test_support::TempDir;

// Members are built in order: the folder, then the file path inside it, then the store opened on
// that path. Destruction runs in reverse, so the store closes before the folder is removed.
struct OpenStore {
  TempDir dir;
  std::string path = (dir.path() / "sidelane.db").string();
  std::unique_ptr<Store> store = [&] {
    auto opened = Store::open(path);
    // EXPECT rather than ASSERT because this runs inside an initializer; on failure the store is
    // null and later dereferences crash the test.
    EXPECT_TRUE(opened) << opened.error();
    return opened ? std::move(*opened) : nullptr;
  }();
};

// Reads created_at over a separate SQLite connection, because RuleSet carries no creation time;
// returns -1 when no row has that name.
std::int64_t created_at(const std::string& path, const std::string& name) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT created_at FROM rule_sets WHERE name=?1", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  const std::int64_t value = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return value;
}

TEST(RuleSets, UpsertKeepsIdAndCreationTime) {
  OpenStore s;
  auto first = s.store->save_rule_set("A", "{\"ignore_case\":true}", 100);
  auto second = s.store->save_rule_set("A", "{}", 200);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->id, second->id);
  EXPECT_EQ(*second, (RuleSet{first->id, "A", "{}"}));
  // The second save passed 200, but the row keeps the first save's time of 100.
  EXPECT_EQ(created_at(s.path, "A"), 100);

  // Names are case-sensitive: "a" gets its own id rather than updating "A".
  auto lower = s.store->save_rule_set("a", "x", 300);
  auto upper_z = s.store->save_rule_set("Z", "z", 300);
  ASSERT_TRUE(lower && upper_z);
  EXPECT_NE(lower->id, first->id);
  // Byte order: every upper-case letter sorts before every lower-case one.
  EXPECT_EQ(*s.store->list_rule_sets(),
            (std::vector<RuleSet>{{first->id, "A", "{}"}, {upper_z->id, "Z", "z"}, {lower->id, "a", "x"}}));
}

TEST(RuleSets, DeleteByIdLeavesOthersAlone) {
  OpenStore s;
  auto a = *s.store->save_rule_set("a", "1", 1);
  auto b = *s.store->save_rule_set("b", "2", 1);
  // Deleting an id that does not exist still succeeds and removes nothing.
  ASSERT_TRUE(s.store->delete_rule_set(b.id + 1000));
  EXPECT_EQ(s.store->list_rule_sets()->size(), 2u);
  ASSERT_TRUE(s.store->delete_rule_set(a.id));
  EXPECT_EQ(*s.store->list_rule_sets(), (std::vector<RuleSet>{b}));
  // Ids are never reused.
  EXPECT_GT(s.store->save_rule_set("a", "1", 2)->id, b.id);
}

// Ordered by time, newest first; rows with equal times keep the order they were added. A limit of
// 3 drops the oldest (time 10).
TEST(History, NewestFirstThenOrderAdded) {
  OpenStore s;
  ASSERT_TRUE(s.store->add_history("text", "l1", "r1", "same second, first", 50));
  ASSERT_TRUE(s.store->add_history("dir", "l2", "r2", "newest", 60));
  ASSERT_TRUE(s.store->add_history("merge", "b", "x + y", "same second, second", 50));
  ASSERT_TRUE(s.store->add_history("text", "l0", "r0", "oldest", 10));
  auto rows = s.store->list_history(3);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].result, "newest");
  EXPECT_EQ((*rows)[1].result, "same second, first");
  // Id 3 because this was the third row added.
  EXPECT_EQ((*rows)[2], (HistoryEntry{3, "merge", "b", "x + y", "same second, second", 50}));
  EXPECT_TRUE(s.store->list_history(0)->empty());
}

TEST(History, TextIsStoredAsGiven) {
  OpenStore s;
  // Quotes, SQL-like text, an embedded NUL (the explicit length 10 keeps it), 1 MiB of data and
  // non-ASCII bytes must all round-trip unchanged.
  const std::string texts[] = {
      "it's \"quoted\"",
      "'); DROP TABLE compare_history; --",
      std::string("nul\0inside", 10),
      std::string(1 << 20, 'x'),
      "路径 with ünïcode",
  };
  for (const auto& t : texts) ASSERT_TRUE(s.store->add_history(t, t, t, t, 1));
  auto rows = s.store->list_history(100);
  // All rows share time 1, so they come back in the order added.
  ASSERT_EQ(rows->size(), std::size(texts));
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ((*rows)[i].kind, texts[i]);
    EXPECT_EQ((*rows)[i].result, texts[i]);
  }
  // The rule set's name is the SQL-like text and its body holds the NUL.
  auto saved = s.store->save_rule_set(texts[1], texts[2], 1);
  EXPECT_EQ(*s.store->list_rule_sets(), (std::vector<RuleSet>{*saved}));
}

TEST(StoreOpen, ExistingRowsSurviveTheSchemaBatch) {
  OpenStore s;
  ASSERT_TRUE(s.store->add_history("text", "l", "r", "kept", 1));
  // Closes the database before opening it again on the same file.
  s.store.reset();
  auto reopened = Store::open(s.path);
  ASSERT_TRUE(reopened);
  EXPECT_EQ((*reopened)->list_history(10)->size(), 1u);
}

TEST(StoreOpen, AFileThatIsNotADatabase) {
  TempDir dir;
  // 4096 bytes of one letter lack an SQLite header, so opening fails with SQLite's own message.
  const auto path = dir.write("sidelane.db", std::string(4096, 'n'));
  auto opened = Store::open(path);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "file is not a database");
}

}  // namespace
}  // namespace sidelane::store
