/*
 * Keeps one process-wide table of SDL function pointers, which `fill` sets through the shared lazy
 * loader and callers read through `table()`.
 */
#include "platform/host/sdl_loader.h"

#include "platform/loader/lazy_library.h"

namespace tvsdl {
namespace {

// Expands the same list as the symbol names given to the loader, so index and symbol agree:
// SDL_CreateRGBSurfaceWithFormatFrom is 0 in both.
enum Function : size_t {
#define TV_SDL_INDEX(name) f_##name,
  TV_SDL_FUNCTIONS(TV_SDL_INDEX)
#undef TV_SDL_INDEX
};

Table g_table;

std::string fill(const tv::LazyLibrary& l) {
#define TV_SDL_FILL(name) g_table.name = reinterpret_cast<decltype(&::name)>(l.address(f_##name));
  TV_SDL_FUNCTIONS(TV_SDL_FILL)
#undef TV_SDL_FILL
  return "";
}

// SDL2's ABI name (every 2.x release keeps it).
tv::LazyLibrary& library() {
  static tv::LazyLibrary l("SDL2", {"libSDL2-2.0.so.0"},
                           {
#define TV_SDL_SYMBOL(name) {0, #name},
                               TV_SDL_FUNCTIONS(TV_SDL_SYMBOL)
#undef TV_SDL_SYMBOL
                           },
                           fill);
  return l;
}

}  // namespace

bool load(std::string* why) { return library().load(why); }

bool loaded() { return library().loaded(); }

const Table& table() {
  // Comes before the table is handed out, as its slots are null until `fill` has run.
  library().require();
  return g_table;
}

namespace detail {
void setLibraryForTest(const char* soname) { library().setFileForTest(0, soname); }
}  // namespace detail

}  // namespace tvsdl
