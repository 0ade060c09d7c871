// Audio queues on the clocked null device: buffers take their play time on the process clock, come back
// through the callback, and stop cleanly.
#include "platform/audio/audio_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/null_device.h"
#include "testkit/core/fake_clock.h"

namespace {

// One mono frame is one packet of 2 bytes, so at 8000 Hz a millisecond takes 16 bytes: 640 bytes
// last 40 ms, 320 last 20 ms and 160 last 10 ms.
AudioStreamBasicDescription mono16(double rate) {
  AudioStreamBasicDescription f;
  f.mSampleRate = rate;
  f.mFormatID = kAudioFormatLinearPCM;
  f.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
  f.mBytesPerPacket = f.mBytesPerFrame = 2;
  f.mFramesPerPacket = 1;
  f.mChannelsPerFrame = 1;
  f.mBitsPerChannel = 16;
  return f;
}

// Puts the process on a fake clock and the null device for one test. Member order matters: clock_
// is built before scoped_ installs it and before clock_origin_ reads it, and it outlives scoped_
// on the way down. The play hook records from the queue's thread, so tests take mu_ before reading
// starts_ or played_.
class NullDevice : public testing::Test {
 protected:
  NullDevice() : scoped_(clock_) {
    tv::audio::setDevice(tv::audio::Device::Null);
    tv::audio::NullDeviceHooks h;
    h.played = [this](const int16_t* s, size_t n, uint32_t, int64_t startUs) {
      std::lock_guard lock(mu_);
      // Kept relative to the fixture's start, so a test can expect 0 for sound that begins before
      // the clock has moved.
      starts_.push_back(startUs - clock_origin_);
      played_.insert(played_.end(), s, s + n);
    };
    h.capture = [](int16_t* s, size_t n, uint32_t, int64_t) {
      // The ramp begins at 1 on each call, so a buffer's first and last samples show that one call
      // filled it whole.
      for (size_t i = 0; i < n; ++i) s[i] = int16_t(i + 1);
    };
    tv::audio::setNullDeviceHooks(h);
  }
  ~NullDevice() override { tv::audio::clearNullDeviceHooks(); }

