// The device operation page of one cat-eye: restart, reset, a new device password (connect-library cat-eyes of
// the user "admin") and close (classic cat-eyes), each after a confirmation, then the device's screens are
// left. It refreshes the record's firmware version from the device service and asks the device for its IP
// address when it loads. It also hosts the information pop-up with the version check and the firmware upgrade
// of both device kinds, with its progress dialog. An upgrade is followed from its start until its end is told,
// whatever covers the page (UpgradeFollower): under a ring's or a call's page the page asks its cat-eye nothing and
// takes none of the facade's roles, and back in front over a channel that lost the cat-eye it has the settings hub
// beneath connect it again.
//
// Threads: main thread; the facade's replies and upgrade messages arrive on the device libraries' threads.
// The upgrade's flags are atomics; the upgrade's replies and messages are taken to the main queue, where the page
// decides what it asks next and everything that touches views, HUDs, the record and the device list runs.
#pragma once

#include <json/value.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/cateye/CatEyeProtocols.h"
#include "app/cateye/HVCVersionView.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/devices/UpgradeFollower.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/dialogs.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/value_controls.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

namespace cateye {
template <class PageT>
struct CatUpgradeFollowing;
}  // namespace cateye

class HVCAboutCatViewController : public BaseViewController,
                                  public UITableViewDataSource,
                                  public UITableViewDelegate,
                                  public QLAlertViewDelegate,
                                  public gotoRootViewDelegate,
                                  public UpdateDelegate,
                                  public QLKNimbrelIPCUpdateDelegate {
 public:
  // How often a refused update request is sent again, and how long the progress dialog waits for the next
  // progress before it gives the upgrade up.
  static constexpr int kUpdateRetries = 5;
  static constexpr double kProgressBoundSeconds = 60;

  HVCAboutCatViewController();
  ~HVCAboutCatViewController() override;

  // --- Set by the opener -----------------------------------------------------------------------------------
  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectLocalChannel = 1;

  // --- State ---------------------------------------------------------------------------------------------
  std::vector<HVNMoreSettingPtr> arrayList;
  std::vector<std::string> confirmKeys;  // the confirmation message of each row ("" for the password row)
  std::string devicePwd, deviceIp;
  int setType = 0;
  std::shared_ptr<QLAlertView> alertConfirmChange, setAlert, memeryAlert, updateAlert;
  std::shared_ptr<UITableView> tableView;

  // The upgrade.
  std::string versionStr;
  std::atomic<bool> isDownloading{false}, backGroundBack{false}, downloadSuccess{false};
  double downloadTotalSize = 0;
  std::shared_ptr<DialogContainer> alertViewios7;
  std::shared_ptr<UIProgressView> progressView;
  std::shared_ptr<UILabel> progressLabel;

  // The information pop-up.
  Json::Value showInfo, streamDict;
  bool isUpdate = false;
  std::string versionNew;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void BackClick() override;

  // --- Actions ---------------------------------------------------------------------------------------------
  void getDeviceIp();
  void getDevcieVersion();
  void showAlertViewWithType(int index);
  void gotoRootView(int code) override;
  void streamMediaDisconnect();
  // A password the device's "key=value;" login text carries unchanged: 1 to 12 characters after trimming,
  // none of ';', '=' or a control character.
  static bool acceptablePassword(const std::string& password);
  // The text without leading and trailing spaces and tabs.
  static std::string trimmed(const std::string& text);

  // --- Upgrade ---------------------------------------------------------------------------------------------
  void update(const std::string& version) override;
  void createDownloadAlert(double percent, double total, const std::string& title);
  void dismissProgressView();
  void getUPLOADPRPGRESS();
  void cancelUpdatePacket();
  void QLKNimbrelIPCUpdate(const Json::Value& message) override;
  void QLKNimbrelIPCUpdateProgressCallBack(int percent, int kind) override;
  void QLKNimbrelIPCUpdateFinshed(int type) override;
  void enterBackground() override;
  void enterForeground() override;
  // What follows the upgrade from its start until its end is told.
  UpgradeFollower& follower();

  // --- Information pop-up ----------------------------------------------------------------------------------
  void getCatVersionInfo();
  void showMemeryInfoView();
  void checkVersion();

  // --- Delegate roles --------------------------------------------------------------------------------------
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  void turnNetWorkHelpTextChatCallBack(int localChannel, int type, const Json::Value& reply) override;
  void nbrNetWorkHelpTextChatCallBack(int localChannel, int type, const Json::Value& reply) override;

  // --- Table -----------------------------------------------------------------------------------------------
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
  std::shared_ptr<HVCAboutCatViewController> self();
  std::weak_ptr<HVCAboutCatViewController> weakSelf();
  std::string number() const;
  bool styleOne() const;  // `constyle` exactly "1"
  void after(const std::string& selector, double seconds, void (HVCAboutCatViewController::*action)());
  void cancel(const std::string& selector);
  void confirmAction();
  void confirmPassword(QLAlertView& alert);
  void handleReply(int type, const Json::Value& reply);
  void upgradeReply(int type, long result, const Json::Value& reply);
  void modifyOnService();
  void showProgress(double percent);
  void placeProgressDialog();
  void watchProgress();
  void progressBoundExpired();
  void giveUpUpgrade();
  void hideAlerts();
  // A numbered operation of the connect-library upgrade, and a text-chat answer of the classic one (sent from a
  // pooled queue): sent once the page may ask.
  void askStep(int type, int command);
  void askClassic(int code);
  // A classic upgrade message, on the main queue.
  void classicMessage(long type, long param1, long param2);
  bool holdsTextRole();

  std::shared_ptr<int> token_ = std::make_shared<int>(0);  // the target of the page's delayed work
  std::atomic<int> refusals_{0};                           // refused 1016 and 1018 requests in a row
  bool observing_ = false;
  friend struct cateye::CatUpgradeFollowing<HVCAboutCatViewController>;
  std::shared_ptr<UpgradeFollower> follower_;
  bool textRoleKept_ = true;  // the page still held the text role as it came back in front
};
