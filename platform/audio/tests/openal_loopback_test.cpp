// The OpenAL path the media engine's player takes (buffers queued on a source, processed buffers polled and
// refilled), rendered through the loopback capture sink instead of a sound card.
#include "testkit/platform3/openal_loopback.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "testkit/media/audio_fixtures.h"

namespace {

TEST(OpenALLoopback, ToneQueuedIn40MsBuffersComesOutUnchangedAfterAFixedDelay) {
  auto sink = tk::OpenALLoopback::open(8000);
  if (!sink) GTEST_SKIP() << "openal-soft without loopback devices";
  const tk::Pcm tone = tk::tone(440, 1000, 12000);
  const size_t chunk = 320;  // 40 ms at 8 kHz
  ALuint source;
  alGenSources(1, &source);
  ALuint buffers[3];
  alGenBuffers(3, buffers);
  size_t next = 0;
  auto fill = [&](ALuint b) {
    alBufferData(b, AL_FORMAT_MONO16, tone.data() + next, ALsizei(chunk * 2), 8000);
    alSourceQueueBuffers(source, 1, &b);
    next += chunk;
  };
  for (ALuint b : buffers) fill(b);
  alSourcePlay(source);
  ASSERT_EQ(alGetError(), AL_NO_ERROR);
  std::vector<int> processed;
  for (int step = 0; step < 30; ++step) {
    sink->render(40);
    ALint done = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &done);
    processed.push_back(done);
    for (ALint i = 0; i < done; ++i) {
      ALuint b;
      alSourceUnqueueBuffers(source, 1, &b);
      if (next + chunk <= tone.size()) fill(b);
    }
  }
  // One buffer comes back per 40 ms rendered while the sound lasts (the player's poll sees them one by one).
  EXPECT_EQ(std::count(processed.begin(), processed.begin() + 25, 1), 25);

  // The mixer's fixed delay is whatever lag makes the two match; it must then match within one unit.
  const auto& out = sink->played();
  ASSERT_GE(out.size(), tone.size() + 400);
  int best = 1 << 30;
  size_t delay = 0;
  for (size_t d = 0; d < 400; ++d) {
    int worst = 0;
    for (size_t i = 0; i < tone.size() && worst < best; ++i) worst = std::max(worst, std::abs(out[d + i] - tone[i]));
    if (worst < best) best = worst, delay = d;
  }
  EXPECT_LE(best, 1) << "at a delay of " << delay << " samples";
  EXPECT_LT(delay, 80u);  // well under one buffer
  alDeleteSources(1, &source);
  alDeleteBuffers(3, buffers);
}

}  // namespace
