/*
 * Runs a queue's buffers through a worker thread: the owner enqueues them on pending, the thread
 * plays or fills the front one, and deliver() hands it back through the callback, which usually
 * enqueues it again. AudioQueueStart picks one of three thread loops by device and direction; they
 * share the queue's state under its mu and sleep on its cv, so a change of state is followed by a
 * notify. Two registries of live queues let tests ask whether the null device is idle and let
 * endAudio stop whatever is left. Where both locks are needed, the registry's is taken before a
 * queue's.
 */
#include "platform/audio/audio_queue.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/null_device.h"
#include "platform/audio/openal_device.h"
#include "platform/base/clock.h"
#include "platform/base/process_end.h"

namespace {

// Memory behind one queue buffer. The ref given to the owner points into the two vectors, so they
// must never be resized, and they are declared before it because members are initialised in
// declaration order. Queues hold these by unique_ptr, which keeps the address of ref fixed while
// the list of buffers grows.
struct BufferStorage {
  BufferStorage(UInt32 capacity, UInt32 descriptions)
      : bytes(capacity), packets(descriptions), ref{capacity, bytes.data(), 0,
                                                    nullptr,  descriptions, packets.empty() ? nullptr : packets.data(),
                                                    0} {}
  std::vector<uint8_t> bytes;
  std::vector<AudioStreamPacketDescription> packets;
  AudioQueueBuffer ref;
};

std::mutex g_deviceMu;
// The environment sets the starting choice: "null" selects the null device, any other value or
// none selects OpenAL. newQueue copies the choice into the queue, so a later setDevice affects
// queues made afterwards, not existing ones.
tv::audio::Device g_device = [] {
  const char* e = std::getenv("TOLLIVANE_AUDIO");
  return e && std::string(e) == "null" ? tv::audio::Device::Null : tv::audio::Device::OpenAL;
}();
tv::audio::NullDeviceHooks g_hooks;  // guarded by g_deviceMu

std::mutex g_registryMu;
std::set<OpaqueAudioQueue*> g_nullQueues;  // guarded by g_registryMu
std::set<OpaqueAudioQueue*> g_allQueues;   // guarded by g_registryMu; made and not yet disposed

}  // namespace

struct OpaqueAudioQueue {
  bool output = true;
  tv::audio::Device device = tv::audio::Device::Null;
  AudioStreamBasicDescription format;
  AudioQueueOutputCallback outputCallback = nullptr;
  AudioQueueInputCallback inputCallback = nullptr;
  void* userData = nullptr;

  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::unique_ptr<BufferStorage>> buffers;  // guarded by mu
  std::deque<AudioQueueBufferRef> pending;              // guarded by mu
  bool running = false;                                 // guarded by mu
  bool paused = false;                                  // guarded by mu
  bool quit = false;                                    // guarded by mu
  bool inCallback = false;                              // guarded by mu
  bool ended = false;        // guarded by mu; the process's audio was ended: the queue never starts again
  float volume = 1.0f;       // guarded by mu
  int64_t nextStartUs = -1;  // guarded by mu; steady time at which the next buffer begins
  int64_t deadlineUs = -1;   // guarded by mu; steady time the thread waits for, -1 = waits for buffers
  std::thread thread;
  // Compared in stopThread to recognise a call made on the queue's own thread, which cannot join
  // itself.
  std::thread::id threadId;

  // openal-soft
  ALCdevice* alDevice = nullptr;
  ALCcontext* alContext = nullptr;
  tv::audio::OpenALOutput alOutput;  // output queues: the device and context as opened
  ALuint alSource = 0;

  // Divisor for buffer durations, e.g. 44100 Hz with 4-byte frames gives 176400. It cannot be
  // zero, as formatSupported demands a rate of at least 1000.
  uint32_t bytesPerSecond() const { return uint32_t(format.mSampleRate) * std::max<UInt32>(1, format.mBytesPerFrame); }
};

