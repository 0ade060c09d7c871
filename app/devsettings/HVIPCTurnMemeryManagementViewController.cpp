#include "app/devsettings/HVIPCTurnMemeryManagementViewController.h"

#include <algorithm>
#include <cstdio>

#include "app/devices/DevSettingsUi.h"
#include "app/devices/HomeKeys.h"
#include "app/devsettings/CoveredSettings.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/devsettings/FirmwareUpgrade.h"
#include "app/devsettings/HVDevSettingRowCell.h"
#include "app/devsettings/SettingsBusy.h"
#include "app/devsettings/SettingsPage.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/HVBackView.h"
#include "app/uikit/HVSettingCell.h"
#include "app/uikit/PageTable.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/stack_leave.h"
#include "app/uikit/text_utils.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

using namespace devsettings;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
const int kIntervals[] = {4, 20, 60};

std::string format(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

dispatch_time_t after(double seconds) { return dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(seconds * 1e9)); }

}  // namespace

std::shared_ptr<HVIPCTurnMemeryManagementViewController> HVIPCTurnMemeryManagementViewController::me() {
  return std::static_pointer_cast<HVIPCTurnMemeryManagementViewController>(shared_from_this());
}

Json::Value HVIPCTurnMemeryManagementViewController::cache() const { return paramsOf(deviceModel); }

void HVIPCTurnMemeryManagementViewController::send(int operation, int command) {
  auto sdk = DevSettingsSdk::shared();
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  sdk->QLKNoNeedConnectSendIPCOperation(selectLocalChannel, operation, command, needConnectDev ? 1 : 0,
                                        deviceModel->deviceGuid, deviceModel->deviceUsername(),
                                        deviceModel->devicePassword());
}

UpgradeFollower& HVIPCTurnMemeryManagementViewController::follower() {
  if (follower_) return *follower_;
  std::weak_ptr<HVIPCTurnMemeryManagementViewController> weak = me();
  UpgradeFollower::Page p;
  p.controller = weak;
  // Sent by the camera's number, a step needs no channel; over the live page's channel, that channel.
  p.channelCarriesDevice = [weak] {
    auto s = weak.lock();
    return s && s->deviceModel &&
           (!s->needConnectDev ||
            DevSettingsSdk::shared()->channelCarriesLiveConnection(s->selectLocalChannel, s->deviceModel->deviceGuid));
  };
  p.connectAgain = [](std::function<void()>) { return false; };  // the live page alone connects its channel
  p.takeRolesAgain = [weak] {
    if (auto s = weak.lock())
      DevSettingsSdk::shared()->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(s));
  };
  p.channelNeverBack = [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->isDownloading = false;
    s->dismissProgressView();
    ProgressHUD::dismiss();
    toastKey("cat_update_fail");
  };
  follower_ = std::make_shared<UpgradeFollower>(std::move(p));
  return *follower_;
}

void HVIPCTurnMemeryManagementViewController::askStep(int operation, int command) {
  std::weak_ptr<HVIPCTurnMemeryManagementViewController> weak = me();
  follower().ask([weak, operation, command] {
    if (auto s = weak.lock(); s && s->deviceModel) s->send(operation, command);
  });
}

void HVIPCTurnMemeryManagementViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setLeftBarItem();
  selectType = chFrameSec = -1;
  const Json::Value c = cache();
  typeValue = {L("qlk_Stop_video"), L("qlk_Manual_video"), L("qlk_Alarm_video")};
  if (safe::hasKey(c, "chFrameSec")) typeValue.push_back(L("qlk_DrawFrame_video"));
  view()->setBackgroundColor(UIColor::whiteColor());
  setTitle(L("setting_device_info"));
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStyleGrouped, me());
  buildRows();
  hasSDCard = intValue(member(c, "nStatus"), 0) != 0;
  if (!hasSDCard) {
    std::weak_ptr<HVIPCTurnMemeryManagementViewController> weak = me();
    dispatch_async(dispatch_get_main_queue(), [weak] {
      auto s = weak.lock();
      if (!s) return;
      ProgressHUD::dismiss();
      s->sdCardAlert =
          QLAlertView::initWithTitle(L("device_SDCardNoTitle"), L("device_noSDCardAlert"),
                                     std::static_pointer_cast<QLAlertViewDelegate>(s), "", L("device_SDCardNoDesBtn"));
      s->sdCardAlert->setTag(kNoCardTag);
      s->sdCardAlert->show();
    });
  }
  if (deviceModel) {
    send(1046, 0);
    getDevcieVersion();
  }
  auto& center = NSNotificationCenter::defaultCenter();
  center.addObserver(me(), &HVIPCTurnMemeryManagementViewController::applicationDidEnterBackground,
                     UIApplicationDidEnterBackgroundNotification);
  center.addObserver(me(), &HVIPCTurnMemeryManagementViewController::applicationDidEnterForeground,
                     UIApplicationWillEnterForegroundNotification);
}

void HVIPCTurnMemeryManagementViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  setSettingShown(true);
}

void HVIPCTurnMemeryManagementViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  placeProgressDialog();  // shown again while the download runs
  // A call's page that covered this page took the text role, and the upgrade's answers with it.
  follower().uncovered(DevSettingsSdk::shared()->holdsNbrNWTDDelegate(coveredpage::holder(*this)));
}

void HVIPCTurnMemeryManagementViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  if (progressDialog) progressDialog->removeFromSuperview();
  if (isOnNavigationStack())
    follower().covered();
  else
    follower().left();
  auto back = HVBackView::shareBackView();
  back->setFrame(UIScreen::mainScreen().bounds());
  back->removeFromSuperview();
  setSettingShown(false);
  for (auto* a : {&sdCardAlert, &formatAlert, &recordAlert, &timeAlert})
    if (*a) (*a)->hide();
  // A record mode, interval or format waiting for the camera holds the window's touches: left over the page that
  // comes into view (the hub, whose swipe back is off), it took them for good from a camera that never answers.
  // It goes with the page, as on the other cameras' storage page; the upgrade's indicators run to its own end.
  dismissBusyShowing(L("saveNow"));
  dismissBusyShowing(L("formatting"));
}

void HVIPCTurnMemeryManagementViewController::buildRows() {
  arrayList.clear();
  auto row = [](const char* title, const char* info, uint64_t type) {
    auto r = std::make_shared<HVNMoreSetting>();
    r->itemName = L(title);
    r->operationName = title;
    r->infoName = L(info);
    r->type = type;
    return r;
  };
  arrayList.push_back(row("device_list_m", "setting_memery_use_total_info", 3));
  arrayList.push_back(row("device_status", "setting_memery_device_status_info", 3));
  arrayList.push_back(row("device_usage", "setting_memery_using_info", 3));
  arrayList.push_back(row("Video_mode", "setting_memery_record_type_info", 2));
  if (intValue(member(cache(), "nRecordType"), 0) == 3)
    arrayList.push_back(row("qlk_DrawFrame_videoTime", "setting_memery_record_time", 2));
  arrayList.push_back(row("setting_version_device", "setting_version_device_info", 2));
  formatRow = row("setting_memery_formmat_sd_card", "setting_memery_formmat_sd_card_info", 2);
}

long HVIPCTurnMemeryManagementViewController::tableViewNumberOfRowsInSection(UITableView&, long section) {
  if (section == 1) return 1;
  return intValue(member(cache(), "nRecordType"), 0) == 3 ? 6 : 5;
}

