// The row of buttons along the bottom of the live page in landscape: fold, playback, listen, record, snapshot,
// talk, privacy mask (in the variant with it) and stream quality. It acts on the selected tile; listening,
// recording, snapshot and playback go to the live page, fold is its own, and talk, privacy and quality are
// reported to the delegate. A long press on talk drives hold-to-talk. Main thread only; the microphone's answer
// is handled on the main queue.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/video/HVLivePageActions.h"
#include "app/video/HVVideoView.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"
#include "sdk/QLKNimbrelHelperProtocols.h"

class HVRealVideoLandClickDelegate {
 public:
  virtual ~HVRealVideoLandClickDelegate() = default;
  virtual void HVRealVideoLandClick(int tag) { (void)tag; }
  virtual void singleTalkBtnClick(int start) { (void)start; }
};

class HVRealVideoLandToolBar : public UIView {
 public:
  static std::shared_ptr<HVRealVideoLandToolBar> initWithFrame(CGRect frame, bool isSupportPrivacyHide);

  std::weak_ptr<HVRealVideoLandClickDelegate> delegate;
  std::weak_ptr<HVLivePageActions> videoVC;
  int selectLocalChannel = 1;
  std::shared_ptr<DeviceInfoModel> deviceModel;
  int connectStyle = 0;
  int selectStream = 0;
  std::weak_ptr<QLKNimbrelSDKCaptureDelegate> delegateVC;
  bool videoTest = false;
  bool isSupportPrivacyHide = false;
  bool showPrivacyHideLandBtn = false;
  std::optional<std::string> all_switch;
  const std::string& permission() const { return permission_; }
  void setPermission(const std::string& permission);
  std::shared_ptr<UIButton> privacyHideLandBtn;
  std::shared_ptr<UIButton> leadLandBtn;

  void updateStream();
  void changeBtnEnable(bool enable, const std::vector<std::string>& tags);
  void updateChatTargetVideoView(const std::shared_ptr<HVVideoView>& tile);
  void changeAudioBtnWhenDoubleTalk();
  void closeAudioBtnSingleTalk();
  void operationBtnClicked(const std::shared_ptr<UIButton>& sender);
  void addLongPressEventToChatBtn(const std::shared_ptr<UIButton>& button);
  void longstartTalk(UILongPressGestureRecognizer& recognizer);
  void touchUpChat();

  std::shared_ptr<UIButton> button(long tag) const;
  std::shared_ptr<UIButton> streamButton() const { return button(isSupportPrivacyHide ? 7 : 6); }
  // The talk mode of a device record: 1 press-and-hold, 2 tap-to-talk.
  static int talkMode(const std::shared_ptr<DeviceInfoModel>& record);

 private:
  explicit HVRealVideoLandToolBar(CGRect frame);
  void build();
  void fold(bool folded);
  void report(int tag);
  std::shared_ptr<HVVideoView> tile() const;
  bool albumRefused();

  std::string permission_;
  CGRect selfFrame = CGRectZero;
  std::vector<std::shared_ptr<UIButton>> buttons_;
};
