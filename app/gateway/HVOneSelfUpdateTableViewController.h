// The firmware page of a stand-alone ZigBee gateway: its type and version, whether the device service has newer
// firmware for that version, and on the user's word the gateway told over the account session to download and
// install it keeping its configuration. A progress dialog, paced by the page's own one-second timers, follows
// the download until the gateway confirms (or a time-out), then the installation; the page then leaves.
//
// Threads: main thread; the gateway's confirmation is cut on the session's thread and handled on the main queue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BizAccSDK/Account.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/gateway/GatewayUi.h"
#include "app/gateway/HVSelectAddTypeModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/dialogs.h"

class HVOneSelfUpdateTableViewController : public BaseTableViewController,
                                           public QLKAccountGatewayDelegate,
                                           public QLAlertViewDelegate {
 public:
  static constexpr int kDownloadTicks = 30;
  static constexpr int kTimeoutTicks = 300;

  // From the opener's parameters: "deviceModel", "versionString", "isHomeCome".
  static std::shared_ptr<HVOneSelfUpdateTableViewController> make(const Json::Value& params);

  std::shared_ptr<DeviceInfoModel> deviceModel;
  std::string versionString;
  bool isHomeCome = false;

  bool isUpDate = false;
  std::string urlString;
  std::vector<HVSelectAddTypeModelPtr> arrayList;
  int second = 0;
  int outSecond = 0;
  std::shared_ptr<QLAlertView> updateAlert;
  std::shared_ptr<DialogContainer> progressDialog;
  std::shared_ptr<UIProgressView> _progressView;
  std::shared_ptr<UILabel> _progressLable;

  HVOneSelfUpdateTableViewController() : BaseTableViewController(UITableViewStylePlain) {}

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void checkUpdate();
  void startUpdate();
  void createDownloadAlert(double size, double totalSize);
  void progressTimer();
  void outTimeMethod();
  void installTimerMethod();
  void dismissAlertViewAndProgressView();
  void getDeviceListPushCallBack(int type, const std::vector<uint8_t>& frame) override;
  void networkReply(int command, const std::string& payload);
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  long tableViewNumberOfRowsInSection(UITableView&, long) override { return static_cast<long>(arrayList.size()); }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override { return gateway::rowHeight(); }
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 0.00001; }
  void tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) override;

  bool downloading() const { return timer_.running(); }
  bool waiting() const { return outTimer_.running(); }
  bool installing() const { return installTimer_.running(); }

 private:
  std::shared_ptr<HVOneSelfUpdateTableViewController> me();
  void showProgress(int percent);
  void fail();
  gateway::RepeatingTimer timer_, outTimer_, installTimer_;
};