std::shared_ptr<UITableViewCell> HVIPCTurnMemeryManagementViewController::tableViewCellForRowAtIndexPath(
    UITableView& table, NSIndexPath path) {
  auto cell = dequeueRowCell(table);
  if (path.section == 0 && path.row >= static_cast<long>(arrayList.size())) buildRows();
  auto r =
      path.section == 1 ? formatRow : (path.row < static_cast<long>(arrayList.size()) ? arrayList[path.row] : nullptr);
  if (!r) return cell;
  const Json::Value c = cache();
  const std::string none = L("memory_no_sdCard");
  const long status = intValue(member(c, "nStatus"), 0);
  // Sizes in MB: a card of 3,000,000,000 MB needs more than 32 bits; a negative size reads as none.
  const double total = static_cast<double>(std::max(0L, intValue(member(c, "nTotalSize"), 0)));
  const double used = static_cast<double>(std::max(0L, intValue(member(c, "nUsedSize"), 0)));
  const std::string& op = r->operationName;
  if (op == "device_list_m") {
    r->detailText = hasSDCard ? tv::uikit::megabyteSizeText(total) + L("device_totalSiz") : none;
  } else if (op == "device_status") {
    const char* states[] = {"NO_device", "NO_format", "Full", "Using", "Free"};
    r->detailText = hasSDCard ? (status >= 0 && status <= 4 ? L(states[status]) : "") : none;
  } else if (op == "device_usage") {
    r->detailText =
        !hasSDCard    ? none
        : status == 0 ? "0.00%"
                      : L("device_cardUsed") + format("%.2f", total > 0 ? std::min(used / total, 1.0) * 100 : 0) + "%";
  } else if (op == "Video_mode") {
    videoMode = selectType != -1 ? selectType : static_cast<int>(intValue(member(c, "nRecordType"), 0));
    r->detailText = videoMode >= 0 && videoMode < static_cast<int>(typeValue.size()) ? typeValue[videoMode] : "";
    selectMode = videoMode;
  } else if (op == "qlk_DrawFrame_videoTime") {
    r->detailText = textValue(member(c, "chFrameSec")) + L("second");
  } else if (op == "setting_version_device") {
    r->detailText = deviceModel ? deviceModel->deviceVersion : "";
  }
  cell->initContentCells(*r, settingsScale() * 136, view()->bounds().size.width);
  cell->setAccessibilityIdentifier(op);
  return cell;
}

double HVIPCTurnMemeryManagementViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return settingsScale() * 136;
}

double HVIPCTurnMemeryManagementViewController::tableViewHeightForHeaderInSection(UITableView&, long section) {
  return section == 1 ? settingsScale() * 24 : 0.0000001;
}

void HVIPCTurnMemeryManagementViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  const Json::Value c = cache();
  auto delegate = std::static_pointer_cast<QLAlertViewDelegate>(me());
  if (path.section == 1) {
    if (isSetting) return;
    const std::string total = textValue(member(c, "nTotalSize"));
    if (total.empty() || total == "0") return toastKey("noSDCard");
    if (intValue(member(c, "nRecordType"), 0) != 0) return toastKey("stopVideoFirst");
    formatAlert = QLAlertView::initWithTitle(L("alert"), L("sure to format card"), delegate, L("cancel"), L("confirm"));
    formatAlert->setTag(kFormatTag);
    formatAlert->show();
    return;
  }
  if (path.row >= static_cast<long>(arrayList.size())) return;
  const std::string op = arrayList[path.row]->operationName;
  const bool card = intValue(member(c, "nStatus"), 0) != 0;
  if (op == "Video_mode") {
    if (!card) return toastKey("noSDCard");
    recordAlert = showChoicePicker(delegate, typeValue, selectMode, kRecordTag);
  } else if (op == "qlk_DrawFrame_videoTime") {
    if (!card) return toastKey("noSDCard");
    std::vector<std::string> items;
    int index = -1;
    const std::string current = textValue(member(c, "chFrameSec"));
    for (int i = 0; i < 3; ++i) {
      items.push_back(std::to_string(kIntervals[i]) + L("setting_detention_s"));
      if (current == std::to_string(kIntervals[i])) index = i;
    }
    timeAlert = showChoicePicker(delegate, items, index, kTimeTag);
  } else if (op == "setting_version_device") {
    if (defaults().boolForKey(kIsDirect)) return toastKey("apConnectTip");
    serchUpdate();
  }
}

void HVIPCTurnMemeryManagementViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index,
                                                                            const std::string&, int selectIndex,
                                                                            const std::string&, int) {
  if (index != 1 || !deviceModel) return;
  switch (alert.tag()) {
    case kRecordTag:
      alert.hide();
      ProgressHUD::show(L("saveNow"), false);
      selectType = selectIndex;
      send(1047, selectIndex);
      break;
    case kTimeTag:
      alert.hide();
      ProgressHUD::show(L("saveNow"), false);
      chFrameSec = selectIndex >= 0 && selectIndex <= 2 ? kIntervals[selectIndex] : 0;
      send(1048, chFrameSec);
      break;
    case kFormatTag:
      alert.hide();
      isSetting = true;
      ProgressHUD::show(L("formatting"), false);
      send(1005, 0);
      break;
    case kNoCardTag:
      alert.hide();
      break;
    default:
      break;
  }
}