namespace tv::audio {

void setDevice(Device d) {
  std::lock_guard lock(g_deviceMu);
  g_device = d;
}

Device device() {
  std::lock_guard lock(g_deviceMu);
  return g_device;
}

void setNullDeviceHooks(NullDeviceHooks hooks) {
  std::lock_guard lock(g_deviceMu);
  g_hooks = std::move(hooks);
}

void clearNullDeviceHooks() { setNullDeviceHooks({}); }

// True when no null queue has anything to do at the current clock time, so a test can tell when it
// may move the clock on. A thread asleep until a future deadline counts as idle.
bool nullDeviceIdle() {
  std::lock_guard reg(g_registryMu);
  const int64_t now = tv::defaultClock().steadyUs();
  for (OpaqueAudioQueue* q : g_nullQueues) {
    std::lock_guard lock(q->mu);
    if (!q->thread.joinable() || q->quit) continue;
    if (q->inCallback) return false;
    const bool waitsForBuffers = q->deadlineUs < 0;
    // The deadline has come but the thread has not finished with that buffer. It stays set while
    // the played and capture hooks run, so they count as work too.
    if (!waitsForBuffers && q->deadlineUs <= now) return false;
    // Work has been queued that the thread has not woken up to yet.
    if (waitsForBuffers && q->running && !q->paused && !q->pending.empty()) return false;
  }
  return true;
}

int nullDeviceRunningQueues() {
  std::lock_guard reg(g_registryMu);
  int n = 0;
  for (OpaqueAudioQueue* q : g_nullQueues) {
    std::lock_guard lock(q->mu);
    if (q->thread.joinable() && !q->quit) ++n;
  }
  return n;
}

}  // namespace tv::audio

