// Remote playback through the facade: playback pictures go to the playback view (never to the live one),
// are spaced a frame interval apart in real time, and a channel paced that way still disconnects at once.
#include <chrono>
#include <thread>

#include "NPlayer/view/GlView.h"
#include "QLKPlayerSDK/HVPlayer.h"
#include "platform/uikit/view.h"
#include "sdk/tests/facade_rig.h"
#include "sdk/tests/picture_compare.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"

namespace {

using ftest::FacadeTest;

TEST_F(FacadeTest, RemotePlaybackDrawsIntoItsOwnViewAndDisconnectWakesItsPacing) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_TRUE(clip);
  auto ref = tk::ffmpegDecodeYuv(clip->esPath, clip->width, clip->height);
  ASSERT_GE(ref.size(), 20u);
  auto live = std::make_shared<UIView>(CGRectMake(0, 0, clip->width, clip->height));
  auto playback = std::make_shared<UIView>(CGRectMake(0, 0, clip->width, clip->height));
  auto h = open(6, "ABC44", live);
  ftest::runMain();
  const int id = h->playerID;
  qlk().connectChange(id, 1, "");
  ftest::runMain();  // the pull loops start
  ASSERT_TRUE(h->isConnectVideo);

  sdk().setPlayBackVideoView(playback, 6);
  auto pb = h->glPlayBackView();
  ASSERT_TRUE(pb);
  EXPECT_EQ(h->playBackShowView(), playback);
  sdk().addPlayBackViewToSuperView(6);
  h->getPlayBackVideoData();

  auto header = tk::classicStreamHeader(0x10, uint32_t(clip->width), uint32_t(clip->height), true, 1, 25, 1, 2);
  header[62] = uint8_t(clip->frames.size());
  qlk().playData(id, 8, header, 0, 0, 0);
  h->fps = 40;  // 25 pictures a second

