/*
 * Holds the one process-wide LazyLibrary and the table of function pointers it fills. The macro
 * list gives the indices, the symbol names and the slots, so all three keep the same order.
 * Callers get the slots from table(), which first requires the libraries to be open.
 */
#include "platform/av/av_loader.h"

#include "platform/loader/lazy_library.h"

namespace tvav {
namespace {

// Two steps, so that the version macro is expanded before it is quoted; with one, the file name
// would end in the macro's own name.
#define TV_AV_STR2(x) #x
#define TV_AV_STR(x) TV_AV_STR2(x)

// In the order they need each other; the exact major versions the program was built against: another major is
// another ABI.
enum Library : size_t { avutil, swresample, swscale, avcodec, avformat };
enum Function : size_t {
#define TV_AV_INDEX(lib, name) f_##name,
  TV_AV_FUNCTIONS(TV_AV_INDEX)
#undef TV_AV_INDEX
};

Table g_table;

std::string fill(const tv::LazyLibrary& l) {
#define TV_AV_FILL(lib, name) g_table.name = reinterpret_cast<decltype(&::name)>(l.address(f_##name));
  TV_AV_FUNCTIONS(TV_AV_FILL)
#undef TV_AV_FILL
  return "";
}

// A function-local static: built at the first call, and once even when several threads arrive
// together.
tv::LazyLibrary& library() {
  static tv::LazyLibrary l(
      "codec libraries",
      {"libavutil.so." TV_AV_STR(LIBAVUTIL_VERSION_MAJOR), "libswresample.so." TV_AV_STR(LIBSWRESAMPLE_VERSION_MAJOR),
       "libswscale.so." TV_AV_STR(LIBSWSCALE_VERSION_MAJOR), "libavcodec.so." TV_AV_STR(LIBAVCODEC_VERSION_MAJOR),
       "libavformat.so." TV_AV_STR(LIBAVFORMAT_VERSION_MAJOR)},
      {
#define TV_AV_SYMBOL(lib, name) {lib, #name},
          TV_AV_FUNCTIONS(TV_AV_SYMBOL)
#undef TV_AV_SYMBOL
      },
      fill);
  return l;
}

}  // namespace

bool load(std::string* why) { return library().load(why); }

bool loaded() { return library().loaded(); }

const Table& table() {
  library().require();
  return g_table;
}

}  // namespace tvav
