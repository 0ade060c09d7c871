#include "app/devsettings/system/HVVersionViewController.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/CoveredPage.h"
#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/devsettings/FirmwareUpgrade.h"
#include "app/devsettings/HVDevSettingRowCell.h"
#include "app/devsettings/HVSettingViewController.h"
#include "app/devsettings/SettingsPage.h"
#include "app/devsettings/system/DevSystemKeys.h"
#include "app/devsettings/system/DevSystemSdk.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/HVSettingCell.h"
#include "app/uikit/PageTable.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

using namespace devsettings;
using namespace devsystem;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

}  // namespace

HVVersionViewController::~HVVersionViewController() {
  if (getProgressTimer) getProgressTimer->invalidate();
  if (alertView) alertView->dismissWithClickedButtonIndex(0, false);
}

std::shared_ptr<HVVersionViewController> HVVersionViewController::me() {
  return std::static_pointer_cast<HVVersionViewController>(shared_from_this());
}

bool HVVersionViewController::isStep() const { return model && intValue(Json::Value(model->constyle), 0) == 1; }
bool HVVersionViewController::isRelay() const { return model && model->constyle == "3"; }

void HVVersionViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setLeftBarItem();
  view()->setBackgroundColor(UIColor::whiteColor());
  setTitle(L("version"));
  fullWritePro = 0;
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStyleGrouped, me());
  observeApplication();
  getDevcieVersion();
}

void HVVersionViewController::observeApplication() {
  auto& c = NSNotificationCenter::defaultCenter();
  c.addObserver(me(), &HVVersionViewController::endEditting, kEndEditting);
  c.addObserver(me(), &HVVersionViewController::applicationDidEnterBackground,
                UIApplicationDidEnterBackgroundNotification);
  c.addObserver(me(), &HVVersionViewController::applicationDidEnterForeground,
                UIApplicationWillEnterForegroundNotification);
}

void HVVersionViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  HVDeviceManager::sharedInstance()->delegate = std::static_pointer_cast<HVDeviceManagerDelegate>(me());
  defaults().setBool(true, kHVSetting);
  defaults().setBool(true, kDelGusterBack);
  defaults().synchronize();
}

void HVVersionViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  placeProgressDialog();  // opened by a report while the page was covered, or taken off as it was covered
  // The relay's and the packet upgrade's answers come through roles no covering page takes.
  follower().uncovered(!stepsRoad() || holdsTextRole());
  // A call's page pulled the restart prompt off the window as it came: asked again, over the camera.
  if (restartAsked_ && !restartPromptStands(rebootAlert)) askRestart();
}

void HVVersionViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  ProgressHUD::dismiss();
  if (follower().running() && isOnNavigationStack()) {
    // Only covered: the upgrade goes on, and its dialog comes back with the page.
    if (alertViewios7) alertViewios7->removeFromSuperview();
    follower().covered();
  } else {
    dismissProgressView();
    restartAsked_ = false;
    if (rebootAlert) rebootAlert->dismissWithClickedButtonIndex(-1, false);  // it goes with its page
    follower().left();
  }
  defaults().setBool(false, kHVSetting);
  defaults().setBool(false, kDelGusterBack);
  defaults().synchronize();
}

void HVVersionViewController::backBtnClick() {
  ProgressHUD::dismiss();
  if (dtype != 1) DevSettingsSdk::shared()->setQlkNimbrelIPCUpdateDelegate({});
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

std::shared_ptr<UITableViewCell> HVVersionViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                         NSIndexPath) {
  auto cell = dequeueRowCell(table);
  HVNMoreSetting row;
  row.itemName = L("setting_version_device");
  row.infoName = L("setting_version_device_info");
  row.type = 2;
  row.detailText = model ? model->deviceVersion : "";
  cell->initContentCells(row, settingsScale() * 136, view()->bounds().size.width);
  cell->setAccessibilityIdentifier("deviceVersion");
  return cell;
}

double HVVersionViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return settingsScale() * 136;
}

void HVVersionViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  if (path.row == 0) serchUpdate();
}

void HVVersionViewController::getDevcieVersion() {
  if (!model) return;
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = model->deviceGuid;
  std::weak_ptr<HVVersionViewController> weak = me();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kDeviceService, kVersionPath), std::string(kVersionPath) + model->deviceGuid, p,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s || !s->model) return;
        const Json::Value& v = member(data, "deviceVersion");
        if (v.isString()) s->model->deviceVersion = safe::text(v).value_or("");
        if (s->tableView) s->tableView->reloadData();
      },
      [](const HVNetError&) {});
}

