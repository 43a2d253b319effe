// Runs a function on a fresh thread with a 64 MiB stack and waits for it.
// The anchor recursion of the sequence diff may nest thousands of levels.
//
//   auto r = run_on_deep_stack([&] { return compare(...); });
//   if (!r) report(r.error());   // the thread could not start or threw
#pragma once

#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace sidelane::runtime {

inline constexpr std::size_t DEEP_STACK_SIZE = 64ull * 1024 * 1024;

// Runs body on a new thread with a DEEP_STACK_SIZE stack and joins it. The
// error is a description of why the thread failed to start or ended abnormally.
[[nodiscard]] std::expected<void, std::string> run_deep(const std::function<void()>& body);

// Convenience: returns the body's value, or the thread failure's description.
template <class F>
[[nodiscard]] auto run_on_deep_stack(F&& body) -> std::expected<decltype(body()), std::string> {
  std::optional<decltype(body())> value;
  auto ran = run_deep([&] { value.emplace(body()); });
  if (!ran) return std::unexpected(std::move(ran.error()));
  return std::move(*value);
}

// The text of an exception in flight (for failure messages).
[[nodiscard]] std::string describe_exception(const std::exception_ptr& error);

}  // namespace sidelane::runtime
