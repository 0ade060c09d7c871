/*
 * Plays a short clip made by ffmpeg and checks the player's clock, pictures, end notification and
 * handling of damaged files. An item opens while the loop runs, so a test either waits until its
 * status leaves Unknown or asks for play early and lets it start once ready. Playback advances as
 * the fixture runs the loop, and the times compared allow about one frame, 1/25 s = 0.04 s.
 */
#include "platform/media/video_player.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "platform/uikit/image.h"
#include "testkit/media/media.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class VideoPlayerTest : public tk::UIKitTest {
 protected:
  // A 4 s clip of 25 fps with a key frame every second, made once per process.
  static const std::string& clip() {
    // The lambda runs on the first call only. If ffmpeg fails, the empty string is kept for the
    // rest of the process, which is what the playing tests assert against first.
    static std::string path = [] {
      std::string out = tk::mediaDir() + "/player-clip.mp4";
      std::string codec = tk::ffmpegHasEncoder("libx264") ? "libx264" : "mpeg4";
      int rc =
          tk::runProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=4",
                          "-c:v", codec, "-g", "25", "-pix_fmt", "yuv420p", out});
      return rc == 0 ? out : std::string();
    }();
    return path;
  }
  std::shared_ptr<AVPlayerItem> openItem(const std::string& path) {
    auto item = AVPlayerItem::playerItemWithURL(path);
    // Ends on failure as well as on readiness, so callers check which of the two they got.
    foundation().runUntil([&] { return item->status() != AVPlayerItemStatusUnknown; });
    runUntilIdle();
    return item;
  }
};

TEST_F(VideoPlayerTest, PlaysToTheEndNotificationOnTheLoopsClockWithObserversAndPictures) {
  ASSERT_FALSE(clip().empty());
  auto item = AVPlayerItem::playerItemWithURL(clip());
  std::vector<AVPlayerItemStatus> statuses;
  // Attached before the loop runs, so the first change of status is not missed.
  item->statusChanged = [&](AVPlayerItemStatus s) { statuses.push_back(s); };
  auto player = AVPlayer::playerWithPlayerItem(item);
  auto layer = AVPlayerLayer::playerLayerWithPlayer(player);
  std::vector<double> ticks;
  player->addPeriodicTimeObserverForInterval(1.0, [&](double t) { ticks.push_back(t); });
  int ends = 0;
  auto token = NSNotificationCenter::defaultCenter().addObserverForName(AVPlayerItemDidPlayToEndTimeNotification, item,
                                                                        [&](const NSNotification&) { ++ends; });
  player->play();  // before ready: starts when it is
  foundation().runUntil([&] { return !statuses.empty(); });
  EXPECT_EQ(statuses, std::vector<AVPlayerItemStatus>{AVPlayerItemStatusReadyToPlay});
  EXPECT_NEAR(item->duration(), 4.0, 0.05);
  EXPECT_EQ(item->width(), 320);

  runForMs(1990);
  EXPECT_EQ(ends, 0);
  // At 1.99 s the frame on show is number 49, which starts at 49 * 0.04 = 1.96 s.
  EXPECT_NEAR(player->currentTime(), 1.96, 0.041);
  ASSERT_TRUE(layer->contents);
  EXPECT_EQ(layer->contents->pixelWidth(), 320);
  // 1990 + 2200 = 4190 ms, just past the end of the 4 s clip.
  runForMs(2200);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(player->rate(), 0);
  ASSERT_GE(ticks.size(), 4u);
  // Index and second agree because the first tick comes at the start, not after one interval.
  EXPECT_NEAR(ticks[1], 1.0, 0.041);
  EXPECT_NEAR(ticks[3], 3.0, 0.041);
  // The handler refers to a local counter, so it must not stay registered after the test.
  NSNotificationCenter::defaultCenter().removeObserver(token.get());
}

TEST_F(VideoPlayerTest, SeekShowsTheAskedTimeAndPauseHolds) {
  ASSERT_FALSE(clip().empty());
  auto item = openItem(clip());
  ASSERT_EQ(item->status(), AVPlayerItemStatusReadyToPlay);
  auto player = AVPlayer::playerWithPlayerItem(item);
  bool finished = false;
  player->seekToTime(2.0, [&](bool f) { finished = f; });
  runUntilIdle();
  EXPECT_TRUE(finished);
  EXPECT_DOUBLE_EQ(player->currentTime(), 2.0);
  auto atTwo = player->currentImage();
  ASSERT_TRUE(atTwo);
  player->seekToTime(0.0);
  // Zero would mean a fully transparent pixel, so any other value shows that a picture was drawn.
  EXPECT_NE(player->currentImage()->pixelRGBA(300, 10), 0u);
  player->play();
  runForMs(500);
  player->pause();
  double held = player->currentTime();
  runForMs(1000);
  EXPECT_EQ(player->currentTime(), held);
  player->seekToTime(99);  // clamped to the end
  EXPECT_LE(player->currentTime(), item->duration());
}

TEST_F(VideoPlayerTest, DamagedOrMissingFilesFailTheirItem) {
  std::string dir = foundation().scratch("bad");
  std::vector<uint8_t> whole = tk::readFile(clip());
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty.mp4", {}},
      {"junk.mp4", std::vector<uint8_t>(5000, 0x42)},
      {"head.mp4", std::vector<uint8_t>(whole.begin(), whole.begin() + std::min<size_t>(whole.size(), 600))},
  };
  for (auto& c : cases) {
    tk::writeFile(dir + "/" + c.name, c.bytes);
    auto item = openItem(dir + "/" + c.name);
    EXPECT_EQ(item->status(), AVPlayerItemStatusFailed) << c.name;
    EXPECT_FALSE(item->error().empty());
    auto player = AVPlayer::playerWithPlayerItem(item);
    player->play();
    // Asking a failed item to play is harmless and leaves the rate at 0.
    EXPECT_EQ(player->rate(), 0) << c.name;
  }
  // A missing file also ends as a failed status, so the wait in openItem finishes.
  EXPECT_EQ(openItem(dir + "/none.mp4")->status(), AVPlayerItemStatusFailed);
}

}  // namespace
