// diff_big and diff_binary through `sidelane call`: exact replies, argument
// messages and file failures.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "../support/call_helpers.h"
#include "../support/temp_dir.h"

namespace {

using sidelane::test_support::app_error;
using sidelane::test_support::without_kind;
using sidelane::test_support::call;
using sidelane::test_support::json_quote;
using sidelane::test_support::read_file;
using sidelane::test_support::run_process;
using sidelane::test_support::TempDir;

// Builds a diff_big request with the two paths nested under "args". The paths are spliced in
// without JSON escaping, so they must need none. `options` is raw JSON text: an object, or "null"
// to test the null form. An empty string leaves the key out.
std::string big_args(const std::string& left, const std::string& right, const std::string& options = "") {
  return R"({"args":{"left_path":")" + left + R"(","right_path":")" + right + "\"" +
         (options.empty() ? "" : ",\"options\":" + options) + "}}";
}

// diff_binary takes camelCase keys at the top level with no "args" wrapper. ArgumentMessages shows
// a wrapped request being refused as missing leftPath.
std::string binary_args(const std::string& left, const std::string& right) {
  return R"({"leftPath":")" + left + R"(","rightPath":")" + right + "\"}";
}

TEST(CallDiffBig, Replies) {
  TempDir dir;
  // Sizes used in the replies: a is 4+4+6 = 14 bytes, and b is 4+4+6+5 = 19 bytes.
  const auto a = dir.write("a.txt", "one\ntwo\nthree\n");
  const auto b = dir.write("b.txt", "one\nTWO\nthree\nfour\n");
  const auto empty = dir.write("empty.txt", "");
  const std::string changed =
       R"({"hunks":[{"kind":"replace","a_start":1,"a_count":1,"b_start":1,"b_count":1,"a_lines":["two"],)"
       R"("b_lines":["TWO"],"inline":true},{"kind":"insert","a_start":3,"a_count":0,"b_start":3,"b_count":1,)"
       R"("a_lines":[],"b_lines":["four"],"inline":false}],"same_ranges":[],"left_lines":3,"right_lines":4,)"
       R"("left_size":14,"right_size":19,"left_encoding":"UTF-8","right_encoding":"UTF-8","warning":null})";
  struct Case {
    const char* what;
    std::string json;
    std::string reply;
  };
  const Case cases[] = {
      {"identical files", big_args(a, a),
       R"({"hunks":[],"same_ranges":[{"a_start":0,"a_count":3,"b_start":0,"b_count":3}],"left_lines":3,)"
       R"("right_lines":3,"left_size":14,"right_size":14,"left_encoding":"UTF-8","right_encoding":"UTF-8",)"
       R"("warning":null})"},
      {"a changed and an added line", big_args(a, b), changed},
      {"options decoded and applied", big_args(a, b, R"({"ignore_case":true})"),
       R"({"hunks":[{"kind":"insert","a_start":3,"a_count":0,"b_start":3,"b_count":1,"a_lines":[],)"
       R"("b_lines":["four"],"inline":false}],"same_ranges":[],"left_lines":3,"right_lines":4,"left_size":14,)"
       R"("right_size":19,"left_encoding":"UTF-8","right_encoding":"UTF-8","warning":null})"},
      {"null options are all off", big_args(a, b, "null"), changed},
      {"two empty files", big_args(empty, empty),
       R"({"hunks":[],"same_ranges":[],"left_lines":0,"right_lines":0,"left_size":0,"right_size":0,)"
       R"("left_encoding":"UTF-8","right_encoding":"UTF-8","warning":null})"},
  };
  // Each reply must match byte for byte, with exactly one trailing newline, and exit with code 0.
  for (const auto& c : cases) {
    auto r = call("diff_big", c.json);
    EXPECT_EQ(r.exit_code, 0) << c.what << r.out << r.err;
    EXPECT_EQ(r.out, c.reply + "\n") << c.what;
  }
}

