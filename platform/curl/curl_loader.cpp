#include "platform/curl/curl_loader.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tvcurl {
namespace {

// The library's ABI name (libcurl has kept it since 7.16); another one is another ABI.
const char* g_soname = "libcurl.so.4";  // replaced only by a test, before any load
void* g_handle = nullptr;
Table g_table;
std::once_flag g_once;
std::atomic<bool> g_ok{false};
std::string g_why;

void open() {
  // Kept open for the process: transfers and the shared cookie jar live until its end.
  g_handle = dlopen(g_soname, RTLD_NOW | RTLD_LOCAL);
  if (!g_handle) {
    const char* e = dlerror();
    g_why = std::string("cannot open ") + g_soname + (e ? std::string(": ") + e : std::string());
    return;
  }
#define TV_CURL_FIND(name)                                                    \
  g_table.name = reinterpret_cast<decltype(&::name)>(dlsym(g_handle, #name)); \
  if (!g_table.name) {                                                        \
    g_why = std::string(g_soname) + " has no " #name;                         \
    return;                                                                   \
  }
  TV_CURL_FUNCTIONS(TV_CURL_FIND)
#undef TV_CURL_FIND
  // Once for the process, before any handle, as the library asks (it is not safe to run beside other threads'
  // transfers, which cannot exist before this).
  if (const CURLcode rc = g_table.curl_global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    g_why = std::string(g_soname) + " would not start: " + g_table.curl_easy_strerror(rc);
    return;
  }
  g_ok = true;
}

}  // namespace

bool load(std::string* why) {
  std::call_once(g_once, open);
  if (!g_ok && why) *why = g_why;
  return g_ok;
}

bool loaded() { return g_ok.load(); }

const Table& table() {
  if (!load()) {
    std::fprintf(stderr, "URL library: %s\n", g_why.c_str());
    std::abort();
  }
  return g_table;
}

namespace detail {
void setLibraryForTest(const char* soname) { g_soname = soname; }
}  // namespace detail

}  // namespace tvcurl
