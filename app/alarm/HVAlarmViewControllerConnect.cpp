// The device connection that fetches alarm pictures, and opening an alarm's video.
#include "BizAccSDK/AccountSessionStore.h"
#include "app/alarm/AlarmKeys.h"
#include "app/alarm/HVAlarmVideoController.h"
#include "app/alarm/HVAlarmViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/AlarmLayout.h"
#include "app/uikit/Base64Helper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
}  // namespace

void HVAlarmViewController::enterForegroundNote() {
  std::weak_ptr<HVAlarmViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    auto nav = s->navigationController();
    if (nav && !nav->viewControllers().empty() && nav->viewControllers().back() == s)
      nav->popViewControllerAnimated(false);
  });
}

void HVAlarmViewController::enterBackgroundNote() {
  if (deviceModel && deviceModel->constyleValue() == 1) QLKNimbrelSDK::shareQLKNimbrelSDK()->disconnect(1);
  NSNotificationCenter::defaultCenter().postNotificationName(alarms::kCloseAlarmView);
  std::weak_ptr<HVAlarmViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    auto nav = s->navigationController();
    if (!nav) return;
    while (!nav->viewControllers().empty() && nav->viewControllers().back() != s) nav->popViewControllerAnimated(false);
    nav->popViewControllerAnimated(false);
  });
}

void HVAlarmViewController::ConnectMessageCallBackMath(const std::string& message, int localChannel, int resultType) {
  (void)localChannel;
  std::weak_ptr<HVAlarmViewController> weak = std::static_pointer_cast<HVAlarmViewController>(shared_from_this());
  dispatch_async(dispatch_get_main_queue(), [weak, message, resultType] {
    auto s = weak.lock();
    if (!s) return;
    s->takeTouches(true);
    auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
    const bool cat = s->deviceModel && s->deviceModel->constyleValue() == 1;
    auto failWith = [&](const char* key) {
      ProgressHUD::dismiss();
      s->toast(key);
    };
    if (cat) {
      switch (resultType) {
        case 1:
          s->connectDeviceSuccess = true;
          ProgressHUD::dismiss();
          if (s->openAlarm && s->showAlarmRead) s->downloadImageShowTip(s->recordAt(s->selectSession, s->selectRow));
          return;
        case 2:
          s->connectDeviceSuccess = false;
          return;
        case 4:
          s->connectDeviceSuccess = false;
          failWith("device_connect_err");
          return;
        case 6:
          s->connectDeviceSuccess = false;
          failWith("connectResultInfo_6");
          sdk->disconnect(1);
          return;
        case 8:
        case 13:
        case 15:
          s->connectDeviceSuccess = false;
          sdk->disconnect(1);
          failWith("connectErr30");
          return;
        case 12:
          s->connectDeviceSuccess = false;
          sdk->disconnect(1);
          failWith("HVNetError205");
          return;
        case 14:
          s->connectDeviceSuccess = false;
          s->toast("wakeUpDeviceTimeout");
          sdk->disconnect(1);
          return;
        default:
          sdk->disconnect(1);
          dispatch_async(dispatch_get_main_queue(), [] {
            ProgressHUD::dismiss();
            QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(alarms::text("device_connect_err"));
          });
          return;
      }
    }
    switch (resultType) {
      case 1:
        s->connectDeviceSuccess = true;
        ProgressHUD::dismiss();
        if (s->isLoadImage) {
          s->downloadImageShowTip(s->selectModel);
          s->isLoadImage = false;
        }
        return;
      case 2:
        if (s->backClick) {
          dispatch_after(dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC), dispatch_get_main_queue(), [weak] {
            auto sc = weak.lock();
            if (!sc) return;
            auto& c = NSNotificationCenter::defaultCenter();
            c.removeObserver(sc.get(), alarms::kRefreshList);
            c.removeObserver(sc.get(), alarms::kPlayVideo);
            defaults().setBool(false, alarms::kHVAlarm);
            defaults().synchronize();
            sc->backMark.complete(false);
          });
        }
        return;
      case 4:
        if (!defaults().boolForKey(alarms::kHVAlarm)) return;
        s->connectError();
        failWith("device_connect_err");
        return;
      case 6: {
        failWith("connectResultInfo_6");
        auto nav = s->navigationController();
        if (!nav) return;
        while (!nav->viewControllers().empty() && nav->viewControllers().back() != s)
          nav->popViewControllerAnimated(false);
        nav->popViewControllerAnimated(false);
        return;
      }
      case 7:
        return;
      case 8:
        failWith("backERR");
        return;
      case 9:
        ProgressHUD::dismiss();
        return;
      case 10:
        s->connectError();
        failWith("connectResultInfo_10");
        return;
      case 11:
        s->connectError();
        failWith("connectResultInfo_11");
        return;
      case 13:
      case 20:
        ProgressHUD::dismiss();
        return;
      default:
        break;
    }
    if (s->deviceModel && s->deviceModel->constyle == "3") {
      s->connectError();
      if (resultType == 26 || resultType == 50) {
        ProgressHUD::dismiss();
        QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(
            alarms::text("VTLconnectErr" + std::to_string(resultType)));
      } else {
        failWith("device_connect_err");
      }
    } else if (message == "Client count limit") {
      s->connectError();
      failWith("connectResultInfo_11");
    } else if (message == "Channel is not open") {
      ProgressHUD::dismiss();
    }
  });
}

void HVAlarmViewController::connectError() {
  connectDeviceSuccess = false;
  if (openAlarm && showAlarmRead) {
    if (auto r = recordAt(selectSession, selectRow)) {
      writeReadAlarmModel(*r, "", "", nullptr);
      readAlarmVideo();
    }
  }
}

