/*
 * Asks the camera for its parameters, stores the answer for the pages behind the rows, and decides
 * when the hub leaves the navigation stack. opening() or sendStreamInfoChannel() takes the
 * text-data role and sends operation 1001; turnNetWorkHelpTextChatCallBack() moves the answer to
 * the main queue and stores it. Connection results come as numbers to showStatusLabelWithResult().
 * Pops wait while a call's page covers the hub, and closeDue_ carries a postponed close over to
 * viewDidAppear().
 */
#include "app/devsettings/HVIPCTurnSettingViewController.h"

#include <thread>
#include <utility>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/CoveredSettings.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"

using namespace devsettings;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

}  // namespace

std::shared_ptr<HVIPCTurnSettingViewController> HVIPCTurnSettingViewController::self() {
  return std::static_pointer_cast<HVIPCTurnSettingViewController>(me());
}

void HVIPCTurnSettingViewController::opening() {
  // With neither a network nor a direct connection nothing is sent: the tip stays for two seconds
  // (2000000000 ns), then the page goes back. The weak pointer lets a page closed earlier in that
  // time be freed, and the block then does nothing.
  const bool noNetwork = !defaults().boolForKey(kNetCon) && !defaults().boolForKey(kIsDirect);
  if (noNetwork) {
    ProgressHUD::showSuccess(L("noNetConnect"));
    std::weak_ptr<HVIPCTurnSettingViewController> weak = self();
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2000000000LL), dispatch_get_main_queue(), [weak] {
      if (auto s = weak.lock()) s->back();
    });
    return;
  }
  // For other types the request waits for sendStreamInfoChannel().
  if (type != 1 || !deviceModel) return;
  auto sdk = DevSettingsSdk::shared();
  sdk->setNbrNWHDelegate(std::static_pointer_cast<nbrNetWorkHelpDelegate>(me()));
  ProgressHUD::show(L("device_connecting"), false);
  sdk->setCurrentDevice(deviceModel->deviceGuid, deviceModel->deviceUsername(), deviceModel->devicePassword());
  selectLocalChannel = 1;
  // The text-data role is taken before the request goes out, so an answer that comes at once on a
  // library thread already finds this page.
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  sdk->QLKNoNeedConnectSendIPCOperation(1, 1001, 0, needConnectDev ? 1 : 0, deviceModel->deviceGuid,
                                        deviceModel->deviceUsername(), deviceModel->devicePassword());
}

void HVIPCTurnSettingViewController::turnNetWorkHelpTextChatCallBack(int, int type, const Json::Value& reply) {
  std::weak_ptr<HVIPCTurnSettingViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, type, reply] {
    auto s = weak.lock();
    if (!s) return;
    // Stored before the check for a call's page, so the cache is filled even when the hub is
    // covered and nothing on screen may change.
    if (type == 1001 && s->deviceModel && member(reply, "data").isObject())
      storeParams(s->deviceModel->deviceGuid, member(reply, "data"));
    // Only a reply that is no object or has no members counts as missing: {} closes the hub, while
    // {"result": 0} just takes the indicator down.
    const bool missing = !reply.isObject() || reply.empty();
    // A reply that reaches the hub under a call's page (sent before the call took the role) leaves the call its
    // indicator and its place in front: the pop would take the call away. A missing one closes the hub once it is
    // shown again.
    if (coveredpage::underCall(*s)) {
      // The "or" keeps an earlier missing reply in force when a good one follows under the same
      // call.
      s->closeDue_ = s->closeDue_ || missing;
      return;
    }
    ProgressHUD::dismiss();
    if (missing)
      if (auto nav = s->navigationController()) nav->popViewControllerAnimated(false);
  });
}

void HVIPCTurnSettingViewController::viewDidAppear(bool animated) {
  HVSettingViewController::viewDidAppear(animated);
  // The exchange reads and clears the mark in one step, so a postponed close happens once.
  if (!std::exchange(closeDue_, false)) return;
  ProgressHUD::dismiss();
  // A pop removes whichever page is on top, so it runs only while that page is the hub.
  if (auto nav = navigationController(); nav && nav->topViewController().get() == this)
    nav->popViewControllerAnimated(false);
}

