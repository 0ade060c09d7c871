// The picture page of connect-library cameras: display mode, night full colour, day and night mode, the
// indicator light and distortion correction, listed from the parameter cache the hub filled. Display mode,
// distortion correction and night colour go to the camera by number (or over the open channel); day and
// night mode and the light go over the open channel; answers come back as text replies with a result.
//
// Threads: main thread; replies arrive on library threads and are handled on the main queue.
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

class HVIPCTurnOtherViewController : public BaseViewController,
                                     public ProgressHUDKeepsBarUsable,
                                     public UITableViewDataSource,
                                     public UITableViewDelegate,
                                     public QLAlertViewDelegate,
                                     public changeCameraStatus {
 public:
  static constexpr long kLedTag = 101, kCameraTag = 102, kNightColorTag = 104;
  // How long "Setting..." waits for the camera's answer before it gives the page its touches back.
  static constexpr double kBusyBoundSeconds = 10;
  enum Kind { kDisplay = 0, kNightColor = 2, kDayNight = 3, kLed = 4, kDistortion = 5 };

  ~HVIPCTurnOtherViewController() override;

  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectLocalChannel = 1;
  bool needConnectDev = false;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  long numberOfSectionsInTableView(UITableView&) override { return static_cast<long>(arrayList.size()); }
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return 1; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 0.0000001; }
  double tableViewHeightForFooterInSection(UITableView&, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

  void turnNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& reply) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  void changCameraStatus(bool inverted) override;
  void setDeviceNightColor(bool on);
  void changDayNightModelWithStatus(bool on);
  void changeCheckBtnStatusWithStatus(bool on);
  void updateNightColorAlert();
  Json::Value deviceDict() const;

  std::shared_ptr<UITableView> tableView;
  std::vector<HVNMoreSettingPtr> allRows, arrayList;
  long directionFlag = 0, MirrorFlag = 0, daynightMode = 0, nLDCEnable = 0;
  bool cameraStatus = false;
  int selectedIndex = 0;
  std::string sendValue;
  bool firstLoad = true;
  int timerCount = 0;
  std::shared_ptr<NSTimer> timer;
  std::shared_ptr<QLAlertView> ledAlert, cameraSetAlart, nightColorAlert;

 private:
  std::shared_ptr<HVIPCTurnOtherViewController> me();
  void getInfo();
  void getSupportOperation();
  void sendByNumber(int operation, int command);
  void handleReply(int type, const Json::Value& reply);
  // "Setting..." over the page until the camera answers, the page leaves or the bound has passed.
  void showSetting();
  void takeSettingDown();
  void showTip(const std::string& button);
  HVNMoreSettingPtr rowAt(long section) const;
  bool awaitingAnswer_ = false;
  unsigned settingRequest_ = 0;  // moves on with every "Setting...", so a bound left from an older one does nothing
};
