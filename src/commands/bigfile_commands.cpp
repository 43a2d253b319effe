/*
 * Handles four commands that work on files alone: a line-wise comparison of large text files, a
 * byte-wise comparison of binary files, a page of raw bytes for the hex view, and a run of lines.
 * Every handler decodes its JSON arguments first and answers a decoding failure with a plain
 * string error. The two comparisons then start a task and run the engine inside timed_compare,
 * which logs the start, then either the per-phase times and figures or the failure. Their results
 * go through the exported serializers, and an engine failure becomes an AppError record. The two
 * fetch commands read directly, without starting a task.
 */
#include "commands/bigfile_commands.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <array>
#include <chrono>

#include "bigfile/byte_range.h"
#include "commands/ignore_options_json.h"
#include "commands/json_args.h"
#include "commands/json_reply.h"
#include "commands/messages.h"
#include "commands/task_commands.h"
#include "platform/logging.h"

namespace sidelane::commands {
namespace {

// Command names. Each is the dispatcher's key, and it is also passed to the argument decoders, to
// start_task and to every log line of that command.
constexpr std::string_view DIFF_BIG = "diff_big";
constexpr std::string_view DIFF_BINARY = "diff_binary";
constexpr std::string_view FETCH_BYTES = "fetch_bytes";
constexpr std::string_view FETCH_RANGE = "fetch_range";
// Module tag given with every log line this file writes.
constexpr std::string_view LOG_MODULE = "sidelane::bigfile";

using Clock = std::chrono::steady_clock;

// Milliseconds since start, for log lines.
long long elapsed_ms(Clock::time_point start) {
  // duration_cast truncates, so 1999 microseconds logs as 1 ms.
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The size for the start-of-work log line; "?" when the path cannot be
// examined (the comparison itself reports why).
std::string size_for_log(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "?";
  // The cast gives to_string one fixed overload, whatever integer type st_size has on the
  // platform.
  return std::to_string(static_cast<unsigned long long>(st.st_size));
}

void log_start(std::string_view command, const std::string& left, const std::string& right) {
  // Both paths are stat'ed here, before timed_compare reads its start time, so these lookups are
  // not counted in the logged duration.
  platform::log_info(LOG_MODULE, fmt::format("{} start: {} ({} bytes) vs {} ({} bytes)", command, left,
                                             size_for_log(left), right, size_for_log(right)));
}

// ---- diff_big

// Time spent in each phase of one comparison, for the log. Phase is an enum
// whose values count up from 0 to Last.
template <class Phase, Phase Last>
class PhaseClock {
 public:
  // Charges the time since the last switch to the phase that was running, then starts timing the
  // new one. Entering the running phase again splits its time without losing any.
  void enter(Phase phase) {
    const Clock::time_point now = Clock::now();
    // Nothing is running on the first call, so nothing is charged to the default-constructed
    // m_current.
    if (m_running) m_spent[index(m_current)] += now - m_since;
    m_current = phase;
    m_since = now;
    m_running = true;
  }
  // Must follow the last enter, or the final phase's time is never added. timed_compare calls it
  // before describe reads the figures.
  void stop() {
    if (m_running) m_spent[index(m_current)] += Clock::now() - m_since;
    m_running = false;
  }
  // Truncated to whole milliseconds. A phase that was never entered reads 0.
  [[nodiscard]] long long ms(Phase phase) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_spent[index(phase)]).count();
  }