  auto pbLayer = pb->kxOpenGLView()->layer();
  auto liveLayer = h->glView()->kxOpenGLView()->layer();
  size_t fed = 0;
  auto feedUntil = [&](const std::function<bool()>& done) {
    for (; fed < clip->frames.size() && !done(); ++fed) {
      qlk().playData(id, clip->key[fed] ? 1 : 2, clip->frames[fed], int(fed), int(fed * 40), int(fed));
      for (int i = 0; i < 200 && !done() && fed >= 8; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  };
  ASSERT_TRUE(feedUntil([&] { return pbLayer->presentCount() >= 3; }));
  EXPECT_EQ(liveLayer->presentCount(), 0u);  // nothing of the playback reaches the live view
  EAGLLayerContents contents = pbLayer->contents();
  ASSERT_EQ(contents.width, clip->width);
  double best = 0;
  for (size_t i = 0; i < std::min(ref.size(), fed + 1); ++i)
    best = std::max(best, ftest::psnrAgainst(contents, ref[i]));
  EXPECT_GE(best, 30.0);
  ftest::runMain();
  EXPECT_TRUE(h->playBackViewAttached());
  EXPECT_TRUE(screen->waitFor("OutVideoFrameDataCallBack"));

  sdk().hiddenOpenPlayBackGLView(6);
  EXPECT_FALSE(h->playBackViewAttached());
  h->getPlayBackVideoData();

  // A long frame interval: the loop waits in its pacing, and disconnect wakes it rather than the clock.
  h->fps = 60'000;
  const uint64_t before = pbLayer->presentCount();
  ASSERT_TRUE(feedUntil([&] { return pbLayer->presentCount() > before; }));
  EXPECT_TRUE(sdk().disconnect(6));
  EXPECT_EQ(h->connectStatus, 0);
  EXPECT_EQ(HVPlayer_Destory(id), -1);  // destroyed by the disconnect
  EXPECT_FALSE(h->glPlayBackView());
  ftest::runMain();
}

// A playback left without the device's end report (the page gave up waiting): ordering live media again
// brings the channel's player back to live, so the live pictures the device sends are drawn again.
TEST_F(FacadeTest, LiveMediaOrderedAgainAfterAnUnendedPlaybackDrawsLivePictures) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_TRUE(clip);
  auto live = std::make_shared<UIView>(CGRectMake(0, 0, clip->width, clip->height));
  auto h = open(7, "ABC45", live);
  ftest::runMain();
  const int id = h->playerID;
  qlk().connectChange(id, 1, "");
  ftest::runMain();  // the pull loops start
  ASSERT_TRUE(h->isConnectVideo);
  sdk().QLKOrderRealtimeMediaData(true, 7);
  sdk().QLKOrderRealtimeMediaData(false, 7);  // the live page hands the channel to playback
  h->getPlayBackVideoData();
  sdk().setVideoView(live, 7);  // the playback page's leave gives the tile back to live video

  sdk().QLKOrderRealtimeMediaData(true, 7);  // no end report came: live media is ordered all the same
  ftest::raiseFromLibraryThread([&] {
    qlk().normalData(id, 8,
                     tk::classicStreamHeader(0x10, uint32_t(clip->width), uint32_t(clip->height), true, 1, 25, 0));
  });
  auto liveLayer = h->glView()->kxOpenGLView()->layer();
  size_t fed = 0;
  for (; fed < clip->frames.size() && liveLayer->presentCount() < 3; ++fed) {
    qlk().normalData(id, clip->key[fed] ? 1 : 2, clip->frames[fed]);
    for (int i = 0; i < 100 && liveLayer->presentCount() < 3 && fed >= 8; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GE(liveLayer->presentCount(), 3u);
  EXPECT_TRUE(sdk().disconnect(7));
  ftest::runMain();
}

// A page opened from home connects the channel and shows its playback in the tile where live pictures would go:
// it hides the live picture before the first live picture came, and the player takes live pictures again only
// when the playback ends. That first live picture stays out of the tile (it lay beneath the still last playback
// picture, fed and unseen).
TEST_F(FacadeTest, ALivePictureHiddenForAPlaybackStaysOutOfTheTileAfterThePlaybackEnds) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_TRUE(clip);
  auto tile = std::make_shared<UIView>(CGRectMake(0, 0, clip->width, clip->height));
  auto h = open(8, "ABC46", tile);
  ftest::runMain();
  const int id = h->playerID;
  qlk().connectChange(id, 1, "");
  ftest::runMain();  // the pull loops start, no live picture yet
  ASSERT_TRUE(h->isConnectVideo);
  sdk().setPlayBackVideoView(tile, 8);
  sdk().hiddenOpenGLView(8);
  h->getPlayBackVideoData();
  h->stopPlayBack();  // the end report puts the player back to live

  ftest::raiseFromLibraryThread([&] {
    qlk().normalData(id, 8,
                     tk::classicStreamHeader(0x10, uint32_t(clip->width), uint32_t(clip->height), true, 1, 25, 0));
  });
  auto surface = h->glView()->kxOpenGLView();
  auto liveLayer = surface->layer();
  size_t fed = 0;
  auto feed = [&](uint64_t pictures) {
    const uint64_t until = liveLayer->presentCount() + pictures;
    for (; fed < clip->frames.size() && liveLayer->presentCount() < until; ++fed) {
      qlk().normalData(id, clip->key[fed] ? 1 : 2, clip->frames[fed]);
      for (int i = 0; i < 100 && liveLayer->presentCount() < until && fed >= 8; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ftest::runMain();
    return liveLayer->presentCount() >= until;
  };
  ASSERT_TRUE(feed(3));
  EXPECT_TRUE(surface->superview() != tile);
  EXPECT_TRUE(tile->subviews().empty());

  EXPECT_TRUE(sdk().disconnect(8));
  ftest::runMain();
}

// A playback page left after the device reported the playback's start but before its next picture: the page hides
// the playback picture and gives the tile back to live video at once, while the device, not yet told to stop,
// still sends playback pictures for a while. Those stay out of the tile; the attach the start report asked for was
// for the page that left (the playback view stood over the live one, a still last frame over the live picture).
// Before the hide, the next playback picture attaches as usual; shown again, it comes back with its next picture.
TEST_F(FacadeTest, APlaybackPictureHiddenBeforeItsAttachStaysOutOfTheTile) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_TRUE(clip);
  auto tile = std::make_shared<UIView>(CGRectMake(0, 0, clip->width, clip->height));
  auto h = open(9, "ABC47", tile);
  ftest::runMain();
  const int id = h->playerID;
  qlk().connectChange(id, 1, "");
  ftest::runMain();  // the pull loops start
  ASSERT_TRUE(h->isConnectVideo);
  sdk().setPlayBackVideoView(tile, 9);
  auto pb = h->glPlayBackView();
  ASSERT_TRUE(pb && pb->kxOpenGLView());
  h->getPlayBackVideoData();
  auto header = tk::classicStreamHeader(0x10, uint32_t(clip->width), uint32_t(clip->height), true, 1, 25, 1, 2);
  header[62] = uint8_t(clip->frames.size());
  qlk().playData(id, 8, header, 0, 0, 0);
  h->fps = 0;  // no pacing

  auto surface = pb->kxOpenGLView();
  auto layer = surface->layer();
  size_t fed = 0;
  auto feed = [&](uint64_t pictures) {
    const uint64_t until = layer->presentCount() + pictures;
    for (; fed < clip->frames.size() && layer->presentCount() < until; ++fed) {
      qlk().playData(id, clip->key[fed] ? 1 : 2, clip->frames[fed], int(fed), int(fed * 40), int(fed));
      for (int i = 0; i < 100 && layer->presentCount() < until && fed >= 8; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ftest::runMain();
    return layer->presentCount() >= until;
  };
  // The start report asks for the attach, and the next picture makes it.
  sdk().addPlayBackViewToSuperView(9);
  ASSERT_TRUE(feed(2));
  EXPECT_EQ(surface->superview(), tile);
  EXPECT_TRUE(h->playBackViewAttached());

  // A start report (the next recording) and the leave before its picture: hidden, the live picture given the tile.
  sdk().addPlayBackViewToSuperView(9);
  sdk().setVideoView(tile, 9);
  sdk().hiddenOpenPlayBackGLView(9);
  EXPECT_TRUE(surface->superview() != tile);
  sdk().setVideoView(tile, 9);  // the live page appears again
  ASSERT_TRUE(feed(3));         // the device's playback pictures go on coming
  EXPECT_TRUE(surface->superview() != tile);
  EXPECT_FALSE(h->playBackViewAttached());

  // A page that shows the playback again gets it back with its next picture.
  sdk().addPlayBackViewToSuperView(9);
  ASSERT_TRUE(feed(2));
  EXPECT_EQ(surface->superview(), tile);

  EXPECT_TRUE(sdk().disconnect(9));
  ftest::runMain();
}

}  // namespace
