// RE2 (with abseil) and SQLite as the Windows build compiles them from the
// sources it pins: what the program relies on, through their own APIs.
#include <gtest/gtest.h>
#include <re2/re2.h>
#include <re2/set.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "../../tests/support/temp_dir.h"

namespace {

TEST(Re2, MatchesUtf8TextAndSets) {
  EXPECT_TRUE(re2::RE2::FullMatch("侧览 ok", R"(\p{Han}+ \w+)"));
  EXPECT_FALSE(re2::RE2::FullMatch("ok", R"(\p{Han}+)"));

  std::string line = "id=42 at 12:30";
  re2::RE2::GlobalReplace(&line, R"(\d+)", "#");
  EXPECT_EQ(line, "id=# at #:#");

  re2::RE2::Set globs(re2::RE2::Options(), re2::RE2::ANCHOR_BOTH);
  ASSERT_EQ(globs.Add(R"(.*\.txt)", nullptr), 0);
  ASSERT_EQ(globs.Add(R"(build/.*)", nullptr), 1);
  ASSERT_TRUE(globs.Compile());
  std::vector<int> hits;
  ASSERT_TRUE(globs.Match("build/notes.txt", &hits));
  EXPECT_EQ(hits.size(), 2u);
}

// SQLite takes UTF-8 file names and must turn them into the wide names
// Windows expects, never the ANSI code page.
TEST(Sqlite, StoresInAFileWithAChineseName) {
  ASSERT_TRUE(sqlite3_threadsafe());
  sidelane::test_support::TempDir dir;
  const std::u8string utf8 = (dir.path() / std::filesystem::path(u8"规则 集.db")).u8string();
  const std::string path(utf8.begin(), utf8.end());
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(v TEXT); INSERT INTO t VALUES('值')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  EXPECT_TRUE(std::filesystem::exists(dir.path() / std::filesystem::path(u8"规则 集.db")));

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT v FROM t", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), "值");
  sqlite3_finalize(st);
  sqlite3_close(db);
}

}  // namespace