void HVVersionViewController::serchUpdate() {
  if (!model) return;
  const Json::Value p = firmwareUpdateQuery(*model);
  std::weak_ptr<HVVersionViewController> weak = me();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kOtherService, kUpdatePath), kUpdatePath, p,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        if (!boolValue(member(data, "refresh"))) return ProgressHUD::showSuccess(L("cat_newVersion"));
        s->versionStr = textValue(member(data, "version"));
        s->alertView =
            showNewVersionAlert(std::static_pointer_cast<UIAlertViewDelegate>(s), s->versionStr, kVersionAlertTag);
      },
      [](const HVNetError& e) {
        ProgressHUD::dismiss();
        toast(e.errormsg);
      });
}

void HVVersionViewController::alertViewClickedButtonAtIndex(UIAlertView& alert, long index) {
  if (alert.tag() == kVersionAlertTag) {
    if (index == 1) updateDevice();
    return;
  }
  // The reboot prompt, answered: the upgrade ends. "sure" is its cancel button (index 0).
  restartAsked_ = false;
  follower().end();
  if (index == 0 && model) confirmRestart(navigationController(), selectLocalChannel, model->deviceGuid, versionStr);
}

UpgradeFollower& HVVersionViewController::follower() {
  if (follower_) return *follower_;
  std::weak_ptr<HVVersionViewController> weak = me();
  UpgradeFollower::Page p;
  p.controller = weak;
  p.channelCarriesDevice = [weak] {
    auto s = weak.lock();
    return s && s->channelCarriesDevice();
  };
  p.connectAgain = HVSettingViewController::connectAgainBeneathOf(weak);
  p.takeRolesAgain = [weak] {
    auto s = weak.lock();
    if (!s) return;
    auto sdk = DevSettingsSdk::shared();
    if (s->stepsRoad())
      sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(s));
    else if (s->isRelay())
      sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(s));
    else
      sdk->setQlkNimbrelIPCUpdateDelegate(std::static_pointer_cast<QLKNimbrelIPCUpdateDelegate>(s));
  };
  p.channelNeverBack = [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->isDownloading = false;
    s->stopPoll();
    s->dismissProgressView();
    ProgressHUD::dismiss();
    toastKey("cat_update_fail");
  };
  follower_ = std::make_shared<UpgradeFollower>(std::move(p));
  return *follower_;
}

bool HVVersionViewController::channelCarriesDevice() {
  return model && DevSettingsSdk::shared()->channelCarriesLiveConnection(selectLocalChannel, model->deviceGuid);
}

bool HVVersionViewController::stepsRoad() const { return isStep(); }

bool HVVersionViewController::holdsTextRole() {
  return DevSystemSdk::shared()->holdsNbrNWTDDelegate(static_cast<const nbrNetWorkHelpTextDataDelegate*>(this));
}

void HVVersionViewController::askStep(int type, int command) {
  std::weak_ptr<HVVersionViewController> weak = me();
  follower().ask([weak, type, command] {
    if (auto s = weak.lock()) s->sendStep(type, command);
  });
}

void HVVersionViewController::updateDevice() {
  if (!model) return;
  auto sdk = DevSettingsSdk::shared();
  if (isStep()) {
    follower().start();
    ProgressHUD::show(L("device_connecting"), false);
    sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
    askStep(1016, 0);
  } else if (isRelay()) {
    follower().start();
    ProgressHUD::show(L("burning"), false);
    const Json::Value param = relayUpgradeRequest();
    sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
    sdk->VTLDevUpdate(selectLocalChannel, param, model->deviceUsername(), model->devicePassword());
  } else {
    // Each upgrade starts afresh: the reports of an earlier one say nothing about this one.
    downloadSuccess = writeSuccess = false;
    restartAsked_ = false;
    follower().start();
    sdk->setQlkNimbrelIPCUpdateDelegate(std::static_pointer_cast<QLKNimbrelIPCUpdateDelegate>(me()));
    sendPacket(1075, 0);
  }
}

void HVVersionViewController::sendStep(int type, int command) {
  DevSettingsSdk::shared()->QLKSendOperation(selectLocalChannel, type, command);
}

