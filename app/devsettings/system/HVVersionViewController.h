// The firmware version page: shows a device's firmware version, asks the other web service for a newer one and,
// on the user's consent, drives the upgrade on the device with its progress in a dialog. The protocol follows
// the device family: numbered steps 1016-1021 (connect library), "dev_update" with a progress poll (relay
// service), or text-chat extended packets 1073-1079 (classic).
//
// An upgrade is followed from its start until its end is told, whatever covers the page (UpgradeFollower), on each
// of the three roads: under a ring's or a call's page the page sends its device nothing (no step, no packet, no
// progress question, which would go to the call's device on the same channel) and takes none of the facade's
// roles, its dialog comes back with it, what it would say waits until it is back, and back in front it asks again
// what the covering page took. Its own late stop is dated to when it went under.
//
// Threads: main thread; the facade's replies arrive on library threads and are handled on the main queue.
#pragma once

#include <json/value.h>

#include <memory>
#include <optional>
#include <string>

#include "app/devices/DeviceInfoModel.h"
#include "app/devices/HVDeviceManager.h"
#include "app/devices/UpgradeFollower.h"
#include "app/shell/BaseViewController.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/alert.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class HVVersionViewController : public BaseViewController,
                                public UITableViewDataSource,
                                public UITableViewDelegate,
                                public UIAlertViewDelegate,
                                public QLKNimbrelIPCUpdateDelegate,
                                public HVDeviceManagerDelegate,
                                public VTLSETDEVICEDelegate {
 public:
  static constexpr long kVersionAlertTag = 100;
  static constexpr double kStepPollSeconds = 1.5, kRelayPollSeconds = 3.0;

  ~HVVersionViewController() override;

  std::shared_ptr<DeviceInfoModel> model;
  int selectLocalChannel = 1;
  std::shared_ptr<UITableView> tableView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  virtual void backBtnClick();

  long tableViewNumberOfRowsInSection(UITableView&, long) override { return 1; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 0.0000001; }
  double tableViewHeightForFooterInSection(UITableView&, long) override { return 0.0000001; }
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

  void getDevcieVersion();
  void serchUpdate();
  virtual void updateDevice();
  void alertViewClickedButtonAtIndex(UIAlertView& alert, long index) override;
  void applicationDidEnterBackground();
  void applicationDidEnterForeground();
  void endEditting();
  void createDownloadAlert(double value, double total, const std::string& title);
  void dismissProgressView();
  void getUPLOADPRPGRESS();
  void getProgress();

  void nbrNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& payload) override;
  void turnNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& reply) override;
  void QLKNimbrelIPCUpdate(const Json::Value& report) override;
  void QLKNimbrelIPCUpdateProgressCallBack(int progress, int type) override;
  void VTLSetDevcieCallBack(const Json::Value& reply, int localChannel) override;
  void deviceRefreshAtGuid(const std::string& guid, bool refreshUI) override;
  // What follows an upgrade from its start until its end is told.
  UpgradeFollower& follower();

  std::shared_ptr<UIAlertView> alertView, rebootAlert;
  std::string versionStr;
  bool isDownloading = false;
  bool backGroundBack = false;
  int dtype = 0;
  bool downloadSuccess = false;
  bool writeSuccess = false;
  double fullWritePro = 0;
  double downloadTotalSize = 0;
  std::shared_ptr<UIView> alertViewios7;
  std::shared_ptr<UILabel> lblTitle, progressLabel;
  std::shared_ptr<UIProgressView> progressView;
  std::shared_ptr<NSTimer> getProgressTimer;

 protected:
  std::shared_ptr<HVVersionViewController> me();
  // The step replies on the main queue.
  virtual void handleStep(int type, const Json::Value& reply);
  virtual void sendStep(int type, int command);
  // A step sent once the page may ask (in front, over a channel that carries its device).
  void askStep(int type, int command);
  // The steps' way to the device is open: the channel carries it.
  virtual bool channelCarriesDevice();
  // The upgrade runs by the numbered steps, whose answers come through the text-data role a call's page takes.
  virtual bool stepsRoad() const;
  bool holdsTextRole();
  void setProgress(double value, double total);
  // The download step's progress report (1020, taken): at 100 the burning starts, below it the dialog shows the
  // percent and the progress is asked again.
  void takeDownloadProgress(long nParam);
  // The device's download ended (1019) with `result`: the text role goes back; when it is done the dialog goes,
  // and a page that went to the background disconnects `channel`.
  void finishDownload(long result, int channel);

 private:
  bool isStep() const;
  bool isRelay() const;
  void handleIPCUpdate(const Json::Value& report);
  // The packet upgrade's write progress (its step 6): below the whole size the dialog shows it and it is asked
  // again, at the whole size the restart prompt comes.
  void takeWriteProgress(double written);
  void handleRelay(const Json::Value& reply);
  void sendPacket(int type, double delaySeconds);
  // The write is done: the restart prompt is asked over the page with its channel carrying the camera (the restart it
  // asks for goes there), and asked again once back when a call's page took it off; the upgrade runs until it is
  // answered.
  void promptRestart();
  void askRestart();
  void tellPacketEnd(bool rebootPrompt, std::optional<long> result);
  // The relay poll's question, sent once the page may ask.
  void askProgress();
  void stopPoll();
  void observeApplication();
  void placeProgressDialog();
  std::shared_ptr<UpgradeFollower> follower_;
  bool restartAsked_ = false;  // the restart prompt is to stand until it is answered
};
