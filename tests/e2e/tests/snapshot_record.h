// Checks every family shares: the first picture drawn in the facade's GL view against ffmpeg's decode; listening
// with the audio engine's suppression off; the snapshot and the recording.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "QLKPlayerSDK/QLKNPlayer.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/image.h"
#include "sdk/QLKNimbrelManagerHelper.h"
#include "sdk/QLKNimbrelSDK.h"
#include "sdk/tests/picture_compare.h"
#include "testkit/facade/recording_screen.h"
#include "testkit/media/media.h"
#include "tests/e2e/tests/world.h"

namespace e2e {

// Whether a present holds a picture. The view makes its frame buffer once it is laid out in the screen,
// after its first picture was drawn (into no buffer); a pull without a picture that follows (a frame skipped
// while the player waits for a key frame, as an overloaded queue makes it) presents the new buffer before a
// picture was drawn into it: all zero bytes.
inline bool holdsPicture(const EAGLLayerContents& c) {
  return std::any_of(c.rgba.begin(), c.rgba.end(), [](uint8_t b) { return b != 0; });
}

// The first picture drawn in the channel's GL view is one of the clip's pictures as ffmpeg decodes them.
template <class Frames>
void expectFirstPictureMatches(const std::shared_ptr<QLKNimbrelManagerHelper>& h, int width, const Frames& ref) {
  auto layer = h->glView()->kxOpenGLView()->layer();
  EAGLLayerContents contents;
  ASSERT_TRUE(pumpUntil([&] { return layer->presentCount() >= 1 && holdsPicture(contents = layer->contents()); },
                        kLoadedBoundMs))
      << "no picture drawn in " << layer->presentCount() << " presents";
  ASSERT_EQ(contents.width, width);
  double best = 0;
  for (const auto& f : ref) best = std::max(best, ftest::psnrAgainst(contents, f));
  EXPECT_GE(best, 30.0);
}

// Listening on the channel with echo cancelling and noise suppression off, so what plays is the decoded sound.
inline void listenPlainly(const std::shared_ptr<QLKNimbrelManagerHelper>& h, int localChannel) {
  QLKNimbrelSDK::shareQLKNimbrelSDK()->OperateAudio(1, localChannel);
  ASSERT_TRUE(h->isAudioListening);
  QLKNPlayer& engine = QLKNPlayer::shareQLKNPlayer();
  engine.setIsDenoise(false);
  engine.setIsAec(false);
  engine.initPlayer();
  h->changeNplayerVolume(1.0f);
}

// The facade's snapshot and recording: the next picture comes back as an image of the clip's width that saves
// as a JPEG, and three seconds of the live stream make a file that ffprobe reads as H.264 of that width,
// starting at a key frame.
inline void expectSnapshotAndRecording(const std::shared_ptr<QLKNimbrelManagerHelper>& h,
                                       const std::shared_ptr<tk::RecordingScreen>& screen, int localChannel,
                                       int width) {
  h->setQLKNimbrelSDKCaptureDelegate(screen);
  h->startWithCaptureImage();
  ASSERT_TRUE(pumpUntil([&] { return !screen->named("captureImageCallBack").empty(); }));
  auto img = screen->lastImage();
  ASSERT_TRUE(img);
  EXPECT_EQ(int(img->size().width), width);
  const std::vector<uint8_t> jpeg = UIImageJPEGRepresentation(img, 0.9);
  ASSERT_GE(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);

  tv::media::setPhotoAuthorization(PHAuthorizationStatusAuthorized);
  NSUserDefaults::standardUserDefaults().setObject(Json::Value("e2e"), "userId");
  auto& sdk = *QLKNimbrelSDK::shareQLKNimbrelSDK();
  sdk.operationPlayVideo(true, localChannel);
  ASSERT_TRUE(pumpUntil([&] { return !screen->named("videoStartCallBack").empty(); }));
  const std::string path = sdk.savePath();
  // Three seconds, and on a loaded machine until the stream has brought about two seconds of pictures (drawn
  // in the channel's view) since the start, so the file's length follows the stream and not the clock.
  auto layer = h->glView()->kxOpenGLView()->layer();
  const auto drawnAtStart = layer->presentCount();
  const auto recordUntil = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  pumpUntil(
      [&] { return std::chrono::steady_clock::now() > recordUntil && layer->presentCount() >= drawnAtStart + 50; },
      kLoadedBoundMs);
  sdk.operationPlayVideo(false, localChannel);
  ASSERT_TRUE(pumpUntil([&] { return !screen->named("videoEndCallBack").empty(); }));
  const Json::Value probe = tk::ffprobe(path);
  ASSERT_FALSE(probe.isNull()) << path;
  const Json::Value video = tk::probeStream(probe, "video");
  EXPECT_EQ(video["codec_name"].asString(), "h264") << path;
  EXPECT_EQ(video["width"].asInt(), width);
  // A recording begins at a key frame (one a second): at least the second after it is in the file.
  EXPECT_GE(std::atoi(video["nb_read_frames"].asString().c_str()), 5);
}

}  // namespace e2e
