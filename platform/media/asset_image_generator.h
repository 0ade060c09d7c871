// Still frames of local videos (covers, thumbnails): AVURLAsset names the file, AVAssetImageGenerator
// decodes the picture shown at a time. Synchronous, callable from any thread (album pages make covers on a
// background queue); each call opens the file on its own, within the video player's size limits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class UIImage;

struct CMTime {
  int64_t value = 0;
  int32_t timescale = 0;  // 0: invalid
};
inline CMTime CMTimeMake(int64_t value, int32_t timescale) { return {value, timescale}; }
CMTime CMTimeMakeWithSeconds(double seconds, int32_t preferredTimescale);
// NaN for an invalid time.
double CMTimeGetSeconds(CMTime time);

class AVURLAsset {
 public:
  static std::shared_ptr<AVURLAsset> URLAssetWithURL(const std::string& path);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class AVAssetImageGenerator {
 public:
  static std::shared_ptr<AVAssetImageGenerator> assetImageGeneratorWithAsset(const std::shared_ptr<AVURLAsset>& asset);
  bool appliesPreferredTrackTransform = false;  // local files carry no rotation here
  // Pictures larger than this (either side; 0: no limit) are scaled down to fit, keeping their shape.
  double maximumWidth = 0, maximumHeight = 0;

  // copyCGImageAtTime:actualTime:error: — the picture on screen at `time` (the last one starting at or
  // before it; the first picture for an earlier time, the last for a later one), or nil with `error` set
  // for a missing, damaged or too large file or an invalid time.
  std::shared_ptr<UIImage> copyCGImageAtTime(CMTime time, CMTime* actualTime = nullptr, std::string* error = nullptr);

 private:
  std::shared_ptr<AVURLAsset> asset_;
};
