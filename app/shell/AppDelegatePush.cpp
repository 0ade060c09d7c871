// AppDelegate: remote pushes and account pushes, the call screens they open, and the alarm pop-ups.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/shell/ShellInternal.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/color.h"
#include "platform/uikit/image.h"

using namespace shell;

namespace {

std::optional<NSDate> parseTime(const std::string& text) {
  NSDateFormatter f;
  f.setDateFormat("yyyy-MM-dd HH:mm:ss");
  return f.dateFromString(text);
}

// A device number as pushes name one: a text of at most 64 characters, none of them a blank or a control.
bool plausibleDeviceNumber(const std::string& n) {
  if (n.empty() || n.size() > 64) return false;
  for (unsigned char c : n)
    if (c <= ' ' || c == 0x7F) return false;
  return true;
}

// A push's type as its routing reads it; a ring (14, 20, 31xx) that names no device routes nothing, as any other
// push: it has no call screen to open.
long ringType(const Json::Value& payload) {
  const long type = safe::integer<long>(payload, "atype").value_or(0);
  const bool ring = type == 14 || type == 20 || startsWith(std::to_string(type), "31");
  return ring && !plausibleDeviceNumber(safe::text(payload, "nbr").value_or("")) ? 0 : type;
}

// An https address with a host, and no blank or control character anywhere in it.
bool secureWebAddress(const std::string& url) {
  std::string scheme = url.substr(0, std::min<size_t>(url.size(), 8));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "https://" || url.size() > 4096) return false;
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7F) return false;
  const size_t end = url.find_first_of("/?#", 8);
  const std::string authority = url.substr(8, end == std::string::npos ? std::string::npos : end - 8);
  const size_t at = authority.rfind('@');
  const std::string host = authority.substr(at == std::string::npos ? 0 : at + 1);
  return !host.empty() && host[0] != ':';
}

// The integer part of an alarm's age in seconds.
long ageOf(const Json::Value& payload) {
  return static_cast<long>(
      std::strtod(AppDelegate::intervalSinceNow(safe::text(payload, "atime").value_or("")).c_str(), nullptr));
}

