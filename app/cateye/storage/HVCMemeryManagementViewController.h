// The device information page of a cat-eye: its storage (total and used share), battery, network address and
// firmware version, the length and resolution of the clips it records, formatting its storage, and the
// firmware check and upgrade behind the version row. Connect-library cat-eyes answer numbered operations and
// keep what they tell in the parameter cache; classic cat-eyes answer text-chat requests.
//
// An upgrade is followed from its start until its end is told, whatever covers the page (UpgradeFollower): under a
// ring's or a call's page the page asks its cat-eye nothing and takes none of the facade's roles, and back in front
// over a channel that lost the cat-eye it has the settings hub beneath connect it again.
//
// Every wait behind a blocking indicator ends: a setting without a reply after 12 s, a format after 10 s, the
// classic first reads after `kFirstReadBoundSeconds`, an upgrade whose device refuses a request more than
// `kUpdateRetries` times in a row or sends no progress for `kProgressBoundSeconds`, and the restart wait after
// a classic upgrade (silently) after 10 s.
//
// Threads: main thread; the facade's replies and upgrade messages arrive on its threads and are copied to the
// main queue, where everything that touches the page happens.
#pragma once

#include <json/value.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/cateye/CatEyeProtocols.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/devices/UpgradeFollower.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVAlarmSettingCell.h"
#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/dialogs.h"
#include "platform/uikit/value_controls.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

// The storage pop-up's content: used and free storage in GB.
class HVCMemeryAlertView : public UIView {
 public:
  static std::shared_ptr<HVCMemeryAlertView> initWithFrame(CGRect frame, int32_t used, int32_t totalsize, bool stream);
  explicit HVCMemeryAlertView(CGRect frame);
  // "%@%.3fGB" (stream) or "%@%.2fGB" of the prefix and the megabytes in GB, in single precision.
  static std::string gigabytes(const std::string& prefix, int32_t megabytes, bool stream);
  void btnClicked();
  std::shared_ptr<UILabel> usedLabel, freeLabel;
};

namespace cateye {
template <class PageT>
struct CatUpgradeFollowing;
}  // namespace cateye

class HVCMemeryManagementViewController : public BaseTableViewController,
                                          public QLAlertViewDelegate,
                                          public CheckButtonDelegate,
                                          public gotoRootViewDelegate,
                                          public QLKNimbrelIPCUpdateDelegate {
 public:
  static constexpr double kFirstReadBoundSeconds = 15;
  static constexpr int kUpdateRetries = 5;
  static constexpr double kProgressBoundSeconds = 60;

  HVCMemeryManagementViewController();
  ~HVCMemeryManagementViewController() override;

  // --- Set by the opener -----------------------------------------------------------------------------------
  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectLocalChannel = 1;

  // --- State -----------------------------------------------------------------------------------------------
  std::vector<HVNMoreSettingPtr>& getArrayList();
  std::vector<std::string> alertArray, typeValue, storageResolutionArr;
  Json::Value streamDict, dataDict, infoDict, showInfo, showMemeryInfo;
  std::string deviceIp;
  int selectedIndex = -1, selectSecondIndex = 0, storageSelectedIndex = 0;
  int second = 0;
  std::shared_ptr<NSTimer> timer;
  std::shared_ptr<QLAlertView> waitTimeAlert, storageResolutionAlert, sdCardAlert, formatAlert, updateAlert,
      memeryAlert;

  // The upgrade.
  std::string versionNew, versionStr;
  std::atomic<bool> isDownloading{false}, backGroundBack{false}, downloadSuccess{false};
  double downloadTotalSize = 0;
  std::shared_ptr<DialogContainer> progressDialog;
  std::shared_ptr<UIProgressView> progressView;
  std::shared_ptr<UILabel> progressLabel;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // --- Storage and settings --------------------------------------------------------------------------------
  void getCatSupportOperation();
  void getSTORAGE();
  void getCatSmartInfo();
  void updateDeviceInfoDict(const std::string& key, const Json::Value& value);
  void showMemeryInfoView();
  void showWaitTimeView();
  void showStorageResolutionView();
  void showAlertViewWithType();
  void startCountdown(int seconds);
  void secondRun();
  // The right-hand text of a row.
  std::string rowValue(const HVNMoreSetting& row);

  // --- Upgrade ---------------------------------------------------------------------------------------------
  void getDevcieVersion();
  void checkUpdate();
  void update(const std::string& version);
  void createDownloadAlert(double percent, double total, const std::string& title);
  void dismissProgressView();
  void getUPLOADPRPGRESS();
  void cancelUpdatePacket();
  void QLKNimbrelIPCUpdate(const Json::Value& message) override;
  void QLKNimbrelIPCUpdateProgressCallBack(int percent, int kind) override;
  void gotoRootView(int code) override;
  void applicationDidEnterBackground();
  void applicationDidEnterForeground();
  // What follows the upgrade from its start until its end is told.
  UpgradeFollower& follower();

  // --- Delegate roles --------------------------------------------------------------------------------------
  void turnNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& reply) override;
  void nbrNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& reply) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  void changeBtnStatus(bool, NSIndexPath) override {}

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

 private:
  std::shared_ptr<HVCMemeryManagementViewController> self();
  std::weak_ptr<HVCMemeryManagementViewController> weakSelf();
  void onMainQueue(std::function<void(HVCMemeryManagementViewController&)> work);
  void after(const std::string& selector, double seconds, void (HVCMemeryManagementViewController::*action)());
  void cancel(const std::string& selector);
  std::string number() const;
  bool stream() const;
  void stopTimer();
  void streamReply(int type, const Json::Value& reply);
  void upgradeReply(int type, long result, const Json::Value& reply);
  void placeProgressDialog();
  void classicReply(int type, const Json::Value& reply);
  void firstReadsExpired();
  void showProgress(double percent);
  void watchProgress();
  void progressBoundExpired();
  void giveUpUpgrade();
  void hideAlerts();
  // The device's answer `code` is due: asked (on the pooled queue) once the page may ask.
  void sendClassicStep(int code);
  void askClassic(int code);
  // A numbered operation of the connect-library upgrade, sent once the page may ask.
  void askStep(int type, int command);
  bool holdsTextRole();
  void reload();

  std::vector<HVNMoreSettingPtr> arrayList_;
  bool built_ = false;
  bool observing_ = false;
  bool silentCountdown_ = false;  // the restart wait after an upgrade ends without a message
  std::atomic<int> refusals_{0};
  bool givenUp_ = false;  // the running upgrade was given up: its late progress is not shown
  // Raised by every upgrade (main thread): the service's answer to an earlier version request is older than what
  // the upgrade tells the device's record, and is not taken.
  uint64_t upgrades_ = 0;
  std::shared_ptr<int> token_ = std::make_shared<int>(0);
  friend struct cateye::CatUpgradeFollowing<HVCMemeryManagementViewController>;
  std::shared_ptr<UpgradeFollower> follower_;
  bool textRoleKept_ = true;  // the page still held the text role as it came back in front
};