namespace {

// The hooks are copied so that they run without g_deviceMu held; a hook may then call
// setNullDeviceHooks itself without deadlocking.
tv::audio::NullDeviceHooks hooksCopy() {
  std::lock_guard lock(g_deviceMu);
  return g_hooks;
}

// The frame size must match exactly, e.g. 2 channels of 16 bits need 4 bytes, which rules out
// padded samples. The loops rely on these limits when they choose an OpenAL format or divide by
// the byte rate.
bool formatSupported(const AudioStreamBasicDescription* f) {
  return f && f->mFormatID == kAudioFormatLinearPCM && (f->mFormatFlags & kLinearPCMFormatFlagIsSignedInteger) &&
         (f->mBitsPerChannel == 16 || f->mBitsPerChannel == 8) &&
         (f->mChannelsPerFrame == 1 || f->mChannelsPerFrame == 2) && f->mSampleRate >= 1000 &&
         f->mSampleRate <= 192000 && f->mBytesPerFrame == f->mChannelsPerFrame * f->mBitsPerChannel / 8;
}

// Hands a finished buffer to the owner with the queue unlocked; the thread is marked busy meanwhile so an
// immediate stop waits for the callback to return.
void deliver(OpaqueAudioQueue* q, std::unique_lock<std::mutex>& lock, AudioQueueBufferRef buf, int64_t startWallUs) {
  q->inCallback = true;
  // The callback normally calls AudioQueueEnqueueBuffer, which locks the same non-recursive mutex.
  // Anything in the queue may have changed by the time the lock is taken back, so callers check
  // its state again.
  lock.unlock();
  if (q->output) {
    q->outputCallback(q->userData, q, buf);
  } else {
    AudioTimeStamp ts;
    ts.mHostTime = uint64_t(startWallUs);
    // A format that leaves mBytesPerPacket at 0 reports 0 packets instead of dividing by zero;
    // 3200 bytes in 2-byte packets report 1600.
    const UInt32 packets = q->format.mBytesPerPacket ? buf->mAudioDataByteSize / q->format.mBytesPerPacket : 0;
    q->inputCallback(q->userData, q, buf, &ts, packets, nullptr);
  }
  lock.lock();
  q->inCallback = false;
  q->cv.notify_all();
}

// Volumes above 1 are allowed, so the result is clamped: 20000 at volume 2 becomes 32767 rather
// than wrapping round.
void applyVolume(int16_t* s, size_t n, float v) {
  if (v == 1.0f) return;
  for (size_t i = 0; i < n; ++i) {
    const float x = float(s[i]) * v;
    s[i] = int16_t(std::clamp(x, -32768.0f, 32767.0f));
  }
}

// The null device: one buffer after another, each taking its play or record time on the process clock.
void runNull(OpaqueAudioQueue* q) {
  tv::Clock& clock = tv::defaultClock();
  std::unique_lock lock(q->mu);
  std::vector<int16_t> scratch;
  bool starved = true;  // no buffer was waiting when the last one ended
  while (!q->quit) {
    if (!q->running || q->paused || q->pending.empty()) {
      // Tells nullDeviceIdle that this thread waits for buffers, not for a time. The wait below
      // ends on a notify or after one second of clock time, and the conditions are then tested
      // afresh.
      q->deadlineUs = -1;
      starved = true;
      clock.waitUntil(q->cv, lock, clock.steadyUs() + 1000000);
      continue;
    }
    AudioQueueBufferRef buf = q->pending.front();
    // Output lasts as long as the bytes its owner filled in; input always fills the whole buffer.
    const UInt32 bytes = q->output ? buf->mAudioDataByteSize : buf->mAudioDataBytesCapacity;
    const int64_t now = clock.steadyUs();
    // A buffer that was waiting plays right after the one before, however late this thread woke, so the
    // wake-up delays do not add up into a slower sample rate; after a starved queue or a long stall
    // (over 200 ms behind) it starts now.
    if (q->nextStartUs < 0 || (q->nextStartUs < now && (starved || now - q->nextStartUs > 200000)))
      q->nextStartUs = now;
    starved = false;
    const int64_t startSteady = q->nextStartUs;
    // For 16000 Hz mono 16-bit sound the byte rate is 32000, so a 3200-byte buffer ends 100000
    // microseconds after it starts.
    const int64_t endSteady = startSteady + int64_t(bytes) * 1000000 / q->bytesPerSecond();
    q->deadlineUs = endSteady;
    // The buffer stays at the front of pending while its time passes, so a pause midway leaves it
    // there and it starts over in full after the restart.
    while (!q->quit && q->running && !q->paused && clock.steadyUs() < endSteady)
      clock.waitUntil(q->cv, lock, endSteady);
    // The wait released the lock, so the buffer may have been freed or the queue stopped or
    // paused. It is then not counted as played, and the timing begins anew with whatever is at the
    // front.
    if (q->quit || !q->running || q->paused || q->pending.empty() || q->pending.front() != buf) {
      q->nextStartUs = -1;
      continue;
    }
    q->pending.pop_front();
    // Taken from the planned end, not from the current time, which is what joins the next buffer
    // on without a gap.
    q->nextStartUs = endSteady;
    // Converts the steady start time to wall time by subtracting the time since the start: if the
    // buffer began 100 ms ago, the result is the wall clock less 100000.
    const int64_t startWall = clock.nowUs() - (clock.steadyUs() - startSteady);
    const bool pcm16 = q->format.mBitsPerChannel == 16;
    const size_t samples = bytes / 2;
    const float volume = q->volume;
    lock.unlock();
    tv::audio::NullDeviceHooks hooks = hooksCopy();
    if (q->output) {
      if (hooks.played && pcm16) {
        // The volume is applied to a copy, so the owner gets its buffer back with the samples it
        // wrote.
        scratch.assign(samples, 0);
        std::memcpy(scratch.data(), buf->mAudioData, samples * 2);
        applyVolume(scratch.data(), samples, volume);
        hooks.played(scratch.data(), samples, uint32_t(q->format.mSampleRate), startWall);
      }
    } else {
      buf->mAudioDataByteSize = bytes;
      // Without a capture hook, or with 8-bit samples, the recording is filled with zeros, yet
      // still takes its normal time.
      if (hooks.capture && pcm16)
        hooks.capture(static_cast<int16_t*>(buf->mAudioData), samples, uint32_t(q->format.mSampleRate), startWall);
      else
        std::memset(buf->mAudioData, 0, bytes);
    }
    lock.lock();
    // A stop that came while the hooks ran wins: the buffer is not handed back.
    if (q->quit || !q->running) continue;
    q->deadlineUs = -1;
    deliver(q, lock, buf, startWall);
  }
  q->deadlineUs = -1;
}

// openal-soft output: buffers are streamed on one source; finished ones go back through the callback.
void runOpenAlOutput(OpaqueAudioQueue* q) {
  std::unique_lock lock(q->mu);
  // Buffers now on the source, in the order they were queued. OpenAL finishes them in that same
  // order, so the front entry is the one that alSourceUnqueueBuffers returns.
  std::deque<std::pair<ALuint, AudioQueueBufferRef>> playing;
  const ALenum fmt = q->format.mChannelsPerFrame == 2
                         ? (q->format.mBitsPerChannel == 16 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8)
                         : (q->format.mBitsPerChannel == 16 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8);
  while (!q->quit) {
    // The current context belongs to the whole process, and another queue may have set its own
    // since the last round. It is set again after a callback for the same reason.
    alcMakeContextCurrent(q->alContext);
    while (q->running && !q->paused && !q->pending.empty()) {
      AudioQueueBufferRef buf = q->pending.front();
      q->pending.pop_front();
      ALuint b = 0;
      alGenBuffers(1, &b);
      // OpenAL copies the samples here, but the owner gets the buffer back only once it has
      // played, which paces the callbacks to the sound.
      alBufferData(b, fmt, buf->mAudioData, ALsizei(buf->mAudioDataByteSize), ALsizei(q->format.mSampleRate));
      alSourceQueueBuffers(q->alSource, 1, &b);
      playing.emplace_back(b, buf);
    }
    // Finished buffers first: playing a stopped source again would rewind to its first queued buffer.
    ALint done = 0;
    alGetSourcei(q->alSource, AL_BUFFERS_PROCESSED, &done);
    bool delivered = false;
    // quit is tested every time round because deliver() unlocks the queue and a stop can arrive in
    // between.
    while (done-- > 0 && !playing.empty() && !q->quit) {
      auto [b, buf] = playing.front();
      playing.pop_front();
      alSourceUnqueueBuffers(q->alSource, 1, &b);
      alDeleteBuffers(1, &b);
      deliver(q, lock, buf, tv::systemClock().nowUs());
      alcMakeContextCurrent(q->alContext);
      delivered = true;
    }
    if (delivered) continue;  // the callbacks may have queued more
    ALint state = 0;
    alGetSourcei(q->alSource, AL_SOURCE_STATE, &state);
    // Covers the first start, a resume after a pause, and a source that stopped by itself when it
    // ran out of buffers.
    if (q->running && !q->paused && state != AL_PLAYING && !playing.empty()) alSourcePlay(q->alSource);
    // OpenAL does not signal cv when a buffer finishes, so progress is polled every 5 ms; an
    // enqueue or a stop cuts the wait short.
    q->cv.wait_for(lock, std::chrono::milliseconds(5));
  }
  alcMakeContextCurrent(q->alContext);
  // Stopping marks all queued buffers as processed, which OpenAL requires before they can be
  // unqueued. The owner gets no callback for them.
  alSourceStop(q->alSource);
  for (auto& [b, buf] : playing) {
    alSourceUnqueueBuffers(q->alSource, 1, &b);
    alDeleteBuffers(1, &b);
  }
}

// OpenAL capture: samples are gathered until the front buffer is full.
void runOpenAlInput(OpaqueAudioQueue* q) {
  std::unique_lock lock(q->mu);
  const UInt32 frameBytes = std::max<UInt32>(1, q->format.mBytesPerFrame);
  while (!q->quit) {
    if (q->running && !q->paused && !q->pending.empty()) {
      AudioQueueBufferRef buf = q->pending.front();
      // Counted in frames, as OpenAL counts captured sound: 4096 bytes of 2-byte frames make 2048.
      const ALCint want = ALCint(buf->mAudioDataBytesCapacity / frameBytes);
      ALCint have = 0;
      alcGetIntegerv(q->alDevice, ALC_CAPTURE_SAMPLES, 1, &have);
      // Asking alcCaptureSamples for more frames than are available is an error, so the loop waits
      // until the whole buffer can be filled at once.
      if (want > 0 && have >= want) {
        alcCaptureSamples(q->alDevice, buf->mAudioData, want);
        // Can be less than the capacity, since bytes at the end that do not make up a whole frame
        // stay unused.
        buf->mAudioDataByteSize = UInt32(want) * frameBytes;
        q->pending.pop_front();
        deliver(q, lock, buf, tv::systemClock().nowUs());
        continue;
      }
    }
    q->cv.wait_for(lock, std::chrono::milliseconds(5));
  }
}

// Makes a queue of either direction without starting a thread; that waits for AudioQueueStart. On
// failure outQueue holds null and the unique_ptr frees the half-made queue. The callback arrives
// as void* and is cast back to the type that matches output.
OSStatus newQueue(bool output, const AudioStreamBasicDescription* format, void* callback, void* userData,
                  AudioQueueRef* outQueue) {
  if (!outQueue || !callback) return kAudioQueueErr_InvalidParameter;
  *outQueue = nullptr;
  if (!formatSupported(format)) return kAudioFormatUnsupportedDataFormatError;
  auto q = std::make_unique<OpaqueAudioQueue>();
  q->output = output;
  q->format = *format;
  q->userData = userData;
  if (output)
    q->outputCallback = reinterpret_cast<AudioQueueOutputCallback>(callback);
  else
    q->inputCallback = reinterpret_cast<AudioQueueInputCallback>(callback);
  q->device = tv::audio::device();
  if (q->device == tv::audio::Device::OpenAL) {
    if (output) {
      // The default device, or the stand-in that plays into nothing on a machine without sound.
      q->alOutput = tv::audio::openOpenALOutput(uint32_t(format->mSampleRate));
      if (!q->alOutput) return kAudioQueueErr_InvalidDevice;
      q->alDevice = q->alOutput.device;
      q->alContext = q->alOutput.context;
      alGenSources(1, &q->alSource);
    } else {
      const ALenum fmt = format->mChannelsPerFrame == 2
                             ? (format->mBitsPerChannel == 16 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8)
                             : (format->mBitsPerChannel == 16 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8);
      // The last argument is the capture ring's size in frames; passing the sample rate gives it
      // room for one second of sound.
      q->alDevice = alcCaptureOpenDevice(nullptr, ALCuint(format->mSampleRate), fmt, ALCsizei(format->mSampleRate));
      if (!q->alDevice) return kAudioQueueErr_InvalidDevice;
    }
  }
  {
    // Listed only after the device has opened, so a failed open leaves no dangling pointer in the
    // registries.
    std::lock_guard reg(g_registryMu);
    if (q->device != tv::audio::Device::OpenAL) g_nullQueues.insert(q.get());
    g_allQueues.insert(q.get());
  }
  tv::atProcessEnd("audio", [] {
    if (const int running = tv::audio::endAudio())
      std::fprintf(stderr, "tollivane: %d audio queues were still running at the end\n", running);
  });
  *outQueue = q.release();
  return noErr;
}

// Asks the loop to quit and joins it. The caller must not hold the queue's mu, because the thread
// needs it to finish. quit stays true afterwards; AudioQueueStop clears it, while endAudio leaves
// it set.
void stopThread(AudioQueueRef q) {
  std::thread t;
  {
    std::unique_lock lock(q->mu);
    q->quit = true;
    q->running = false;
    q->cv.notify_all();
    if (q->thread.joinable() && q->threadId == std::this_thread::get_id()) return;  // stop from a callback
    // Moved out under the lock, so a second caller finds nothing to join and a later
    // AudioQueueStart sees that it must make a new thread.
    t = std::move(q->thread);
  }
  if (t.joinable()) t.join();
  std::lock_guard lock(q->mu);
  // Capture ends after the join, when the loop can no longer be reading from the device.
  if (q->alDevice && !q->output) alcCaptureStop(q->alDevice);
}

}  // namespace

