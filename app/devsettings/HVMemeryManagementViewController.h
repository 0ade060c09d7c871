// The storage page of a classic or relay-service camera: the card's size, state and usage, the record mode
// and, while frames are extracted, the extraction interval; changes of mode and interval; formatting the
// card; and the firmware version. It works on the channel that the settings hub or the live page holds open.
//
// Threads: main thread; device replies arrive on library threads and are handled whole on the main queue.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/devices/UpgradeFollower.h"
#include "app/devsettings/HVSDCardNOView.h"
#include "app/devsettings/HVSettingViewController.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/alert.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class HVMemeryManagementViewController : public BaseViewController,
                                         public ProgressHUDKeepsBarUsable,
                                         public UITableViewDataSource,
                                         public UITableViewDelegate,
                                         public VTLSETDEVICEDelegate,
                                         public QLAlertViewDelegate,
                                         public HVSDCardNOViewDelegate,
                                         public QLKNimbrelIPCUpdateDelegate,
                                         public UIAlertViewDelegate,
                                         public FollowsFirmwareUpgrade {
 public:
  static constexpr long kRecordAlertTag = 101, kRecordTimeAlertTag = 102, kFormatAlertTag = 103, kNoCardTag = 105;
  // Seconds between two format progress questions.
  static constexpr double kFormatPollSeconds = 3;

  HVMemeryManagementViewController() = default;
  ~HVMemeryManagementViewController() override;

  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectLocalChannel = 1;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Asks the device for its card (and, for relay devices, its record settings).
  void getSDCardInfo();
  void formatSDCard();
  // The notice's button: back to the hub.
  void backToHVSettingViewController() override;

  // Table.
  long numberOfSectionsInTableView(UITableView&) override { return 2; }
  long tableViewNumberOfRowsInSection(UITableView&, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long section) override;
  double tableViewHeightForFooterInSection(UITableView&, long) override { return 0.0000001; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

  // Device replies.
  void nbrNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& payload) override;
  void VTLSetDevcieCallBack(const Json::Value& reply, int localChannel) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  // State, readable by tests.
  std::shared_ptr<UITableView> tableView;
  std::vector<HVNMoreSettingPtr> arrayList;  // the first section
  HVNMoreSettingPtr formatRow;
  Json::Value sdCardInfoDict{Json::objectValue};
  Json::Value storageInfoDict{Json::objectValue};
  Json::Value recordInfoDict{Json::objectValue};
  bool hasSDCard = false;
  int videoMode = 0;
  int selectMode = 0;
  int serviceType = 1;
  bool isSetting = false;
  bool showFormatStatus = false;
  // The success of a finished relay format is up: the replies to the re-read that follows it find no busy
  // indicator of theirs to take down and leave the success to hide by itself. Cleared by the next busy indicator.
  bool formatSucceeded = false;
  std::vector<std::string> typeValue;
  std::vector<std::string> keyArrayList;
  std::shared_ptr<NSTimer> getProgressTimer;
  std::shared_ptr<QLAlertView> recordAlert, recordTimeAlert, showFormatAlert, sdCardAlert;

  // Firmware: the version query, the update check, and the upgrade of both generations.
  static constexpr long kVersionAlertTag = 106;
  void getDevcieVersion();
  void serchUpdate();
  void updateDevice();
  void QLKNimbrelIPCUpdate(const Json::Value& report) override;
  void alertViewClickedButtonAtIndex(UIAlertView& alert, long index) override;
  void createDownloadAlert(double value, double total, const std::string& title);
  void dismissProgressView();
  std::string versionStr;
  std::shared_ptr<UIAlertView> versionAlert, rebootAlert;
  std::shared_ptr<NSTimer> getVersionProgressTimer;
  bool downloadSuccess = false;
  bool writeSuccess = false;
  double fullWritePro = 0;
  double downloadTotalSize = 0;
  std::shared_ptr<UIView> progressDialog;
  std::shared_ptr<UILabel> lblTitle, progressLabel, otherTitleLabel;
  std::shared_ptr<UIProgressView> progressView;
  // An upgrade is followed from its start until its end is told (UpgradeFollower), whatever covers the page: while
  // the page is covered (a ring's or a call's page, which connects its own device on the channel) the page asks its
  // device nothing, takes none of the facade's roles and tells nothing; back in front over a channel lost meanwhile,
  // it has the hub connect again beneath it and asks again what it last asked, and tells then what ended meanwhile.
  // A classic upgrade ends with the restart prompt answered: the prompt shows over the page with its channel
  // carrying the camera, so the restart it asks for reaches it. A channel that does not come back within the
  // follower's bound ends the upgrade as failed. The page stays in front over a lost channel while its upgrade runs
  // and while it tells an end that came as it was covered.
  bool upgradeUnderWay() const override { return follower_ && follower_->keepsPage(); }
  void connectionFailed() override { follower().lost(); }
  UpgradeFollower& follower();
  // How long the relay dialog shows the finished upgrade before it goes and the success is told.
  static constexpr double kUpgradeDoneShownSeconds = 2;

  bool isRelay() const;
  // The cached parameters of the device (channel 1 entry), an empty object when none.
  Json::Value cache() const;
  // Whether any recording is on, which forbids formatting.
  bool isRecording() const;

 private:
  std::shared_ptr<HVMemeryManagementViewController> me();
  void handleClassic(const Json::Value& d);
  void handleRelay(const Json::Value& reply);
  void modeFromCache();
  void rebuildRows();
  void buildRows();
  void showNoCard();
  void readRelayAgain();
  // The busy indicator down after a relay reading's reply; the success of a finished format stays.
  void dismissReadIndicator();
  void startFormatPoll();
  void stopFormatPoll();
  void onFormatPoll();
  Json::Value formatParam() const;
  Json::Value cardEntry() const;
  Json::Value recordEntry() const;
  void confirmRecordMode(int index);
  // Sends "record_set" with the last record information, its record entry changed by `change`; false (and the
  // user told) when that information holds no record entry.
  bool sendRecordEntry(const std::function<void(Json::Value&)>& change);
  void confirmInterval(int index);
  void enterForegroundObserved();
  void handleIPCUpdate(const Json::Value& report);
  void sendUpgradeStep(int operation, double delaySeconds);
  void askUpgradeStep(int operation);
  void downloadProgress(int percent);
  void writeProgress(double value);
  // The write is done: the restart prompt is asked, and asked again once back when a call took it off.
  void promptRestart();
  void askRestart();
  // The upgrade's end (a result, a relay end state or error): nothing more is asked, and `what` is told over the page
  // now or once it is back in front.
  void tellEnd(std::function<void()> what);
  void placeProgressDialog();
  void handleRelayUpdate(const std::string& method, const Json::Value& reply);
  void stopVersionPoll();
  void pollUpgradeProgress();
  void askUpgradeProgress();
  void relayUpgradeDone();
  std::shared_ptr<UpgradeFollower> follower_;
  bool restartAsked_ = false;  // the restart prompt is to stand until it is answered
};
