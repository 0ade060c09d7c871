// The live page's circular operation pad in portrait: capture at the top, record on the left, playback on the
// right, PTZ at the bottom and talk in the centre. It checks that its tile is connected, keeps the selected
// state of record and talk, picks tap-to-talk or press-and-hold from the device's talk mode, shows a wave
// while talk is on, and reports every accepted tap to the live page by the button's tag.
//
// Main thread only; the platform's answer to the microphone request is handled on the main queue.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/video/HVVideoView.h"
#include "app/video/QLKChatAudioView.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"

class HVOperationViewClickDelegate {
 public:
  virtual ~HVOperationViewClickDelegate() = default;
  virtual void HVOperationViewClick(int tag) { (void)tag; }
  virtual void singleTalkBtnClick(int start) { (void)start; }
  virtual void operationGetDeviceInfoChannel(int channel) { (void)channel; }
};

class HVOperationView : public UIView {
 public:
  static std::shared_ptr<HVOperationView> initWithFrame(CGRect frame, const std::shared_ptr<DeviceInfoModel>& model);

  std::shared_ptr<UIImageView> OpearitonViewBack, sepLineOne, sepLineTwo;
  std::shared_ptr<UIButton> captureBtn, recordBtn, playbackBtn, ptzBtn, chatBtn;

  std::weak_ptr<HVOperationViewClickDelegate> delegate;
  int selectLocalChannel = 1;
  bool videoTest = false;
  const std::string& permission() const { return permission_; }
  void setPermission(const std::string& permission);
  std::optional<std::string> all_switch;
  int connectStyle = 0;
  std::function<void()> touchBlock;

  void updateFrame();
  void updateChatTargetVideoView(const std::shared_ptr<HVVideoView>& tile);
  void addLongPressEventToChatBtn();
  void touchUpChat();
  void longstartTalk(UILongPressGestureRecognizer& recognizer);
  void captureBtnClick(const std::shared_ptr<UIButton>& sender);
  void playbackBtnClick(const std::shared_ptr<UIButton>& sender);
  void PtzBtnClick(const std::shared_ptr<UIButton>& sender);
  void recordBtnClick(const std::shared_ptr<UIButton>& sender);
  void chatBtnClick(const std::shared_ptr<UIButton>& sender);
  void showAudioPlay();
  void removeAuidoPlay();
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;

  // The talk mode of a tile's device: 1 press-and-hold, 2 tap-to-talk (relay devices always tap).
  static int talkMode(const std::shared_ptr<HVVideoView>& tile);
  std::shared_ptr<QLKChatAudioView> audioView() const { return audioView_; }

 private:
  explicit HVOperationView(CGRect frame);
  void build();
  std::shared_ptr<HVVideoView> tile() const;
  void report(int tag);
  void talkTapAfterPermission();
  static void showMicrophoneAlert();
  static void toast(const std::string& key);

  std::string permission_;
  std::shared_ptr<QLKChatAudioView> audioView_;
  std::shared_ptr<UILabel> chatlable_;
  std::shared_ptr<UILongPressGestureRecognizer> longPress_;
};
