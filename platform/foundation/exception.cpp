#include "platform/foundation/exception.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <typeinfo>

namespace {

std::atomic<NSUncaughtExceptionHandler> g_handler{nullptr};
std::terminate_handler g_previous = nullptr;
std::once_flag g_installed;

std::vector<std::string> stackHere() {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  std::vector<std::string> out;
  char** names = ::backtrace_symbols(frames, n);
  if (!names) return out;
  // The first frame is this function's caller making the exception; ours is left out.
  for (int i = 1; i < n; ++i) out.emplace_back(names[i]);
  std::free(names);
  return out;
}

// The C++ type of an exception as written in code ("std::out_of_range").
std::string typeName(const std::type_info& type) {
  int status = 0;
  char* plain = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && plain ? plain : type.name();
  std::free(plain);
  return out;
}

// Runs when an exception leaves a thread's outermost frame (std::terminate): the handler hears it as an
// NSException, then the process ends as it would have.
[[noreturn]] void onTerminate() {
  NSUncaughtExceptionHandler handler = g_handler.load();
  if (std::exception_ptr current = std::current_exception(); current && handler) {
    // The handler runs once even if it throws itself.
    g_handler.store(nullptr);
    try {
      std::rethrow_exception(current);
    } catch (NSException& e) {
      handler(e);
    } catch (const std::exception& e) {
      NSException wrapped(typeName(typeid(e)), e.what());
      handler(wrapped);
    } catch (...) {
      NSException wrapped(NSGenericException, "an unknown exception");
      handler(wrapped);
    }
  }
  if (g_previous) g_previous();
  std::abort();
}

}  // namespace

NSException::NSException(std::string name, std::string reason, Json::Value userInfo)
    : name_(std::move(name)),
      reason_(std::move(reason)),
      userInfo_(std::move(userInfo)),
      callStackSymbols_(stackHere()) {}

void NSSetUncaughtExceptionHandler(NSUncaughtExceptionHandler handler) {
  std::call_once(g_installed, [] { g_previous = std::set_terminate(onTerminate); });
  g_handler.store(handler);
}

NSUncaughtExceptionHandler NSGetUncaughtExceptionHandler() { return g_handler.load(); }
