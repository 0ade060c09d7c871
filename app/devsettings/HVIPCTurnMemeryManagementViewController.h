// The storage page of connect-library cameras: the card, the record mode and interval, formatting and the
// firmware upgrade, every value read from and written to the parameter cache one at a time, every operation
// sent by device number (or over the live page's open channel). The upgrade polls the download every 1.5 s
// and, 3 s after the camera accepts the firmware, returns to the root page; going to the background during
// the download cancels it.
//
// Threads: main thread; replies arrive on library threads and are handled on the main queue.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/devices/UpgradeFollower.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/alert.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class HVIPCTurnMemeryManagementViewController : public BaseViewController,
                                                public ProgressHUDKeepsBarUsable,
                                                public UITableViewDataSource,
                                                public UITableViewDelegate,
                                                public QLAlertViewDelegate,
                                                public UIAlertViewDelegate {
 public:
  static constexpr long kRecordTag = 101, kTimeTag = 102, kFormatTag = 103, kNoCardTag = 105, kVersionTag = 100;
  static constexpr double kPollSeconds = 1.5, kBackAfterSeconds = 3.0;

  std::shared_ptr<DeviceInfoModel> deviceModel;
  bool needConnectDev = false;
  int selectLocalChannel = 1;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  long numberOfSectionsInTableView(UITableView&) override { return 2; }
  long tableViewNumberOfRowsInSection(UITableView&, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long section) override;
  double tableViewHeightForFooterInSection(UITableView&, long) override { return 0.0000001; }
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

  void turnNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& reply) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  void alertViewClickedButtonAtIndex(UIAlertView& alert, long index) override;

  void updateDevice();
  void applicationDidEnterBackground();
  void applicationDidEnterForeground();
  Json::Value cache() const;

  std::shared_ptr<UITableView> tableView;
  std::vector<HVNMoreSettingPtr> arrayList;
  HVNMoreSettingPtr formatRow;
  std::vector<std::string> typeValue;
  bool hasSDCard = false, isSetting = false, isDownloading = false, backGroundBack = false;
  // An upgrade is followed from its start until its end is told (UpgradeFollower): a call's page that covers the page
  // takes the text role, and the upgrade's answers with it, so the page asks nothing while covered, and back in front
  // takes the role again and asks again what the call took; what it would tell waits until it is back.
  UpgradeFollower& follower();
  int selectType = -1, chFrameSec = -1, videoMode = 0, selectMode = 0;
  std::shared_ptr<QLAlertView> recordAlert, timeAlert, formatAlert, sdCardAlert;
  std::shared_ptr<UIAlertView> versionAlert;
  std::shared_ptr<UIView> progressDialog;
  std::shared_ptr<UIProgressView> progressView;
  std::shared_ptr<UILabel> progressLabel;

 private:
  std::shared_ptr<HVIPCTurnMemeryManagementViewController> me();
  void send(int operation, int command);
  // An upgrade step, sent once the page may ask.
  void askStep(int operation, int command);
  std::shared_ptr<UpgradeFollower> follower_;
  void buildRows();
  void updateDeviceInfoDict(const char* key, const Json::Value& value);
  void handleReply(int type, const Json::Value& reply);
  void showProgress(long percent);
  void placeProgressDialog();
  void dismissProgressView();
  void serchUpdate();
  void getDevcieVersion();
};
