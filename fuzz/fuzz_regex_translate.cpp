// The translation of \d \w \s into Unicode classes. Input: a pattern on the
// first line, sample text after it. Whatever RE2 accepts, the translation
// is accepted too (unless it outgrows RE2's memory budget), and on ASCII
// text without vertical tabs both forms find the same matches: only
// characters beyond ASCII (and the vertical tab, which Unicode counts as
// white space) may be classed differently.
#include <re2/re2.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "diff/detail/regex_translate.h"
#include "diff/ignore_options.h"
#include "fuzz_check.h"

namespace {

bool is_plain_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\v') return false;
  return true;
}

re2::RE2::Options quiet() {
  re2::RE2::Options options;
  options.set_log_errors(false);
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string pattern(input.substr(0, newline));
  const std::string_view text = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  const re2::RE2 as_written(pattern, quiet());
  if (!as_written.ok()) return 0;
  const std::string translated = sidelane::diff::detail::translate_unicode_classes(pattern);
  const re2::RE2 unicode(translated, quiet());
  FUZZ_CHECK(unicode.ok() || unicode.error_code() == re2::RE2::ErrorPatternTooLarge);
  if (unicode.ok() && is_plain_ascii(text)) {
    FUZZ_CHECK(re2::RE2::PartialMatch(text, as_written) == re2::RE2::PartialMatch(text, unicode));
  }

  // The same pattern as the comparison options use it.
  sidelane::diff::IgnoreOptions options;
  options.ignore_line_patterns = {pattern};
  options.normalize_patterns = {pattern};
  auto rules = sidelane::diff::CompiledRules::compile(options);
  FUZZ_CHECK(rules.has_value());
  (void)rules->ignores_line(text);
  (void)sidelane::diff::normalize_line(text, options, *rules);
  return 0;
}
