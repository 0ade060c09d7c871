// SDL2, opened when a window is to be opened. Linked into the program it costs every fresh process its fifty-odd
// libraries (the sound servers', Wayland's and X11's clients, window decorations), loaded and relocated before
// `main`, although a headless run never shows a window; so the host calls it through `tvsdl::` here, and the
// first window opens it.
// It opens through the shared loader (platform/loader). The host asks `tvsdl::load` before the window and runs
// headless with the reason when it cannot; a call before a successful load ends the program with the reason, as
// a missing library at the start would.
#pragma once

#include <SDL.h>

#include <string>
#include <utility>

// Every function of the library the host calls (SDL_BlitSurface is SDL_UpperBlit under its macro).
#define TV_SDL_FUNCTIONS(X)             \
  X(SDL_CreateRGBSurfaceWithFormatFrom) \
  X(SDL_CreateWindow)                   \
  X(SDL_DestroyWindow)                  \
  X(SDL_FreeSurface)                    \
  X(SDL_GetWindowSize)                  \
  X(SDL_GetWindowSurface)               \
  X(SDL_InitSubSystem)                  \
  X(SDL_PollEvent)                      \
  X(SDL_Quit)                           \
  X(SDL_SetHintWithPriority)            \
  X(SDL_SetSurfaceBlendMode)            \
  X(SDL_SetWindowSize)                  \
  X(SDL_StartTextInput)                 \
  X(SDL_UpdateWindowSurface)            \
  X(SDL_UpperBlit)

namespace tvsdl {

struct Table {
#define TV_SDL_SLOT(name) decltype(&::name) name = nullptr;
  TV_SDL_FUNCTIONS(TV_SDL_SLOT)
#undef TV_SDL_SLOT
};

// Opens the library once for the process (a second caller waits for the first opening and gets its result);
// false, with the file or function that is missing in `why`, when it cannot be opened.
bool load(std::string* why = nullptr);

// Whether this process has opened it (a test's view of the launch).
bool loaded();

// The opened table (see the header's opening for a call before a successful load).
const Table& table();

// tvsdl::SDL_CreateWindow(...) and so on: the same call, through the table.
#define TV_SDL_CALL(name)                                               \
  template <class... A>                                                 \
  inline auto name(A&&... a)->decltype(::name(std::forward<A>(a)...)) { \
    return table().name(std::forward<A>(a)...);                         \
  }
TV_SDL_FUNCTIONS(TV_SDL_CALL)
#undef TV_SDL_CALL

namespace detail {
// For tests: the library's file name to open instead of the one the program was built against, before any load.
void setLibraryForTest(const char* soname);
}  // namespace detail

}  // namespace tvsdl