void HVIPCTurnSettingViewController::sendStreamInfoChannel(int) {
  auto sdk = DevSettingsSdk::shared();
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  const int ch = selectLocalChannel;
  // The block holds copies of the SDK pointer and the channel number and never touches the page,
  // so it may outlive it.
  dispatch_async(dispatch_get_global_queue(0, 0), [sdk, ch] { sdk->QLKSendOperation(ch, 1001, 0); });
}

void HVIPCTurnSettingViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  const bool direct = defaults().boolForKey(kIsDirect);
  Json::Value p(Json::objectValue);
  p["needConnectDev"] = needConnectDev;
  switch (path.row) {
    case 0:
      // Written before the direct-connection check, so the tap clears the update tip even when the
      // page itself is refused.
      defaults().setObject("NO", kShowUpdateTipSetting);
      defaults().synchronize();
      if (direct) return toastKey("apConnectTip");
      return openPage("HVIPCTurnAlarmSettingViewController", p);
    case 1:
      p["deviceParams"] = deviceParams;
      return openPage("HVIPCTurnSystemControlViewController", p);
    case 2:
      return openPage("HVIPCTurnMemeryManagementViewController", p);
    case 3:
      if (direct) return toastKey("apConnectTip");
      return openPage("HVIPCTurnTimeViewController", p);
    case 4:
      return openPage("HVIPCTurnOtherViewController", p);
    default:
      return;
  }
}

// On top, the hub itself leaves; with other pages above it, the stack returns to the hub and the
// hub stays.
void HVIPCTurnSettingViewController::closeAsForSix() {
  auto nav = navigationController();
  if (!nav) return;
  if (nav->topViewController().get() == this)
    nav->popViewControllerAnimated(false);
  else
    nav->popToViewController(me(), true);
}

// As the classic hub's: covered, the hub gives up only its own role and ends only its own session.
void HVIPCTurnSettingViewController::showStatusLabelWithResult(int result) {
  if (result == 6) giveUpConnectionRole(*this);
  // Giving up the role and stopping the channel come before the covered check, so they happen
  // under a call too; only the pops and toasts are skipped there.
  if (result == 6 || (result >= 11 && result <= 15)) stopOwnChannel();
  if (coveredpage::underCall(*this)) return;  // its stack and its words wait: the call stays in front
  auto nav = navigationController();
  switch (result) {
    case 2:
      ProgressHUD::dismiss();
      if (!nav) return;
      if (nav->topViewController().get() == this) {
        if (backClick) nav->popViewControllerAnimated(false);
        if (defaults().boolForKey(kNeedBack)) nav->popViewControllerAnimated(false);
      } else {
        // Two steps: the pages above the hub go first, then the hub itself, which leaves the page
        // beneath it in front.
        nav->popToViewController(me(), true);
        nav->popViewControllerAnimated(false);
      }
      return;
    case 4:
      if (nav) nav->popViewControllerAnimated(false);
      return;
    case 6:
      return closeAsForSix();
    case 11:
      return toastKey("connectErr30");
    case 12:
      return toastKey("HVNetError205");
    case 13:
      toastKey("device_online_false");
      return closeAsForSix();
    case 14:
      if (nav) nav->popViewControllerAnimated(false);
      return;
    case 15:
      return toastKey("connectErr29");
    default:
      return;
  }
}

void HVIPCTurnSettingViewController::backBtnClick() {
  backClick = true;
  if (isBacking) return;
  ProgressHUD::dismiss();
  auto sdk = DevSettingsSdk::shared();
  if (type == 1) {
    // The connection role is emptied before the pop, so later results no longer reach a page that
    // is leaving.
    sdk->setNbrNWHDelegate({});
    if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(false);
  } else {
    sdk->QLKOrderRealtimeMediaData(true, selectLocalChannel);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
  }
  blockBackForAWhile();
}