bool validUtf8(const std::vector<uint8_t>& b) {
  for (size_t i = 0; i < b.size();) {
    const uint8_t c = b[i];
    size_t n;
    if (c < 0x80) {
      n = 0;
    } else if ((c >> 5) == 6) {
      n = 1;
    } else if ((c >> 4) == 14) {
      n = 2;
    } else if ((c >> 3) == 30) {
      n = 3;
    } else {
      return false;
    }
    if (i + n >= b.size() && n > 0) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((b[i + k] & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

// A push is small by its nature (the account server's carry at most 4 KB, remote ones as much): anything larger,
// nested past the reader's bound or no dictionary reads as no record.
Json::Value parseObject(const std::string& text) {
  safe::ParseRules rules;
  rules.maxBytes = 8192;
  return safe::parseObject(text, rules).value_or(Json::Value());
}
Json::Value parseObject(const std::vector<uint8_t>& data) { return parseObject(std::string(data.begin(), data.end())); }

// The most door bells whose online state is kept: more than any account holds.
constexpr size_t kMaxBellsOnline = 128;

// The screen-presence flags that hold an alarm pop-up back, the first tested first.
const char* const kHoldingFlags[] = {"ShowAlarm", "searchDevice",     "HVPlayBack",     "HVLand",
                                     "HVAlarm",   "HVSetting",        "PlayList",       "CreatHVVideo",
                                     "HVSmart",   "HVCloudAlarmPlay", "HVNewWindSystem"};

}  // namespace

// --- Time helpers ----------------------------------------------------------------------------------------------

std::string AppDelegate::intervalSinceNow(const std::string& atime) {
  const std::string whole = atime.substr(0, atime.find('.'));
  const double then = parseTime(whole).value_or(NSDate(0)).timeIntervalSince1970();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", NSDate().timeIntervalSince1970() - then);
  return buf;
}

int AppDelegate::compareOneDay(const NSDate& one, const NSDate& another) {
  NSDateFormatter f;
  f.setDateFormat("dd-MM-yyyy-HHmmss");
  const auto a = f.dateFromString(f.stringFromDate(one));
  const auto b = f.dateFromString(f.stringFromDate(another));
  const double x = a ? a->timeIntervalSince1970() : 0, y = b ? b->timeIntervalSince1970() : 0;
  return x > y ? 1 : (x < y ? -1 : 0);
}

Json::Value AppDelegate::callDict(const Json::Value& payload) {
  Json::Value d(Json::objectValue);
  d["dguid"] = safe::objectForKey(payload, "nbr");
  d["atype"] = safe::objectForKey(payload, "atype");
  d["atss"] = safe::objectForKey(payload, "atime");
  d["aguid"] = safe::objectForKey(payload, "aguid");
  return d;
}

// --- Remote pushes ---------------------------------------------------------------------------------------------

void AppDelegate::applicationDidReceiveRemoteNotification(UIApplication&, const Json::Value& userInfo) {
  const Json::Value payload = userInfo.isObject() ? userInfo : Json::Value(Json::objectValue);
  auto& d = defaults();
  const long type = ringType(payload);
  isLaunchedByNotification = true;
  const long age = ageOf(payload);
  const bool loggedIn = d.boolForKey("UserLoginStatus");
  auto hold = [&] {
    pushDict = payload;
    needRegetCatRing = true;
  };
  if (type == 14 && age <= 44) {
    if (loggedIn) {
      routeRing(payload, &AppDelegate::QLKAlarmSmartCallBack, settings_.ringRouteDelay, false);
    } else {
      hold();
    }
  } else if (type == 20 && age <= 59) {
    if (loggedIn) {
      ringOffCheck(payload, RingOffForm::Running, false);
    } else {
      hold();
    }
  } else if (startsWith(std::to_string(type), "31") && age <= 29) {
    if (loggedIn) {
      ui_->setShowADType(1);
      const Json::Value dict = callDict(payload);
      mainAfter(alive_, settings_.ringRouteDelay, [this, dict] {
        ui_->dismissHUD();
        if (shellScreenName(getCurrentViewController()) == "HVDoorbellViewController") {
          doorPushBellAlarmCallBack(dict);
        } else {
          QLKBellAlarmCallBack(dict);
        }
      });
    } else {
      hold();
    }
  }
  setLaunchedByNotificationWithUserInfo(payload);
  gotoAdvertViewController();
}

void AppDelegate::routeRing(const Json::Value& payload, void (AppDelegate::*entry)(const Json::Value&), double delay,
                            bool setShowAD, bool showAD) {
  ui_->setShowADType(1);
  if (setShowAD) defaults().setBool(showAD, "showAD");
  const Json::Value dict = callDict(payload);
  mainAfter(alive_, delay, [this, entry, dict] {
    ui_->dismissHUD();
    (this->*entry)(dict);
  });
}

void AppDelegate::ringOffCheck(const Json::Value& payload, RingOffForm form, bool showAD) {
  Json::Value params;
  params["deviceGuid"] = safe::text(payload, "nbr").value_or("");
  params["sid"] = AccountSessionStore::userSession();
  const std::string path = "/deviceManage/deviceRingOffTime.do?";
  std::weak_ptr<AppDelegate> weak = shared_from_this();
  auto ended = [weak, form](bool answered) {
    auto self = weak.lock();
    if (!self || form == RingOffForm::Running) return;
    if (defaults().stringForKey("languages") != "zh-Hans") return;
    self->openAdvertWindow();
    if (answered && form == RingOffForm::Launch) self->needRegetCatRing = true;
  };
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL("deviceService", path), path, params,
      [weak, payload, form, showAD, ended](const Json::Value& data) {
        auto self = weak.lock();
        if (!self) return;
        // The alarm time may carry a fraction; the comparison is by whole seconds.
        const std::string atime = safe::text(payload, "atime").value_or("");
        const auto ringOff = parseTime(data.isObject() ? safe::text(data, "ringOffTime").value_or("") : "");
        const auto raised = parseTime(atime.substr(0, atime.find('.')));
        if (!ringOff || !raised) {
          ended(false);
          return;
        }
        if (compareOneDay(*ringOff, *raised) != -1) {
          ended(true);
          return;
        }
        auto& d = defaults();
        if (!d.boolForKey("UserLoginStatus")) return;
        if (form != RingOffForm::Replay && self->ui_->gestureLockOn()) return;
        if (form == RingOffForm::Launch) d.setBool(showAD, "showAD");
        if (form == RingOffForm::Replay) d.setBool(false, "showAD");
        const Json::Value dict = callDict(payload);
        mainAfter(self->alive_, self->settings_.ringOffRouteDelay, [weak, dict] {
          if (auto s = weak.lock()) {
            s->ui_->dismissHUD();
            s->QLKK7CallBack(dict);
          }
        });
      },
      [ended](const HVNetError&) { ended(false); });
}

void AppDelegate::isGotoSmartVCWithDict(const Json::Value& payload, bool showAD) {
  auto& d = defaults();
  const bool lockOn = ui_->gestureLockOn();
  if (!lockOn) {
    accountLogin();
    gotoMainViewController();
  }
  const long type = ringType(payload);
  const long age = ageOf(payload);
  const bool loggedIn = d.boolForKey("UserLoginStatus");
  const bool zhHans = d.stringForKey("languages") == "zh-Hans";
  if (type == 20 && age <= 59) {
    if (loggedIn && !lockOn) {
      ui_->setShowADType(1);
      ringOffCheck(payload, RingOffForm::Launch, showAD);
    } else if (loggedIn) {
      d.setBool(false, "showAD");
      holdForGestureLock(payload);
    } else if (zhHans) {
      openAdvertWindow();
    }
    return;
  }
  void (AppDelegate::*entry)(const Json::Value&) = nullptr;
  if (type == 14 && age <= 44) entry = &AppDelegate::QLKAlarmSmartCallBack;
  if (startsWith(std::to_string(type), "31") && age <= 29) entry = &AppDelegate::QLKBellAlarmCallBack;
  if (!entry || !loggedIn) return;
  if (lockOn) {
    holdForGestureLock(payload);
    return;
  }
  routeRing(payload, entry, settings_.ringRouteDelay, true, showAD);
}

void AppDelegate::holdForGestureLock(const Json::Value& payload) {
  pushDict = payload;
  needRegetCatRing = true;
  showUnlockPage();
}

void AppDelegate::setLaunchedByNotificationWithUserInfo(const Json::Value& payload) {
  isLaunchedByNotification = false;
  if (!payload.isObject()) return;
  const Json::Value& kind = safe::objectForKey(payload, "msg_type");
  if (kind.isNull() || safe::text(kind).value_or("").empty() || safe::integer<long>(kind).value_or(0) != 0) return;
  // A message kind that is not a number at all is not a message push either.
  if (const std::string k = safe::text(kind).value_or(""); kind.isString() && (k[0] < '0' || k[0] > '9')) return;
  const std::string text = safe::text(payload, "payload").value_or("");
  const Json::Value body = parseObject(text);
  if (!body.isObject() || !safe::objectForKey(body, "parm").isObject()) return;
  const std::string url = safe::text(safe::objectForKey(safe::objectForKey(body, "parm"), "url")).value_or("");
  if (url.empty()) return;
  // A push names the page the web view opens at once: only a secure web address with a host is opened, so a push
  // can neither lead the user to a page anyone on the way could change nor reach anything but the web.
  if (!secureWebAddress(url)) return;
  isLaunchedByNotification = true;
  launchOptionsUserInfoUrl = url;
}

// --- Call screens ------------------------------------------------------------------------------------------------

void AppDelegate::openCallScreen(const std::string& name, const Json::Value& params, bool storeGuid) {
  // A call screen is one device's: an alarm record that names none opens nothing.
  if (!plausibleDeviceNumber(safe::text(safe::at(params, "alarmDict", "dguid")).value_or(""))) return;
  // The call screen comes over whatever page is in front: that page's dialogs and text editing end first, on
  // every road a ring takes here (the ring-off check's and the remote push's as well as the account push's,
  // which does the same before it comes). Left up, a dialog of the page behind lay over the call screen, laid
  // out for the page as it lay: a landscape page's dialog was cut at the portrait call screen's edge.
  postName("endEditting");
  postName("QLAlertViewHideNotification");
  clearWindowForCall();
  auto& d = defaults();
  d.setBool(true, "HVSmart");
  sync();
  postName("hiddenImage");
  auto vc = screen(name, params);
  if (storeGuid) {
    d.setObject(safe::text(safe::objectForKey(safe::objectForKey(params, "alarmDict"), "dguid")).value_or(""), "guid");
    sync();
  }
  pushOnSelectedTab(vc, true);
}

void AppDelegate::openRingScreen(const std::string& name, const Json::Value& dict) {
  // A call screen already up is replaced only over live video.
  if (defaults().boolForKey("HVSmart") && shellScreenName(getCurrentViewController()) != "HVVideoViewController")
    return;
  Json::Value p;
  p["selectLocalChannel"] = 1;
  p["alarmDict"] = dict;
  openCallScreen(name, p, true);
}

void AppDelegate::QLKAlarmSmartCallBack(const Json::Value& dict) { openRingScreen("HVSmartViewController", dict); }

void AppDelegate::QLKK7CallBack(const Json::Value& dict) { openRingScreen("HVIPCK7ViewController", dict); }

void AppDelegate::QLKBellAlarmCallBack(const Json::Value& dict) {
  if (defaults().boolForKey("HVSmart")) return;
  doorPushBellAlarmCallBack(dict);
}

void AppDelegate::doorPushBellAlarmCallBack(const Json::Value& dict) {
  Json::Value p;
  p["isLive"] = false;
  p["alarmDict"] = dict;
  openCallScreen("HVBellPushAlarmViewController", p, false);
}

// --- Account pushes ----------------------------------------------------------------------------------------------

void AppDelegate::serverPushCallBack(int type, const std::vector<uint8_t>& data) {
  // Everything a push changes belongs to the main thread: the delegate's lists, the settings and the views.
  mainAsync(alive_, [this, type, data] { handleServerPush(type, data); });
}

void AppDelegate::handleServerPush(int type, const std::vector<uint8_t>& data) {
  auto& d = defaults();
  switch (type) {
    case 2:
      ui_->showSuccessHUD(NSLocalizedString("cancleDeviceShare"));
      postName("reloadMyDeviceList");
      return;
    case 3:
    case 4: {
      if (!validUtf8(data)) return;
      const std::string device(data.begin(), data.end());
      const Json::Value record = ui_->deviceRecord(device);
      ui_->deviceManagerRefreshDeviceOnline(device,
                                            record.isObject() ? safe::text(record, "groupId").value_or("") : "");
      return;
    }
    case 6:
      if (d.stringForKey("languages") != "zh-Hans" || !d.boolForKey("isInChina")) return;
      [[fallthrough]];
    case 0:
    case 5:
    case 7: {
      const Json::Value record = parseObject(data);
      const std::string atype = record.isObject() ? safe::text(record, "atype").value_or("") : "";
      if (safe::integer<long>(Json::Value(atype)).value_or(0) != 21 && !d.boolForKey("searchDevice") &&
          !d.boolForKey("HVSmart")) {
        auto& db = HVDatabaseHelper::sqliteEngine();
        const std::string user = d.stringForKey("user");
        if (atype != "999999" && db.queryRecords("voice", user).value_or("") == "1") playSound();
        if (atype != "999999" && db.queryRecords("vibration", user).value_or("") == "1") ui_->vibrate();
      }
      dealWithCurrentAlarm(data, type);
      return;
    }
    default:
      return;
  }
}

void AppDelegate::playSound() {
  auto& d = defaults();
  if (d.boolForKey("CreatHVVideo") || d.boolForKey("HVSmart") || d.boolForKey("HVLand")) return;
  const std::string path = NSBundle::mainBundle().pathForResource("Alarm", "mp3");
  if (!path.empty()) ui_->playSoundFile(path);
}

void AppDelegate::setSetting() {
  auto& db = HVDatabaseHelper::sqliteEngine();
  const std::string user = defaults().stringForKey("user");
  for (const char* key : {"networkMonitoring", "voice", "vibration"})
    if (db.queryRecords(key, user).value_or("") != "0") db.setUserInfo(user, key, "1");
}

void AppDelegate::QLKAccountSaveStatus(int event) {
  mainAsync(alive_, [this, event] {
    const bool loggedIn = defaults().boolForKey("UserLoginStatus");
    switch (event) {
      case 1:
        ui_->homeHiddenErrorTip();
        break;
      case 2:
      case 3:
        account_->setLoginStatus(0);
        if (loggedIn) postName("showErrorTip");
        break;
      case 4:
        if (loggedIn) postName("showErrorTip");
        break;
      default:
        break;
    }
  });
}

// --- Alarm pop-ups -----------------------------------------------------------------------------------------------

void AppDelegate::dealWithCurrentAlarm(const std::vector<uint8_t>& data, int type) {
  const Json::Value record = parseObject(data);
  if (!record.isObject()) return;
  Json::Value copy = record;
  auto& d = defaults();
  if (type == 6) {
    mainAsync(alive_, [this, record] {
      if (defaults().boolForKey("logDebug")) ui_->showSuccessHUD(record.toStyledString());
      ui_->showAdvertTip(record);
      // The tip view covers the whole window, above everything else in it.
      if (!window || !alarmTipView) return;
      window->addSubview(alarmTipView);
      alarmTipView->setHidden(false);
      window->bringSubviewToFront(alarmTipView);
    });
    return;
  }
  copy["cmdType"] = std::to_string(type);
  if (safe::hasKey(copy, "dcn") && safe::objectForKey(copy, "dcn").isNull()) safe::safe_removeObjectForKey(copy, "dcn");
  const std::string atype = safe::text(record, "atype").value_or("");
  const std::string dguid = safe::text(record, "dguid").value_or("");
  if (atype == "999999") {
    d.setObject(copy, "BellalarmDict");
    d.setObject(dguid, "BellrefreshDeviceGuid");
    const std::string other = safe::text(record, "other").value_or("");
    if ((other == "BellOnline" || other == "BellOffline") && plausibleDeviceNumber(dguid)) {
      const bool online = other == "BellOnline";
      // Only the bells listed online keep a flag, and the list is bounded (the longest listed leaves first): reports
      // of numbers without end cannot grow the settings. An offline bell has no flag, which reads as offline.
      if (online)
        d.setBool(true, "bellLineStaus_" + dguid);
      else
        d.removeObjectForKey("bellLineStaus_" + dguid);
      auto at = std::find(alarmGuidArray.begin(), alarmGuidArray.end(), dguid);
      const bool listed = at != alarmGuidArray.end();
      if (online && !listed) alarmGuidArray.push_back(dguid);
      if (!online && listed) alarmGuidArray.erase(at);
      while (alarmGuidArray.size() > kMaxBellsOnline) {
        d.removeObjectForKey("bellLineStaus_" + alarmGuidArray.front());
        alarmGuidArray.erase(alarmGuidArray.begin());
      }
      if (online != listed) {
        Json::Value list(Json::arrayValue);
        for (const auto& g : alarmGuidArray) list.append(g);
        d.setObject(list, "bellGuidArray");
      }
      sync();
      postName("bellLionStatusNotification");
    }
  } else {
    d.setObject(copy, "alarmDict");
    d.setObject(dguid, "refreshDeviceGuid");
    d.removeObjectForKey("BellalarmDict");
    d.removeObjectForKey("BellrefreshDeviceGuid");
    sync();
  }
  mainAsync(alive_, [this, record] { showAlarmView(record); });
}

void AppDelegate::showAlarmView(const Json::Value& record) {
  auto& d = defaults();
  const std::string type = safe::text(record, "atype").value_or("");
  if (type == "21") {
    if (d.boolForKey("logDebug")) ui_->toast("收到通知关闭视频");
    postName("CloseK7Video");
    return;
  }
  postName("refreshList");
  bool held = false;
  for (const char* flag : kHoldingFlags)
    if (d.boolForKey(flag)) {
      held = true;
      break;
    }
  if (held) {
    const long t = safe::integer<long>(Json::Value(type)).value_or(0);
    if (t == 7 || t == 12 || t == 100 || t == 101 || t == 102 || t == 108)
      NSNotificationCenter::defaultCenter().postNotificationName("getLightAlarmStatus", record);
    return;
  }
  auto closeOthers = [this] {
    postName("endEditting");
    postName("QLAlertViewHideNotification");
  };
  if (type == "14" || type == "20") {
    mainAsync(alive_, [this, record, type, closeOthers] {
      hiddenTipView();
      closeOthers();
      if (type == "14") {
        QLKAlarmSmartCallBack(record);
      } else {
        QLKK7CallBack(record);
      }
    });
    return;
  }
  if (startsWith(type, "31")) {
    hiddenTipView();
    closeOthers();
    QLKBellAlarmCallBack(record);
    return;
  }
  if (type == "999999") return;
  closeOthers();
  const std::string dguid = safe::text(record, "dguid").value_or("");
  const Json::Value device = ui_->deviceRecord(dguid);
  const std::string name = device.isObject() ? safe::text(device, "deviceName").value_or("") : "";
  const long t = safe::integer<long>(Json::Value(type)).value_or(0);
  ShellAlert a;
  a.alarmDict = record;
  a.tag = 101;
  a.cancelTitle = NSLocalizedString("cancel");
  a.otherTitle = NSLocalizedString("read");
  const std::string device_ = NSLocalizedString("device");
  if (t < 201 && t != 11) {
    a.title = device_ + name;
  } else if (t == 11) {
    a.title = device_ + name + "-" + safe::text(record, "dname").value_or("");
  } else if (type.size() == 3 && type[0] == '3') {
    a.title = device_ + (name.empty() ? dguid : name);
  } else {
    a.title = device_ + dguid;
    a.cancelTitle.clear();
    a.otherTitle = NSLocalizedString("I_know");
    a.tag = 107;
  }
  alarmAlert = a;
  // The alert covers the page in front: a page with live video stops it until the alert is answered.
  if (auto v = appDelegateVideoDelegate()) v->appDelegateStopVideo();
  ui_->showAlert(a);
}

void AppDelegate::setPlayStatus() {
  auto& d = defaults();
  for (const char* flag : {"HVPlayBack", "HVLand", "HVAlarm", "HVSetting", "PlayList", "HVPlayBackLand", "CreatHVVideo",
                           "HVSmart", "ShowAlarm", "HVNewWindSystem"})
    d.setBool(false, flag);
  sync();
}

void AppDelegate::showAlarmVideoViewAlertWithTime(const std::string& time, const std::string& path) {
  auto& d = defaults();
  d.setBool(true, "showAlarmViewForRead");
  sync();
  if (!ui_->isAlertShowing(106)) {
    ShellAlert a;
    a.tag = 106;
    a.title = time;
    a.cancelTitle = NSLocalizedString("cancel");
    a.otherTitle = NSLocalizedString("readVideo");
    a.hasDelegate = false;
    a.custom = alarmBgView;
    ui_->showAlert(a);
  }
  const Json::Value model = d.dictionaryForKey("readAlarmModel");
  if (activity) {
    if (model.isObject() && safe::integer<long>(model, "showLoading").value_or(0) == 1) {
      activity->startAnimating();
    } else {
      activity->stopAnimating();
    }
  }
  std::shared_ptr<UIImage> picture = path.empty() ? nullptr : UIImage::imageWithContentsOfFile(path);
  alarmPictureName = picture ? path : "alarm_image_Icon_new";
  if (!picture) picture = UIImage::imageNamed("alarm_image_Icon_new");
  if (alarmVideoView) alarmVideoView->setImage(picture);
  if (!model.isObject() || safe::text(model, "avd").value_or("").empty()) return;
  const long type = safe::integer<long>(model, "atype").value_or(0);
  if (type > 98) {
    const auto raised = parseTime(time);
    if (raised) {
      const double age = NSDate().timeIntervalSince1970() - raised->timeIntervalSince1970();
      if (age < 15) {
        mainAfter(alive_, 15 - age, [this] { ui_->setAlertDelegate(106); });
        return;
      }
    }
  }
  ui_->setAlertDelegate(106);
}

void AppDelegate::creatAlarmVideoView() {
  alarmBgView = std::make_shared<UIView>(CGRectMake(0, 0, 240, 170));
  alarmVideoView = std::make_shared<UIImageView>(CGRectMake(0, 10, 240, 160));
  alarmVideoView->setImage(UIImage::imageNamed("alarm_image_Icon_new"));
  alarmBgView->addSubview(alarmVideoView);
  activity = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
  activity->setTransform(CGAffineTransformMakeScale(1.7, 1.7));
  activity->setCenter(CGPointMake(120, 80));
  activity->setTag(123);
  activity->color = UIColor::colorWithRed(170 / 255.0, 174 / 255.0, 178 / 255.0, 1);
  alarmVideoView->addSubview(activity);
}

void AppDelegate::readAlarmView() {
  if (!tv::RunLoop::main().isMainThread()) {
    mainAsync(alive_, [this] { readAlarmView(); });
    return;
  }
  const Json::Value model = defaults().dictionaryForKey("readAlarmModel");
  const Json::Value m = model.isObject() ? model : Json::Value(Json::objectValue);
  showAlarmVideoViewAlertWithTime(safe::text(m, "atss").value_or(""), safe::text(m, "alarmPic").value_or(""));
}

void AppDelegate::alertWithoutSd() {
  readAlarmView();
  ui_->toast(NSLocalizedString("NO_device"));
}

void AppDelegate::closeAlarmView() {
  // The shell creates no alarm pop-up view of its own, so there is nothing to hide.
}

void AppDelegate::openVideo(bool open) {
  if (open) postName("playvideo");
}

void AppDelegate::QLKReadAlarm(bool read) {
  if (read) QLKAlarmAlarmCallBack(defaults().dictionaryForKey("alarmDict"));
}

void AppDelegate::QLKReadWeChatAlarm(bool) {
  postName("hiddenImage");
  const Json::Value stored = defaults().dictionaryForKey("alarmDict");
  const Json::Value model = stored.isObject() ? stored : Json::Value(Json::objectValue);
  const std::string dguid = safe::text(model, "dguid").value_or("");
  const Json::Value device = ui_->deviceRecord(dguid);
  pushAlarmVideo(model, dguid, device, true);
}

void AppDelegate::pushAlarmVideo(const Json::Value& model, const std::string& dguid, const Json::Value& device,
                                 bool saveFirst) {
  if (!device.isObject() || safe::integer<long>(device, "deviceSdcard").value_or(0) == 0) {
    ui_->toast(dguid + NSLocalizedString("no_sdcard"));
    return;
  }
  Json::Value p;
  p["selectLocalChannel"] = 1;
  p["model"] = model;
  p["alarmVideo"] = true;
  p["weChatVideo"] = true;
  p["catStrameVideo"] = safe::integer<long>(device, "constyle").value_or(0) != 0;
  p["deviceInfoModel"] = device;
  p["titleStr"] = NSLocalizedString("video_type_O");
  auto vc = screen("HVAlarmVideoController", p);
  defaults().setObject(dguid, "guid");
  if (saveFirst) sync();
  pushOnSelectedTab(vc, true);
}

void AppDelegate::QLKADAlarmCallBack(const Json::Value& advert, int) {
  std::string url = safe::text(advert, "url").value_or("");
  if (url.find("://") == std::string::npos) url = "http://" + url;
  Json::Value p;
  p["indexUrl"] = url;
  p["link"] = url;
  pushOnSelectedTab(screen("HVWebViewController", p), false);
}

void AppDelegate::QLKAlarmAlarmCallBack(const Json::Value& record) {
  postName("hiddenImage");
  const std::string dguid = record.isObject() ? safe::text(record, "dguid").value_or("") : "";
  const Json::Value device = ui_->deviceRecord(dguid);
  Json::Value p;
  p["alarmVideo"] = true;
  p["deviceModel"] = device;
  p["permission"] = device.isObject() ? safe::objectForKey(device, "permission") : Json::Value();
  auto vc = screen("HVVideoViewController", p);
  defaults().setObject(dguid, "guid");
  sync();
  pushOnSelectedTab(vc, true);
}
