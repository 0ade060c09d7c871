#include "platform/av/av_loader.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tvav {
namespace {

#define TV_AV_STR2(x) #x
#define TV_AV_STR(x) TV_AV_STR2(x)

// The exact major versions the program was built against: another major is another ABI.
struct Library {
  const char* soname;
  void* handle = nullptr;
};
Library g_avutil{"libavutil.so." TV_AV_STR(LIBAVUTIL_VERSION_MAJOR)};
Library g_swresample{"libswresample.so." TV_AV_STR(LIBSWRESAMPLE_VERSION_MAJOR)};
Library g_swscale{"libswscale.so." TV_AV_STR(LIBSWSCALE_VERSION_MAJOR)};
Library g_avcodec{"libavcodec.so." TV_AV_STR(LIBAVCODEC_VERSION_MAJOR)};
Library g_avformat{"libavformat.so." TV_AV_STR(LIBAVFORMAT_VERSION_MAJOR)};

Table g_table;
std::once_flag g_once;
std::atomic<bool> g_ok{false};
std::string g_why;

void open() {
  for (Library* l : {&g_avutil, &g_swresample, &g_swscale, &g_avcodec, &g_avformat}) {
    // Kept open for the process: decoders made from them may live until its end.
    l->handle = dlopen(l->soname, RTLD_NOW | RTLD_LOCAL);
    if (!l->handle) {
      const char* e = dlerror();
      g_why = std::string("cannot open ") + l->soname + (e ? std::string(": ") + e : std::string());
      return;
    }
  }
#define TV_AV_FIND(lib, name)                                                       \
  g_table.name = reinterpret_cast<decltype(&::name)>(dlsym(g_##lib.handle, #name)); \
  if (!g_table.name) {                                                              \
    g_why = std::string(g_##lib.soname) + " has no " #name;                         \
    return;                                                                         \
  }
  TV_AV_FUNCTIONS(TV_AV_FIND)
#undef TV_AV_FIND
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
    std::fprintf(stderr, "codec libraries: %s\n", g_why.c_str());
    std::abort();
  }
  return g_table;
}

}  // namespace tvav
