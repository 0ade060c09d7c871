// The codec libraries stay out of a process until something asks for them; then each function is there.
#include "platform/av/av_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testkit/core/process_stats.h"

namespace {

// One test: opening is once for the process, so the state before it can be seen only once.
TEST(AvLoader, TheLibrariesOpenOnFirstUseOnceForEveryThreadWithEveryFunction) {
  ASSERT_FALSE(tk::libraryMapped("libavcodec.so")) << "this program must not link the codec libraries";
  EXPECT_FALSE(tk::libraryMapped("libavformat.so"));
  EXPECT_FALSE(tvav::loaded());

  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);
  for (int i = 0; i < 4; ++i) threads.emplace_back([&ok, i] { ok[i] = tvav::load() ? 1 : 0; });
  for (auto& t : threads) t.join();
  for (int v : ok) EXPECT_EQ(v, 1);
  std::string why;
  ASSERT_TRUE(tvav::load(&why)) << why;
  EXPECT_TRUE(tvav::loaded());
  EXPECT_TRUE(tk::libraryMapped("libavcodec.so"));

  // Every slot is filled, and a call goes to the library: find a decoder and run a context's life.
  const tvav::Table& t = tvav::table();
#define TV_AV_FILLED(lib, name) EXPECT_NE(reinterpret_cast<const void*>(t.name), nullptr) << #name;
  TV_AV_FUNCTIONS(TV_AV_FILLED)
#undef TV_AV_FILLED
  const AVCodec* h264 = tvav::avcodec_find_decoder(AV_CODEC_ID_H264);
  ASSERT_NE(h264, nullptr);
  AVCodecContext* ctx = tvav::avcodec_alloc_context3(h264);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(tvav::avcodec_open2(ctx, h264, nullptr), 0);
  tvav::avcodec_free_context(&ctx);
  EXPECT_EQ(ctx, nullptr);
}

}  // namespace
