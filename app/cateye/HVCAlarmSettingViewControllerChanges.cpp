// The alarm settings page's changes: row taps and switches, the list pickers, the operations sent to both
// families, the answers, the change time-out and the account's alarm-push tip.
#include "app/cateye/CatEyeKeys.h"
#include "app/cateye/HVCAlarmSettingViewController.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "app/video/cateye/CatEyeSdk.h"
#include "app/video/cateye/CatEyeServices.h"
#include "platform/foundation/user_defaults.h"

using namespace cateye;

namespace {

std::string item(const std::string& key, bool on) { return key + "=" + (on ? "1" : "0"); }

}  // namespace

void HVCAlarmSettingViewController::spinner() { ProgressHUD::show(text("Operation_setting"), false); }

bool HVCAlarmSettingViewController::pirOn(bool fromShowInfo) const {
  return boolOf(member(fromShowInfo ? showInfo : streamDict, "bPirEnable"));
}

// --- Change time-out -------------------------------------------------------------------------------------------

void HVCAlarmSettingViewController::startTimeout() {
  second = 10;
  if (timer) timer->invalidate();
  auto weak = weakSelf();
  timer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->secondRun();
  });
  timer->setFireDate(tv::kDistantPastSeconds);
}

void HVCAlarmSettingViewController::stopTimeout() {
  if (!timer) return;
  timer->setFireDate(tv::kDistantFutureSeconds);
  timer->invalidate();
  timer.reset();
}

void HVCAlarmSettingViewController::secondRun() {
  if (second < 0) {
    stopTimeout();
    CatEyeSdk::shared()->setNbrNWTDDelegate({});
    ProgressHUD::dismiss();
  }
  --second;
}

// --- Sends -----------------------------------------------------------------------------------------------------

void HVCAlarmSettingViewController::sendText(int type, const std::string& key, bool on) {
  CatEyeSdk::shared()->remoteOperationDeviceInfoCat(selectLocalChannel, type, item(key, on));
}

void HVCAlarmSettingViewController::sendPir(bool on) {
  if (streamStyle())
    CatEyeSdk::shared()->QLKSendOperation(selectLocalChannel, 1009, on ? 1 : 0);
  else
    sendText(1045, "bPirEnable", on);
}

void HVCAlarmSettingViewController::sendFriend(bool on) {
  if (streamStyle())
    CatEyeSdk::shared()->QLKSendOperation(selectLocalChannel, 1045, on ? 1 : 0);
  else
    sendText(1070, "bFriendAlarmEnable", on);
}

void HVCAlarmSettingViewController::sendOpenDoor(bool on) {
  if (streamStyle())
    CatEyeSdk::shared()->QLKSendOperation(selectLocalChannel, 1010, on ? 1 : 0);
  else
    sendText(1046, "bGsensorEnable", on);
}

// --- Row taps and switches -------------------------------------------------------------------------------------

void HVCAlarmSettingViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  auto row = rowAt(path);
  if (!row) return;
  row->isOpen = !row->isOpen;
  takeTextRole();
  const std::string& key = row->operationName;
  auto sdk = CatEyeSdk::shared();
  if (key == "bAlarmType") {
    ProgressHUD::dismiss();
    showAlarmTypeView();
    setType = 1;
  } else if (key == "bPirEnable") {
    if (row->isOpen) pushTipCheck();
    spinner();
    startTimeout();
    sendPir(row->isOpen);
    reload();
  } else if (key == "bCoverEn") {
    if (!pirOn(false)) {
      toast("plaease_open_personAlarm_first");
      row->isOpen = !row->isOpen;
      return;
    }
    startTimeout();
    sdk->QLKSendOperation(selectLocalChannel, 1066, row->isOpen ? 1 : 0);
    reload();
  } else if (key == "PirTime") {
    if (!pirOn(false)) return toast("plaease_open_personAlarm_first");
    ProgressHUD::dismiss();
    showPirTimeView();
    setType = 2;
  } else if (key == "bFriendAlarmEnable") {
    spinner();
    startTimeout();
    sendFriend(row->isOpen);
    reload();
  } else if (key == "nSceneMode") {
    if (streamStyle()) return;
    ProgressHUD::dismiss();
    showDevieModeView();
    setType = 3;
  } else if (key == "bMDetect") {
    setType = 4;
    if (!pirOn(!streamStyle())) {
      toast("plaease_open_personAlarm_first");
      row->isOpen = !row->isOpen;
      return;
    }
    startTimeout();
    if (streamStyle()) {
      selectedIndexM = boolOf(member(streamDict, "bMDetect")) ? 1 : 0;
      showMDetectView();
    } else {
      spinner();
      sendText(1047, "bMDetect", row->isOpen);
    }
    reload();
  } else if (key == "bGsensorEnable") {
    spinner();
    startTimeout();
    sendOpenDoor(row->isOpen);
    reload();
  }
}

