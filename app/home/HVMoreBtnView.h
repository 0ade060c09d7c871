// The small card of actions that opens under (or above) a row of the device list: the alarm switch, alarm
// list, playback, cloud, sharing and settings, by the device's kind and the share permissions. Every item but
// the alarm switch is handed back to the delegate by its index; the alarm switch reads and sets the device's
// state itself, through the device SDK facade (door bells through the web).
//
// Threads: created and touched on the main thread. The facade calls its delegate methods on library threads;
// they hop to the main queue for every view and state change.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/uikit/HVSwitch.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/view.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class HVMoreBtnViewButtonClickDelegate {
 public:
  virtual ~HVMoreBtnViewButtonClickDelegate() = default;
  virtual void HVMoreBtnViewButtonClickDelegateClickDelegate(NSIndexPath /*cellIndex*/, int /*index*/, int /*status*/) {
  }
};

class HVMoreBtnView : public UIView,
                      public HVSwitchChangeDelegate,
                      public nbrNetWorkHelpDelegate,
                      public nbrNetWorkHelpTextDataDelegate,
                      public VTLSETDEVICEDelegate {
 public:
  static std::shared_ptr<HVMoreBtnView> initWithFrame(CGRect frame, const std::shared_ptr<DeviceInfoModel>& model);
  explicit HVMoreBtnView(CGRect frame);

  // The item types, in cell order, for a device (the first rule that matches).
  static std::vector<std::string> itemsFor(const DeviceInfoModel& model, bool cloudOffered);
  // The index of an item type in the fixed order ("upDate" is 0 of a gateway).
  static int indexOfType(const std::string& type);

  void changeBackView();
  void btnViewDidClick(UITapGestureRecognizer& recognizer);
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
  void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
  std::shared_ptr<UIImage> getNImageWithLabelText(const std::string& title) const;
  std::shared_ptr<UIImage> getSImageWithLabelText(const std::string& title) const;
  void showConnectBackView();
  void showSettingBackView();
  // The longest a wait overlay keeps the screen when no answer comes (a connection the application ended on going
  // to the background, a device that never answers): the overlay goes and the item stays as it was.
  static constexpr double kOverlayBoundSeconds = 15;

  // Switch and facade answers.
  void HVSwitchChange(bool isOn, int row) override;
  void ConnectMessageCallBackMath(const std::string& message, int localChannel, int resultType) override;
  void RequestTextChatCallback(int window, int deviceType, bool isNvr) override;
  void RequestTextChatStatusCallBack(int window, int status) override;
  void nbrNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& payload) override;
  void turnNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& payload) override;
  void sendStreamInfoChannel(int localChannel) override;
  void VTLSetDevcieCallBack(const Json::Value& reply, int localChannel) override;

  std::weak_ptr<HVMoreBtnViewButtonClickDelegate> delegate;
  std::shared_ptr<DeviceInfoModel> deviceModel;
  NSIndexPath cellIndex;
  std::shared_ptr<UIView> connectBackView;
  std::shared_ptr<UIView> settingBackView;
  Json::Value deviceInfoMuDic = Json::Value(Json::objectValue);
  int isOpenSetMoveAlarm = 0;
  int oneSetType = 0;
  int bellConnectStatus = 0;
  Json::Value paramMuDic = Json::Value(Json::objectValue);
  Json::Value cParaMuDic = Json::Value(Json::objectValue);

  const std::vector<std::string>& typeArr() const { return typeArr_; }
  std::shared_ptr<HVSwitch> alarmSwitch() const { return SV_; }
  std::shared_ptr<UIImageView> tipImage() const { return tipImage_; }
  const Json::Value& mdetectDict() const { return mdetectDict_; }
  bool openMoveAlarm() const { return openMoveAlarm_; }

 private:
  std::shared_ptr<HVMoreBtnView> self();
  // Show state: the switch shown and set, the title under it.
  void showState(bool on, const std::string& titleKey);
  void titleAlpha(double alpha);
  void removeOverlays(bool connect, bool setting);
  // Adds the overlay to the window and ends its wait after kOverlayBoundSeconds; `bound` is its timer.
  void showOverlay(const std::shared_ptr<UIView>& overlay, std::shared_ptr<NSTimer>& bound);
  void readAlarm();
  void readBellConfig();
  void setBell(bool on);
  std::string paramKey() const;

  std::vector<std::string> typeArr_;
  std::shared_ptr<HVSwitch> SV_;
  std::shared_ptr<UIImageView> bgImv_;
  std::shared_ptr<UIImageView> tipImage_;
  std::shared_ptr<UIView> content_;
  Json::Value mdetectDict_ = Json::Value(Json::objectValue);
  bool openMoveAlarm_ = false;
  CGPoint beginPoint_;
  std::shared_ptr<NSTimer> connectBound_;
  std::shared_ptr<NSTimer> settingBound_;
};
