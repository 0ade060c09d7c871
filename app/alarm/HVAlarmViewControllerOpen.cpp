// Opening an alarm: the read status, the information pop-ups, the alarm prompt with its picture from the
// cache, the device or the cloud.
#include <algorithm>
#include <cstdio>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/alarm/AlarmKeys.h"
#include "app/alarm/HVAlarmViewController.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/AlarmLayout.h"
#include "app/uikit/Base64Helper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKSystemUtility.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/url_session.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "sdk/QLKNimbrelSDK.h"
#include "sdk/QLKVTLModels.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

// A text member of an outside dictionary; "" for a missing member or one of another type.
std::string stringField(const Json::Value& d, const char* key) {
  // The type test comes first because the dictionaries read here are stored settings or server
  // replies, so a member may hold a number, a list or nothing.
  const Json::Value& v = safe::objectForKey(d, key);
  return v.isString() ? safe::text(v).value_or("") : std::string();
}

// The cast to unsigned char matters: std::toupper is undefined for negative values, which a plain
// char can hold for bytes above 127.
std::string upper(std::string s) {
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A localised key, or the fallback key when the table has no text for it.
std::string keyOr(const std::string& key, const std::string& fallback) {
  // alarms::text hands back the key itself when it finds no text, so getting the key back is the
  // sign of a missing entry.
  return alarms::text(key) == key ? fallback : key;
}

// How many times the cloud picture address is asked again when its answer is not an address.
constexpr int kCloudAddressRepeats = 3;
}  // namespace

// A tap either toggles a row in edit mode or opens the alarm. Opening goes by device kind first
// (lock, gateway), then by the alarm's type number: 20 gets a text pop-up, 170 opens nothing, the
// others below 100 go to the prompt with a device picture or none, and the rest go to the cloud
// picture. The order counts, since 20 would otherwise be caught by the tests for numbers below
// 100, and 170 by the final branch.
void HVAlarmViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
  auto r = recordAt(indexPath.section, indexPath.row);
  if (!r) return;
  showAlarmRead = true;
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  sdk->RemoteOperationSendDataToDeviceCommand(1, 54);
  // In edit mode a tap only marks the row, so it returns before touches are turned off and before
  // the read status is sent.
  if (isEdit) {
    selectModel = r;
    r->isSelected = !r->isSelected;
    reloadData();
    return;
  }
  const std::string gatewayKind = gateWayModel ? gateWayModel->deviceType : "";
  const long a = r->atypeValue();
  // Upper case makes the prefix test below ignore case: a number starting with "c" is treated like
  // one starting with "C".
  const std::string number = deviceModel ? upper(deviceModel->deviceGuid) : "";
  // The tip is for alarms that name no clip, with exceptions: type 20, lock and gateway devices,
  // and device numbers starting with C go on to the branches below even with an empty avd.
  if (r->avd.empty() && a != 20 && gatewayKind != "lock" && gatewayKind != "gateWay" && number.rfind('C', 0) != 0) {
    auto tip =
        QLAlertView::initWithTitle("", alarms::text("alarm_list_NoSD_Tip"), std::weak_ptr<QLAlertViewDelegate>(self()),
                                   "", alarms::text("device_SDCardNoDesBtn"));
    tip->setTag(alarms::kNoVideoTag);
    tip->show();
    return;
  }
  // Touches go off here so that a second tap cannot change the selection while a picture is being
  // fetched. A new branch below must turn them on again, directly or through the prompt or
  // callback it leads to.
  takeTouches(false);
  const bool V = deviceModel && deviceModel->hasSdcard();
  // The position is stored before anything asynchronous starts: applyPictureToSelection and
  // showAlarmView look the alarm up again by this section and row.
  selectSession = indexPath.section;
  selectRow = indexPath.row;
  selectModel = r;
  // The server is told only for a record still unread, and only when the permission text reads as
  // 0.
  if (r->isread == 0 && DeviceInfoModel::textInt(permission) == 0) changeAlarmMessageReadStatus(r);

  char b[64];
  if (gatewayKind == "lock") {
    std::snprintf(b, sizeof b, "lock_alarm_list_%ld", a);
    infoPopUp(alarms::text("lock_alarm"), r->atss + " " + alarms::text(b), 20, 110);
    takeTouches(true);
  } else if (gatewayKind == "gateWay") {
    // Keys without a text fall back: 62721 and 62729 to the code + 17, others to + 16 and then to 61700.
    auto sensorKey = [a](const char* base, const char* last) {
      char k[64];
      std::snprintf(k, sizeof k, "%s%ld", base, a);
      if (alarms::text(k) != k) return std::string(k);
      char next[64];
      std::snprintf(next, sizeof next, "%s%ld", base, (a == 62721 || a == 62729) ? a + 17 : a + 16);
      if (a == 62721 || a == 62729) return std::string(next);
      return keyOr(next, last);
    };
    // A gateway whose type equals the localised smart lock text gets the plain lock title; only
    // the other kinds look up a title by code.
    const std::string title = gateWayModel->type.value_or("") == alarms::text("smart_lock")
                                  ? alarms::text("lock_alarm")
                                  : alarms::text(sensorKey("sensor_alarm_list_", "sensor_alarm_list_61700"));
    infoPopUp(title, r->atss + " " + alarms::text(sensorKey("sensor_alarm_info_list_", "sensor_alarm_info_list_61700")),
              20, 110);
    takeTouches(true);
  } else if (a == 20) {
    infoPopUp(alarms::text("wechat_log"), r->atss + alarms::text("device_send_wechat"), 50, 50);
    takeTouches(true);
  } else if (a == 170) {
    takeTouches(true);
  } else if (a < 100 && V) {
    // The prompt opens at once with its spinner running ("1") and no picture. The empty clip name
    // keeps its buttons without a delegate until a later pass through showAlarmView or
    // downloadImageShowTip writes the real one.
    writeReadAlarmModel(*r, "", "", "1");
    readAlarmVideo();
    if (connectDeviceSuccess) {
      downloadImageShowTip(r);
    } else {
      // There is no connection yet, so the picture cannot be asked for now. The flags record that
      // an alarm is waiting to be opened, and the connection is started from here only for the
      // device list.
      openAlarm = true;
      if (alarmType == 0) {
        isLoadImage = true;
        connetDevice();
      }
    }
  } else if (a < 100) {
    takeTouches(true);
    // No card is reported, so no picture will be fetched: "0" keeps the spinner still and the
    // prompt shows the placeholder.
    writeReadAlarmModel(*r, "", "", "0");
    if (deviceModel && (deviceModel->deviceType == "G9" || deviceModel->deviceType == "g9"))
      readAlarmVideoWithoutSd();
    else
      readAlarmVideo();
  } else {
    downCloudPicPath(r);
  }
}

