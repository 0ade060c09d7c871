// The first page of a door bell's settings: it fetches the bell's configuration record from the third service,
// connects an on-line bell in the background on local channel 1 (so the pages below can send their operations
// at once), reads and caches the bell's parameters, lists four groups and opens each page with the same record.
// It alone keeps the user setting "bellIsConnect": YES while its connection is up. Pushes of this bell that show
// it has woken connect it (under a call's page, which has its own session on channel 1 and the facade's roles,
// once the root is shown again); every push goes on to the delegate (the door-bell screen beneath). Its stops are
// dated so that they never end a call's session opened over it.
//
// Threads: main thread. Facade reports arrive on facade threads and are moved to the main queue; disconnects
// leave from a global queue.
#pragma once

#include <json/value.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/doorbell/HVDoorbellViewController.h"
#include "app/doorbell/settings/BellSettingPage.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVNMoreSetting.h"
#include "app/video/HVVideoView.h"
#include "app/video/QLKAllConnectViewController.h"
#include "platform/uikit/table_view.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

// The door-bell screen hears of every push that reaches the settings in front of it.
using BellSettingDelegate = BellReloadAlarmDoorListDelegate;

class HVBellSettingViewController : public BaseViewController,
                                    public nbrNetWorkHelpDelegate,
                                    public UITableViewDataSource,
                                    public UITableViewDelegate {
 public:
  // From the opener's parameters: `deviceModel` (the record's dictionary, or `deviceGuid` of the device list's
  // record), `isLion`, `selectLocalChannel`.
  static std::shared_ptr<HVBellSettingViewController> make(const Json::Value& params);
  ~HVBellSettingViewController() override;

  // --- Set by the opener ---------------------------------------------------------------------------------------
  std::shared_ptr<DeviceInfoModel> deviceModel;
  bool isLion = false;  // the bell was on line when the page opened
  int32_t selectLocalChannel = 1;
  // How long the root is back in front before it connects a bell that woke under a call's page.
  static constexpr double kWakeAfterCallSeconds = 1;
  // When none is given, the screen beneath the page if it takes pushes (the door-bell screen does, the home list
  // does not).
  std::weak_ptr<BellSettingDelegate> bellSettingdelegate;

  // --- State -----------------------------------------------------------------------------------------------
  BellConfigPtr configMuDic = std::make_shared<BellConfigRecord>();
  std::shared_ptr<UITableView> tableView;
  std::shared_ptr<QLKAllConnectViewController> allConnectViewCManager;
  std::shared_ptr<HVVideoView> showView;  // carries the connection; never shown
  bool backClick = false;

  std::vector<HVNMoreSettingPtr>& arrayList();

  // --- Life cycle -------------------------------------------------------------------------------------------
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void BackClick() override;
  void enterForeground() override;
  void enterBackground() override;

  // --- Record and connection ---------------------------------------------------------------------------------
  void getBellConfig();
  void connectBell();
  void bellAlarmChangeSetingConnectStatus();
  void ConnectMessageCallBackMath(const std::string& message, int localChannel, int resultType) override;
  void RequestTextChatCallback(int window, int deviceType, bool isNvr) override;
  void sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int localChannel) override;
  void turnNetWorkHelpTextChatCallBack(int channel, int code, const Json::Value& reply) override;
  void sendStreamInfoChannel(int localChannel) override;

  // --- Table -----------------------------------------------------------------------------------------------
  long tableViewNumberOfRowsInSection(UITableView&, long) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 1e-7; }
  double tableViewHeightForFooterInSection(UITableView&, long) override { return 1e-7; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long) override;
  std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView&, long) override;
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

 private:
  std::shared_ptr<HVBellSettingViewController> self();
  std::weak_ptr<HVBellSettingViewController> weakSelf();
  void setConnected(bool on);
  void disconnectBell();
  // The bell has woken: its connection made again (or made, for a bell that was off line).
  void connectWoken();
  void connectionResult(int resultType);
  bool onTop();
  bool cloudCentreInStack();
  void leave();
  std::optional<std::vector<HVNMoreSettingPtr>> rows_;
  bool delegateLooked_ = false;
  // A wake of the bell came while a call's page lay over the root: it connects once shown again.
  bool wakeDue_ = false;
};
