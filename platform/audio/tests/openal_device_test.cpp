#include "platform/audio/openal_device.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "testkit/core/fake_clock.h"

namespace {

class OpenALFallback : public ::testing::Test {
 protected:
  OpenALFallback() { tv::audio::setOpenALFallbackOnly(true); }
  ~OpenALFallback() override { tv::audio::setOpenALFallbackOnly(false); }
  // Moves virtual time in 10 ms steps, letting the render thread catch up after each.
  void advance(int ms) {
    for (int i = 0; i < ms / 10; ++i) {
      clock_.advanceMs(10);
      settle();
    }
  }
  void settle() {
    for (int i = 0; i < 200000 && !tv::audio::openALFallbackCaughtUp(); ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    ASSERT_TRUE(tv::audio::openALFallbackCaughtUp());
  }
  tk::FakeClock clock_;
  tv::ScopedDefaultClock scoped_{clock_};
};

// What the OpenAL player does: 25 buffers of 40 ms on one source, polling the processed count.
TEST_F(OpenALFallback, QueuedBuffersAreProcessedInTheirPlayTimeAndPlaybackEnds) {
  tv::audio::OpenALOutput out = tv::audio::openOpenALOutput(8000);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out.fallback);
  ALuint source = 0;
  alGenSources(1, &source);
  std::vector<ALuint> buffers(25);
  alGenBuffers(25, buffers.data());
  std::vector<int16_t> tone(320);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t((i % 20) * 1000 - 10000);
  for (ALuint b : buffers) alBufferData(b, AL_FORMAT_MONO16, tone.data(), ALsizei(tone.size() * 2), 8000);
  alSourceQueueBuffers(source, 25, buffers.data());
  alSourcePlay(source);
  ASSERT_EQ(alGetError(), AL_NO_ERROR);
  auto processed = [&] {
    ALint n = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &n);
    return n;
  };
  auto state = [&] {
    ALint s = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &s);
    return s;
  };
  settle();
  EXPECT_EQ(processed(), 0);
  // Rendering runs 10 ms ahead of the clock: at 600 ms the 15th buffer has just finished.
  advance(600);
  EXPECT_EQ(processed(), 15);
  EXPECT_EQ(state(), AL_PLAYING);
  advance(400);
  EXPECT_EQ(processed(), 25);
  EXPECT_EQ(state(), AL_STOPPED);

  alDeleteSources(1, &source);
  alDeleteBuffers(25, buffers.data());
  tv::audio::closeOpenALOutput(out);
  EXPECT_FALSE(out);
  tv::audio::closeOpenALOutput(out);  // twice: nothing
}

}  // namespace