  // Waits in real time for the device's threads to use up the fake time given so far. The loop is
  // bounded at 100000 sleeps of at least 20 us, about two seconds or more, so a stuck queue fails
  // the test and does not hang it.
  void settle() {
    for (int i = 0; i < 100000 && !tv::audio::nullDeviceIdle(); ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    ASSERT_TRUE(tv::audio::nullDeviceIdle());
  }
  // Moves in steps of 1 ms and settles before each one, so a callback that queues its buffer again
  // has done so before time goes on. The last settle lets callbacks due at the final millisecond
  // finish before the test counts them.
  void advance(int ms) {
    for (int i = 0; i < ms; ++i) {
      settle();
      clock_.advanceMs(1);
    }
    settle();
  }

  tk::FakeClock clock_;
  tv::ScopedDefaultClock scoped_;
  int64_t clock_origin_ = clock_.nowUs();
  std::mutex mu_;
  std::vector<int64_t> starts_;
  std::vector<int16_t> played_;
};

struct Counter {
  std::atomic<int> calls{0};
  AudioQueueBufferRef last = nullptr;
};

// A late wake-up of the device's thread (here: time moving 5 ms past a buffer's end in one step) must not
// push the buffers already waiting later: the queue keeps its sample rate.
TEST_F(NullDevice, LateWakeUpsDoNotSlowBuffersThatWereWaiting) {
  Counter c;
  AudioQueueRef q = nullptr;
  const auto f = mono16(8000);
  ASSERT_EQ(AudioQueueNewOutput(
                &f, [](void* u, AudioQueueRef, AudioQueueBufferRef) { ++static_cast<Counter*>(u)->calls; }, &c, nullptr,
                nullptr, 0, &q),
            noErr);
  for (int i = 0; i < 3; ++i) {
    AudioQueueBufferRef b = nullptr;
    ASSERT_EQ(AudioQueueAllocateBuffer(q, 640, &b), noErr);
    b->mAudioDataByteSize = 640;  // 40 ms
    ASSERT_EQ(AudioQueueEnqueueBuffer(q, b, 0, nullptr), noErr);
  }
  ASSERT_EQ(AudioQueueStart(q, nullptr), noErr);
  // The queue must have begun playing at time 0 before the jump, or the first buffer would be
  // timed from a later start.
  settle();
  // The first buffer ended at 40 ms but is noticed at 45. The second must still end at 80 and not
  // at 85, which the 35 ms step below checks exactly.
  clock_.advanceMs(45);
  settle();
  EXPECT_EQ(c.calls, 1);
  advance(35);  // 80 ms: the second buffer ended on time
  EXPECT_EQ(c.calls, 2);
  advance(40);
  EXPECT_EQ(c.calls, 3);
  AudioQueueDispose(q, true);
}

TEST_F(NullDevice, OutputBuffersPlayBackToBackInClockTime) {
  Counter c;
  AudioQueueRef q = nullptr;
  const auto f = mono16(8000);
  ASSERT_EQ(AudioQueueNewOutput(
                &f,
                [](void* u, AudioQueueRef, AudioQueueBufferRef b) {
                  auto* c = static_cast<Counter*>(u);
                  c->last = b;
                  ++c->calls;
                },
                &c, nullptr, nullptr, 0, &q),
            noErr);
  AudioQueueBufferRef b[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(AudioQueueAllocateBuffer(q, 640, &b[i]), noErr);
    b[i]->mAudioDataByteSize = i == 0 ? 640 : 320;  // 40 ms, then 20 ms
    auto* s = static_cast<int16_t*>(b[i]->mAudioData);
    // The buffers hold ramps from 0 and from 1000, so a played sample tells which buffer and
    // position it came from. The second has 320 samples written but declares only 160, and just
    // those may play.
    for (int k = 0; k < 320; ++k) s[k] = int16_t(i * 1000 + k);
    ASSERT_EQ(AudioQueueEnqueueBuffer(q, b[i], 0, nullptr), noErr);
  }
  ASSERT_EQ(AudioQueueSetParameter(q, kAudioQueueParam_Volume, 0.5f), noErr);
  Float32 v = 0;
  ASSERT_EQ(AudioQueueGetParameter(q, kAudioQueueParam_Volume, &v), noErr);
  EXPECT_EQ(v, 0.5f);
  ASSERT_EQ(AudioQueueStart(q, nullptr), noErr);
  // Stopping one millisecond short and then adding it pins the callback to the buffer's end at 40
  // ms.
  advance(39);
  EXPECT_EQ(c.calls, 0);
  advance(1);
  EXPECT_EQ(c.calls, 1);
  EXPECT_EQ(c.last, b[0]);
  advance(20);
  EXPECT_EQ(c.calls, 2);
  {
    std::lock_guard lock(mu_);
    EXPECT_EQ(starts_, (std::vector<int64_t>{0, 40000}));
    // 320 samples of the first buffer and 160 of the second. At volume 0.5, sample 10 goes from 10
    // to 5, and sample 330, the second buffer's 1010, becomes 505.
    ASSERT_EQ(played_.size(), 480u);
    EXPECT_EQ(played_[10], 5);  // volume 0.5 applied
    EXPECT_EQ(played_[320 + 10], 505);
  }
  advance(100);  // nothing queued: nothing plays
  EXPECT_EQ(c.calls, 2);
  EXPECT_EQ(AudioQueueStop(q, true), noErr);
  EXPECT_EQ(AudioQueueDispose(q, true), noErr);
}

TEST_F(NullDevice, InputFillsBuffersFromTheSource) {
  struct In {
    std::vector<int16_t> got;
    std::atomic<int> calls{0};
  } in;
  AudioQueueRef q = nullptr;
  const auto f = mono16(8000);
  ASSERT_EQ(AudioQueueNewInput(
                &f,
                [](void* u, AudioQueueRef q, AudioQueueBufferRef b, const AudioTimeStamp*, UInt32 packets,
                   const AudioStreamPacketDescription*) {
                  auto* in = static_cast<In*>(u);
                  EXPECT_EQ(packets, 320u);
                  auto* s = static_cast<int16_t*>(b->mAudioData);
                  in->got.assign(s, s + b->mAudioDataByteSize / 2);
                  ++in->calls;
                  // The single buffer goes straight back to the queue, so it is filled at 40, 80
                  // and 120 ms, which makes the three calls expected below.
                  AudioQueueEnqueueBuffer(q, b, 0, nullptr);
                },
                &in, nullptr, nullptr, 0, &q),
            noErr);
  AudioQueueBufferRef b;
  ASSERT_EQ(AudioQueueAllocateBuffer(q, 640, &b), noErr);
  ASSERT_EQ(AudioQueueEnqueueBuffer(q, b, 0, nullptr), noErr);
  ASSERT_EQ(AudioQueueStart(q, nullptr), noErr);
  advance(120);
  EXPECT_EQ(in.calls, 3);
  ASSERT_EQ(in.got.size(), 320u);
  EXPECT_EQ(in.got[0], 1);
  EXPECT_EQ(in.got[319], 320);
  EXPECT_EQ(AudioQueueDispose(q, true), noErr);
}

TEST_F(NullDevice, RefusesBadFormatsAndForeignBuffers) {
  AudioQueueRef q = nullptr;
  auto f = mono16(8000);
  f.mFormatID = 0x61616320;  // 'aac '
  const auto cb = [](void*, AudioQueueRef, AudioQueueBufferRef) {};
  EXPECT_NE(AudioQueueNewOutput(&f, cb, nullptr, nullptr, nullptr, 0, &q), noErr);
  // A refused creation must leave the caller's queue pointer null.
  EXPECT_EQ(q, nullptr);
  f = mono16(8000);
  f.mBitsPerChannel = 24;
  EXPECT_NE(AudioQueueNewOutput(&f, cb, nullptr, nullptr, nullptr, 0, &q), noErr);
  f = mono16(8000);
  ASSERT_EQ(AudioQueueNewOutput(&f, cb, nullptr, nullptr, nullptr, 0, &q), noErr);
  AudioQueueRef other = nullptr;
  ASSERT_EQ(AudioQueueNewOutput(&f, cb, nullptr, nullptr, nullptr, 0, &other), noErr);
  AudioQueueBufferRef b;
  ASSERT_EQ(AudioQueueAllocateBuffer(other, 64, &b), noErr);
  // The buffer was allocated by the other queue, and a queue takes only its own.
  EXPECT_EQ(AudioQueueEnqueueBuffer(q, b, 0, nullptr), kAudioQueueErr_InvalidBuffer);
  b->mAudioDataByteSize = 65;  // more than it holds
  EXPECT_EQ(AudioQueueEnqueueBuffer(other, b, 0, nullptr), kAudioQueueErr_InvalidBuffer);
  EXPECT_NE(AudioQueueSetParameter(q, kAudioQueueParam_Volume, -1.0f), noErr);
  EXPECT_EQ(AudioQueueDispose(q, true), noErr);
  EXPECT_EQ(AudioQueueDispose(other, true), noErr);
}

TEST_F(NullDevice, PauseHoldsAndStopReturnsWithNoCallbackRunning) {
  std::atomic<int> calls{0};
  AudioQueueRef q = nullptr;
  const auto f = mono16(8000);
  ASSERT_EQ(AudioQueueNewOutput(
                &f,
                [](void* u, AudioQueueRef q, AudioQueueBufferRef b) {
                  ++*static_cast<std::atomic<int>*>(u);
                  AudioQueueEnqueueBuffer(q, b, 0, nullptr);
                },
                &calls, nullptr, nullptr, 0, &q),
            noErr);
  AudioQueueBufferRef b;
  ASSERT_EQ(AudioQueueAllocateBuffer(q, 160, &b), noErr);
  b->mAudioDataByteSize = 160;  // 10 ms
  AudioQueueEnqueueBuffer(q, b, 0, nullptr);
  ASSERT_EQ(AudioQueueStart(q, nullptr), noErr);
  advance(50);
  EXPECT_EQ(calls, 5);
  ASSERT_EQ(AudioQueuePause(q), noErr);
  // The callback at 50 ms queued the buffer again, so sound is waiting throughout the pause and
  // only the pause can hold the count at 5. After the restart, 20 ms bring two more calls, 7 in
  // all.
  advance(50);
  EXPECT_EQ(calls, 5);
  ASSERT_EQ(AudioQueueStart(q, nullptr), noErr);
  advance(20);
  EXPECT_EQ(calls, 7);
  EXPECT_EQ(AudioQueueStop(q, true), noErr);
  // Stopping with true is synchronous: on return the queue's thread is gone, so the count cannot
  // rise even though the callback had queued its buffer again.
  EXPECT_EQ(tv::audio::nullDeviceRunningQueues(), 0);
  advance(50);
  EXPECT_EQ(calls, 7);
  EXPECT_EQ(AudioQueueDispose(q, true), noErr);
}

}  // namespace

namespace {

// openal-soft on its own silent backend (no sound card needed): two short buffers come back in real time.
TEST(OpenAlDevice, BuffersComeBackWhenPlayed) {
  // The zero keeps a driver already chosen in the environment. It has to be set before openal-soft
  // starts up, which is when the variable is read.
  setenv("ALSOFT_DRIVERS", "null", 0);
  tv::audio::setDevice(tv::audio::Device::OpenAL);
  std::atomic<int> calls{0};
  AudioQueueRef q = nullptr;
  const auto f = mono16(8000);
  const OSStatus st = AudioQueueNewOutput(
      &f, [](void* u, AudioQueueRef, AudioQueueBufferRef) { ++*static_cast<std::atomic<int>*>(u); }, &calls, nullptr,
      nullptr, 0, &q);
  // Switched back before the skip and the assertions below, so each way out of the test leaves the
  // null device selected.
  tv::audio::setDevice(tv::audio::Device::Null);
  if (st != noErr) GTEST_SKIP() << "no OpenAL output device here";
  for (int i = 0; i < 2; ++i) {
    AudioQueueBufferRef b;
    ASSERT_EQ(AudioQueueAllocateBuffer(q, 160, &b), noErr);
    b->mAudioDataByteSize = 160;
    std::memset(b->mAudioData, 0, 160);
    AudioQueueEnqueueBuffer(q, b, 0, nullptr);
  }
  ASSERT_EQ(AudioQueueStart(q, nullptr), noErr);
  // No fake clock is installed here, so the two 10 ms buffers take real time; the wait ends early
  // once both are back and gives up after 2000 sleeps.
  for (int i = 0; i < 2000 && calls < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(AudioQueueDispose(q, true), noErr);
}

}  // namespace