TEST(CallDiffBig, AppendedLinesAfterAFourMebibyteChunk) {
  // 5 MiB whose only line feed past the 4 MiB mark is the last byte: one
  // chunk, matched whole by the right file, which then goes on.
  TempDir dir;
  // The left file is all 'x' with a line feed at indices 99, 199, … below 4194304, which gives
  // 41943 feeds.
  std::string left(5 * 1024 * 1024, 'x');
  for (std::size_t i = 99; i < 4 * 1024 * 1024; i += 100) left[i] = '\n';
  // The final feed ends one line about 1 MiB long, running from index 4194200 to the end. That
  // makes 41943 + 1 = 41944 lines, which is what left_lines computes.
  left.back() = '\n';
  const std::uint64_t left_lines = 4 * 1024 * 1024 / 100 + 1;
  const auto l = dir.write("l.txt", left);
  // The right file repeats the left file and adds two lines. The expected reply is one insert at
  // a_start = b_start = 41944 of two lines, plus one same range covering all 41944 lines.
  const auto r = dir.write("r.txt", left + "tail 1\ntail 2\n");
  auto out = call("diff_big", big_args(l, r));
  ASSERT_EQ(out.exit_code, 0) << out.out;
  const std::string n = std::to_string(left_lines);
  // Only the start of the reply is pinned: the insert hunk and the same range. Sizes and later
  // fields are not checked.
  EXPECT_TRUE(out.out.starts_with(R"({"hunks":[{"kind":"insert","a_start":)" + n + R"(,"a_count":0,"b_start":)" +
                                  n + R"(,"b_count":2,"a_lines":[],"b_lines":["tail 1","tail 2"],"inline":false}],)"
                                  R"("same_ranges":[{"a_start":0,"a_count":)" + n + R"(,"b_start":0,"b_count":)" + n +
                                  "}]"))
      << out.out.substr(0, 300);
}

TEST(CallDiffBig, CoarseStretchWarning) {
  TempDir dir;
  std::string right;
  // 300001 lines of "r\n", which is 600002 bytes, against an empty left file. The expected replace
  // hunk carries b_count 300001 but empty b_lines, and the warning field is set instead.
  for (int i = 0; i < 300001; ++i) right += "r\n";
  auto out = call("diff_big", big_args(dir.write("l", ""), dir.write("r", right)));
  ASSERT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.out,
            R"({"hunks":[{"kind":"replace","a_start":0,"a_count":0,"b_start":0,"b_count":300001,"a_lines":[],)"
            R"("b_lines":[],"inline":false}],"same_ranges":[],"left_lines":0,"right_lines":300001,"left_size":0,)"
            R"("right_size":600002,"left_encoding":"UTF-8","right_encoding":"UTF-8",)"
            R"("warning":"存在超大差异区间（块对 >30 万行），未展开行级明细"})"
            "\n");
}

TEST(CallDiffBinary, Replies) {
  TempDir dir;
  // a and b share bytes 0–1 and differ at index 2 (0x10 vs 0x11). Byte 3 is 0x01 in both, yet the
  // expected region runs from 2 to each file's end. The previews are space-separated hex of those
  // spans.
  const auto a = dir.write("a.bin", std::string("\x00\xAB\x10\x01", 4));
  const auto b = dir.write("b.bin", std::string("\x00\xAB\x11\x01\x02", 5));
  auto same = call("diff_binary", binary_args(a, a));
  // For identical files, same_ranges holds a single [a_start, a_end, b_start, b_end] array
  // covering all 4 bytes.
  EXPECT_EQ(same.out, R"({"regions":[],"same_ranges":[[0,4,0,4]],"left_size":4,"right_size":4})"
                      "\n");
  auto differ = call("diff_binary", binary_args(a, b));
  EXPECT_EQ(differ.exit_code, 0);
  EXPECT_EQ(differ.out,
            R"({"regions":[{"a_start":2,"a_end":4,"b_start":2,"b_end":5,"a_preview":"10 01","b_preview":"11 01 02"}],)"
            R"("same_ranges":[],"left_size":4,"right_size":5})"
            "\n");
}

