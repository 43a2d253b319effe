/*
 * Exercises GlobSet, which compiles a list of ignore patterns and then says whether a relative
 * path matches any of them. The tests cover star, question mark, double-star components, classes,
 * braces and backslashes, and check the exact error text for malformed patterns. Two helpers wrap
 * single-pattern compilation: one expects success and reports the match, the other returns the
 * error message or a marker string.
 */
#include <gtest/gtest.h>

#include "dir/glob.h"

namespace {

using sidelane::dir::GlobSet;

// Compiles a one-pattern set and records a failed compile as a test failure, streaming the error.
// A bad pattern then returns false, so it can never be read as a match.
bool matches(const std::string& pattern, const std::string& path) {
  auto set = GlobSet::compile({pattern});
  EXPECT_TRUE(set.has_value()) << (set ? "" : set.error());
  return set && set->matches(path);
}

std::string error_of(const std::string& pattern) {
  auto set = GlobSet::compile({pattern});
  // The "<compiled>" marker turns an unexpectedly valid pattern into a mismatched message in
  // EXPECT_EQ instead of a call to error() on a value.
  return set ? std::string("<compiled>") : set.error().message;
}

// A plain star is not limited to one path component: "*.log" matches at any depth and "src*"
// covers everything below src, yet the whole path must still end the way the pattern does.
TEST(Glob, StarCrossesSeparators) {
  EXPECT_TRUE(matches("*.log", "a.log"));
  EXPECT_TRUE(matches("*.log", "sub/deep/a.log"));
  EXPECT_FALSE(matches("*.log", "a.log.txt"));
  EXPECT_TRUE(matches("*.tmp", "x.tmp"));
  EXPECT_TRUE(matches("*.tmp", "sub/x.tmp"));
  EXPECT_TRUE(matches("src*", "src/a/b"));
}

TEST(Glob, QuestionMarkIsOneCharacterSeparatorIncluded) {
  EXPECT_TRUE(matches("a?b", "a/b"));
  EXPECT_TRUE(matches("a?b", "axb"));
  EXPECT_FALSE(matches("a?b", "ab"));
  EXPECT_FALSE(matches("a?b", "axxb"));
  // The question mark consumes one UTF-8 character, so a character of two or three bytes still
  // counts as one.
  EXPECT_TRUE(matches("?.txt", "é.txt"));  // one character, two bytes
  EXPECT_TRUE(matches("?.txt", "中.txt"));
}

// Patterns without wildcards are anchored at both ends, so a folder name covers neither its
// contents nor a folder of the same name deeper down.
TEST(Glob, WholePathOnly) {
  EXPECT_TRUE(matches("sub", "sub"));
  EXPECT_FALSE(matches("sub", "sub/x.txt"));
  EXPECT_FALSE(matches("sub", "a/sub"));
  EXPECT_FALSE(matches("build", "build/out.txt"));
}

TEST(Glob, DoubleStarComponents) {
  EXPECT_TRUE(matches("**/node_modules", "node_modules"));
  EXPECT_TRUE(matches("**/node_modules", "a/b/node_modules"));
  EXPECT_FALSE(matches("**/node_modules", "a/node_modules/x"));
  EXPECT_FALSE(matches("**/node_modules", "a/xnode_modules"));
  EXPECT_TRUE(matches("build/**", "build/out.txt"));
  EXPECT_TRUE(matches("build/**", "build/a/b"));
  EXPECT_FALSE(matches("build/**", "build"));
  EXPECT_FALSE(matches("build/**", "sub/build/x"));
  // The middle "**" may collapse to a single slash, but never to nothing.
  EXPECT_TRUE(matches("a/**/b", "a/b"));
  EXPECT_TRUE(matches("a/**/b", "a/x/y/b"));
  EXPECT_FALSE(matches("a/**/b", "ab"));
  EXPECT_TRUE(matches("**", "anything/at/all"));
  EXPECT_TRUE(matches("**/*.o", "x.o"));
  EXPECT_TRUE(matches("**/*.o", "a/b/x.o"));
}

TEST(Glob, ClassesAndAlternatives) {
  EXPECT_TRUE(matches("[abc].txt", "b.txt"));
  EXPECT_FALSE(matches("[abc].txt", "d.txt"));
  EXPECT_TRUE(matches("[!abc].txt", "d.txt"));
  EXPECT_FALSE(matches("[!abc].txt", "a.txt"));
  EXPECT_TRUE(matches("[^abc].txt", "d.txt"));
  EXPECT_FALSE(matches("[^abc].txt", "c.txt"));
  EXPECT_TRUE(matches("file[0-9].txt", "file7.txt"));
  EXPECT_FALSE(matches("file[0-9].txt", "filex.txt"));
  // A "]" right after "[" or "[!" is a member of the class, and a "-" at the end of a class is
  // literal.
  EXPECT_TRUE(matches("[]]", "]"));
  EXPECT_TRUE(matches("[!]]", "x"));
  EXPECT_FALSE(matches("[!]]", "]"));
  EXPECT_TRUE(matches("[a-]", "-"));
  EXPECT_TRUE(matches("a[!x]b", "a/b"));  // a negated class may match "/"
  EXPECT_TRUE(matches("*.{log,tmp}", "x.log"));
  EXPECT_TRUE(matches("*.{log,tmp}", "d/x.tmp"));
  EXPECT_FALSE(matches("*.{log,tmp}", "x.txt"));
  EXPECT_TRUE(matches("{a,}b", "b"));
  EXPECT_TRUE(matches("{**/cache,tmp}", "x/cache"));
  EXPECT_TRUE(matches("{**/cache,tmp}", "cache"));
  EXPECT_TRUE(matches("a,b", "a,b"));  // a comma outside braces is itself
}

// The backslash is read as a path separator, so either separator matches the same paths, and a
// wildcard cannot be escaped with it.
TEST(Glob, BackslashMeansSlash) {
  EXPECT_TRUE(matches("sub\\*.txt", "sub/x.txt"));
  EXPECT_TRUE(matches("**\\node_modules", "a/node_modules"));
  EXPECT_FALSE(matches("a\\*", "a*"));  // never an escape
}

// Matching compares bytes without case folding, and regex metacharacters in a pattern are plain
// characters.
TEST(Glob, CaseSensitiveAndLiteral) {
  EXPECT_FALSE(matches("SUB/**", "sub/x.txt"));
  EXPECT_FALSE(matches("*.TXT", "a.txt"));
  EXPECT_TRUE(matches("a+b(c)|d$.txt", "a+b(c)|d$.txt"));
  EXPECT_FALSE(matches("a.txt", "abtxt"));
  EXPECT_TRUE(matches("名字*", "名字/文件"));
}

TEST(Glob, AnyLiteralCharacter) {
  EXPECT_TRUE(matches("my file ~#%@!=;:'`.txt", "my file ~#%@!=;:'`.txt"));
  EXPECT_TRUE(matches("[ ~]x", " x"));
  EXPECT_TRUE(matches("tab\there", "tab\there"));
  // The explicit length keeps the embedded zero byte in both strings.
  EXPECT_TRUE(matches(std::string("nul\0x", 5), std::string("nul\0x", 5)));
}

TEST(Glob, NewlinesInNames) {
  EXPECT_TRUE(matches("line\nbreak", "line\nbreak"));
  EXPECT_TRUE(matches("*", "line\nbreak"));
  EXPECT_TRUE(matches("a?b", "a\nb"));
  EXPECT_TRUE(matches("[!x]", "\n"));
}

TEST(Glob, EmptyPatternMatchesOnlyTheEmptyPath) {
  EXPECT_FALSE(matches("", "a"));
  EXPECT_TRUE(matches("", ""));
}

// An empty list compiles to a set that matches nothing.
TEST(Glob, EmptyListExcludesNothing) {
  auto set = GlobSet::compile({});
  ASSERT_TRUE(set);
  EXPECT_TRUE(set->empty());
  EXPECT_FALSE(set->matches("a"));
}

// A set matches when any one of its patterns does; "build" fails because none of the three covers
// the bare folder.
TEST(Glob, AnyOfManyPatterns) {
  auto set = GlobSet::compile({"*.o", "build/**", "**/.git"});
  ASSERT_TRUE(set);
  EXPECT_TRUE(set->matches("x/y.o"));
  EXPECT_TRUE(set->matches("build/z"));
  EXPECT_TRUE(set->matches("a/.git"));
  EXPECT_FALSE(set->matches("build"));
  EXPECT_FALSE(set->matches("src/main.c"));
}

// Each message names the offending pattern in backquotes, followed by the parser's own
// description.
TEST(Glob, ErrorMessages) {
  EXPECT_EQ(error_of("[abc"),
            "忽略模式无效 `[abc`: error parsing glob '[abc': unclosed character class; missing ']'");
  EXPECT_EQ(error_of("[z-a]"), "忽略模式无效 `[z-a]`: error parsing glob '[z-a]': invalid range; 'z' > 'a'");
  EXPECT_EQ(error_of("{a,b"),
            "忽略模式无效 `{a,b`: error parsing glob '{a,b': unclosed alternate group; missing '}' (maybe escape "
            "'{' with '[{]'?)");
  EXPECT_EQ(error_of("a}"),
            "忽略模式无效 `a}`: error parsing glob 'a}': unopened alternate group; missing '{' (maybe escape '}' "
            "with '[}]'?)");
  EXPECT_EQ(error_of("{a,{b}}"),
            "忽略模式无效 `{a,{b}}`: error parsing glob '{a,{b}}': nested alternate groups are not allowed");
  // The first faulty pattern of the list is named.
  auto set = GlobSet::compile({"*.o", "[x", "{y"});
  // Compilation stops at the first bad pattern, so "{y", though also malformed, is not the one
  // reported.
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error(), "忽略模式无效 `[x`: error parsing glob '[x': unclosed character class; missing ']'");
}

}  // namespace