// The content is 240 by 160 with the title in its top 20 points, so messageY plus messageHeight
// has to stay within 160. The callers use 20 + 110 = 130 and 50 + 50 = 100.
void HVAlarmViewController::infoPopUp(const std::string& title, const std::string& message, double messageY,
                                      double messageHeight) {
  auto content = std::make_shared<UIView>(CGRectMake(0, 20, 240, 160));
  auto t = std::make_shared<UILabel>(CGRectMake(0, 0, 240, 20));
  t->setTextAlignment(NSTextAlignmentCenter);
  t->setTextColor(alarms::rgb(33, 201, 184));
  t->setText(title);
  content->addSubview(t);
  auto m = std::make_shared<UILabel>(CGRectMake(0, messageY, 240, messageHeight));
  m->setNumberOfLines(0);
  m->setTextColor(alarms::rgb(104, 104, 104));
  m->setText(message);
  content->addSubview(m);
  // The pop-up is kept in msgView, and its tag tells it apart from the other alerts that share
  // this delegate.
  msgView = QLAlertView::initWithCustomStyle(4, "", content, std::weak_ptr<QLAlertViewDelegate>(self()), "",
                                             alarms::text("device_SDCardNoDesBtn"));
  msgView->setTag(alarms::kInfoAlertTag);
  msgView->show();
}

// The row is marked read only after the server has accepted the change, so a failed request leaves
// it unread and shows the error instead. The record is held weakly, so one dropped by a list
// reload in the meantime is simply skipped.
void HVAlarmViewController::changeAlarmMessageReadStatus(const std::shared_ptr<HVAlarmModel>& r) {
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = r->dguid;
  p["alarmGuid"] = r->aguid;
  std::weak_ptr<HVAlarmViewController> weak = self();
  std::weak_ptr<HVAlarmModel> record = r;
  auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(alarms::kAlarmService, "/alarmManage/alarmUpdateReadstatus.do"),
      "/alarmManage/alarmUpdateReadstatus.do", p,
      [weak, record](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        // The record opened: it may have moved in the list since (a pushed alarm joins at the front).
        if (auto rec = record.lock()) rec->isread = 1;
        s->reloadData();
      },
      [](const HVNetError& e) {
        ProgressHUD::dismiss();
        QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(e.errormsg);
      });
  if (task) addSessionDataTask(task);
}

