// The settings hub of one cat-eye: up to seven rows, each opening one settings page of the cat-eye. From the
// live page (`type` 0) it works over the live page's connection and resumes the live stream when left; from
// the device list (`type` 1) it connects the cat-eye itself through the multi-screen manager, reads its
// parameters into the parameter cache the pages read, and disconnects when left.
//
// Threads: main thread; the facade's reports arrive on its threads, write the cache there and move to the
// main queue for everything that touches views, the HUD and the navigation stack.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/cateye/CatEyeProtocols.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/stack_leave.h"
#include "app/video/HVVideoView.h"
#include "app/video/QLKAllConnectViewController.h"
#include "platform/uikit/table_view.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class HVCSettingViewController : public BaseViewController,
                                 public CatEyeChannelKeeper,
                                 public nbrNetWorkHelpDelegate,
                                 public UITableViewDataSource,
                                 public UITableViewDelegate {
 public:
  // The row keys and the pages they open, in the order of the rows.
  static const std::vector<std::pair<std::string, std::string>>& pages();
  // How long the connecting HUD, which takes every touch, waits for the cat-eye's first parameter reply: the
  // bound the other pages' blocking indicators keep, so that a cat-eye that never answers gives the person the
  // app back as soon as any other page would. A reply that comes later still fills the cache.
  static constexpr double kConnectBoundSeconds = 10;
  // How long a back tap waits for the connection's closing report before the hub leaves anyway.
  static constexpr double kLeaveBoundSeconds = 5;

  HVCSettingViewController();
  ~HVCSettingViewController() override;

  // --- Set by the opener -----------------------------------------------------------------------------------
  std::shared_ptr<DeviceInfoModel> deviceModel;
  int type = 1;  // 0 from the live page, 1 from the device list
  int selectLocalChannel = 1;
  Json::Value deviceParams;

  // --- State ---------------------------------------------------------------------------------------------
  std::shared_ptr<UITableView> tableView;
  std::shared_ptr<QLKAllConnectViewController> allConnectViewCManager;
  std::shared_ptr<HVVideoView> showView;
  bool isBacking = false;
  bool backClick = false;

  // The rows, built once on first use.
  std::vector<HVNMoreSettingPtr>& arrayList();
  void loadUI();
  void BackClick() override;
  void showStatusLabelWithResult(int result);
  void setupObservers();
  void unSetupObservers();
  void enterBackground() override;
  void enterForeground() override;
  // The tile of the hub's channel connects again, its reports coming to the hub as at its first connection; false
  // when the hub holds no tile.
  bool connectAgainBeneath(std::function<void()> ready) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The facade's reports.
  void ConnectMessageCallBackMath(const std::string& message, int localChannel, int resultType) override;
  void RequestTextChatCallback(int localChannel, int deviceType, bool isNvr) override;
  void RequestTextChatStatusCallBack(int localChannel, int status) override;
  void sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int localChannel) override;
  void turnNetWorkHelpTextChatCallBack(int localChannel, int type, const Json::Value& reply) override;
  void nbrNetWorkHelpTextChatCallBack(int localChannel, int type, const Json::Value& reply) override;
  void sendStreamInfoChannel(int localChannel) override;

  // The table.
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

 private:
  std::shared_ptr<HVCSettingViewController> self();
  std::weak_ptr<HVCSettingViewController> weakSelf();
  std::string number() const;
  bool connectStyleOne() const;
  bool isTop();
  void popTop();
  void backToHub();
  void popToRoot(bool animated);
  void clearHubDelegates();
  void disconnect();
  void connectLibraryResult(int result);
  void parametersArrived();
  void connectBoundExpired();
  void leaveBoundExpired();
  // Arms the bound of a leave: past it the page leaves without the disconnect's answer.
  void armLeaveBound();
  // Takes parametersArrived to the main queue (the replies come on a library thread).
  void postParametersArrived();
  void openPage(const std::string& name);

  bool built_ = false;
  std::vector<HVNMoreSettingPtr> rows_;
  bool waitingParams_ = false;  // the connecting HUD waits for the first parameter reply
  bool leaving_ = false;        // a back tap waits for the connection's closing report
  // What waits for a connection made again beneath a row's page (connectAgainBeneath); a failed one drops it.
  std::function<void()> reconnected_;
  // What lay in front of the hub at the back tap: the closing takes that off, not a ring's page pushed since.
  StackLeave backMark_;
  void leaveAsMarked();
  std::shared_ptr<int> token_ = std::make_shared<int>(0);  // the target of the hub's delayed work
};