void HVCAlarmSettingViewController::changeBtnStatus(bool on, NSIndexPath path) {
  takeTextRole();
  auto row = rowAt(path);
  if (!row) return;
  row->isOpen = on;
  startTimeout();
  const std::string& key = row->operationName;
  if (key == "bPirEnable") {
    if (on) pushTipCheck();
    spinner();
    sendPir(on);
  } else if (key == "bFriendAlarmEnable") {
    spinner();
    sendFriend(on);
  } else if (key == "bCoverEn") {
    if (!pirOn(false)) {
      toast("plaease_open_personAlarm_first");
      row->isOpen = !on;
      return reload();
    }
    spinner();
    startTimeout();
    CatEyeSdk::shared()->QLKSendOperation(selectLocalChannel, 1066, row->isOpen ? 1 : 0);
  } else if (key == "bMDetect") {
    if (!pirOn(true)) {
      toast("plaease_open_personAlarm_first");
      row->isOpen = !on;
      return reload();
    }
    spinner();
    sendText(1047, "bMDetect", on);
  } else if (key == "bGsensorEnable") {
    spinner();
    sendOpenDoor(on);
  }
}

// --- Pickers ---------------------------------------------------------------------------------------------------

void HVCAlarmSettingViewController::showAlarmTypeView() {
  alarmTypeAlert =
      QLAlertView::initWithTableView("", "", weakSelf(), alertArray, selectedIndex, text("cancel"), text("confirm"));
  alarmTypeAlert->setTag(101);
  alertType = 0;
  alarmTypeAlert->show();
}

void HVCAlarmSettingViewController::showMDetectView() {
  mDetectAlert =
      QLAlertView::initWithTableView("", "", weakSelf(), MArray, selectedIndexM, text("cancel"), text("confirm"));
  mDetectAlert->setTag(102);
  alertType = 0;
  mDetectAlert->show();
}

void HVCAlarmSettingViewController::showPirTimeView() {
  const int at = modelHongwaiValue.size() == 4 ? (selectedPirIndex + 1) % 4 : selectedPirIndex;
  pirTimeAlert =
      QLAlertView::initWithTableView("", "", weakSelf(), modelHongwaiValue, at, text("cancel"), text("confirm"));
  pirTimeAlert->setTag(103);
  alertType = 1;
  pirTimeAlert->show();
}

void HVCAlarmSettingViewController::showDevieModeView() {
  devieModeAlert = QLAlertView::initWithTableView("", "", weakSelf(), modelTypeArray, selectedModelIndex,
                                                  text("cancel"), text("confirm"));
  devieModeAlert->setTag(104);
  devieModeAlert->show();
}

void HVCAlarmSettingViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                                  int selectIndex, const std::string&, int) {
  if (index != 1) return;
  const long tag = alert.tag();
  if (tag == 105) {
    alert.hide();
    auto account = CatEyeAccount::shared();
    account->setPushSwitchDelegate(weakSelf());
    account->updateAlarmPushOn(true);
    return;
  }
  if (tag < 101 || tag > 104) return;
  alert.hide();
  confirm(selectIndex);
}

void HVCAlarmSettingViewController::alertSureCallBackWithIndex(int index) { confirm(index); }