OSStatus AudioQueueNewOutput(const AudioStreamBasicDescription* format, AudioQueueOutputCallback callback,
                             void* userData, CFRunLoopRef, CFStringRef, UInt32, AudioQueueRef* outQueue) {
  // The run loop, its mode and the flags are ignored; callbacks come on the queue's own thread.
  return newQueue(true, format, reinterpret_cast<void*>(callback), userData, outQueue);
}

OSStatus AudioQueueNewInput(const AudioStreamBasicDescription* format, AudioQueueInputCallback callback, void* userData,
                            CFRunLoopRef, CFStringRef, UInt32, AudioQueueRef* outQueue) {
  return newQueue(false, format, reinterpret_cast<void*>(callback), userData, outQueue);
}

OSStatus AudioQueueAllocateBufferWithPacketDescriptions(AudioQueueRef q, UInt32 capacity, UInt32 descriptions,
                                                        AudioQueueBufferRef* outBuffer) {
  // Capacities from 1 byte to 64 MB are accepted. The queue owns the buffer until
  // AudioQueueFreeBuffer or AudioQueueDispose.
  if (!q || !outBuffer || capacity == 0 || capacity > (64u << 20)) return kAudioQueueErr_InvalidParameter;
  auto b = std::make_unique<BufferStorage>(capacity, descriptions);
  std::lock_guard lock(q->mu);
  *outBuffer = &b->ref;
  q->buffers.push_back(std::move(b));
  return noErr;
}