// ---- Prompt and pictures ----

std::string HVAlarmViewController::getRandomPicLocalPath(const std::string& atss, const std::string& aguid) {
  // The path is built from the device, the alarm and the list kind in front, so asking again for
  // the same alarm in the same list finds a picture saved earlier. An empty path means there is
  // nowhere to save, and callers test for it before looking in the cache.
  const std::string path = HVAlarmInfoTableViewCell::cachedPicturePath(deviceGuid, aguid, atss, alarmType);
  if (path.empty()) return path;
  NSFileManager::defaultManager().createDirectoryAtPath(path.substr(0, path.rfind('/')), true);
  return path;
}

// The prompt takes its content from this stored dictionary, so it must be written before
// readAlarmVideo is called. Each call replaces the whole dictionary. With a null showLoading the
// member is left out, which reads back as empty text rather than "1", and so the spinner stops.
void HVAlarmViewController::writeReadAlarmModel(const HVAlarmModel& r, const std::string& picture,
                                                const std::string& video, const char* showLoading) {
  Json::Value d(Json::objectValue);
  d["atss"] = r.atss;
  d["alarmPic"] = picture;
  d["avd"] = video;
  d["atype"] = r.atype;
  if (showLoading) d["showLoading"] = showLoading;
  defaults().setObject(d, alarms::kReadAlarmModel);
  defaults().synchronize();
}

// The dictionary is read inside the block, not here, so a call queued from another thread shows
// whatever was written last by the time it runs. On the main thread the prompt is updated before
// this returns.
void HVAlarmViewController::readAlarmVideo() {
  std::weak_ptr<HVAlarmViewController> weak = self();
  auto show = [weak] {
    auto s = weak.lock();
    if (!s) return;
    const Json::Value d = defaults().dictionaryForKey(alarms::kReadAlarmModel);
    s->showAlarmVideoViewAlertWithTime(stringField(d, "atss"), stringField(d, "alarmPic"));
  };
  if (tv::RunLoop::main().isMainThread())
    show();
  else
    dispatch_async(dispatch_get_main_queue(), show);
}

// Runs directly on the calling thread, unlike readAlarmVideo, so it has to be called on the main
// one, as the row tap does.
void HVAlarmViewController::readAlarmVideoWithoutSd() {
  const Json::Value d = defaults().dictionaryForKey(alarms::kReadAlarmModel);
  showAlarmVideoViewAlertWithTime(stringField(d, "atss"), stringField(d, "alarmPic"));
  toast("NO_device");
}

