// The system page of a classic or relay-service camera: restart, factory reset and a new device login. The
// device takes a new login first; only then is it written into the device record and sent to the device web
// service. Restart and reset end the connection, marked as wanted with "needBack".
//
// Threads: main thread; device replies arrive on library threads and are handled on the main queue.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/table_view.h"

class HVSystemControlViewController : public BaseViewController,
                                      public ProgressHUDKeepsBarUsable,
                                      public UITableViewDataSource,
                                      public UITableViewDelegate,
                                      public VTLSETDEVICEDelegate,
                                      public QLKModifyDeviceInfoDelegate,
                                      public QLAlertViewDelegate {
 public:
  static constexpr long kRestartTag = 101, kResetTag = 102, kLoginTag = 103;

  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectLocalChannel = 1;
  Json::Value deviceParams;  // accepted, not used

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  long numberOfSectionsInTableView(UITableView&) override;
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return 1; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 0.0000001; }
  double tableViewHeightForFooterInSection(UITableView&, long) override { return 0.0000001; }
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  void VTLSetDevcieCallBack(const Json::Value& reply, int localChannel) override;
  void modifyDeviceInfoSuccessCallBack() override;

  std::shared_ptr<UITableView> tableView;
  std::vector<HVNMoreSettingPtr> arrayList;
  std::shared_ptr<QLAlertView> reStartAlert, reSetAlert, reSetPwdAlert;
  std::string deviceUserName, devicePassWord;

  // The AP-mode device entries with their passwords from the secure store (and any an earlier version left
  // in the plain settings).
  static Json::Value apDeviceDic();

 protected:
  std::shared_ptr<HVSystemControlViewController> me();
  // What differs between the generations: the state set before an alert opens, the commands and the login
  // change once its password passed the rule.
  virtual void beforeRowTap();
  virtual void restart();
  virtual void reset();
  virtual void sendLoginChange();
  // Whether leaving the page hides the busy indicator.
  bool dismissHudOnLeave = true;
  // The stack the page was last shown on: a restart's or a reset's toast waits there for a call screen to go, also
  // once the page has left it (toastPastCalls).
  std::weak_ptr<UINavigationController> stack_;
  void toastOnStack(const std::string& key);
  // The device's acceptance: the record, then the server.
  void modifyOnServerAfterAcceptance(int localChannel, bool updateChannelPassword);
  void storeDirectLogin(bool updateRecord);

 private:
  void buildRows();
  bool isRelay() const;
  bool channelOpen() const;
  void resetCompletion();
  void changeLogin(QLAlertView& alert);
  void loginAccepted(int localChannel);
  void relayReply(const Json::Value& reply, int localChannel);
};
