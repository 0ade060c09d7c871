#include "platform/audio/openal_loader.h"

#include "platform/loader/lazy_library.h"

namespace tvopenal {
namespace {

enum Function : size_t {
#define TV_OPENAL_INDEX(name) f_##name,
  TV_OPENAL_FUNCTIONS(TV_OPENAL_INDEX)
#undef TV_OPENAL_INDEX
};

Table g_table;

std::string fill(const tv::LazyLibrary& l) {
#define TV_OPENAL_FILL(name) g_table.name = reinterpret_cast<decltype(&::name)>(l.address(f_##name));
  TV_OPENAL_FUNCTIONS(TV_OPENAL_FILL)
#undef TV_OPENAL_FILL
  return "";
}

// The library's ABI name; kept open for the process: its mixer threads and devices live until the end.
tv::LazyLibrary& library() {
  static tv::LazyLibrary l("sound library", {"libopenal.so.1"},
                           {
#define TV_OPENAL_SYMBOL(name) {0, #name},
                               TV_OPENAL_FUNCTIONS(TV_OPENAL_SYMBOL)
#undef TV_OPENAL_SYMBOL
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

namespace detail {
void setLibraryForTest(const char* soname) { library().setFileForTest(0, soname); }
}  // namespace detail

}  // namespace tvopenal
