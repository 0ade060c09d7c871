// A small AVPlayer for local video files: an item opens the file off the main thread and becomes ready or
// failed; the player shows frames at the file's pace on the main loop's clock (virtual in tests), draws
// each into its player layer, calls periodic time observers, seeks, and posts the end notification with the
// item. Files are read through the project's FFmpeg with size limits; damaged data fails the item.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/uikit/layer.h"

class NSError;
class NSTimer;
class UIImage;

inline constexpr const char* AVPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";

enum AVPlayerItemStatus {
  AVPlayerItemStatusUnknown = 0,
  AVPlayerItemStatusReadyToPlay = 1,
  AVPlayerItemStatusFailed = 2
};

class AVPlayerItem : public std::enable_shared_from_this<AVPlayerItem> {
 public:
  // Opening starts at once on a background queue; `statusChanged` (main thread) hears when it ends.
  static std::shared_ptr<AVPlayerItem> playerItemWithURL(const std::string& path);
  ~AVPlayerItem();

  std::function<void(AVPlayerItemStatus)> statusChanged;
  AVPlayerItemStatus status() const;
  std::string error() const;
  double duration() const;  // seconds; 0 until ready
  int width() const;
  int height() const;

  // Largest file and picture taken (default 4 GB, 8192x8192).
  static constexpr uint64_t kMaxFileBytes = 4ULL << 30;
  static constexpr int kMaxSide = 8192;

 private:
  friend class AVPlayer;
  friend class AVAssetImageGenerator;
  struct Decoder;
  AVPlayerItem() = default;
  // An item opened on the calling thread, for still pictures; never handed to a player.
  static std::shared_ptr<AVPlayerItem> openedNow(const std::string& path);
  void open();  // background queue
  void fail(const std::string& why);
  // Main thread: the next picture at or after `fromSeconds` (seek first when `seek`), or null at the end.
  std::shared_ptr<UIImage> nextFrame(double& pts);
  bool seek(double seconds);

  std::string path_;
  mutable std::mutex mu_;
  AVPlayerItemStatus status_ = AVPlayerItemStatusUnknown;  // guarded by mu_
  std::string error_;                                      // guarded by mu_
  double duration_ = 0;                                    // guarded by mu_
  int width_ = 0, height_ = 0;                             // guarded by mu_
  double frameSeconds_ = 0.04;                             // guarded by mu_
  std::unique_ptr<Decoder> decoder_;  // made on the background queue before ready, then main thread only
};

struct AVPlayerTimeObserver;

class AVPlayer : public std::enable_shared_from_this<AVPlayer> {
 public:
  static std::shared_ptr<AVPlayer> playerWithPlayerItem(const std::shared_ptr<AVPlayerItem>& item);
  ~AVPlayer();

  std::shared_ptr<AVPlayerItem> currentItem() const { return item_; }
  // Plays once the item is ready (a play before that waits for it).
  void play();
  void pause();
  float rate() const { return rate_; }
  double currentTime() const { return current_; }
  // Shows the frame at `seconds` (clamped to the item) and reports on the main thread.
  void seekToTime(double seconds, std::function<void(bool finished)> completion = nullptr);
  // Calls `block` with the current time every `interval` seconds of play, on the main thread.
  std::shared_ptr<AVPlayerTimeObserver> addPeriodicTimeObserverForInterval(double interval,
                                                                           std::function<void(double)> block);
  void removeTimeObserver(const std::shared_ptr<AVPlayerTimeObserver>& observer);

  // The layer the pictures go to (AVPlayerLayer's contents).
  void setLayer(const std::shared_ptr<CALayer>& layer) { layer_ = layer; }
  std::shared_ptr<UIImage> currentImage() const { return image_; }

 private:
  AVPlayer() = default;
  void scheduleTick();
  void tick();
  void show(const std::shared_ptr<UIImage>& image, double pts);

  std::shared_ptr<AVPlayerItem> item_;
  std::weak_ptr<CALayer> layer_;
  std::shared_ptr<UIImage> image_;
  std::shared_ptr<NSTimer> timer_;
  std::vector<std::shared_ptr<AVPlayerTimeObserver>> observers_;
  float rate_ = 0;
  double current_ = 0;
  bool waitingForItem_ = false;
  bool ended_ = false;
};

// AVPlayerLayer: a layer showing its player's pictures.
class AVPlayerLayer : public CALayer {
 public:
  static std::shared_ptr<AVPlayerLayer> playerLayerWithPlayer(const std::shared_ptr<AVPlayer>& player);
  std::string className() const override { return "AVPlayerLayer"; }
  std::shared_ptr<AVPlayer> player;
};