// Works both to open the prompt and to update it: the first pass usually shows the placeholder,
// and a later pass, once the picture is there, fills in the same alert. The title is used only
// when a new alert is made, but it is also parsed as the alarm's time in each pass that reaches
// the age check.
void HVAlarmViewController::showAlarmVideoViewAlertWithTime(const std::string& title, const std::string& path) {
  // The download callbacks read this flag before they bring the prompt up again with the finished
  // picture.
  defaults().setBool(true, alarms::kShowAlarmViewForRead);
  defaults().synchronize();
  // An alert still on screen is reused; making another would stack a second prompt over the first
  // when the picture arrives.
  if (!alarmVideoAlert || !alarmVideoAlert->isOnShowing()) {
    alarmVideoAlert =
        QLAlertView::initWithCustomStyle(4, title, alarmBgView, std::weak_ptr<QLAlertViewDelegate>(self()),
                                         alarms::text("cancel"), alarms::text("readVideo"));
    alarmVideoAlert->setTag(alarms::kPromptTag);
    alarmVideoAlert->show();
  }
  const Json::Value d = defaults().dictionaryForKey(alarms::kReadAlarmModel);
  auto field = [&](const char* k) { return stringField(d, k); };
  if (DeviceInfoModel::textInt(field("showLoading")) == 1)
    activity->startAnimating();
  else
    activity->stopAnimating();
  // An empty path and a file that is missing or unreadable both end at the placeholder, so callers
  // may pass a path before the picture exists.
  auto img = path.empty() ? nullptr : UIImage::imageWithContentsOfFile(path);
  alarmVideoView->setImage(img ? img : UIImage::imageNamed("pic-alarm-alert"));
  // Without a clip name there is nothing to play, so the alert loses its delegate and its buttons
  // are not reported to this controller.
  if (field("avd").empty()) {
    alarmVideoAlert->delegate.reset();
    takeTouches(true);
    return;
  }
  // Types above 98 have to be 15 seconds old before the clip can be opened. An alarm stamped 6
  // seconds ago gets its delegate back after 15 - 6 = 9 seconds; until then the watch button is
  // not reported. A time that cannot be parsed counts as very old, so it never waits.
  if (DeviceInfoModel::textInt(field("atype")) > 98) {
    NSDateFormatter f;
    f.setDateFormat("yyyy-MM-dd HH:mm:ss");
    auto when = f.dateFromString(title);
    double age = when ? NSDate().timeIntervalSince1970() - when->timeIntervalSince1970() : 1e9;
    // A stamp ahead of the phone's clock counts as just made: waiting 15 s minus a negative age would keep the
    // clip unwatchable for as long as the clocks differ.
    if (age < 0) age = 0;
    if (age < 15) {
      alarmVideoAlert->delegate.reset();
      std::weak_ptr<HVAlarmViewController> weak = self();
      dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t((15 - age) * NSEC_PER_SEC)), dispatch_get_main_queue(),
                     [weak] {
                       if (auto s = weak.lock()) s->showAlarmVideoViewAlert();
                     });
      return;
    }
  }
  // Set again even on a reused alert, because an earlier pass without a clip name may have cleared
  // it.
  alarmVideoAlert->delegate = std::weak_ptr<QLAlertViewDelegate>(self());
}

void HVAlarmViewController::showAlarmVideoViewAlert() {
  if (alarmVideoAlert) alarmVideoAlert->delegate = std::weak_ptr<QLAlertViewDelegate>(self());
}

// Tries the cheapest source first: the cached file, then a download if the record names a picture,
// and otherwise the prompt with the placeholder. Passing r->avd this time is what makes the clip
// playable from the prompt.
void HVAlarmViewController::downloadImageShowTip(const std::shared_ptr<HVAlarmModel>& r) {
  if (!r) return;
  const std::string p = getRandomPicLocalPath(r->atss, r->aguid);
  if (!p.empty() && UIImage::imageWithContentsOfFile(p)) {
    takeTouches(true);
    writeReadAlarmModel(*r, p, r->avd, nullptr);
    readAlarmVideo();
    return;
  }
  if (!r->apic.empty()) {
    // Below 100 the picture is a path on the device; from 100 up the same field is the key sent to
    // the cloud service.
    if (r->atypeValue() < 100)
      downRemotePlayBackPic(int(DeviceInfoModel::textInt(r->dcn)), r->apic, r->atss, r->aguid);
    else
      downCloudPicPath(r);
    return;
  }
  takeTouches(true);
  writeReadAlarmModel(*r, "", r->avd, nullptr);
  readAlarmVideo();
}

// Starts one of three downloads according to how the device is reached, each writing to the cache
// path. The result comes back through the callbacks below, so the delegate role is set before the
// download starts.
void HVAlarmViewController::downRemotePlayBackPic(int channel, const std::string& devicePath, const std::string& atss,
                                                  const std::string& aguid) {
  const std::string p = getRandomPicLocalPath(atss, aguid);
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  sdk->setRole(sdk->qlkRemoteDownloadVideoDelegate, std::weak_ptr<QLKremoteDownloadDelegate>(self()));
  if (p.empty()) return;
  if (deviceModel && deviceModel->constyleValue() == 1) {
    sdk->RemoteCatDownloadFile(channel, devicePath, p);
  } else if (isSecond) {
    // The progress callback uses only a status from its argument, so the target path is remembered
    // here for when the download is done.
    secondPicSavePath = p;
    sdk->setRole(sdk->vTLGetDeviceRecDownloadProgressDelegate,
                 std::weak_ptr<VTLGetDeviceRecDownloadProgressDelegate>(self()));
    sdk->VTLDeviceDownOpenWithChannel(channel, devicePath, 0, p);
  } else {
    sdk->RemoteDownloadFile(channel, devicePath, p);
  }
}

