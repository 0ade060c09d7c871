// The local video players: the tool bar (play/pause, elapsed time, slider, total time), the whole-page player
// of a just-made recording (a band of picture above the middle, the tool bar below, back at the top left) and
// the album video player's container (the picture over the whole view, the tool bar along the bottom, back and
// save, a tap hides and shows the controls). Both call their back handler 0.8 s after the file ends, inert in
// between.
//
// Threads: main thread (the media player reports there).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/notification_center.h"
#include "platform/media/video_player.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/value_controls.h"
#include "platform/uikit/view.h"

namespace localvideo {

class VideoPlayerToolsViewDelegate {
 public:
  virtual ~VideoPlayerToolsViewDelegate() = default;
  // The play/pause button's new selected state (YES: paused).
  virtual void playButtonWithStates(bool) {}
};

// The local players' tool bar.
class VideoPlayerToolsView : public UIImageView {
 public:
  explicit VideoPlayerToolsView(CGRect frame);
  void build();
  void playClicked();
  std::shared_ptr<UIButton> playButton;
  std::shared_ptr<UISlider> progressSr;
  std::shared_ptr<UILabel> cTime, lTime;
  std::weak_ptr<VideoPlayerToolsViewDelegate> delegate;
};

// "%02ld:%02ld": whole minutes (never carried into hours) and seconds.
std::string playerTimeText(double seconds);

}  // namespace localvideo

class AVRecordMediePlayerView : public UIView, public localvideo::VideoPlayerToolsViewDelegate {
 public:
  explicit AVRecordMediePlayerView(CGRect frame);
  ~AVRecordMediePlayerView() override;
  static std::shared_ptr<AVRecordMediePlayerView> initWithFrame(CGRect frame);

  void setUrlVideo(const std::string& path);
  void setBackButtonHandler(std::function<void()> handler) { backButtonHandler = std::move(handler); }
  void backDidClicked();
  void playButtonWithStates(bool paused) override;
  void vpc_sliderTouchBegin();
  void vpc_sliderValueChanged();
  void vpc_sliderTouchEnd();
  void vpc_setTimeLabel();
  void vpc_playbackFinished();
  // One periodic update at time `t` (seconds).
  void periodicUpdate(double t);

  std::shared_ptr<AVPlayer> player;
  std::shared_ptr<CALayer> playerLayer;
  std::shared_ptr<localvideo::VideoPlayerToolsView> vpToolsView;
  std::shared_ptr<UIButton> backButton;
  std::shared_ptr<AVPlayerTimeObserver> playbackObserver;
  std::function<void()> backButtonHandler;

 protected:
  AVRecordMediePlayerView(const std::string& className, CGRect frame);
  virtual void buildMembers();
  void wirePlayer(const std::string& path);
  double duration() const;
  std::shared_ptr<AVPlayerItem> item_;
  std::shared_ptr<NSNotificationObserver> endObserver_;
};

class VideoPlayerContainerView : public AVRecordMediePlayerView {
 public:
  explicit VideoPlayerContainerView(CGRect frame);
  static std::shared_ptr<VideoPlayerContainerView> initWithFrame(CGRect frame);
  void setSaveButtonHandler(std::function<void()> handler) { saveButtonHandler = std::move(handler); }
  void saveButtonClick();
  void showviewTap();
  std::shared_ptr<UIButton> saveButton;
  std::function<void()> saveButtonHandler;

 protected:
  void buildMembers() override;
};