void HVIPCTurnMemeryManagementViewController::updateDeviceInfoDict(const char* key, const Json::Value& value) {
  Json::Value d = cache();
  d[key] = static_cast<Json::Int64>(intValue(value, 0));
  storeParams(deviceModel->deviceGuid, d);
}

void HVIPCTurnMemeryManagementViewController::turnNetWorkHelpTextChatCallBack(int, int type, const Json::Value& reply) {
  onMainWithPage(me(), [type, reply](auto& s) { s.handleReply(type, reply); });
}

void HVIPCTurnMemeryManagementViewController::handleReply(int type, const Json::Value& reply) {
  isSetting = false;
  if (!deviceModel) return;
  const long result = reply.isObject() && !reply.empty() ? intValue(member(reply, "result"), -1) : -1;
  auto sdk = DevSettingsSdk::shared();
  const bool upgradeStep = type >= 1016 && type <= 1021;
  if (upgradeStep) follower().answered();
  if (result == 0) {
    if (type == 1019) return giveUpTextRole(*this);
    if (type == 1016 || type == 1018) {
      // A refused step is not asked again: the camera says why, over the page.
      follower().end();
      return follower().tell([reason = textValue(member(reply, "reason"))] {
        ProgressHUD::dismiss();
        toast(reason);
      });
    }
    ProgressHUD::dismiss();
    return toastKey("error_streamCat");
  }
  if (result != 1) {
    ProgressHUD::dismiss();
    return toastKey("error_streamCat");
  }
  std::weak_ptr<HVIPCTurnMemeryManagementViewController> weak = me();
  switch (type) {
    case 1046: {
      const Json::Value& data = member(reply, "data");
      for (const char* k : {"chFrameSec", "nRecordType", "nStatus", "nTotalSize", "nUsedSize"})
        updateDeviceInfoDict(k, member(data, k));
      buildRows();
      break;
    }
    case 1005:
      ProgressHUD::showSuccess(L("formatting_success"));
      send(1046, 0);
      break;
    case 1047:
      ProgressHUD::showSuccess(L("operation_success"));
      updateDeviceInfoDict("nRecordType", Json::Value(selectType));
      if (selectType == 3) updateDeviceInfoDict("chFrameSec", Json::Value(4));
      send(1046, 0);
      return;
    case 1048:
      ProgressHUD::showSuccess(L("operation_success"));
      updateDeviceInfoDict("chFrameSec", Json::Value(chFrameSec));
      break;
    case 1016:
      askStep(1018, 0);
      break;
    case 1018:
      isDownloading = true;
      askStep(1020, 0);
      break;
    case 1020: {
      if (isVisible()) ProgressHUD::dismiss();  // covered, the busy indicator is another page's
      const long p = intValue(member(reply, "nParam"), 0);
      if (p == 100) {
        isDownloading = false;
        dismissProgressView();
        NSNotificationCenter::defaultCenter().removeObserver(this);
        follower().tell([] { ProgressHUD::show(L("burning"), false); });
        askStep(1017, 0);
      } else {
        showProgress(p);
        // Covered (a call's page holds the device's roles), the question waits: it is asked once the page is back.
        dispatch_after(after(kPollSeconds), dispatch_get_main_queue(), [weak] {
          if (auto s = weak.lock(); s && s->isDownloading && s->follower().running()) s->askStep(1020, 0);
        });
      }
      break;
    }
    case 1017: {
      askStep(1021, 0);
      follower().end();  // the camera burns its firmware now
      const std::string number = deviceModel->deviceGuid;
      // Told over the page: then back to the device list from the pages that lie there; a ring's page pushed
      // meanwhile stays in front.
      follower().tell([sdk, weak, number] {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::showSuccess(L("about_ipc_reset_tips"));
        const StackLeave toList = StackLeave::toRoot(s);
        dispatch_after(after(kBackAfterSeconds), dispatch_get_main_queue(), [sdk, weak, number, toList] {
          sdk->deviceUpdateAlready(number);
          if (weak.lock()) toList.complete(false);
        });
      });
      break;
    }
    case 1021:
      // The camera has taken the new firmware: the version row shows what the device service now knows of it.
      getDevcieVersion();
      break;
    case 1019:
      // Under a call's page (its device on channel 1, its roles) the page gives up only its own role and its stop,
      // dated to when it went under, leaves the call's session alone.
      giveUpTextRole(*this);
      isDownloading = false;
      follower().end();
      dismissProgressView();
      if (backGroundBack) {
        stopChannel(*this, 1);
        backGroundBack = false;
      }
      break;
    default:
      break;
  }
  if (tableView) tableView->reloadData();
}

