/*
 * Decodes one still picture of a local video at a requested time and shrinks it when it exceeds
 * the generator's limits. The time travels as a value over a timescale and is turned into seconds
 * for seeking; a timescale that is not positive becomes NaN, which ends the request before the
 * file is opened. Frames are then read forward from the seek point until one starts after the
 * target.
 */
#include "platform/media/asset_image_generator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/media/video_player.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/image.h"

CMTime CMTimeMakeWithSeconds(double seconds, int32_t preferredTimescale) {
  if (!std::isfinite(seconds) || preferredTimescale <= 0) return {};
  // 1.5 s at a timescale of 600 becomes 900/600.
  return {std::llround(seconds * preferredTimescale), preferredTimescale};
}

double CMTimeGetSeconds(CMTime time) {
  return time.timescale > 0 ? double(time.value) / time.timescale : std::numeric_limits<double>::quiet_NaN();
}

std::shared_ptr<AVURLAsset> AVURLAsset::URLAssetWithURL(const std::string& path) {
  auto asset = std::make_shared<AVURLAsset>();
  asset->path_ = path;
  return asset;
}

std::shared_ptr<AVAssetImageGenerator> AVAssetImageGenerator::assetImageGeneratorWithAsset(
    const std::shared_ptr<AVURLAsset>& asset) {
  auto g = std::make_shared<AVAssetImageGenerator>();
  g->asset_ = asset;
  return g;
}

std::shared_ptr<UIImage> AVAssetImageGenerator::copyCGImageAtTime(CMTime time, CMTime* actualTime, std::string* error) {
  auto failed = [&](const std::string& why) -> std::shared_ptr<UIImage> {
    if (error) *error = why;
    return nullptr;
  };
  const double at = CMTimeGetSeconds(time);
  if (!asset_ || std::isnan(at)) return failed("invalid time");
  // An item of our own, opened on this thread and never shown to a player.
  auto item = AVPlayerItem::openedNow(asset_->path());
  if (item->status() != AVPlayerItemStatusReadyToPlay) return failed(item->error());
  const double target = std::max(0.0, at);
  if (target > 0) item->seek(target);
  // Pictures from the key frame before the time up to the one on screen at it.
  std::shared_ptr<UIImage> shown;
  double shownPts = 0;
  for (;;) {
    double pts = 0;
    auto picture = item->nextFrame(pts);
    if (!picture) break;
    // The first picture is taken whatever its time. With pictures at 0.00, 0.04 and 0.08 and a
    // target of 0.05, 0.08 stops the loop and 0.04 is returned; the small margin absorbs rounding
    // in the times.
    if (shown && pts > target + 1e-6) break;
    shown = picture;
    shownPts = pts;
  }
  if (!shown) return failed("no picture at that time");
  if (actualTime) *actualTime = CMTimeMakeWithSeconds(shownPts, 600);
  CGSize size = shown->size();
  double scale = 1;
  // One factor serves both sides: 1920x1080 under limits of 480 and 480 gives 0.25 and 0.44, so
  // 0.25 wins and the result is 480x270.
  if (maximumWidth > 0 && size.width > maximumWidth) scale = std::min(scale, maximumWidth / size.width);
  if (maximumHeight > 0 && size.height > maximumHeight) scale = std::min(scale, maximumHeight / size.height);
  if (scale >= 1) return shown;
  CGSize fit =
      CGSizeMake(std::max(1.0, std::round(size.width * scale)), std::max(1.0, std::round(size.height * scale)));
  UIGraphicsBeginImageContextWithOptions(fit, true, 1);
  shown->drawInRect(CGRectMake(0, 0, fit.width, fit.height));
  auto small = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return small ? small : failed("cannot scale the picture");
}