void HVAlarmViewController::playAlarmVideo() {
  auto r = selectModel;
  auto app = AppDelegate::shared();
  if (!r || !app) return;
  const bool front = app->xVc.lock().get() == this;
  if (r->atypeValue() >= 100 && !app->isPlay && front) {
    app->isPlay = true;
    takeTouches(false);
    getCloudToken(r);
    return;
  }
  if (!r->avd.empty() && !app->isPlay && front) {
    auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
    const bool cat = deviceModel && deviceModel->constyleValue() == 1;
    if (cat) sdk->QLKOrderRealtimeMediaData(false, 1);
    Json::Value p(Json::objectValue);
    p["selectLocalChannel"] = 1;
    p["model"] = Json::Value(Json::objectValue);
    for (const char* k : {"aguid", "dguid", "apic", "avd", "atype", "dcn", "atss", "isread"})
      p["model"][k] = r->valueForKey(k);
    p["alarmVideo"] = true;
    p["isSecond"] = isSecond;
    p["catStrameVideo"] = cat;
    p["titleStr"] = alarms::text("qlk_Alarm_video");
    auto vc = HVAlarmVideoController::make(p);
    // The device record goes along: the screen orders live media again, and knows a relay device's own
    // connection results, by it.
    vc->deviceInfoModel = deviceModel;
    vc->isSecond = isSecond;
    vc->catStrameVideo = cat;
    if (auto& tile = firstTile()) vc->showView = tile();
    std::weak_ptr<HVAlarmViewController> weak = self();
    vc->secondAbnormityBlock = [weak] {
      if (auto s = weak.lock()) s->connectDeviceSuccess = false;
    };
    if (auto nav = navigationController()) nav->pushViewController(vc, true);
  }
}

std::function<std::shared_ptr<HVVideoView>()>& HVAlarmViewController::firstTile() {
  static std::function<std::shared_ptr<HVVideoView>()> tile;  // main thread only
  return tile;
}

void HVAlarmViewController::getCloudToken(const std::shared_ptr<HVAlarmModel>& r) {
  std::weak_ptr<HVAlarmViewController> weak = self();
  auto failed = [weak] {
    ProgressHUD::dismiss();
    if (auto app = AppDelegate::shared()) app->isPlay = false;
    QLKAlertHelper::shareAlertHelper().alertHidenToastOnWindow();
    QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(alarms::text("get_cloudMsg_err"));
    if (auto s = weak.lock()) s->takeTouches(true);
  };
  // The token service signs with the cloud player's salt, a servers setting; with none set nothing is asked.
  auto app = AppDelegate::shared();
  const std::string salt = app ? app->settings().cloudSignSalt : "";
  if (salt.empty()) {
    failed();
    return;
  }
  const std::string sign = Base64Helper::md5HexDigest(salt + r->dguid + r->atype);
  QLKAlertHelper::shareAlertHelper().alertShowToastOnWindow();
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = r->dguid;
  p["type"] = r->atype;
  p["sign"] = sign;
  auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(alarms::kAlarmService, "/csManage/csManage/csGetObjTokenInfo.do"), "", p,
      [weak, r](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        s->takeTouches(true);
        s->takeTouches(false);
        // The credentials stay in memory: they go to the player and are never logged or stored.
        auto app = AppDelegate::shared();
        if (!app) return;
        const std::string avd = r->avd;
        const auto slash = avd.rfind('/');
        const std::string last = slash == std::string::npos ? avd : avd.substr(slash + 1);
        Json::Value q(Json::objectValue);
        q["selectLocalChannel"] = 1;
        q["nbrNum"] = r->dguid;
        q["userName"] = defaults().stringForKey("user");
        q["flowType"] = Json::Int64(r->atypeValue());
        q["channelID"] = 1;
        for (auto [to, from] :
             std::initializer_list<std::pair<const char*, const char*>>{{"access_host", "endpoint"},
                                                                        {"access_id", "keyId"},
                                                                        {"access_key", "keySecret"},
                                                                        {"access_bucket", "bucketName"},
                                                                        {"token", "token"}})
          q[to] = data.isObject() && data[from].isString() ? data[from] : Json::Value("");
        q["url"] = slash == std::string::npos ? "" : avd.substr(0, slash);
        q["filename"] = last.substr(0, last.find('.'));
        auto vc = app->ui().makeScreen("QLKHLSPlayerViewController", q);
        if (!vc) vc = std::make_shared<ShellNamedScreen>("QLKHLSPlayerViewController", q);
        if (auto nav = s->navigationController()) nav->pushViewController(vc, false);
      },
      [failed](const HVNetError&) { failed(); });
  if (task) addSessionDataTask(task);
}

std::function<void(const std::shared_ptr<DeviceInfoModel>&)>& HVAlarmViewController::deviceConnector() {
  static std::function<void(const std::shared_ptr<DeviceInfoModel>&)> connector;  // main thread only
  return connector;
}

void HVAlarmViewController::connetDevice() {
  ProgressHUD::show("", false);
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  if (auto& connect = deviceConnector()) connect(deviceModel);
  sdk->setRole(sdk->nbrNWHDelegate, std::weak_ptr<nbrNetWorkHelpDelegate>(self()));
  sdk->setRole(sdk->nbrNWTDDelegate, std::weak_ptr<nbrNetWorkHelpTextDataDelegate>(self()));
}

void HVAlarmViewController::OutVideoFrameDataCallBack(int) { connectDeviceSuccess = true; }