// The pause runs on the main loop, so that the page still decides when the packet is due whether it may send it: one
// sent while a call's page held the channel would go to the call's device. The packet itself leaves from a pooled
// queue.
void HVVersionViewController::sendPacket(int type, double delaySeconds) {
  std::weak_ptr<HVVersionViewController> weak = me();
  auto ask = [weak, type, delayed = delaySeconds > 0] {
    auto s = weak.lock();
    // Nothing of the write is asked once the restart prompt is.
    if (!s || (delayed && s->restartAsked_)) return;
    s->follower().ask([weak, type] {
      if (auto t = weak.lock()) sendUpgradePacket(t->selectLocalChannel, type, 0);
    });
  };
  if (delaySeconds <= 0) return ask();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(delaySeconds * 1e9)), dispatch_get_main_queue(),
                 ask);
}

void HVVersionViewController::getUPLOADPRPGRESS() { askStep(1020, 0); }

// Step protocol: the classic facade hands connect-library replies to either method.
void HVVersionViewController::nbrNetWorkHelpTextChatCallBack(int, int type, const Json::Value& payload) {
  Json::Value r = payload.isObject() ? payload : Json::Value(Json::objectValue);
  onMainWithPage(me(), [type, r](auto& s) { s.handleStep(type, r); });
}

void HVVersionViewController::turnNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& reply) {
  nbrNetWorkHelpTextChatCallBack(channel, type, reply);
}

void HVVersionViewController::handleStep(int type, const Json::Value& r) {
  if (!isStep()) return;
  const long result = intValue(member(r, "result"), -100);
  const long nParam = intValue(member(r, "nParam"), 0);
  auto sdk = DevSettingsSdk::shared();
  follower().answered();
  if (type == 1017) {
    switch (result) {
      case 1:
        follower().tell([] { ProgressHUD::showSuccess(L("about_cat_reset_tips")); });
        askStep(1021, 1);
        follower().end();  // the device burns its firmware now
        break;
      case -1:
      case -2:
      case -3: {
        const char* key = result == -1 ? "lengthError" : (result == -2 ? "checkError" : "burnError");
        follower().end();
        follower().tell([key] {
          ProgressHUD::dismiss();
          toastKey(key);
        });
        break;
      }
      default:
        break;
    }
    return;
  }
  if (result != 1 && result != 0) return;
  switch (type) {
    case 1016:
    case 1018:
      if (result == 1) {
        if (type == 1016) {
          askStep(1018, 0);
        } else {
          isDownloading = true;
          askStep(1020, 0);
        }
      } else {
        // A refused step is not asked again: the device says why.
        const std::string reason = textValue(member(r, "reason"));
        follower().end();
        follower().tell([reason] {
          ProgressHUD::dismiss();
          toast(reason);
        });
      }
      break;
    case 1020:
      if (result == 1) takeDownloadProgress(nParam);
      break;
    case 1021:
      if (result == 1 && model) sdk->deviceUpdateAlready(model->deviceGuid);
      break;
    case 1019:
      finishDownload(result, selectLocalChannel);
      break;
    case 1012:
    case 1013:
    case 1014:
      if (result == 0) {
        follower().tell([] {
          ProgressHUD::show(L("holdon_please"), false);
          ProgressHUD::show("", false);
        });
        askStep(1016, 0);
      }
      break;
    default:
      break;
  }
}

void HVVersionViewController::takeDownloadProgress(long nParam) {
  if (isVisible()) ProgressHUD::dismiss();  // covered, the HUD is another page's
  if (nParam == 100) {
    isDownloading = false;
    dismissProgressView();
    NSNotificationCenter::defaultCenter().removeObserver(me());
    follower().tell([] { ProgressHUD::show(L("burning"), false); });
    askStep(1017, 0);
    return;
  }
  const double shown = static_cast<double>(std::clamp(nParam, 0L, 100L));
  if (alertViewios7)
    setProgress(shown, 100);
  else
    createDownloadAlert(static_cast<double>(nParam), 100, L("qlk_downVideo_titile"));
  std::weak_ptr<HVVersionViewController> weak = me();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(kStepPollSeconds * 1e9)),
                 dispatch_get_main_queue(), [weak] {
                   if (auto s = weak.lock()) s->getUPLOADPRPGRESS();
                 });
}

void HVVersionViewController::finishDownload(long result, int channel) {
  auto sdk = DevSettingsSdk::shared();
  // The role is given up only while it is the page's own: a call's page may hold it by now.
  DevSystemSdk::shared()->clearNbrNWTDDelegateIfHeldBy(static_cast<const nbrNetWorkHelpTextDataDelegate*>(this));
  if (result != 1) return;
  isDownloading = false;
  dismissProgressView();
  follower().end();
  if (backGroundBack) {
    // Dated to when the page went under: a call's page over it that has connected this same device on the channel
    // since (a camera that calls) keeps its session.
    if (model && sdk->checknLocalChannelExistConnect(channel, model->deviceGuid))
      sdk->disconnect(channel, coveredpage::stopMark(*this));
    backGroundBack = false;
  }
}

