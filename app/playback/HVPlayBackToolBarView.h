// A self-contained tool bar for the playback of a first-generation camera channel: a progress slider along its top
// edge and five picture buttons (play/pause, snapshot, sound, recording, full screen), each driving the device
// for its channel directly. No page of the application places it; an owner sets `isPlaying` while video plays.
//
// Threads: main thread; device requests go out from the global queue.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>

#include "app/devices/DeviceInfoModel.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/value_controls.h"
#include "platform/uikit/view_controller.h"
#include "sdk/QLKNimbrelHelperProtocols.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class HVPlayBackToolBarView : public UIView {
 public:
  static std::shared_ptr<HVPlayBackToolBarView> initWithFrame(CGRect frame);
  explicit HVPlayBackToolBarView(CGRect frame) : UIView("HVPlayBackToolBarView", frame) {}

  bool isPlaying = false;
  bool streamViewShow = false;
  bool isLand = false;
  int selectLocalChannel = 1;
  std::shared_ptr<nbrNetWorkHelpDelegate> nbrNWHDelegate;
  std::shared_ptr<::qlkVideoSaveDelegate> qlkVideoSaveDelegate;
  std::shared_ptr<QLKNimbrelSDKCaptureDelegate> qlkCaptureDelegate;
  std::shared_ptr<nbrNetWorkHelpVideoDelegate> videoDelegate;
  std::weak_ptr<UIViewController> operationVC;
  std::shared_ptr<DeviceInfoModel> devicemodel;
  std::string permission;
  std::shared_ptr<UIButton> streamBtn, streamIsLandBtn;
  Json::Value deviceDict;

  std::shared_ptr<UISlider> slider;
  std::shared_ptr<UIButton> buttonWithTag(long tag) const;

  void toolbarBtnClicked(const std::shared_ptr<UIButton>& button);
  void gotoPlayBackContiune();
  void stopPlayBackVideo();
  void CaptureTouchUpInside();
  void gotoAudioMonterWithStatus(bool on);
  void videoSaveWithStatus(bool start);
  void gotoChangeVideoViewWithType(int type);
  bool constyleIsYes() const;

 private:
  void build();
};