 private:
  static std::size_t index(Phase phase) { return static_cast<std::size_t>(phase); }
  // Last + 1 slots give every enum value from 0 to Last its own entry; for example, a Last of 3
  // gives four slots.
  std::array<Clock::duration, static_cast<std::size_t>(Last) + 1> m_spent{};
  Phase m_current{};
  Clock::time_point m_since;
  bool m_running = false;
};

// Writes one hunk as an object: its kind name, the range fields, the a_lines and b_lines arrays,
// and the inline flag.
void write_big_hunk(JsonWriter& w, const bigfile::BigHunk& h) {
  w.StartObject();
  write_key(w, "kind");
  write_string(w, diff::hunk_kind_name(h.kind));
  write_range_fields(w, h);
  // Holding pointers to the two line vectors lets one loop write both arrays, a_lines first,
  // without copying the vectors into the initializer list.
  for (auto [key, lines] : {std::pair{"a_lines", &h.a_lines}, std::pair{"b_lines", &h.b_lines}}) {
    write_key(w, key);
    w.StartArray();
    for (const std::string& line : *lines) write_string(w, line);
    w.EndArray();
  }
  write_key(w, "inline");
  w.Bool(h.inline_marked);
  w.EndObject();
}

// One comparison with its log lines: the start, then the time it took and
// its figures (describe(result, phases)), or its failure. compare(observer)
// runs it, reporting each phase it enters to observer.
template <class Phase, Phase Last, class Compare, class Describe>
auto timed_compare(std::string_view command, const std::string& left, const std::string& right, Compare compare,
                   Describe describe) {
  log_start(command, left, right);
  const Clock::time_point start = Clock::now();
  PhaseClock<Phase, Last> phases;
  // The observer holds phases by reference, so it is only valid while compare runs.
  auto result = compare([&](Phase phase) { phases.enter(phase); });
  // Stopping here closes the last phase before describe reads the clock.
  phases.stop();
  // describe is only called on success. A failure logs the error message and the elapsed time
  // only.
  if (!result)
    platform::log_info(LOG_MODULE,
                       fmt::format("{} failed after {} ms: {}", command, elapsed_ms(start), result.error().message));
  else
    platform::log_info(LOG_MODULE,
                       fmt::format("{} done in {} ms: {}", command, elapsed_ms(start), describe(*result, phases)));
  // The result is returned unchanged, so the caller still handles the engine's error itself.
  return result;
}

CommandOutcome diff_big(const Json& call) {
  // Bad arguments are answered before any task exists.
  auto args = decode_pair_args<diff::IgnoreOptions>(DIFF_BIG, call, "BigDiffArgs", decode_ignore_options);
  if (!args) return plain_error(args.error());
  auto task = start_task(DIFF_BIG, call);
  // start_task's error is already a complete outcome and is returned as it is.
  if (!task) return task.error();

  using bigfile::BigPhase;
  // BigPhase::Finish is given as Last, so the clock keeps one slot for each phase value up to
  // Finish.
  auto result = timed_compare<BigPhase, BigPhase::Finish>(
      DIFF_BIG, args->left_path, args->right_path,
      [&](const bigfile::PhaseObserver& observer) {
        return bigfile::compare_big_files(args->left_path, args->right_path, args->options, {}, observer,
                                          task->progress());
      },
      [](const bigfile::BigDiffResult& r, const auto& phases) {
        // Prints "coarse yes" when the result carries a warning, and "coarse no" otherwise.
        return fmt::format("{} + {} bytes, {} + {} lines, {} hunks, {} same ranges, coarse {}; "
                           "open {} ms, digests {} ms, chunk diff {} ms, decoding {} ms, line diff {} ms, finish {} ms",
                           r.left_size, r.right_size, r.left_lines, r.right_lines, r.hunks.size(),
                           r.same_ranges.size(), r.warning ? "yes" : "no", phases.ms(BigPhase::Open),
                           phases.ms(BigPhase::Digest), phases.ms(BigPhase::ChunkDiff), phases.ms(BigPhase::Decode),
                           phases.ms(BigPhase::LineDiff), phases.ms(BigPhase::Finish));
      });
  // The engine's error goes through engine_failure together with the task before it becomes the
  // AppError reply.
  if (!result) return app_error(engine_failure(*task, std::move(result.error())));
  return reply_json(big_diff_result_json(*result));
}

// ---- diff_binary

CommandOutcome diff_binary(const Json& call) {
  // The two paths are read as camelCase leftPath and rightPath. The first one missing or mistyped
  // stops the call.
  auto left = required_arg(DIFF_BINARY, call, "leftPath", decode_string);
  if (!left) return plain_error(left.error());
  auto right = required_arg(DIFF_BINARY, call, "rightPath", decode_string);
  if (!right) return plain_error(right.error());
  auto task = start_task(DIFF_BINARY, call);
  if (!task) return task.error();

  using bigfile::BinaryPhase;
  // BinaryPhase::Regions is given as Last, so the clock keeps one slot for each phase value up to
  // Regions.
  auto result = timed_compare<BinaryPhase, BinaryPhase::Regions>(
      DIFF_BINARY, *left, *right,
      [&](const bigfile::BinaryPhaseObserver& observer) {
        return bigfile::compare_binary_files(*left, *right, observer, task->progress());
      },
      [](const bigfile::BinaryDiffResult& r, const auto& phases) {
        return fmt::format("{} + {} bytes, {} regions, {} same ranges; open {} ms, fingerprints {} ms, "
                           "block diff {} ms, regions {} ms",
                           r.left_size, r.right_size, r.regions.size(), r.same_ranges.size(),
                           phases.ms(BinaryPhase::Open), phases.ms(BinaryPhase::Fingerprint),
                           phases.ms(BinaryPhase::BlockDiff), phases.ms(BinaryPhase::Regions));
      });
  if (!result) return app_error(engine_failure(*task, std::move(result.error())));
  return reply_json(binary_diff_result_json(*result));
}

// ---- fetch_bytes

// A page of a byte region for the hex view: the bytes as hex digits, and the
// file's size so that the caller knows where the file ends.
CommandOutcome fetch_bytes(const Json& call) {
  auto rec = ArgsRecord::open(FETCH_BYTES, call, "FetchBytesArgs");
  if (!rec) return plain_error(rec.error());
  auto path = rec->required("path", decode_string);
  if (!path) return plain_error(path.error());
  auto offset = rec->required("offset", decode_u64);
  if (!offset) return plain_error(offset.error());
  auto length = rec->required("length", decode_u64);
  if (!length) return plain_error(length.error());
  // The three fields are decoded in order, and the first failure answers the call. A failed read
  // becomes an AppError instead.
  auto window = bigfile::read_byte_range(*path, *offset, *length);
  if (!window) return app_error(window.error());
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  // The reply reports the window's own offset and the number of bytes actually read; it does not
  // echo the request.
  write_key(w, "offset");
  write_uint(w, window->offset);
  write_key(w, "length");
  write_uint(w, window->bytes.size());
  write_key(w, "file_size");
  write_uint(w, window->file_size);
  write_key(w, "hex");
  // The bytes are sent as a single string of hex digits.
  write_string(w, bigfile::hex_digits(window->bytes));
  w.EndObject();
  return reply_json(take_json(buffer));
}

// ---- fetch_range

struct FetchRangeArgs {
  std::string path;
  std::uint64_t start_line = 0;
  std::uint64_t count = 0;
};

// Fields are decoded in the order path, start_line, count, and the first failure's message is
// returned.
std::expected<FetchRangeArgs, std::string> decode_fetch_range_args(const Json& call) {
  auto rec = ArgsRecord::open(FETCH_RANGE, call, "FetchRangeArgs");
  if (!rec) return std::unexpected(std::move(rec.error()));
  auto path = rec->required("path", decode_string);
  if (!path) return std::unexpected(std::move(path.error()));
  auto start_line = rec->required("start_line", decode_u64);
  if (!start_line) return std::unexpected(std::move(start_line.error()));
  auto count = rec->required("count", decode_u64);
  if (!count) return std::unexpected(std::move(count.error()));
  return FetchRangeArgs{std::move(*path), *start_line, *count};
}

CommandOutcome fetch_range(const Json& call) {
  auto args = decode_fetch_range_args(call);
  if (!args) return plain_error(args.error());
  // A failed read becomes an AppError; a bad argument was already answered as a plain string.
  auto window = bigfile::fetch_line_range(args->path, args->start_line, args->count);
  if (!window) return app_error(window.error());
  return reply_json(line_window_json(*window));
}

}  // namespace

