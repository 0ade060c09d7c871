// The picture and light page of a classic or relay-service camera: display mode (upright or inverted), night
// full colour, day and night mode, the indicator light and distortion correction, each listed only when the
// device says it has it.
//
// Threads: main thread; device replies arrive on library threads and are handled on the main queue.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/devsettings/HVCameraSetView.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/table_view.h"

class HVOtherViewController : public BaseViewController,
                              public ProgressHUDKeepsBarUsable,
                              public UITableViewDataSource,
                              public UITableViewDelegate,
                              public VTLSETDEVICEDelegate,
                              public QLAlertViewDelegate,
                              public changeCameraStatus {
 public:
  static constexpr long kLedTag = 101, kCameraTag = 102, kDayNightTag = 103, kNightColorTag = 104;
  enum Row { kDisplay = 0, kNightColor = 2, kDayNight = 3, kLed = 4, kDistortion = 5 };

  ~HVOtherViewController() override;

  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectLocalChannel = 1;
  int type = 0;  // handed over by the hub; nothing here depends on it

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  long numberOfSectionsInTableView(UITableView&) override { return static_cast<long>(arrayList.size()); }
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return 1; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 0.0000001; }
  double tableViewHeightForFooterInSection(UITableView&, long section) override;
  std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView&, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

  void nbrNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& payload) override;
  void VTLSetDevcieCallBack(const Json::Value& reply, int localChannel) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  // Row actions.
  void changCameraStatus(bool inverted) override;
  void changDayNightModelWithStatus(bool on);
  void changeCheckBtnStatusWithStatus(bool on);
  void setNightColorStatus(bool on);
  void nightColorSwitched(bool on);
  void updateNightColorAlert();

  // The cache entry of the device (channel 1), read afresh on every use.
  Json::Value deviceDict() const;

  std::shared_ptr<UITableView> tableView;
  std::vector<HVNMoreSettingPtr> allRows;  // the five rows, kept so their switch states persist
  std::vector<HVNMoreSettingPtr> arrayList;
  bool cameraStatus = false;
  long directionFlag = 0, MirrorFlag = 0, daynightMode = 0, nLDCEnable = 0;
  Json::Value imageAbilityDict{Json::objectValue}, imageParamDict{Json::objectValue}, dncutDict{Json::objectValue};
  int selectedIndex = 0, dayNightModeSelectedIndex = 0;
  std::shared_ptr<QLAlertView> ledAlert, cameraSetAlart, dayNightModeAlert, nightColorAlert;
  std::shared_ptr<NSTimer> timer;
  int timerCount = 0;
  bool firstLoad = true;

 private:
  std::shared_ptr<HVOtherViewController> me();
  bool isRelay() const;
  void buildRows();
  void getInfo();
  void getSupportOperation();
  void getVTLSupportOperation();
  void relayDelegate();
  void handleClassic(int type, const Json::Value& d);
  void handleRelay(const Json::Value& r);
  void showNightColorTip(const std::string& button);
  void stopCountdown();
  void dismissLater();
  HVNMoreSettingPtr rowAt(long section) const;
};
