/*
 * Opens, paces and closes the process's OpenAL output. An open tries the default device first and,
 * when that gives no current context or is switched off, builds a loopback device with a Renderer,
 * whose thread pulls 10 ms of sound at a time as the process clock reaches it. The registry
 * g_renderers, guarded by g_mu, ties each loopback device to its Renderer, which lets a close find
 * the thread to stop. That thread must be joined before its context and device are released, since
 * it renders from the device until then.
 */
#include "platform/audio/openal_device.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alext.h>
#include <pthread.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/clock.h"

namespace tv::audio {
namespace {

std::atomic<bool> g_fallbackOnly{false};

// Renders a loopback device in steps of 10 ms of play time, each when its time has come on the clock.
class Renderer {
 public:
  // The thread starts in the body, when mu_, cv_, quit_ and next_ are all constructed, because
  // run() uses them at once.
  Renderer(ALCdevice* device, uint32_t rate) : device_(device), rate_(rate) {
    thread_ = std::thread([this] { run(); });
    pthread_setname_np(thread_.native_handle(), "tv-al-render");
  }
  ~Renderer() {
    {
      std::lock_guard lock(mu_);
      quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  // False until the thread has stored its first time, as next_ starts at INT64_MIN.
  bool caughtUp() const { return next_.load() > tv::defaultClock().steadyUs(); }

 private:
  void run() {
    tv::Clock& clock = tv::defaultClock();
    // At 8000 Hz a step is 80 frames, so the stereo sink holds 160 samples.
    const size_t frames = rate_ / 100;
    std::vector<int16_t> sink(frames * 2);  // stereo 16-bit
    std::unique_lock lock(mu_);
    int64_t next = clock.steadyUs();
    next_ = next;
    while (!quit_) {
      if (clock.steadyUs() < next) {
        clock.waitUntil(cv_, lock, next);
        continue;
      }
      // Rendering runs unlocked, so the destructor can set quit_ meanwhile; the loop sees it after
      // this step.
      lock.unlock();
      alcRenderSamplesSOFT(device_, sink.data(), ALCsizei(frames));
      lock.lock();
      next += 10000;
      // After a long stall (a suspended process) the clock is not chased: play time restarts from now.
      int64_t now = clock.steadyUs();
      // A lag of up to 200 ms is made up by rendering steps back to back. With next at 1,010,000
      // and now at 1,500,000 the lag is 490 ms, so next becomes 1,500,000.
      if (next < now - 200000) next = now;
      next_ = next;
    }
  }

  ALCdevice* device_;
  uint32_t rate_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool quit_ = false;                     // guarded by mu_
  std::atomic<int64_t> next_{INT64_MIN};  // the start of the play time not rendered yet
  std::thread thread_;
};

std::mutex g_mu;
std::map<ALCdevice*, std::unique_ptr<Renderer>> g_renderers;  // guarded by g_mu

OpenALOutput openFallback(uint32_t sampleRate) {
  OpenALOutput out;
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return out;
  ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
  if (!device) return out;
  const uint32_t rate = sampleRate ? sampleRate : 44100;
  const ALCint attrs[] = {
      ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, ALC_FREQUENCY, ALCint(rate), 0};
  ALCcontext* context = alcIsRenderFormatSupportedSOFT(device, ALCsizei(rate), ALC_STEREO_SOFT, ALC_SHORT_SOFT)
                            ? alcCreateContext(device, attrs)
                            : nullptr;
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return out;
  }
  out.device = device;
  out.context = context;
  out.fallback = true;
  std::lock_guard lock(g_mu);
  g_renderers[device] = std::make_unique<Renderer>(device, rate);
  return out;
}

}  // namespace

void setOpenALFallbackOnly(bool on) { g_fallbackOnly = on; }

bool openALFallbackCaughtUp() {
  // Holding the registry lock keeps every Renderer alive during the loop; with no fallback open
  // the answer is true.
  std::lock_guard lock(g_mu);
  for (const auto& [device, renderer] : g_renderers)
    if (!renderer->caughtUp()) return false;
  return true;
}

OpenALOutput openOpenALOutput(uint32_t sampleRate) {
  if (!g_fallbackOnly) {
    if (ALCdevice* device = alcOpenDevice(nullptr)) {
      const ALCint attrs[] = {ALC_FREQUENCY, ALCint(sampleRate), 0};
      ALCcontext* context = alcCreateContext(device, sampleRate ? attrs : nullptr);
      if (context && alcMakeContextCurrent(context)) return OpenALOutput{device, context, false};
      if (context) alcDestroyContext(context);
      alcCloseDevice(device);
    }
  }
  return openFallback(sampleRate);
}

void endOpenALRenderers() {
  std::map<ALCdevice*, std::unique_ptr<Renderer>> renderers;
  {
    std::lock_guard lock(g_mu);
    renderers.swap(g_renderers);
  }
  renderers.clear();  // joins each render thread, with the registry free
}

void closeOpenALOutput(OpenALOutput& output) {
  // An output already closed was reset to empty, so closing it again does nothing.
  if (!output.device) return;
  std::unique_ptr<Renderer> renderer;
  {
    std::lock_guard lock(g_mu);
    auto it = g_renderers.find(output.device);
    if (it != g_renderers.end()) {
      renderer = std::move(it->second);
      g_renderers.erase(it);
    }
  }
  renderer.reset();  // joins the render thread before the context goes
  if (output.context) {
    // Another context may have become current since the open; it is left in place.
    if (alcGetCurrentContext() == output.context) alcMakeContextCurrent(nullptr);
    alcDestroyContext(output.context);
  }
  alcCloseDevice(output.device);
  output = OpenALOutput{};
}

}  // namespace tv::audio
