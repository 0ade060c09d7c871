#include "testkit/platform3/openal_loopback.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tk {
namespace {

// openal-soft dithers 16-bit output by default, which moves samples by a unit or two; the sink must give
// what was played exactly. Its configuration is read once, when the library first runs, so the setting is
// made before main (a test process's other OpenAL users get it too, which does them no harm).
std::string g_config;
const bool kDitherOff = [] {
  if (std::getenv("ALSOFT_CONF")) return false;
  g_config = "/tmp/tollivane-alsoft-" + std::to_string(::getpid()) + ".conf";
  FILE* f = std::fopen(g_config.c_str(), "w");
  if (!f) return false;
  std::fputs("[general]\ndither = false\n", f);
  std::fclose(f);
  ::setenv("ALSOFT_CONF", g_config.c_str(), 0);
  std::atexit([] { ::unlink(g_config.c_str()); });
  return true;
}();

}  // namespace

std::unique_ptr<OpenALLoopback> OpenALLoopback::open(uint32_t sampleRate) {
  (void)kDitherOff;
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
  ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
  if (!device) return nullptr;
  if (!alcIsRenderFormatSupportedSOFT(device, ALCsizei(sampleRate), ALC_MONO_SOFT, ALC_SHORT_SOFT)) {
    alcCloseDevice(device);
    return nullptr;
  }
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                          ALC_MONO_SOFT,
                          ALC_FORMAT_TYPE_SOFT,
                          ALC_SHORT_SOFT,
                          ALC_FREQUENCY,
                          ALCint(sampleRate),
                          0};
  ALCcontext* context = alcCreateContext(device, attrs);
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return nullptr;
  }
  std::unique_ptr<OpenALLoopback> l(new OpenALLoopback());
  l->device_ = device;
  l->context_ = context;
  l->rate_ = sampleRate;
  return l;
}

OpenALLoopback::~OpenALLoopback() {
  if (alcGetCurrentContext() == static_cast<ALCcontext*>(context_)) alcMakeContextCurrent(nullptr);
  if (context_) alcDestroyContext(static_cast<ALCcontext*>(context_));
  if (device_) alcCloseDevice(static_cast<ALCdevice*>(device_));
}

std::vector<int16_t> OpenALLoopback::render(int ms) {
  std::vector<int16_t> out(size_t(rate_) * size_t(ms > 0 ? ms : 0) / 1000);
  if (!out.empty()) alcRenderSamplesSOFT(static_cast<ALCdevice*>(device_), out.data(), ALCsizei(out.size()));
  played_.insert(played_.end(), out.begin(), out.end());
  return out;
}

}  // namespace tk