void HVCAlarmSettingViewController::confirm(int i) {
  spinner();
  takeTextRole();
  auto sdk = CatEyeSdk::shared();
  if (alertType == 1) {
    const int count = int(modelHongwaiValue.size());
    if (i < 0 || i >= count) return ProgressHUD::dismiss();
    const int value = count == 4 ? (i + 3) % 4 : i;
    selectedPirIndex = value;
    // The answer is waited for as long as any other change's.
    startTimeout();
    sdk->QLKSendOperation(selectLocalChannel, 1064, value);
    return;
  }
  if (!streamStyle()) {
    const auto& values = setType == 1 ? typeValue : modelTypeValue;
    if (i < 0 || size_t(i) >= values.size()) return ProgressHUD::dismiss();
    startTimeout();
    if (setType == 1)
      sdk->remoteOperationDeviceInfoCat(selectLocalChannel, 1044, "bAlarmType=" + values[size_t(i)]);
    else
      sdk->remoteOperationDeviceInfoCat(selectLocalChannel, 1056, "nSceneMode=" + values[size_t(i)]);
    return;
  }
  if (setType == 4) {
    if (i == selectedIndexM) return ProgressHUD::dismiss();
    if (!timer) startTimeout();
    sdk->QLKSendOperation(selectLocalChannel, 1011, i);
  } else if (setType == 1) {
    if (i == selectedIndex) return ProgressHUD::dismiss();
    startTimeout();
    sdk->QLKSendOperation(selectLocalChannel, 1008, i);
  } else {
    ProgressHUD::dismiss();
  }
}

// --- Answers ---------------------------------------------------------------------------------------------------

void HVCAlarmSettingViewController::turnNetWorkHelpTextChatCallBack(int, int type, const Json::Value& reply) {
  auto weak = weakSelf();
  onMain([weak, type, reply] {
    if (auto s = weak.lock()) s->handleReply(type, reply);
  });
}

void HVCAlarmSettingViewController::handleReply(int type, const Json::Value& reply) {
  const char* key = nullptr;
  switch (type) {
    case 1008:
      key = "bAlarmType";
      break;
    case 1009:
      key = "bPirEnable";
      break;
    case 1010:
      key = "bGsensorEnable";
      break;
    case 1011:
      key = "bMDetect";
      break;
    case 1045:
      key = "bFriendAlarmEnable";
      break;
    case 1064:
      key = "PirTime";
      break;
    case 1066:
      key = "bCoverEn";
      break;
    default:
      break;
  }
  if (key) {
    const Json::Value cache = cachedParams(number());
    if (intOf(member(reply, "result")) == 1) {
      const long value = type == 1064 ? selectedPirIndex : (intOf(member(cache, key)) == 0 ? 1 : 0);
      updateDeviceInfoDict(key, std::to_string(value));
      ProgressHUD::showSuccess(text("settingSuccess"));
      if (type == 1009) {
        const Json::Value fresh = cachedParams(number());
        streamDict = fresh.isObject() ? fresh : Json::Value(Json::objectValue);
        list.clear();
        arrayList();
        getCatSupportOperation();
      }
    } else {
      ProgressHUD::dismiss();
      toast("error_streamCat");
    }
  }
  const Json::Value fresh = cachedParams(number());
  streamDict = fresh.isObject() ? fresh : Json::Value(Json::objectValue);
  reload();
  auto weak = weakSelf();
  onMain([weak] {
    if (auto s = weak.lock()) s->stopTimeout();
  });
}

// --- The account's alarm push ----------------------------------------------------------------------------------

void HVCAlarmSettingViewController::pushTipCheck() {
  const std::string user = defaults().stringForKey(kUser);
  const auto stored = HVDatabaseHelper::sqliteEngine().queryRecords("push", user);
  if (!stored || *stored != "0") return;
  alarmPushAlert = QLAlertView::initWithTitle("", text("open_system_alarmPush_tip_info"), weakSelf(), text("cancel"),
                                              text("open_system_alarmPush_tip_bottom"));
  alarmPushAlert->setTag(105);
  alarmPushAlert->show();
}

void HVCAlarmSettingViewController::pushSDKCallBack(int result) {
  auto weak = weakSelf();
  onMain([weak, result] {
    if (!weak.lock()) return;
    ProgressHUD::dismiss();
    if (result != 0) return toast("error_streamCat");
    toast("settingSuccess");
    HVDatabaseHelper::sqliteEngine().setUserInfo(defaults().stringForKey(kUser), "push", "1");
  });
}
