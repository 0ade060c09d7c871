// The first settings page of a classic or relay-service camera: five rows (alarm, system, storage, time,
// picture and light) that open their pages by class name. Opened from the device list (type 1) it connects
// the camera on local channel 1 itself, reads its parameters into the parameter cache and disconnects when
// the user leaves; opened from the live page (type 0) it works on the live page's open channel and asks the
// paused picture to run again on leaving.
//
// Threads: main thread; connection and device events arrive on library threads and move to the main queue.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/stack_leave.h"
#include "platform/uikit/table_view.h"

class HVVideoView;

// A page of the hub's rows that follows a firmware upgrade on the hub's channel. While the upgrade runs, the hub's
// rule for a channel lost to a covering page does not send the page back: the page has the hub connect again
// beneath it and goes on with its upgrade.
class FollowsFirmwareUpgrade {
 public:
  virtual ~FollowsFirmwareUpgrade() = default;
  virtual bool upgradeUnderWay() const = 0;
  // The hub's connection failed while the page is in front over it: the channel will not carry the camera again, and
  // the page ends its upgrade as failed (and says so) rather than being closed with the hub's pages.
  virtual void connectionFailed() {}
};

class HVSettingViewController : public BaseViewController,
                                public ProgressHUDKeepsBarUsable,
                                public UITableViewDataSource,
                                public UITableViewDelegate,
                                public nbrNetWorkHelpDelegate,
                                public VTLSETDEVICEDelegate {
 public:
  // How long a back action blocks the next one.
  static constexpr double kBackingSeconds = 3;
  // How long the connecting indicator, which takes the page's touches, waits for the device's parameters: the
  // bound the other pages' blocking indicators keep. A camera that connects and then sends nothing (no picture,
  // so no text chat) would hold it for good. Parameters that come later still fill the cache.
  static constexpr double kConnectBoundSeconds = 10;

  std::shared_ptr<DeviceInfoModel> deviceModel;
  int type = 1;
  int selectLocalChannel = 1;
  Json::Value deviceParams{Json::objectValue};

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void back() override;
  // The navigation bar's back button.
  virtual void backBtnClick();

  long tableViewNumberOfRowsInSection(UITableView&, long) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 0.0000001; }
  double tableViewHeightForFooterInSection(UITableView&, long) override { return 0.0000001; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long) override;
  std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView&, long) override;
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

  // Facade roles.
  void ConnectMessageCallBackMath(const std::string& message, int localChannel, int result) override;
  void RequestTextChatCallback(int window, int deviceType, bool isNvr) override;
  void RequestTextChatStatusCallBack(int window, int status) override;
  void sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int localChannel) override;
  void nbrNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& payload) override;
  void sendStreamInfoChannel(int localChannel) override;
  void VTLSetDevcieCallBack(const Json::Value& reply, int localChannel) override;

  // On the main queue: what a connection result does.
  virtual void showStatusLabelWithResult(int result);
  // For the pages the hub's rows open, as they come in front: a second later, when a covering page has taken the
  // hub's channel meanwhile, the stack goes back to the hub, which connects again (or goes back to the live page
  // whose channel it used). Pages not over a hub are left.
  static void backToHubIfChannelLost(const std::shared_ptr<UIViewController>& page);
  // The hub on `page`'s stack below it, nil when none.
  static std::shared_ptr<HVSettingViewController> hubUnder(const std::shared_ptr<UIViewController>& page);
  // For a row's page that follows an upgrade over a channel lost meanwhile: the hub connects its camera again
  // without its connecting indicator and without leaving that page, and `ready` runs once the camera takes
  // questions again (relay: connected; classic: its parameter set has come, so its text chat is on). A failed
  // connection closes as any other. False when the hub cannot: opened from the live page on a channel other than
  // 1, which the live page alone connects.
  bool connectAgainBeneath(std::function<void()> ready);
  // An upgrade follower's way to have the hub under `page` connect again beneath it (connectAgainBeneath).
  static std::function<bool(std::function<void()>)> connectAgainBeneathOf(std::weak_ptr<UIViewController> page);

  std::shared_ptr<UITableView> tableView;
  std::vector<HVNMoreSettingPtr> arrayList;
  // The state of the channel's video tile: 1 idle or failed, 2 connecting, 3 connected.
  int videoStatus = 1;
  bool isBacking = false;
  Json::Value classicParams;
  // The live page's tile of the channel (type 0 with a network); whether it tracks motion decides the alarm
  // page's tracking rows. Not owned: the multi-screen manager keeps its tiles.
  std::weak_ptr<HVVideoView> tile;

 protected:
  std::shared_ptr<HVSettingViewController> me();
  // What the hub does once its page is built: connect, or take the open channel.
  virtual void opening();
  // Whether the channel the hub works on no longer carries its device's connection, lost to a covering page.
  virtual bool channelLost() const;
  void openPage(const std::string& name, Json::Value params);
  // Starts the 3-second block of a second back action.
  void blockBackForAWhile();
  // The hub's stop of its channel on an end of its own. Its row's pages never connect, but it connects again beneath
  // them: dated to the moment a call's page came over it, its stop ends its own sessions and leaves the call's.
  bool stopOwnChannel();

 private:
  bool isRelay() const;
  void buildRows();
  void connetDevice();
  // The connecting indicator, its bound and the connection (type 1).
  void startConnecting();
  // Back in front: what a channel lost to a covering page meanwhile asks of the hub.
  void checkChannelAfterCover();
  void recoverLostChannel();
  bool appeared_ = false;
  // A connection result 1 came for the hub's current connection.
  bool connectedOnce_ = false;
  // What waits for a connection made again beneath a row's page (connectAgainBeneath).
  std::function<void()> reconnected_;
  void tellReconnected();
  void failureClosing();
  // A failure `result` of the hub's connection while the page in front follows an upgrade: the page stays and ends
  // its upgrade as failed. True then.
  bool failureEndsUpgradeInFront(int result);
  bool failedUnderUpgrade_ = false;  // its connection failed while an upgrade's page stood over it
  // What a disconnection's report closes a second later, taken when it comes: the hub and what lies over it
  // (`popHubToo`, or the hub in front), else what lies over the hub. After the user's back, what lay there then.
  StackLeave closingLeave(bool popHubToo);
  // The pages in front when the user's back waited for its disconnection: a ring's page pushed meanwhile stays.
  StackLeave leaving_;
  void observeApplication();
  // At the connect bound: the hub's own connecting indicator, still up over the hub in front, goes with a toast.
  void connectBoundExpired();
  void applicationDidEnterForeground();
  void applicationDidEnterBackground();
};
