// The cat-eye's operation pad under its live video in portrait: capture at the top, record on the left, open
// door on the right, the cat-eye's storage album at the bottom and talk in the centre. The pad decides only
// whether the selected window is connected, which talk mode the device uses, the selected state of its talk
// and record buttons and the talk feedback on the talk button; every device action is the delegate's (the
// live page), told as a button tag or as a start and stop of hold-to-talk.
//
// What the live page does with it: makes it with initWithFrame (hidden), sets `delegate`, `connectStyle`,
// `selectLocalChannel`, calls updateFrame, sets `touchBlock`, adds it to its view; shows it instead of the
// camera pad while the selected window's device number begins with "C" in portrait; calls updateChatTarget
// after each parameter reply of the selected window; sets `recordBtn` selected to the recording state after
// each start and stop; deselects `chatBtn` and calls removeAuidoPlay when two-way talk stops or is refused;
// sets `openDoorBtn` enabled to the window's `supportOpenDoor` once the window has a lock binding; enables or
// disables the buttons when it switches between one window and many.
//
// Main thread only; the platform's answers to the microphone request are handled on the main queue.
#pragma once

#include <functional>
#include <memory>

#include "app/devices/DeviceInfoModel.h"
#include "app/video/HVVideoView.h"
#include "app/video/QLKChatAudioView.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"

class HVCatOperationViewClickDelegate {
 public:
  virtual ~HVCatOperationViewClickDelegate() = default;
  // 100 capture, 101 record (by `recordBtn`'s selected state), 102 open door, 103 storage album, 104 talk (by
  // `chatBtn`'s selected state).
  virtual void HVCatOperationViewClick(int tag) { (void)tag; }
  // 1 start hold-to-talk, 0 stop it.
  virtual void singleTalkBtnClick(int start) { (void)start; }
};

class HVCatOperationView : public UIView {
 public:
  // The pad of the interface file "HVCatOperationView" at `frame`; the record is not used.
  static std::shared_ptr<HVCatOperationView> initWithFrame(CGRect frame, const std::shared_ptr<DeviceInfoModel>& model);

  std::shared_ptr<UIImageView> OpearitonViewBack, sepLineOne, sepLineTwo;
  std::shared_ptr<UIButton> captureBtn, recordBtn, openDoorBtn, fileManagerBtn, chatBtn;
  std::weak_ptr<HVCatOperationViewClickDelegate> delegate;
  int selectLocalChannel = 1;
  int connectStyle = 0;
  std::shared_ptr<DeviceInfoModel> deviceModel;
  std::function<void()> touchBlock;

  // Lays the pad out for the bar's size, prepares the talk button and disables the open-door button.
  void updateFrame();
  // Applies the touch-down rule of the talk button again (after the device's parameters changed).
  void updateChatTarget();
  void addLongPressEventToChatBtn();
  void longstartTalk(UILongPressGestureRecognizer& recognizer);
  void chatBtnClick(const std::shared_ptr<UIButton>& sender);
  void recordBtnClick(const std::shared_ptr<UIButton>& sender);
  // The forwarding actions of capture, open door and storage album.
  void captureBtnClick(const std::shared_ptr<UIButton>& sender);
  void playbackBtnClick(const std::shared_ptr<UIButton>& sender);
  void PtzBtnClick(const std::shared_ptr<UIButton>& sender);
  void touchUpChat();
  void showAudioPlay();
  void removeAuidoPlay();
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;

  // The selected window's tile (null when the manager has none at that channel) and its talk mode.
  std::shared_ptr<HVVideoView> selectedTile() const;
  long selectedTalkMode() const;
  std::shared_ptr<QLKChatAudioView> audioView() const { return audioView_; }
  std::shared_ptr<UILabel> chatLabel() const { return chatlable_; }
  std::shared_ptr<UILongPressGestureRecognizer> longPress() const { return longPress_; }

  explicit HVCatOperationView(CGRect frame);

 private:
  void report(int tag);
  void talkTap();

  std::shared_ptr<QLKChatAudioView> audioView_;
  std::shared_ptr<UILabel> chatlable_;
  std::shared_ptr<UILongPressGestureRecognizer> longPress_;
};
