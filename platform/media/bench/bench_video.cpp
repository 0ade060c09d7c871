// Figure of the local video player, beside an anchor measured in the same run: playing a 4 s 1280x720
// MP4 at 25 fps to its end on a virtual clock, so the run takes only the decoding and showing of its 100
// pictures (anchor: the clip's own 4 s of real time; the ratio is how many times faster than needed).
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/foundation/notification_center.h"
#include "platform/media/video_player.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/media/media.h"

int main() {
  tk::FoundationScope scope;
  std::string clip = tk::mediaDir() + "/bench-720p.mp4";
  std::string codec = tk::ffmpegHasEncoder("libx264") ? "libx264" : "mpeg4";
  if (tk::runProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25:duration=4",
                      "-c:v", codec, "-g", "25", "-pix_fmt", "yuv420p", clip}) != 0) {
    std::printf("cannot make the clip\n");
    return 1;
  }
  auto item = AVPlayerItem::playerItemWithURL(clip);
  scope.runUntil([&] { return item->status() != AVPlayerItemStatusUnknown; });
  if (item->status() != AVPlayerItemStatusReadyToPlay) {
    std::printf("the clip does not open: %s\n", item->error().c_str());
    return 1;
  }
  auto player = AVPlayer::playerWithPlayerItem(item);
  int ends = 0;
  auto token = NSNotificationCenter::defaultCenter().addObserverForName(AVPlayerItemDidPlayToEndTimeNotification, item,
                                                                        [&](const NSNotification&) { ++ends; });
  auto t0 = std::chrono::steady_clock::now();
  player->play();
  scope.runUntil([&] { return ends > 0; }, 10000);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  NSNotificationCenter::defaultCenter().removeObserver(token);
  if (ends == 0) {
    std::printf("the clip did not reach its end\n");
    return 1;
  }
  std::printf("%-44s %8.1f fps  (%.3f s for 4 s of video)   anchor 25 fps   ratio=%7.1fx\n",
              "MP4 play rate, 1280x720 at 25 fps", 100 / wall, wall, 4.0 / wall);
  return 0;
}
