// The alarm settings of one cat-eye: alarm type, PIR induction and time, motion detection, cover alarm,
// device mode, open-door and friend alarm, as far as the device has them. Connect-library cat-eyes show the
// parameter cache and change a setting by a numbered operation with an integer value, answered with a result;
// classic cat-eyes are read when the page opens and change a setting by a "key=value" text, after which the
// facade reads them again. Each change waits for its answer at most about 11 s. Turning PIR induction on while
// the application's own alarm push is off offers to turn the account's alarm push on.
//
// Threads: main thread; the facade's and the account's answers arrive on their threads and are handled on the
// main queue, in the order they came.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "BizAccSDK/Account.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVAlarmSettingCell.h"
#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/table_view.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class HVCAlarmSettingViewController : public BaseViewController,
                                      public ProgressHUDKeepsBarUsable,
                                      public UITableViewDataSource,
                                      public UITableViewDelegate,
                                      public QLAlertViewDelegate,
                                      public CheckButtonDelegate,
                                      public QLKPushSwitchDelegate {
 public:
  HVCAlarmSettingViewController();
  ~HVCAlarmSettingViewController() override;

  // --- Set by the opener -----------------------------------------------------------------------------------
  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectLocalChannel = 1;

  // --- Rows and values -------------------------------------------------------------------------------------
  std::vector<HVNMoreSettingPtr> list;        // the rows in display order (see arrayList)
  Json::Value streamDict{Json::objectValue};  // the cache entry (connect-library cat-eyes)
  Json::Value showInfo;                       // the last smart information (classic cat-eyes)
  Json::Value dataDict;
  std::vector<std::string> alertArray, typeValue, MArray, modelTypeArray, modelTypeValue, modelHongwaiValue;
  int selectedIndex = -1, selectedIndexM = 0, selectedPirIndex = 0, selectedModelIndex = -1;

  // --- Change state ----------------------------------------------------------------------------------------
  int setType = 0;    // the picker last opened: 1 alarm type, 2 PIR time, 3 device mode, 4 motion detection
  int alertType = 0;  // 1 while the PIR-time picker is the current one
  int second = 0;
  std::shared_ptr<NSTimer> timer;
  std::shared_ptr<QLAlertView> alarmTypeAlert, mDetectAlert, pirTimeAlert, devieModeAlert, alarmPushAlert;
  std::shared_ptr<UITableView> tableView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Builds the rows and the choice lists (empties and rebuilds `list`).
  std::vector<HVNMoreSettingPtr>& arrayList();
  bool checkVersionSupport();
  // Whether a firmware version text offers the "Immediately" PIR time.
  static bool versionSupportsImmediately(const std::string& version);
  void getCatSupportOperation();
  void getCatSmartInfo();
  void updateDeviceInfoDict(const std::string& key, const Json::Value& value);

  // --- Changes ---------------------------------------------------------------------------------------------
  void startTimeout();
  void stopTimeout();
  void secondRun();
  void showAlarmTypeView();
  void showMDetectView();
  void showPirTimeView();
  void showDevieModeView();
  void confirm(int index);
  void pushTipCheck();
  void alertSureCallBackWithIndex(int index);

  // --- Delegate roles --------------------------------------------------------------------------------------
  void changeBtnStatus(bool isOn, NSIndexPath indexPath) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  void nbrNetWorkHelpTextChatCallBack(int localChannel, int type, const Json::Value& reply) override;
  void turnNetWorkHelpTextChatCallBack(int localChannel, int type, const Json::Value& reply) override;
  void pushSDKCallBack(int result) override;

  // --- Table -----------------------------------------------------------------------------------------------
  long numberOfSectionsInTableView(UITableView& tableView) override;
  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  double tableViewHeightForHeaderInSection(UITableView& tableView, long section) override;
  double tableViewHeightForFooterInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView& tableView, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;

  void BackClick() override;

 private:
  std::shared_ptr<HVCAlarmSettingViewController> self();
  std::weak_ptr<HVCAlarmSettingViewController> weakSelf();
  std::string number() const;
  bool streamStyle() const;  // connection style "1" (the device connect library)
  bool exactStyle(const char* style) const;
  bool pirOn(bool fromShowInfo) const;
  HVNMoreSettingPtr rowAt(NSIndexPath path);
  void spinner();
  void takeTextRole();
  void sendPir(bool on);
  void sendFriend(bool on);
  void sendOpenDoor(bool on);
  void sendText(int type, const std::string& key, bool on);
  void reload();
  void handleReply(int type, const Json::Value& reply);
  void hideAlerts();
};
