// The row of eight image buttons over the bottom of a door bell's live video in landscape: fold, capture, record,
// listen, reply, warning sound, voice change and talk. It checks the video tile of its local channel, sends the
// capture itself and hands every other action to its owner or its delegate. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/video/HVRealVideoLandToolBar.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"

class HVVideoView;
class QLKNimbrelSDKCaptureDelegate;

// What the bar asks of its owner (the door bell's call and live screen).
class HVBellLandToolOwner {
 public:
  virtual ~HVBellLandToolOwner() = default;
  virtual void landOnlyClickVideoSaveWithStatus(bool on) { (void)on; }
  virtual void lisionStatus(bool on) { (void)on; }
  virtual void repyButtonClick() {}
  virtual void alertSoundStatus(bool on) { (void)on; }
  virtual void changeSoundButtonClick() {}
};

class HVBellLandToolView : public UIView {
 public:
  static std::shared_ptr<HVBellLandToolView> initWithFrame(CGRect frame);

  std::weak_ptr<HVRealVideoLandClickDelegate> delegate;
  // The owner (the screen that holds the bar), weak like the live page's bar, so the two never keep each other.
  std::weak_ptr<HVBellLandToolOwner> videoVC;
  std::weak_ptr<QLKNimbrelSDKCaptureDelegate> delegateVC;
  int selectLocalChannel = 1;
  std::shared_ptr<DeviceInfoModel> deviceModel;
  bool videoTest = false;

  void operationBtnClicked(const std::shared_ptr<UIButton>& sender);
  void changeBtnEnable(bool enable, const std::vector<std::string>& tags);
  void addLongPressEventToChatBtn(const std::shared_ptr<UIButton>& button);
  void updateChatTargetVideoView(const std::shared_ptr<HVVideoView>& tile);
  void touchUpChat();
  void longstartTalk(UILongPressGestureRecognizer& recognizer);
  void changeAudioBtnWhenDoubleTalk();
  void closeAudioBtnSingleTalk();
  std::shared_ptr<UIButton> button(long tag) const;
  CGRect selfFrame() const { return selfFrame_; }

 private:
  explicit HVBellLandToolView(CGRect frame);
  void build();
  void fold(bool folded);
  std::shared_ptr<HVVideoView> tile() const;
  bool albumRefused();

  CGRect selfFrame_ = CGRectZero;
  std::vector<std::shared_ptr<UIButton>> buttons_;
};
