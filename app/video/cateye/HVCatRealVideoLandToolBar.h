// The cat-eye's tool strip along the bottom of its live video in landscape: collapse, storage album, listen,
// record, capture, talk, open door and stream quality (tags 0 to 7). The strip carries out listen, record,
// capture and open door itself through the live page's operations (`videoVC`) and the device SDK facade, and
// reports album, talk and stream choices, and hold-to-talk, to its delegate.
//
// What the live page does with it: makes it once, hidden, as a strip 90 points high along the bottom edge;
// sets `videoVC`, `selectLocalChannel`, `deviceModel`, `delegate`, `delegateVC` and `connectStyle`; shows it
// in landscape while the selected device's number begins with "C"; sets `selectStream` and calls
// updateStream when the quality is learned or changed; calls changeBtnEnable with "1" and "5" when a single
// window is selected (off for fish-eye devices); calls updateChatTargetVideoView after each parameter reply
// and refreshOpenDoorUserInterface with the window's `supportOpenDoor` once it has a lock binding; sets
// button 3 selected to the recording state; deselects button 5 when two-way talk stops or is refused; calls
// changeAudioBtnWhenDoubleTalk and closeAudioBtnSingleTalk when two-way talk starts and stops.
//
// Main thread only; the capture request leaves from a global queue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/video/HVVideoView.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"
#include "sdk/QLKNimbrelHelperProtocols.h"

class HVCatRealVideoLandClickDelegate {
 public:
  virtual ~HVCatRealVideoLandClickDelegate() = default;
  // 1 storage album, 5 two-way talk (by button 5's selected state), 7 stream quality.
  virtual void HVCatRealVideoLandClick(int tag) { (void)tag; }
  // 1 start hold-to-talk, 0 stop it.
  virtual void singleTalkBtnClick(int start) { (void)start; }
};

// The live page's operations the strip calls directly.
class HVCatLiveActions {
 public:
  virtual ~HVCatLiveActions() = default;
  // Listening to the device's sound on (true) or off.
  virtual void gotoAudioMonterWithStatus(bool on) { (void)on; }
  // Local recording of the selected window on (true) or off.
  virtual void videoSaveWithStatus(bool on) { (void)on; }
  // Opens the door through the gateway lock bound to the cat-eye.
  virtual void openLockClick() {}
};

class HVCatRealVideoLandToolBar : public UIView {
 public:
  static std::shared_ptr<HVCatRealVideoLandToolBar> initWithFrame(CGRect frame);

  std::weak_ptr<HVCatRealVideoLandClickDelegate> delegate;
  std::weak_ptr<HVCatLiveActions> videoVC;
  std::weak_ptr<QLKNimbrelSDKCaptureDelegate> delegateVC;
  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectLocalChannel = 1;
  int connectStyle = 0;
  int selectStream = 0;  // 1 HD, 2 SD, any other value LD
  CGRect selfFrame{};

  // The buttons by tag (null outside 0 to 7).
  std::shared_ptr<UIButton> button(int tag) const;

  void addLongPressEventToChatBtn(const std::shared_ptr<UIButton>& button);
  void operationBtnClicked(const std::shared_ptr<UIButton>& sender);
  void longstartTalk(UILongPressGestureRecognizer& recognizer);
  void updateChatTargetVideoView(const std::shared_ptr<HVVideoView>& tile);
  void touchUpChat();
  void updateStream();
  void changeBtnEnable(bool enable, const std::vector<std::string>& tags);
  void refreshOpenDoorUserInterface(bool supported);
  void changeAudioBtnWhenDoubleTalk();
  void closeAudioBtnSingleTalk();

  // Button side and gap of the strip's layout.
  static double buttonSide();
  static double gap();
  std::shared_ptr<UILongPressGestureRecognizer> longPress() const { return longPress_; }

  explicit HVCatRealVideoLandToolBar(CGRect frame);

 private:
  void build();
  std::shared_ptr<HVVideoView> selectedTile() const;
  void collapseOrExpand(const std::shared_ptr<UIButton>& sender);
  void talkTap(const std::shared_ptr<UIButton>& sender);

  std::vector<std::shared_ptr<UIButton>> buttons_;
  std::shared_ptr<UILongPressGestureRecognizer> longPress_;
};