// Offset and length are written as unsigned decimals inside "args". fetch_bytes, like diff_big,
// reports errors against `args`.
std::string bytes_args(const std::string& path, std::uint64_t offset, std::uint64_t length) {
  return R"({"args":{"path":")" + path + R"(","offset":)" + std::to_string(offset) + R"(,"length":)" +
         std::to_string(length) + "}}";
}

// A page of bytes for the hex view: the window that exists, at most 64 KiB.
TEST(CallFetchBytes, Replies) {
  TempDir dir;
  const auto small = dir.write("s.bin", std::string("\x00\xAB\x10\xFF\x7F", 5));
  // 70000 bytes of 'A' with 0x01 at index 65535, the last byte of a 65536-byte window from offset
  // 0. Reading 3 bytes from 65534 therefore gives 0x41 0x01 0x41, which is "410141".
  std::string large_bytes(70000, 'A');
  large_bytes[65535] = '\x01';
  const auto large = dir.write("l.bin", large_bytes);
  const auto empty = dir.write("e.bin", "");
  struct Case {
    std::string json;
    std::string reply;
  };
  // The cases show that the length is cut to the bytes that exist (16 from offset 0 gives 5). An
  // offset at or past the size, or a zero length, gives length 0 and empty hex but still echoes
  // the offset.
  const Case cases[] = {
      {bytes_args(small, 0, 16), R"({"offset":0,"length":5,"file_size":5,"hex":"00ab10ff7f"})"},
      {bytes_args(small, 1, 2), R"({"offset":1,"length":2,"file_size":5,"hex":"ab10"})"},
      {bytes_args(small, 5, 4), R"({"offset":5,"length":0,"file_size":5,"hex":""})"},
      {bytes_args(small, 1000, 4), R"({"offset":1000,"length":0,"file_size":5,"hex":""})"},
      {bytes_args(small, 2, 0), R"({"offset":2,"length":0,"file_size":5,"hex":""})"},
      {bytes_args(empty, 0, 4), R"({"offset":0,"length":0,"file_size":0,"hex":""})"},
      {bytes_args(large, 65534, 3), R"({"offset":65534,"length":3,"file_size":70000,"hex":"410141"})"},
  };
  for (const auto& c : cases) {
    auto r = call("fetch_bytes", c.json);
    EXPECT_EQ(r.exit_code, 0) << c.json;
    EXPECT_EQ(r.out, c.reply + "\n") << c.json;
  }
  // A length beyond 64 KiB is cut to 64 KiB, even near the end of the size.
  auto clamped = call("fetch_bytes", bytes_args(large, 0, 1u << 20));
  // 1 MiB requested from offset 0 comes back as 65536 bytes, although 70000 exist.
  EXPECT_NE(clamped.out.find(R"({"offset":0,"length":65536,"file_size":70000,"hex":"4141)"), std::string::npos);
  std::string last_bytes;
  // The last 32 bytes of the window are 'A', followed by byte 65535 (0x01). So the hex must end
  // with "41" repeated 32 times, then "01", the closing quote and brace, and a newline.
  for (int i = 0; i < 32; ++i) last_bytes += "41";
  EXPECT_TRUE(clamped.out.ends_with(last_bytes + "01\"}\n"));
}

TEST(CallBigfile, ArgumentMessages) {
  struct Case {
    std::string command;
    std::string json;
    std::string message;
  };
  // A key missing at the top level gets the "missing required key" form. Faults inside a key's
  // value name that key (`args` or `leftPath`) and then give the cause. This is why a wrapped
  // diff_binary request fails on leftPath.
  const Case cases[] = {
      {"diff_big", "{}", "command diff_big missing required key args"},
      {"diff_big", R"({"args":{"left_path":"x"}})",
       "invalid args `args` for command `diff_big`: missing field `right_path`"},
      {"diff_big", R"({"args":"x"})",
       "invalid args `args` for command `diff_big`: invalid type: string \"x\", expected struct BigDiffArgs"},
      {"diff_big", R"({"args":{"left_path":"x","right_path":"y","right_path":"y"}})",
       "invalid args `args` for command `diff_big`: duplicate field `right_path`"},
      {"diff_big", R"({"args":{"left_path":"x","right_path":"y","options":{"ignore_case":1}}})",
       "invalid args `args` for command `diff_big`: invalid type: integer `1`, expected a boolean"},
      {"diff_binary", R"({"args":{"leftPath":"x","rightPath":"y"}})", "command diff_binary missing required key leftPath"},
      {"diff_binary", R"({"leftPath":"x"})", "command diff_binary missing required key rightPath"},
      {"diff_binary", R"({"leftPath":1,"rightPath":"y"})",
       "invalid args `leftPath` for command `diff_binary`: invalid type: integer `1`, expected a string"},
      {"diff_binary", R"({"leftPath":"x","leftPath":"x","rightPath":"y"})",
       "invalid args `leftPath` for command `diff_binary`: duplicate field `leftPath`"},
      {"fetch_bytes", R"({"args":{"path":"x","offset":0}})",
       "invalid args `args` for command `fetch_bytes`: missing field `length`"},
      {"fetch_bytes", R"({"args":{"path":"x","offset":-1,"length":1}})",
       "invalid args `args` for command `fetch_bytes`: invalid value: integer `-1`, expected u64"},
  };
  // Argument failures exit with code 1 and print the message alone as a JSON string on standard
  // output.
  for (const auto& c : cases) {
    auto r = call(c.command, c.json);
    EXPECT_EQ(r.exit_code, 1) << c.json;
    EXPECT_EQ(r.out, json_quote(c.message) + "\n") << c.json;
  }
}

TEST(CallBigfile, FileFailures) {
  TempDir dir;
  const auto file = dir.write("f", "x\n");
  // `missing` is never created, and `folder` is the temp directory itself, so opening it as a file
  // fails with "Is a directory".
  const auto missing = (dir.path() / "missing").string();
  const auto folder = dir.path().string();
  struct Case {
    std::string command;
    std::string json;
    std::string message;
  };
  // diff_big's failures use one message prefix, while diff_binary and fetch_bytes use another. The
  // lookbehind pattern case gets an empty message, which selects the prefix check below.
  const Case cases[] = {
      {"diff_big", big_args(file, missing), "无法打开 " + missing + "：No such file or directory"},
      {"diff_big", big_args(folder, file), "无法打开 " + folder + "：Is a directory"},
      {"diff_big", big_args(file, file, R"j({"normalize_patterns":["(?<=x)"]})j"), ""},
      {"diff_binary", binary_args(missing, file), "无法读取 " + missing + "：No such file or directory"},
      {"diff_binary", binary_args(file, folder), "无法读取 " + folder + "：Is a directory"},
      {"fetch_bytes", bytes_args(missing, 0, 1), "无法读取 " + missing + "：No such file or directory"},
      {"fetch_bytes", bytes_args(folder, 0, 1), "无法读取 " + folder + "：Is a directory"},
  };
  for (const auto& c : cases) {
    auto r = call(c.command, c.json);
    EXPECT_EQ(r.exit_code, 1) << c.json;
    // Only the INTERNAL code and the message up to the colon are pinned. The text after the colon
    // is not checked.
    if (c.message.empty()) {
      EXPECT_TRUE(r.out.starts_with(R"j({"code":"INTERNAL","message":"容差规则正则无效 `(?<=x)`: )j")) << r.out;
    } else {
      // The reply is compared after passing through without_kind, against app_error's form of the
      // message.
      EXPECT_EQ(without_kind(r.out), app_error(c.message)) << c.json;
    }
  }
}

// The lines a terminal was shown, each drawn after the sequence "go to the
// line start and clear it"; nothing unless the stream is made of such
// drawings and ends with that sequence (the last line cleared).
std::vector<std::string> drawn_lines(const std::string& terminal) {
  // A carriage return, then ESC [K. The sequence cannot overlap itself, so each find lands on a
  // whole occurrence.
  constexpr std::string_view CLEAR = "\r\x1b[K";
  std::vector<std::string> parts;
  if (!terminal.starts_with(CLEAR) || !terminal.ends_with(CLEAR)) return parts;
  // Parsing starts after the leading sequence. Because the stream ends with the sequence, each
  // find succeeds and `at` reaches exactly terminal.size(). For example, CLEAR a CLEAR b CLEAR
  // yields {"a","b"}, and a stream that is only CLEAR yields nothing.
  for (std::size_t at = CLEAR.size(); at < terminal.size();) {
    const std::size_t next = terminal.find(CLEAR, at);
    parts.push_back(terminal.substr(at, next - at));
    at = next + CLEAR.size();
  }
  return parts;
}

// On a terminal, `call` keeps one progress line on standard error: redrawn
// in place, then cleared before the reply. Standard output carries the reply
// alone, the same bytes as without a terminal, and a standard error that is
// not a terminal gets nothing. `script` runs the command with its standard
// error on a terminal and passes on what that terminal received.
TEST(CallProgress, OneLineRedrawnOnATerminalAndNothingElsewhere) {
  TempDir dir;
  const std::string left = (dir.path() / "left.bin").string();
  const std::string right = (dir.path() / "right.bin").string();
  const std::string args = dir.write("args.json", binary_args(left, right));
  const std::string reply = (dir.path() / "reply.json").string();
  // Arguments come from a file through "-", and the reply goes to a file. This leaves only
  // standard error on the terminal that `script` captures.
  const std::string command =
      std::string("'") + SIDELANE_BINARY + "' call diff_binary - <'" + args + "' >'" + reply + "'";
  std::vector<std::string> lines;
  std::string terminal;
  // Sparse pairs, larger until the run lasts for two drawings (one every 250 ms).
  for (off_t size = 256ll << 20; size <= (4ll << 30) && lines.size() < 2; size *= 2) {
    for (const std::string& path : {left, right}) {
      const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ftruncate(fd, size), 0);
      if (path == right) {
        // One 'x' at offset 1000 makes the pair differ. The file is opened without O_TRUNC, so the
        // byte survives each resize and the rewrite is harmless.
        ASSERT_EQ(::pwrite(fd, "x", 1, 1000), 1);
      }
      ::close(fd);
    }
    // `script` flags: -q suppresses its banners, -e returns the child's exit code, -c runs the
    // command, and /dev/null discards the typescript file. Its standard output is what the
    // terminal received.
    const auto run = run_process("/usr/bin/script", {"-qec", command, "/dev/null"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    terminal = run.out;
    lines = drawn_lines(terminal);
    // A run may be silent (too short to draw), but any output it has must consist of whole
    // drawings.
    ASSERT_TRUE(terminal.empty() || !lines.empty()) << "not whole drawings: " << json_quote(terminal);
  }
  ASSERT_GE(lines.size(), 2u) << "fewer than two drawings: " << json_quote(terminal);
  // The blocks read, then the block runs settled.
  const std::regex progress(R"((blocks [0-9.]+ (B|KiB|MiB|GiB)/[0-9.]+ (B|KiB|MiB|GiB)|diff \d+/\d+) \(\d+%\))");
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, progress)) << json_quote(line);

  const auto plain = call("diff_binary", binary_args(left, right));
  EXPECT_EQ(plain.exit_code, 0);
  // Run without a terminal, standard error stays empty.
  EXPECT_EQ(plain.err, "");
  EXPECT_NE(plain.out, "");
  // The reply written under a terminal equals the plain reply, so progress drawing never alters
  // standard output.
  EXPECT_EQ(read_file(reply), plain.out);
}

}  // namespace