void HVVersionViewController::QLKNimbrelIPCUpdate(const Json::Value& report) {
  onMainWithPage(me(), [report](auto& s) { s.handleIPCUpdate(report); });
}

void HVVersionViewController::handleIPCUpdate(const Json::Value& report) {
  follower().answered();
  PacketUpgradeSteps steps;
  steps.send = [this](int type, double delay) { sendPacket(type, delay); };
  steps.dismissDialog = [this] { dismissProgressView(); };
  steps.restartPrompt = [this] { tellPacketEnd(true, std::nullopt); };
  steps.download = [this](int percent) { QLKNimbrelIPCUpdateProgressCallBack(percent, 0); };
  steps.writeAskDelay = 1;  // the write's first progress is asked after the steps' pause, as each later one
  steps.writeStarts = [this](double total) {
    writeSuccess = false;
    fullWritePro = total;
  };
  steps.write = [this](double written) { takeWriteProgress(written); };
  steps.finish = [this](long result) { tellPacketEnd(false, result); };
  takePacketReport(report, steps);
}

// The device has told the end of its packet upgrade: the write done (the restart prompt), or its result. Nothing due is
// asked any more; the result is told over the page, not over a call's page covering it (whose stack it would take
// back to the root).
void HVVersionViewController::tellPacketEnd(bool rebootPrompt, std::optional<long> result) {
  follower().forget();
  if (rebootPrompt) promptRestart();
  if (!result) return;
  // The device's result is its last word: a prompt not shown yet is asked no more.
  restartAsked_ = false;
  follower().forget();
  follower().end();
  std::weak_ptr<HVVersionViewController> weak = me();
  follower().tell([weak, r = *result] {
    if (auto s = weak.lock()) finishUpgrade(s->navigationController(), r, s->versionStr);
  });
}

void HVVersionViewController::promptRestart() {
  if (restartAsked_) return;
  restartAsked_ = true;
  askRestart();
}

void HVVersionViewController::askRestart() {
  std::weak_ptr<HVVersionViewController> weak = me();
  follower().ask([weak] {
    auto s = weak.lock();
    if (s && s->restartAsked_) showRestartPromptOnce(s->rebootAlert, s->me());
  });
}

void HVVersionViewController::takeWriteProgress(double p) {
  if (writeSuccess) return;
  if (p < fullWritePro) {
    if (alertViewios7)
      setProgress(p, fullWritePro);
    else
      createDownloadAlert(p, fullWritePro, L("burning"));
    sendPacket(1079, 1);
  } else {
    dismissProgressView();
    tellPacketEnd(true, std::nullopt);
    writeSuccess = true;
  }
}

// Packet protocol download progress, on the main queue.
void HVVersionViewController::QLKNimbrelIPCUpdateProgressCallBack(int n, int) {
  if (downloadSuccess) return;
  if (n > 99) {
    dtype = 2;
    downloadSuccess = true;
    sendPacket(1077, 0);
    return;
  }
  dtype = 1;
  if (alertViewios7)
    setProgress(n, 100);
  else
    createDownloadAlert(n, 100, L("qlk_downVideo_titile"));
  sendPacket(1076, 1);
}

void HVVersionViewController::setProgress(double value, double total) {
  downloadTotalSize = value;
  if (!progressView || total <= 0) return;
  progressView->setProgress(static_cast<float>(value / total));
  progressLabel->setText(percentText(value / total * 100));
}

void HVVersionViewController::createDownloadAlert(double value, double, const std::string& title) {
  downloadTotalSize = value;
  dismissProgressView();
  const UpgradeDialog dialog = makeUpgradeDialog(title, {110, true, 11});
  alertViewios7 = dialog.veil;
  lblTitle = dialog.title;
  progressView = dialog.bar;
  progressLabel = dialog.percent;
  placeProgressDialog();
}

// The dialog shows only while its page does (see placeDialogOnWindow).
void HVVersionViewController::placeProgressDialog() { placeDialogOnWindow(alertViewios7, *this); }

void HVVersionViewController::dismissProgressView() {
  if (!alertViewios7) return;
  if (progressView) progressView->removeFromSuperview();
  if (progressLabel) progressLabel->removeFromSuperview();
  progressView.reset();
  progressLabel.reset();
  alertViewios7->removeFromSuperview();
  alertViewios7.reset();
}

