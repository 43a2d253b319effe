/*
 * Runs a callable on a joined pthread with a large stack and carries any exception back to the
 * caller as a description.
 */
#include "runtime/deep_stack.h"

#include <pthread.h>

#include <cstring>
#include <new>

namespace sidelane::runtime {
namespace {

// Lives on the caller's stack for the thread's whole life, because run_deep joins the thread
// before it returns.
struct DeepCall {
  const std::function<void()>* body;
  std::exception_ptr error;
};

void* deep_entry(void* arg) {
  auto* call = static_cast<DeepCall*>(arg);
  // An exception leaving a thread's entry function would end the process, so it is kept here for
  // the joining thread.
  try {
    (*call->body)();
  } catch (...) {
    call->error = std::current_exception();
  }
  return nullptr;
}

}  // namespace

std::string describe_exception(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown internal error";
  }
}

std::expected<void, std::string> run_deep(const std::function<void()>& body) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  int rc = pthread_attr_setstacksize(&attr, DEEP_STACK_SIZE);
  DeepCall call{&body, nullptr};
  pthread_t thread{};
  // When setting the stack size fails, no thread is created and that failure's own code is
  // reported.
  if (rc == 0) rc = pthread_create(&thread, &attr, deep_entry, &call);
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected("failed to spawn thread: " + std::string(std::strerror(rc)));
  pthread_join(thread, nullptr);
  if (call.error) return std::unexpected(describe_exception(call.error));
  return {};
}

}  // namespace sidelane::runtime