// Key order is fixed: hunks, same_ranges, line counts, byte sizes, encodings, then warning.
std::string big_diff_result_json(const bigfile::BigDiffResult& result) {
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  write_key(w, "hunks");
  w.StartArray();
  for (const auto& h : result.hunks) write_big_hunk(w, h);
  w.EndArray();
  write_key(w, "same_ranges");
  w.StartArray();
  // Each same range is an object built by write_range_fields. The binary result uses bare arrays
  // instead.
  for (const auto& r : result.same_ranges) {
    w.StartObject();
    write_range_fields(w, r);
    w.EndObject();
  }
  w.EndArray();
  write_key(w, "left_lines");
  write_uint(w, result.left_lines);
  write_key(w, "right_lines");
  write_uint(w, result.right_lines);
  write_key(w, "left_size");
  write_uint(w, result.left_size);
  write_key(w, "right_size");
  write_uint(w, result.right_size);
  write_key(w, "left_encoding");
  write_string(w, result.left_encoding);
  write_key(w, "right_encoding");
  write_string(w, result.right_encoding);
  write_key(w, "warning");
  // write_optional_string is used for warning because the result's warning is optional.
  write_optional_string(w, result.warning);
  w.EndObject();
  return take_json(buffer);
}

std::string binary_diff_result_json(const bigfile::BinaryDiffResult& result) {
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  write_key(w, "regions");
  w.StartArray();
  for (const auto& r : result.regions) {
    w.StartObject();
    write_key(w, "a_start");
    write_uint(w, r.a_start);
    write_key(w, "a_end");
    write_uint(w, r.a_end);
    write_key(w, "b_start");
    write_uint(w, r.b_start);
    write_key(w, "b_end");
    write_uint(w, r.b_end);
    write_key(w, "a_preview");
    write_string(w, r.a_preview);
    write_key(w, "b_preview");
    write_string(w, r.b_preview);
    w.EndObject();
  }
  w.EndArray();
  write_key(w, "same_ranges");
  w.StartArray();
  for (const auto& r : result.same_ranges) {
    w.StartArray();
    // Each same range becomes the four-number array [a_start, a_end, b_start, b_end].
    for (const std::uint64_t n : {r.a_start, r.a_end, r.b_start, r.b_end}) write_uint(w, n);
    w.EndArray();
  }
  w.EndArray();
  write_key(w, "left_size");
  write_uint(w, result.left_size);
  write_key(w, "right_size");
  write_uint(w, result.right_size);
  w.EndObject();
  return take_json(buffer);
}

// Reply of fetch_range: the first line's number and the lines as strings.
std::string line_window_json(const bigfile::LineWindow& window) {
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  write_key(w, "start_line");
  write_uint(w, window.start_line);
  write_key(w, "lines");
  w.StartArray();
  for (const auto& line : window.lines) write_string(w, line);
  w.EndArray();
  w.EndObject();
  return take_json(buffer);
}

// All four run as worker tasks and need files only, so a one-shot call of any of them starts
// without the configuration or the database.
void register_bigfile_commands(Dispatcher& dispatcher) {
  dispatcher.add({std::string(DIFF_BIG), Runs::Task, DIFF_BIG_FAILED, diff_big, Needs::FilesOnly});
  dispatcher.add({std::string(DIFF_BINARY), Runs::Task, DIFF_BINARY_FAILED, diff_binary, Needs::FilesOnly});
  dispatcher.add({std::string(FETCH_BYTES), Runs::Task, FETCH_BYTES_FAILED, fetch_bytes, Needs::FilesOnly});
  dispatcher.add({std::string(FETCH_RANGE), Runs::Task, FETCH_RANGE_FAILED, fetch_range, Needs::FilesOnly});
}

}  // namespace sidelane::commands