void HVVersionViewController::applicationDidEnterBackground() {
  // Covered by a call's page, the page sends nothing on the call's channel.
  if (!isDownloading || !follower().mayAsk()) return;
  backGroundBack = true;
  askStep(1019, 1);
}

void HVVersionViewController::applicationDidEnterForeground() {
  NSNotificationCenter::defaultCenter().removeObserver(me());
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

void HVVersionViewController::endEditting() {
  if (alertView) alertView->dismissWithClickedButtonIndex(0, false);
  dismissProgressView();
}

void HVVersionViewController::askProgress() {
  std::weak_ptr<HVVersionViewController> weak = me();
  follower().ask([weak] {
    if (auto s = weak.lock()) s->getProgress();
  });
}

void HVVersionViewController::getProgress() {
  if (!model) return;
  Json::Value param(Json::objectValue);
  param["devID"] = model->deviceGuid;
  param["type"] = "sctrl";
  auto sdk = DevSettingsSdk::shared();
  sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
  sdk->VTLDevUpdateGetProgress(selectLocalChannel, param, model->deviceUsername(), model->devicePassword());
}

void HVVersionViewController::stopPoll() {
  if (getProgressTimer) getProgressTimer->invalidate();
  getProgressTimer.reset();
}

void HVVersionViewController::VTLSetDevcieCallBack(const Json::Value& reply, int) {
  if (!reply.isObject()) return;
  onMainWithPage(me(), [reply](auto& s) { s.handleRelay(reply); });
}

// Under a call's page the poll asks nothing (the relay channel carries the call's device by then): what falls due is
// held and asked once the page is back over its device. What the page shows or says of the replies goes over the
// page, never over the call's page.
void HVVersionViewController::handleRelay(const Json::Value& r) {
  const std::string method = textValue(member(r, "method"));
  const Json::Value& result = member(r, "result");
  if (method != "dev_update" && method != "dev_update_get_progress" && method != "dev_update_check") return;
  follower().answered();
  if (intValue(member(member(r, "error"), "errorcode"), 0) != 0) {
    if (method == "dev_update") follower().end();  // no poll starts: the device's message tells why
    follower().tell([r] { relayReplyFailed(r); });
    return;
  }
  std::weak_ptr<HVVersionViewController> weak = me();
  if (method == "dev_update") {
    stopPoll();
    getProgressTimer = NSTimer::scheduledTimerWithTimeInterval(kRelayPollSeconds, true, [weak](const auto&) {
      if (auto s = weak.lock()) s->askProgress();
    });
    askProgress();
    return;
  }
  if (method == "dev_update_check") {
    const bool newer = boolValue(member(result, "bNeedUpdate"));
    const std::string version = textValue(member(result, "version"));
    follower().tell([weak, newer, version] {
      auto s = weak.lock();
      if (!s) return;
      if (newer) {
        ProgressHUD::dismiss();
        s->alertView = showNewVersionAlert(std::static_pointer_cast<UIAlertViewDelegate>(s), version, kVersionAlertTag);
      } else {
        ProgressHUD::showSuccess(L("cat_newVersion"));
      }
    });
    return;
  }
  if (isVisible()) ProgressHUD::dismiss();  // covered, the HUD is another page's
  const std::string phase = textValue(member(result, "phase"));
  if (boolValue(member(result, "finished")) && phase == "write") {
    // Only a dialog already up shows the end: one opened now would have no buttons and no later answer to close it.
    if (alertViewios7) {
      lblTitle->setText(L("updateSuccess_wait"));
      setProgress(100, 100);
    }
    follower().end();
    follower().tell([] { toastKey("updateSuccess"); });
    stopPoll();
    return;
  }
  const long p = intValue(member(result, "progress"), 0);
  if (!alertViewios7) {
    createDownloadAlert(static_cast<double>(p), 100, L("qlk_downVideo_titile"));
    return;
  }
  if (phase == "write") lblTitle->setText(L("burning"));
  if (const auto error = relayUpgradeError(p)) {
    dismissProgressView();
    stopPoll();
    follower().end();
    follower().tell([text = *error] { ProgressHUD::showError(text); });
    return;
  }
  setProgress(static_cast<double>(std::min(p, 100L)), 100);
}

void HVVersionViewController::deviceRefreshAtGuid(const std::string&, bool) {
  std::weak_ptr<HVVersionViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    auto& dict = HVDeviceManager::sharedInstance()->devDict;
    auto it = dict.find(defaults().stringForKey(kGuid));
    if (it != dict.end() && it->second) s->model = it->second;
    if (s->tableView) s->tableView->reloadData();
  });
}