// Updates the record as well as the cell: the record keeps the picture for when the row is built
// again, while the cell changes at once if the table returns one. A selection outside the current
// list is ignored, because recordAt checks both indexes.
void HVAlarmViewController::applyPictureToSelection(const std::string& path) {
  if (auto r = recordAt(selectSession, selectRow)) r->alarmPic = path;
  if (auto t = tableInFront())
    if (auto c = std::dynamic_pointer_cast<HVAlarmInfoTableViewCell>(
            t->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(selectRow, selectSession))))
      c->updateAlarmImage(path);
}

// The work is queued on the main queue because it touches views, and the controller is held weakly
// so that a download ending after the screen has gone does nothing.
void HVAlarmViewController::remoteDownLoadCallBack(int result, const std::string& savedPath) {
  std::weak_ptr<HVAlarmViewController> weak = std::static_pointer_cast<HVAlarmViewController>(shared_from_this());
  dispatch_async(dispatch_get_main_queue(), [weak, result, savedPath] {
    auto s = weak.lock();
    if (!s) return;
    // Touches come back before any early return, so neither a failed download nor a cleared
    // showAlarmRead leaves the screen unresponsive.
    s->takeTouches(true);
    if (!s->showAlarmRead) return;
    // Only 34 counts as a finished picture here; any other result is reported as a failure.
    if (result == 34) {
      s->applyPictureToSelection(savedPath);
      if (defaults().boolForKey(alarms::kShowAlarmViewForRead)) s->showAlarmView();
      return;
    }
    ProgressHUD::dismiss();
    if (s->deviceModel && s->deviceModel->constyleValue() == 1)
      QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(alarms::text("alarm_pic_downfailed") + "_" +
                                                                      std::to_string(result));
    else
      s->toast("alarm_pic_downfailed");
  });
}

// Handles only the statuses that end a download; the others return before anything is queued.
// Closing is left to the queued block, so it happens after this callback, not inside it.
void HVAlarmViewController::remoteDownLoadCallBackStatus(int status, int, int, bool) {
  if (status != 34 && status != 35 && status != 36 && status != 118) return;
  std::weak_ptr<HVAlarmViewController> weak = std::static_pointer_cast<HVAlarmViewController>(shared_from_this());
  dispatch_async(dispatch_get_main_queue(), [weak, status] {
    auto s = weak.lock();
    // The connect library closes its own downloads; a relay device reports through its progress.
    if (!s || s->isSecond || (s->deviceModel && s->deviceModel->constyleValue() == 1)) return;
    QLKNimbrelSDK::shareQLKNimbrelSDK()->closeDownloadHandle(status);
  });
}

void HVAlarmViewController::VTLGetDeviceRecDownloadProgressCallBack(
    const std::shared_ptr<QLKVTLDeviceRecDownLoadGetProgressInfoModel>& info) {
  // Only the number is copied for the queued block, so info need not outlive this call. A null
  // info becomes 0, which matches neither branch below and so changes no picture and shows no
  // message.
  const long status = info ? info->status : 0;
  std::weak_ptr<HVAlarmViewController> weak = std::static_pointer_cast<HVAlarmViewController>(shared_from_this());
  dispatch_async(dispatch_get_main_queue(), [weak, status] {
    auto s = weak.lock();
    if (!s) return;
    s->takeTouches(true);
    if (!s->showAlarmRead) return;
    if (status == 34) {
      s->applyPictureToSelection(s->secondPicSavePath);
      // The picture is stored on the selection first, then the prompt is refreshed, and only if it
      // was asked for.
      if (defaults().boolForKey(alarms::kShowAlarmViewForRead)) s->showAlarmView();
    } else if (status == 35 || status == 36 || status == 118) {
      ProgressHUD::dismiss();
      s->toast("alarm_pic_downfailed");
    }
  });
}