OSStatus AudioQueueAllocateBuffer(AudioQueueRef q, UInt32 capacity, AudioQueueBufferRef* outBuffer) {
  return AudioQueueAllocateBufferWithPacketDescriptions(q, capacity, 0, outBuffer);
}

OSStatus AudioQueueFreeBuffer(AudioQueueRef q, AudioQueueBufferRef buffer) {
  if (!q || !buffer) return kAudioQueueErr_InvalidParameter;
  std::lock_guard lock(q->mu);
  auto it = std::find_if(q->buffers.begin(), q->buffers.end(), [&](auto& b) { return &b->ref == buffer; });
  if (it == q->buffers.end()) return kAudioQueueErr_InvalidBuffer;
  // Taken off pending first, or the thread would later pick up a pointer to freed memory.
  q->pending.erase(std::remove(q->pending.begin(), q->pending.end(), buffer), q->pending.end());
  q->buffers.erase(it);
  return noErr;
}

OSStatus AudioQueueEnqueueBuffer(AudioQueueRef q, AudioQueueBufferRef buffer, UInt32,
                                 const AudioStreamPacketDescription*) {
  if (!q || !buffer) return kAudioQueueErr_InvalidParameter;
  std::lock_guard lock(q->mu);
  const bool ours = std::any_of(q->buffers.begin(), q->buffers.end(), [&](auto& b) { return &b->ref == buffer; });
  // The owner writes mAudioDataByteSize itself, so it is checked here, before the loops read that
  // many bytes from the buffer.
  if (!ours || buffer->mAudioDataByteSize > buffer->mAudioDataBytesCapacity) return kAudioQueueErr_InvalidBuffer;
  q->pending.push_back(buffer);
  q->cv.notify_all();
  return noErr;
}

