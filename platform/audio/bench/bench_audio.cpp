// Figures of the platform's sound, each beside an anchor measured in the same run:
//  - OpenAL mixing on openal-soft's loopback device: one second of an 8 kHz source queued in 40 ms buffers,
//    mixed at 8 kHz (anchor: copying the same second of samples, the least any output must do); also how
//    many times faster than real time;
//  - output-queue callback lateness on the real clock: 40 ms buffers of the clocked null device, the delay
//    of each callback past its buffer's end (anchor: the same wait done with a plain sleep_until, the
//    machine's own timer lateness).
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio_queue.h"
#include "platform/audio/null_device.h"
#include "testkit/platform3/bench_stats.h"
#include "testkit/platform3/openal_loopback.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

tk::BenchStats percentiles(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

void mixSpeed() {
  auto loopback = tk::OpenALLoopback::open(8000);
  if (!loopback) {
    std::printf("OpenAL loopback unavailable\n");
    return;
  }
  std::vector<int16_t> tone(320);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t((i % 20) * 1000 - 10000);
  ALuint source = 0;
  alGenSources(1, &source);
  std::vector<ALuint> buffers(25);
  alGenBuffers(25, buffers.data());
  tk::BenchStats mix = tk::benchSample(50, [&] {
    for (ALuint b : buffers) alBufferData(b, AL_FORMAT_MONO16, tone.data(), ALsizei(tone.size() * 2), 8000);
    alSourceQueueBuffers(source, 25, buffers.data());
    alSourcePlay(source);
    loopback->render(1000);
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
  });
  std::vector<int16_t> second(8000, 7), copy;
  tk::BenchStats copyAnchor = tk::benchSample(50, [&] { copy.assign(second.begin(), second.end()); });
  tk::benchLine("OpenAL loopback mix, 1 s of 8 kHz", mix, copyAnchor);
  std::printf("  mixing runs %.0fx faster than real time\n", 1000.0 / mix.p50);
  alDeleteSources(1, &source);
  alDeleteBuffers(25, buffers.data());
}

struct Lateness {
  std::mutex mu;
  std::vector<double> ms;
  SteadyClock::time_point start;
  int done = 0;
};

void queueLateness() {
  tv::audio::setDevice(tv::audio::Device::Null);
  Lateness late;
  AudioStreamBasicDescription f{};
  f.mSampleRate = 8000;
  f.mFormatID = kAudioFormatLinearPCM;
  f.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
  f.mBytesPerPacket = 2;
  f.mFramesPerPacket = 1;
  f.mBytesPerFrame = 2;
  f.mChannelsPerFrame = 1;
  f.mBitsPerChannel = 16;
  AudioQueueRef q = nullptr;
  if (AudioQueueNewOutput(
          &f,
          [](void* u, AudioQueueRef queue, AudioQueueBufferRef b) {
            auto* l = static_cast<Lateness*>(u);
            std::lock_guard lock(l->mu);
            ++l->done;
            auto due = l->start + std::chrono::milliseconds(40 * l->done);
            l->ms.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - due).count());
            if (l->done < 198) AudioQueueEnqueueBuffer(queue, b, 0, nullptr);
          },
          &late, nullptr, nullptr, 0, &q) != noErr) {
    std::printf("output queue unavailable\n");
    return;
  }
  AudioQueueBufferRef b[3];
  for (auto& buf : b) {
    AudioQueueAllocateBuffer(q, 640, &buf);
    buf->mAudioDataByteSize = 640;
    std::memset(buf->mAudioData, 0, 640);
  }
  // Three buffers in flight, as players keep them: callback n is due 40 n ms after the start.
  late.start = SteadyClock::now();
  for (auto& buf : b) AudioQueueEnqueueBuffer(q, buf, 0, nullptr);
  AudioQueueStart(q, nullptr);
  while (true) {
    {
      std::lock_guard lock(late.mu);
      if (late.done >= 200) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  AudioQueueDispose(q, true);
  std::vector<double> sleeps;
  auto t = SteadyClock::now();
  for (int i = 0; i < 200; ++i) {
    t += std::chrono::milliseconds(40);
    std::this_thread::sleep_until(t);
    sleeps.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - t).count());
  }
  std::vector<double> ms;
  {
    std::lock_guard lock(late.mu);
    ms = late.ms;
  }
  tk::benchLine("output queue callback lateness, 40 ms buffers", percentiles(ms), percentiles(sleeps));
}

}  // namespace

int main() {
  mixSpeed();
  queueLateness();
  return 0;
}
