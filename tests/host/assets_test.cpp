// The embedded interface files and their content types.
#include <gtest/gtest.h>

#include <string>

#include "host/assets.h"

namespace {

using sidelane::host::content_type_for;
using sidelane::host::find_asset;

TEST(Assets, ContentTypeByExtension) {
  // Text types carry a UTF-8 charset. A name with no matching extension falls back to
  // application/octet-stream, as does a name that is only an extension.
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"assets/index-1a2b.js", "text/javascript; charset=utf-8"},
      {"assets/index-1a2b.css", "text/css; charset=utf-8"},
      {"assets/icon-9f.svg", "image/svg+xml"},
      {"assets/font.woff2", "font/woff2"},
      {"README", "application/octet-stream"},
      {".js", "application/octet-stream"},  // a bare extension is no file name
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(Assets, ThePageAndEveryFileItReferencesAreEmbedded) {
  // "/" is looked up and must resolve to index.html.
  const auto page = find_asset("/");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->path, "index.html");
  const std::string html(reinterpret_cast<const char*>(page->bytes.data()), page->bytes.size());
  // The page must carry its title and a Content-Security-Policy.
  EXPECT_NE(html.find("<title>侧览 Sidelane - 文本与文件夹对比合并</title>"), std::string::npos);
  EXPECT_NE(html.find("Content-Security-Policy"), std::string::npos);

  int referenced = 0;
  // Each quoted reference starting "/assets/ is found in turn, and the next search starts one byte
  // past the last match.
  for (std::size_t at = html.find("\"/assets/"); at != std::string::npos; at = html.find("\"/assets/", at + 1)) {
    // The reference runs from just after the opening quote up to the next quote. For
    // `"/assets/index-1a2b.js"` it is /assets/index-1a2b.js, and its length is the closing quote's
    // position minus (at + 1).
    const std::string ref = html.substr(at + 1, html.find('"', at + 1) - at - 1);
    EXPECT_TRUE(find_asset(ref).has_value()) << ref;
    ++referenced;
  }
  EXPECT_GE(referenced, 3);  // script, style sheet, icon
}

// Lookups match the table exactly, so dot segments, a trailing slash or a bare folder prefix
// resolve to nothing.
TEST(Assets, NamesOutsideTheTableFindNothing) {
  for (const char* path : {"/missing.js", "/../index.html", "/assets/../index.html", "index.html/", "/assets/"})
    EXPECT_FALSE(find_asset(path).has_value()) << path;
}

}  // namespace