OSStatus AudioQueueStart(AudioQueueRef q, const AudioTimeStamp*) {
  if (!q) return kAudioQueueErr_InvalidParameter;
  if (q->device == tv::audio::Device::Null) {
    const tv::audio::NullDeviceHooks h = hooksCopy();
    // Lets a test make the start fail; the queue's state is left untouched.
    if (q->output ? h.failOutputStart : h.failInputStart) return kAudioQueueErr_CannotStart;
  }
  std::lock_guard lock(q->mu);
  // endAudio has closed this queue's device, so there is nothing left to start it on.
  if (q->ended) return kAudioQueueErr_CannotStart;
  q->running = true;
  q->paused = false;
  q->quit = false;
  if (q->alDevice && !q->output) alcCaptureStart(q->alDevice);
  // After a pause the thread still exists and merely carries on. A new one blocks on mu until this
  // function returns, so it sees threadId already set.
  if (!q->thread.joinable()) {
    q->nextStartUs = -1;
    if (q->device == tv::audio::Device::Null)
      q->thread = std::thread(runNull, q);
    else
      q->thread = std::thread(q->output ? runOpenAlOutput : runOpenAlInput, q);
    q->threadId = q->thread.get_id();
    // Named, so a look at the process's threads tells a queue that outlived its owner.
    pthread_setname_np(q->thread.native_handle(), q->output ? "tv-audio-out" : "tv-audio-in");
  }
  q->cv.notify_all();
  return noErr;
}

OSStatus AudioQueuePause(AudioQueueRef q) {
  if (!q) return kAudioQueueErr_InvalidParameter;
  std::lock_guard lock(q->mu);
  q->paused = true;
  // Time spent paused must not count as lateness, so the next buffer on the null device starts
  // afresh.
  q->nextStartUs = -1;
  if (q->alSource) {
    alcMakeContextCurrent(q->alContext);
    // OpenAL keeps the position, and the output loop's alSourcePlay goes on from there after the
    // next start.
    alSourcePause(q->alSource);
  }
  q->cv.notify_all();
  return noErr;
}

