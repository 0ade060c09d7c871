// The device list of one stand-alone ZigBee gateway: every sensor, lock, switch and socket it knows, with kind,
// name and online state. The user refreshes the list, adds devices, renames them (a long press) and removes them
// (a swipe), opens each device's page and alarm list, and opens the gateway's firmware page. All talk with the
// gateway goes through push frames on the account session; a lock's removal also asks the third service which
// cat-eye it is bound to and releases it there.
//
// Threads: main thread. Gateway replies arrive on the session's network thread, are cut there and handled on
// the main queue while the page lives.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BizAccSDK/Account.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/gateway/GatewayUi.h"
#include "app/gateway/HVOneSelfGatewayManagementTableViewCell.h"
#include "app/gateway/OneSelfDeviceModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/pull_refresh.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/table_view.h"

namespace nw {
class nwkDeviceInfoEx_t;
}  // namespace nw

class HVOneSelfGatewayListViewController : public BaseViewController,
                                           public UITableViewDataSource,
                                           public UITableViewDelegate,
                                           public HVOneSelfGatewayManagementTableViewCellAlarmClickDelegate,
                                           public QLAlertViewDelegate,
                                           public QLKAccountGatewayDelegate,
                                           public QLKSubsystemGatewayDelegate {
 public:
  enum AlertTag : long { kBoundLockTag = 100, kRemoveTag = 101, kRemoveBoundLockTag = 102, kRenameTag = 103 };
  static constexpr double kTimeoutSeconds = 30;

  // From the opener's parameters: "gateWayModel" (the gateway's record) and "versionString".
  static std::shared_ptr<HVOneSelfGatewayListViewController> make(const Json::Value& params);

  std::shared_ptr<DeviceInfoModel> gateWayModel;
  std::string versionString;

  std::vector<std::shared_ptr<nw::nwkDeviceInfoEx_t>> resourceArray;
  std::vector<OneSelfDeviceModelPtr> deviceArr;
  std::map<std::string, std::vector<OneSelfDeviceModelPtr>> swtichDict;
  int selectIndex = -1;
  bool refresh = false;
  std::shared_ptr<QLAlertView> editAlert, removeAlert;

  // Views.
  std::shared_ptr<UIScrollView> scrollView;
  std::shared_ptr<UIView> emptyView, topBar;
  std::shared_ptr<UIButton> emptyAddButton, addDeviceButton;
  std::shared_ptr<UITableView> tableView;
  std::shared_ptr<PullRefreshHeader> header;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void backClick();

  // The list request (the pull-to-refresh action).
  void headerRefreshingData();
  void dismissProgress();

  void getDeviceListPushCallBack(int type, const std::vector<uint8_t>& frame) override;
  void subsystemGatewayCallBack(int type, const std::vector<uint8_t>& frame) override;
  void networkReply(int command, const std::string& payload);
  void gatewayReply(int command, const std::string& payload);

  // Rebuilds the rows from the last device list.
  void managerDeviceResource();

  void longPress(UILongPressGestureRecognizer& recognizer);
  void deleteBind(long row);
  void addDeviceClick();
  void settingClick();
  void openRow(long row);

  void HVOneSelfGatewayManagementTableViewCellAlarmClick(int row) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  long tableViewNumberOfRowsInSection(UITableView&, long) override { return static_cast<long>(deviceArr.size()); }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 0; }
  double tableViewHeightForFooterInSection(UITableView&, long) override { return 0; }
  void tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  std::vector<std::shared_ptr<UITableViewRowAction>> tableViewEditActionsForRowAtIndexPath(UITableView& table,
                                                                                           NSIndexPath path) override;

  // The empty-state rule: no rows show the empty group in place of the bar and the table.
  void applyEmptyState();
  bool timeoutPending() const { return timeout_.pending(); }

 private:
  std::shared_ptr<HVOneSelfGatewayListViewController> me();
  void restartTimeout();
  void takeDeviceList(const std::string& payload);
  void deviceLeft(const std::string& payload);
  void renamed(const std::string& payload);
  void rename(const std::string& name);
  void showRemoveDialog(bool lock, const std::string& boundCat);
  void removeRow();
  void buildViews();
  OneSelfDeviceModelPtr rowAt(long row) const;

  gateway::DelayedAction timeout_;
  std::vector<std::shared_ptr<UITableViewRowAction>> rowActions_;  // the swipe buttons hold theirs weakly
};