// Two requests in a row: the service turns the record's key into an encoded address, and the
// picture is then fetched from that address. The progress sign goes up before the cache check, so
// each way out has to dismiss it, the cache hit included.
void HVAlarmViewController::downCloudPicPath(const std::shared_ptr<HVAlarmModel>& r) {
  ProgressHUD::show("");
  const std::string p = getRandomPicLocalPath(r->atss, r->aguid);
  if (!p.empty() && UIImage::imageWithContentsOfFile(p)) {
    takeTouches(true);
    ProgressHUD::dismiss();
    showAlarmView();
    return;
  }
  Json::Value params(Json::objectValue);
  params["sid"] = AccountSessionStore::userSession();
  params["key"] = r->apic;
  std::weak_ptr<HVAlarmViewController> weak = self();
  // Shared by a refused address, used-up repeats and a failed request. The prompt still opens
  // after the message, with the placeholder, so the user can reach the clip without its picture.
  auto failed = [weak] {
    auto s = weak.lock();
    if (!s) return;
    ProgressHUD::dismiss();
    s->toast("alarm_pic_downfailed");
    s->showAlarmView();
    s->takeTouches(true);
  };
  auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(alarms::kAlarmService, "/csManage/csGetURL.do"), "", params,
      [weak, r, p, failed](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        const std::string info = stringField(data, "info");
        std::string u = info.empty() ? "" : Base64Helper().Base64Deconding(info);
        // An answer counts as an address only if the decoded text has exactly two percent signs.
        // An empty info decodes to nothing, has none, and so takes the repeat path too.
        if (std::count(u.begin(), u.end(), '%') != 2) {
          // The counter goes to 1, 2 and 3 with a new request each time; a fourth bad answer makes
          // it 4, which resets it and gives up. The counter belongs to the controller, so it is
          // also reset on a good answer, or the next alarm would start with fewer repeats.
          if (++s->cloudPictureRepeats_ <= kCloudAddressRepeats) {
            s->downCloudPicPath(r);
          } else {
            s->cloudPictureRepeats_ = 0;
            failed();
          }
          return;
        }
        s->cloudPictureRepeats_ = 0;
        s->takeTouches(true);
        // Zero characters left by the decoding are removed before the scheme test and the request,
        // both of which need the plain address.
        u.erase(std::remove(u.begin(), u.end(), '\0'), u.end());
        // Only a web address is fetched: the answer comes from outside, and another scheme would copy a
        // local file into the picture cache.
        if (u.rfind("http://", 0) != 0 && u.rfind("https://", 0) != 0) {
          failed();
          return;
        }
        auto fetch = NSURLSession::sharedSession()->dataTaskWithRequest(
            NSURLRequest::requestWithURL(u, 10),
            [weak, r, p](const std::vector<uint8_t>& bytes, const std::shared_ptr<NSHTTPURLResponse>& response,
                         const std::shared_ptr<NSError>& error) {
              // The fetch result is handled on the main queue, with the bytes copied into the
              // block. Requiring status 200 as well as no error keeps the body of an error page
              // from being saved as the picture.
              dispatch_async(dispatch_get_main_queue(),
                             [weak, r, p, bytes, ok = !error && response && response->statusCode == 200] {
                               auto s = weak.lock();
                               if (!s) return;
                               if (!ok) {
                                 s->showAlarmView();
                                 ProgressHUD::dismiss();
                                 s->toast("alarm_pic_downfailed");
                                 return;
                               }
                               // The file is written before the row and the prompt are updated,
                               // because both load the picture from this path.
                               QLKSystemUtility::shareSystemUtilityInstance().saveDataOfPathURLString(p, bytes);
                               r->alarmPic = p;
                               s->applyPictureToSelection(p);
                               ProgressHUD::dismiss();
                               s->showAlarmView();
                             });
            });
        fetch->resume();
      },
      [failed](const HVNetError&) { failed(); });
  if (task) addSessionDataTask(task);
}

// Last step of the picture paths: it rewrites the stored dictionary with the cache path and the
// real clip name, then lets readAlarmVideo open or update the prompt. The path is passed whether
// or not the file exists, which is why failed downloads can end here too.
void HVAlarmViewController::showAlarmView() {
  takeTouches(true);
  std::weak_ptr<HVAlarmViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    // The selection is looked up when the block runs, not when it is queued; if the list has
    // shrunk past it by then, no prompt is shown.
    auto r = s->recordAt(s->selectSession, s->selectRow);
    if (!r) return;
    s->writeReadAlarmModel(*r, s->getRandomPicLocalPath(r->atss, r->aguid), r->avd, nullptr);
    s->readAlarmVideo();
  });
}