// The flag is ignored. Buffers still pending are dropped from the list but not freed, so the owner
// must enqueue them again before a new start.
OSStatus AudioQueueStop(AudioQueueRef q, bool) {
  if (!q) return kAudioQueueErr_InvalidParameter;
  stopThread(q);
  std::lock_guard lock(q->mu);
  q->pending.clear();
  q->quit = false;
  q->paused = false;
  return noErr;
}

namespace {

// The queue's OpenAL source, context and device go (its thread has ended).
void releaseOpenAl(AudioQueueRef q) {
  // The order matters: a source is deleted while its context is current, a context is destroyed
  // once it is no longer current, and the device closes last.
  if (q->alSource) {
    alcMakeContextCurrent(q->alContext);
    alDeleteSources(1, &q->alSource);
  }
  if (q->output && q->alOutput.device) {
    tv::audio::closeOpenALOutput(q->alOutput);
    // Cleared because closeOpenALOutput has dealt with both; the steps below would otherwise
    // destroy them a second time.
    q->alContext = nullptr;
    q->alDevice = nullptr;
  }
  if (q->alContext) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(q->alContext);
  }
  if (q->alDevice) {
    if (q->output)
      alcCloseDevice(q->alDevice);
    else
      alcCaptureCloseDevice(q->alDevice);
  }
  // The queue object can live on after endAudio, and calls such as AudioQueueSetParameter test
  // alSource before they touch OpenAL.
  q->alSource = 0;
  q->alContext = nullptr;
  q->alDevice = nullptr;
}

}  // namespace

OSStatus AudioQueueDispose(AudioQueueRef q, bool immediate) {
  if (!q) return kAudioQueueErr_InvalidParameter;
  AudioQueueStop(q, immediate);
  {
    // Removed before the delete, so nullDeviceIdle, nullDeviceRunningQueues and endAudio cannot
    // reach a freed queue through the registries.
    std::lock_guard reg(g_registryMu);
    g_nullQueues.erase(q);
    g_allQueues.erase(q);
  }
  releaseOpenAl(q);
  delete q;
  return noErr;
}

namespace tv::audio {

int endAudio() {
  std::vector<OpaqueAudioQueue*> queues;
  {
    std::lock_guard reg(g_registryMu);
    queues.assign(g_allQueues.begin(), g_allQueues.end());
  }
  // The registry is not held while a queue's thread is joined: its callback may make or dispose queues. A queue
  // disposed meanwhile is no longer listed; one disposed by its owner while this ends it is the owner's fault.
  int running = 0;
  for (OpaqueAudioQueue* q : queues) {
    {
      std::lock_guard reg(g_registryMu);
      if (!g_allQueues.count(q)) continue;
    }
    bool hadThread = false;
    {
      std::lock_guard lock(q->mu);
      hadThread = q->thread.joinable();
      // Set before the thread is stopped, so a callback that calls AudioQueueStart meanwhile is
      // refused.
      q->ended = true;
    }
    if (hadThread) {
      // Counts queues that still had a thread, paused ones included; a queue never started or
      // already stopped adds nothing.
      ++running;
      stopThread(q);
    }
    std::lock_guard lock(q->mu);
    releaseOpenAl(q);
  }
  endOpenALRenderers();
  return running;
}

}  // namespace tv::audio

OSStatus AudioQueueSetParameter(AudioQueueRef q, UInt32 parameter, Float32 value) {
  // Written as a negated comparison so that NaN is refused along with negative values. There is no
  // upper limit.
  if (!q || parameter != kAudioQueueParam_Volume || !(value >= 0.0f)) return kAudioQueueErr_InvalidParameter;
  std::lock_guard lock(q->mu);
  q->volume = value;
  // OpenAL applies the gain to sound already queued; the null device reads volume when a buffer
  // finishes.
  if (q->alSource) {
    alcMakeContextCurrent(q->alContext);
    alSourcef(q->alSource, AL_GAIN, value);
  }
  return noErr;
}

OSStatus AudioQueueGetParameter(AudioQueueRef q, UInt32 parameter, Float32* outValue) {
  if (!q || !outValue || parameter != kAudioQueueParam_Volume) return kAudioQueueErr_InvalidParameter;
  std::lock_guard lock(q->mu);
  *outValue = q->volume;
  return noErr;
}