void HVIPCTurnMemeryManagementViewController::showProgress(long percent) {
  if (!progressDialog) {
    UpgradeDialogLook look;
    look.styled = false;
    const UpgradeDialog dialog = makeUpgradeDialog(L("qlk_downVideo_titile"), look);
    progressDialog = dialog.veil;
    progressView = dialog.bar;
    progressLabel = dialog.percent;
    placeProgressDialog();
    return;  // the first report only opens the dialog
  }
  placeProgressDialog();
  const long shown = std::min(percent, 100L);
  progressView->setProgress(shown / 100.0);
  progressLabel->setText(std::to_string(shown) + "%");
}

// The dialog has no button and lies on the window, over everything: it shows only while its page does. A page
// left or covered during the download took it along nowhere, and it stood frozen over every page after, holding
// their touches for good.
void HVIPCTurnMemeryManagementViewController::placeProgressDialog() { placeDialogOnWindow(progressDialog, *this); }

void HVIPCTurnMemeryManagementViewController::dismissProgressView() {
  dropDialog(progressDialog, progressView, progressLabel);
}

void HVIPCTurnMemeryManagementViewController::applicationDidEnterBackground() {
  // Covered by a call's page, the page asks nothing: the call holds the camera's roles.
  if (!isDownloading || !follower().mayAsk()) return;
  backGroundBack = true;
  askStep(1019, 1);
}

void HVIPCTurnMemeryManagementViewController::applicationDidEnterForeground() {
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
  NSNotificationCenter::defaultCenter().removeObserver(this);
}

void HVIPCTurnMemeryManagementViewController::getDevcieVersion() {
  Json::Value p(Json::objectValue);
  p["sid"] = home::sessionId();
  p["deviceGuid"] = deviceModel->deviceGuid;
  const std::string path = "/deviceManage/deviceVersionInfo.do";
  std::weak_ptr<HVIPCTurnMemeryManagementViewController> weak = me();
  addSessionDataTask(HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kDeviceService, path), path + deviceModel->deviceGuid, p,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s || !s->deviceModel) return;
        if (member(data, "deviceVersion").isString())
          s->deviceModel->deviceVersion = safe::text(data, "deviceVersion").value_or("");
        if (s->tableView) s->tableView->reloadData();
      },
      [](const HVNetError&) {}));
}

void HVIPCTurnMemeryManagementViewController::serchUpdate() {
  const Json::Value p = firmwareUpdateQuery(*deviceModel);
  const std::string path = "/otherManage/getDeviceUpdate.do";
  std::weak_ptr<HVIPCTurnMemeryManagementViewController> weak = me();
  addSessionDataTask(HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL("otherService", path), path, p,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        if (!boolValue(member(data, "refresh"))) return ProgressHUD::showSuccess(L("cat_newVersion"));
        s->versionAlert = showNewVersionAlert(std::static_pointer_cast<UIAlertViewDelegate>(s),
                                              textValue(member(data, "version")), kVersionTag);
      },
      [](const HVNetError& e) {
        ProgressHUD::dismiss();
        toast(e.errormsg);
      }));
}

void HVIPCTurnMemeryManagementViewController::alertViewClickedButtonAtIndex(UIAlertView& alert, long index) {
  if (alert.tag() == kVersionTag && index != 0) updateDevice();
}

void HVIPCTurnMemeryManagementViewController::updateDevice() {
  if (!deviceModel) return;
  dispatch_async(dispatch_get_main_queue(), [] { ProgressHUD::show(L("device_connecting"), false); });
  follower().start();
  askStep(1016, 0);
}
