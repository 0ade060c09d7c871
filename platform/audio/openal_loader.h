// The sound library (openal-soft), opened on first use. Linked into the program it costs every fresh process its
// loading before `main` (it brings the sndio and ALSA clients and their own libraries) although sound starts only
// with a page that plays or listens; so the code that plays calls it through `tvopenal::` here, opened through the
// shared loader (platform/loader) where an output or a capture device is first asked for.
// A caller that can report a failure asks `tvopenal::load` first (every device open does, and every other call
// works on a device one opened); a call before a successful load ends the program with the reason, as a missing
// library at the start would.
#pragma once

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <string>
#include <utility>

// Every function of the library our code calls.
#define TV_OPENAL_FUNCTIONS(X)      \
  X(alBufferData)                   \
  X(alDeleteBuffers)                \
  X(alDeleteSources)                \
  X(alDopplerFactor)                \
  X(alDopplerVelocity)              \
  X(alGenBuffers)                   \
  X(alGenSources)                   \
  X(alGetBufferi)                   \
  X(alGetError)                     \
  X(alGetSourcei)                   \
  X(alIsBuffer)                     \
  X(alSourcePause)                  \
  X(alSourcePlay)                   \
  X(alSourceQueueBuffers)           \
  X(alSourceStop)                   \
  X(alSourceUnqueueBuffers)         \
  X(alSourcef)                      \
  X(alSourcei)                      \
  X(alSpeedOfSound)                 \
  X(alcCaptureCloseDevice)          \
  X(alcCaptureOpenDevice)           \
  X(alcCaptureSamples)              \
  X(alcCaptureStart)                \
  X(alcCaptureStop)                 \
  X(alcCloseDevice)                 \
  X(alcCreateContext)               \
  X(alcDestroyContext)              \
  X(alcGetCurrentContext)           \
  X(alcGetIntegerv)                 \
  X(alcIsExtensionPresent)          \
  X(alcIsRenderFormatSupportedSOFT) \
  X(alcLoopbackOpenDeviceSOFT)      \
  X(alcMakeContextCurrent)          \
  X(alcOpenDevice)                  \
  X(alcRenderSamplesSOFT)

namespace tvopenal {

struct Table {
#define TV_OPENAL_SLOT(name) decltype(&::name) name = nullptr;
  TV_OPENAL_FUNCTIONS(TV_OPENAL_SLOT)
#undef TV_OPENAL_SLOT
};

// Opens the library once for the process (a second caller waits for the first opening and gets its result);
// false, with the library or function that is missing in `why`, when it cannot be opened.
bool load(std::string* why = nullptr);

// Whether this process has opened it (a test's view of the launch).
bool loaded();

// The opened table (see the header's opening for a call before a successful load).
const Table& table();

// tvopenal::alGenSources(...) and so on: the same call, through the table.
#define TV_OPENAL_CALL(name)                                            \
  template <class... A>                                                 \
  inline auto name(A&&... a)->decltype(::name(std::forward<A>(a)...)) { \
    return table().name(std::forward<A>(a)...);                         \
  }
TV_OPENAL_FUNCTIONS(TV_OPENAL_CALL)
#undef TV_OPENAL_CALL

namespace detail {
// For tests: the library's file name to open instead of the one the program was built against, before any load.
void setLibraryForTest(const char* soname);
}  // namespace detail

}  // namespace tvopenal
