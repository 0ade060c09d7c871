// The sound library stays out of a process until a queue or an output asks for it; then each function is there,
// and a library that cannot be opened is an output or a queue refused, not the end of the program. A program of its
// own: the other sound tests link the library for their capture sinks.
#include "platform/audio/openal_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_queue.h"
#include "platform/audio/null_device.h"
#include "platform/audio/openal_device.h"
#include "testkit/core/process_stats.h"

namespace {

AudioStreamBasicDescription mono16() {
  AudioStreamBasicDescription f;
  f.mSampleRate = 8000;
  f.mFormatID = kAudioFormatLinearPCM;
  f.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
  f.mBytesPerPacket = f.mBytesPerFrame = 2;
  f.mFramesPerPacket = 1;
  f.mChannelsPerFrame = 1;
  f.mBitsPerChannel = 16;
  return f;
}

void played(void*, AudioQueueRef, AudioQueueBufferRef) {}
void heard(void*, AudioQueueRef, AudioQueueBufferRef, const AudioTimeStamp*, UInt32,
           const AudioStreamPacketDescription*) {}

// One test of the real opening: it is once for the process, so the state before it can be seen only once.
TEST(OpenALLoader, TheLibraryOpensWithTheFirstOutputOnceForEveryThreadWithEveryFunction) {
  ASSERT_FALSE(tk::libraryMapped("libopenal")) << "this program must not link the sound library";
  EXPECT_FALSE(tvopenal::loaded());
  tv::audio::setOpenALFallbackOnly(true);  // the stand-in that plays into nothing: the test stays silent

  std::vector<tv::audio::OpenALOutput> outputs(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < outputs.size(); ++i)
    threads.emplace_back([&outputs, i] { outputs[i] = tv::audio::openOpenALOutput(8000); });
  for (auto& t : threads) t.join();
  for (const auto& o : outputs) EXPECT_TRUE(o);
  EXPECT_TRUE(tvopenal::loaded());
  EXPECT_TRUE(tk::libraryMapped("libopenal"));
  for (auto& o : outputs) tv::audio::closeOpenALOutput(o);

  const tvopenal::Table& t = tvopenal::table();
#define TV_OPENAL_FILLED(name) EXPECT_NE(reinterpret_cast<const void*>(t.name), nullptr) << #name;
  TV_OPENAL_FUNCTIONS(TV_OPENAL_FILLED)
#undef TV_OPENAL_FILLED
  tv::audio::setOpenALFallbackOnly(false);
}

// Without the library an output is not there and a queue that would play or listen is refused as on a machine
// without that device; nothing of it is mapped. 0 when so.
int withoutTheLibrary() {
  tvopenal::detail::setLibraryForTest("libopenal-tollivane-missing.so.1");
  tv::audio::setDevice(tv::audio::Device::OpenAL);
  const tv::audio::OpenALOutput out = tv::audio::openOpenALOutput(8000);
  const AudioStreamBasicDescription f = mono16();
  AudioQueueRef output = nullptr;
  AudioQueueRef input = nullptr;
  const OSStatus o = AudioQueueNewOutput(&f, played, nullptr, nullptr, nullptr, 0, &output);
  const OSStatus i = AudioQueueNewInput(&f, heard, nullptr, nullptr, nullptr, 0, &input);
  std::string why;
  const bool named = !tvopenal::load(&why) && why.find("libopenal-tollivane-missing.so.1") != std::string::npos;
  const bool refused =
      !out && o == kAudioQueueErr_InvalidDevice && !output && i == kAudioQueueErr_InvalidDevice && !input;
  return refused && named && !tvopenal::loaded() && !tk::libraryMapped("libopenal") ? 0 : 1;
}

// In a fresh process of its own: the library's opening is once for the process.
TEST(OpenALLoaderDeathTest, AMissingLibraryRefusesTheOutputAndTheQueues) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(withoutTheLibrary()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
