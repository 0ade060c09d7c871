// What the relay camera's alarm page does on a tap, a switch or an alert answer, and how it writes to the
// camera: the exclusions between alarm modes, the push confirmations, the sliders and lists.
#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/alarm/AlarmSettingsSdk.h"
#include "app/devsettings/alarm/AlarmSettingsUtil.h"
#include "app/devsettings/alarm/HVAlarmTimeViewController.h"
#include "app/devsettings/alarm/HVSecondAlarmSettingViewController.h"
#include "app/devsettings/alarm/HVSmartAlarmSettingViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"

using namespace devsettings;
using namespace alarmsettings;

namespace {

// The position of the tapped list entry indexes this array, so the bound of 5 checked for
// kTrackSecTag must match its length. Entry 2, for instance, writes 20.
const int kTrackSeconds[] = {5, 10, 20, 30, 60};
// The position plus one is the mode number used in switchOnMode, alarmType and the mode dialog: 1
// to 4 are detections and 5 is off. Reordering the keys changes what each choice switches on.
const char* const kModeChoices[] = {"alarmTypeCatchMove", "alarm_shape_type", "alarm_face_type",
                                    "alarmTypeIntelligentAnalysis", "alarm_close_type"};

}  // namespace

// --- Sending -----------------------------------------------------------------------------------------------------

void HVSecondAlarmSettingViewController::send(
    std::function<void(AlarmSettingsSdk&, int ch, const std::string& user, const std::string& pwd)> call) {
  // The role is taken on the calling thread before anything is queued, so it precedes the facade
  // call.
  takeRelayRole();
  auto port = sdk();
  const int ch = selectLocalChannel;
  // Credentials, channel and facade are captured by value and the page is not captured, so a
  // queued write doesn't read page members from the queue and can still run after the page has
  // gone.
  dispatch_async(sendQueue_, [port, ch, u = user(), p = password(), call = std::move(call)] { call(*port, ch, u, p); });
}

void HVSecondAlarmSettingViewController::sendMdetect() {
  // The whole object goes out, not just the changed field, so mdetectDict must already hold every
  // intended change when this is called. Edits made afterwards need another send.
  send([md = mdetectDict](AlarmSettingsSdk& s, int ch, const std::string& u, const std::string& p) {
    s.VTLSetMdetect(ch, md, u, p);
  });
}

void HVSecondAlarmSettingViewController::sendTrack() {
  // Both tracking switches, the sensitivity and the seconds live in this one object, so a single
  // send covers a change to several of them.
  send([t = secondMoveTrackDic](AlarmSettingsSdk& s, int ch, const std::string& u, const std::string& p) {
    s.VTLSetAlarmMoveTrack(ch, u, p, t);
  });
}

void HVSecondAlarmSettingViewController::sendFace() {
  send([d = faceResultDic](AlarmSettingsSdk& s, int ch, const std::string& u, const std::string& p) {
    s.VTLSetAlarmFace(ch, d, u, p);
  });
}

void HVSecondAlarmSettingViewController::sendArea() {
  send([d = areaLionResultDic](AlarmSettingsSdk& s, int ch, const std::string& u, const std::string& p) {
    s.VTLSetAlarmIvprl(ch, d, u, p);
  });
}

void HVSecondAlarmSettingViewController::sendHide() {
  send([d = hideResultDic](AlarmSettingsSdk& s, int ch, const std::string& u, const std::string& p) {
    s.VTLSetAlarmIvphide(ch, d, u, p);
  });
}

// Callers in these actions pass false and show the HUD themselves where they want one; the two
// tracking dialogs schedule the dismissal without showing it.
void HVSecondAlarmSettingViewController::waitForDevice(bool hud) {
  if (hud) ProgressHUD::show(L("Operation_setting"), false);
  std::weak_ptr<HVSecondAlarmSettingViewController> weak = me();
  // The page and the name "pregressDismiss" identify the pending call, and endWait cancels by the
  // same pair. Both strings must change together. The weak pointer keeps the block itself from
  // prolonging the page's life.
  tv::RunLoop::main().performSelector(
      me(), "pregressDismiss",
      [weak] {
        if (auto s = weak.lock()) s->pregressDismiss();
      },
      kWaitSeconds);
}

void HVSecondAlarmSettingViewController::endWait() {
  // The cast gives the address of the page object itself. The class has several bases, and a
  // pointer to one of them could hold a different address, which would not match the scheduled
  // target.
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(static_cast<const void*>(this), "pregressDismiss");
  ProgressHUD::dismiss();
}

// Runs when the wait expires after 10 seconds without being cancelled. It only hides the HUD:
// dictionaries already changed for the write are not rolled back.
void HVSecondAlarmSettingViewController::pregressDismiss() { ProgressHUD::dismiss(); }

// The push switch is the bsos member of the task object inside mdetectDict, so changing it
// rewrites the motion settings as well. JsonCpp creates a missing task on access. openPush is not
// changed here.
void HVSecondAlarmSettingViewController::setAlarmStatus(bool on) {
  mdetectDict["task"]["bsos"] = on;
  sendMdetect();
}

// --- Exclusions --------------------------------------------------------------------------------------------------

void HVSecondAlarmSettingViewController::closeFaceAndIntelligant(int mode) {
  if (isSupportFace && openFace) {
    faceResultDic["bIVPFaceRCGEn"] = false;
    sendFace();
  }
  if (isSupportArea && isOpenArea) {
    areaLionResultDic["bEnable"] = false;
    sendArea();
  }
  if (mode == 1) {
    // Motion mode ends tracking only if it is shape tracking. With track_enable 1 and smd_enable 1
    // both become 0; with 1 and 0 nothing is sent and plain tracking goes on.
    if (isSupportSmartMotionTrack && flag(secondMoveTrackDic, "smd_enable")) {
      secondMoveTrackDic["track_enable"] = 0;
      secondMoveTrackDic["smd_enable"] = 0;
      sendTrack();
    }
  } else if (isSupportMoving && flag(secondMoveTrackDic, "track_enable")) {
    secondMoveTrackDic["track_enable"] = 0;
    sendTrack();
  }
}

// Follows the switch-on of face mode. With sendFlag set it writes mdetectDict exactly as the
// caller prepared it, which is how the push bit gets out; bEnable and bEnableSMD are not altered
// here.
void HVSecondAlarmSettingViewController::closeMoveAndIntelligant(bool sendFlag) {
  if (sendFlag) sendMdetect();
  if (isSupportArea && isOpenArea) {
    areaLionResultDic["bEnable"] = false;
    sendArea();
  }
  closeTrack();
}

// The counterpart for line/area mode: face is switched off instead of area, and sendFlag again
// only sends what the caller has put into mdetectDict.
void HVSecondAlarmSettingViewController::closeMoveAndFace(bool sendFlag) {
  if (sendFlag) sendMdetect();
  if (isSupportFace && openFace) {
    faceResultDic["bIVPFaceRCGEn"] = false;
    sendFace();
  }
  closeTrack();
}

void HVSecondAlarmSettingViewController::closeTrack() {
  // Both states are read before either is cleared, so two active switches go out in one write, and
  // no write is made when neither supported switch is on.
  const bool track = isSupportMoving && flag(secondMoveTrackDic, "track_enable");
  const bool shape = isSupportSmartMotionTrack && flag(secondMoveTrackDic, "smd_enable");
  if (!track && !shape) return;
  if (track) secondMoveTrackDic["track_enable"] = 0;
  if (shape) secondMoveTrackDic["smd_enable"] = 0;
  sendTrack();
}

// The chosen detection is queued first and the exclusions after it, and the serial queue keeps
// that order. A mode outside 1 to 4 does nothing; switching off goes through alarmOff.
void HVSecondAlarmSettingViewController::switchOnMode(int mode, bool withPush) {
  switch (mode) {
    case 1:
    case 2:
      // Shape detection builds on motion detection: mode 1 writes bEnable true with bEnableSMD
      // false, mode 2 writes both true. The push bit travels in the same write.
      mdetectDict["bEnable"] = true;
      mdetectDict["bEnableSMD"] = mode == 2;
      if (withPush) mdetectDict["task"]["bsos"] = true;
      sendMdetect();
      closeFaceAndIntelligant(mode);
      return;
    case 3:
      faceResultDic["bIVPFaceRCGEn"] = true;
      sendFace();
      // This changes only the local object. The next call sends it because withPush is passed on
      // as its send flag, so the assignment has to come first.
      if (withPush) mdetectDict["task"]["bsos"] = true;
      closeMoveAndIntelligant(withPush);
      return;
    case 4:
      areaLionResultDic["bEnable"] = true;
      sendArea();
      if (withPush) mdetectDict["task"]["bsos"] = true;
      closeMoveAndFace(withPush);
      return;
    default:
      return;
  }
}

// Sends only the objects in which something is still on, so nothing goes out if all is off
// already. The push bit and the hide detection keep their values.
void HVSecondAlarmSettingViewController::alarmOff() {
  if (flag(mdetectDict, "bEnable") || flag(mdetectDict, "bEnableSMD")) {
    mdetectDict["bEnable"] = false;
    mdetectDict["bEnableSMD"] = false;
    sendMdetect();
  }
  if (flag(faceResultDic, "bIVPFaceRCGEn")) {
    faceResultDic["bIVPFaceRCGEn"] = false;
    sendFace();
  }
  if (flag(areaLionResultDic, "bEnable")) {
    areaLionResultDic["bEnable"] = false;
    sendArea();
  }
  closeTrack();
}

// --- Dialogs -----------------------------------------------------------------------------------------------------

void HVSecondAlarmSettingViewController::pushConfirmation(long tag) {
  // The tag carries the pending choice: no detection has been written yet, and the alert's answer
  // finds the mode to switch on from this tag alone.
  pushAlert = QLAlertView::initWithTitle("", L("open_system_alarmPush_tip_info"),
                                         std::static_pointer_cast<QLAlertViewDelegate>(me()), L("cancel"),
                                         L("new_wind_system_device_start"));
  pushAlert->setTag(tag);
  pushAlert->show();
}

void HVSecondAlarmSettingViewController::setMotionDetectingValue() {
  // The slider starts at the last known sensitivity, or 0 if the member is missing. The new value
  // comes back through the alert callback, where the tag selects the object to write.
  sliderAlert =
      QLAlertView::initWithSlider(L("Operation_setting_MotionDetectingValue"), "",
                                  static_cast<float>(intValue(member(mdetectDict, "sensitivity"), 0)),
                                  std::static_pointer_cast<QLAlertViewDelegate>(me()), L("cancel"), L("confirm"));
  sliderAlert->setTag(kSensitivityTag);
  sliderAlert->show();
}

void HVSecondAlarmSettingViewController::setMovingTrackValue() {
  sliderAlert = QLAlertView::initWithSlider(
      L("alarm_move_sensitivity"), "", static_cast<float>(intValue(member(secondMoveTrackDic, "track_sens"), 0)),
      std::static_pointer_cast<QLAlertViewDelegate>(me()), L("cancel"), L("confirm"));
  sliderAlert->setTag(kTrackSensTag);
  sliderAlert->show();
}

void HVSecondAlarmSettingViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index,
                                                                       const std::string&, int selectIndex,
                                                                       const std::string&, int value) {
  const long tag = alert.tag();
  // Push confirmations are singled out before the check for index 1, because for them the other
  // button also starts a write. For the remaining dialogs any index but 1 ends the handling.
  const bool push = tag == kPushMotionTag || tag == kPushHideTag || tag == kPushAreaTag || tag == kPushShapeTag ||
                    tag == kPushFaceTag;
  if (push) {
    // Either button switches the detection on; the other one turns alarm push on with it.
    alert.hide();
    ProgressHUD::show(L("Operation_setting"), false);
    const bool withPush = index == 1;
    if (tag == kPushHideTag) {
      // Hide detection and push live in different objects, so accepting push here takes two
      // writes, the second through setAlarmStatus.
      hideResultDic["bEnable"] = true;
      sendHide();
      if (withPush) setAlarmStatus(true);
    } else {
      // The last branch stands for kPushAreaTag, since only the five push tags get here and hide
      // was handled above. A new push tag would fall into mode 4 unless it is added to this chain.
      const int mode = tag == kPushMotionTag ? 1 : tag == kPushShapeTag ? 2 : tag == kPushFaceTag ? 3 : 4;
      switchOnMode(mode, withPush);
    }
    waitForDevice(false);
    return;
  }
  if (index != 1) return;
  switch (tag) {
    case kModeTag: {
      alert.hide();
      if (selectIndex < 0 || selectIndex >= static_cast<int>(sheetMuArray.size())) return;
      const std::string chosen = sheetMuArray[static_cast<size_t>(selectIndex)];
      // The mode is found by the entry's text, not its position, so sheetMuArray may hold just
      // some of the modes. If it held motion, face and off, index 1 would give mode 3. Text that
      // matches none of the first four means off.
      int mode = 5;
      for (int m = 1; m <= 4; ++m)
        if (chosen == L(kModeChoices[m - 1])) {
          mode = m;
          break;
        }
      alarmType = mode;
      if (mode == 5) {
        ProgressHUD::show(L("Operation_setting"), false);
        alarmOff();
        waitForDevice(false);
      } else if (openPush) {
        ProgressHUD::show(L("Operation_setting"), false);
        switchOnMode(mode, false);
        waitForDevice(false);
      } else {
        // With push off, nothing is written yet; the answer to this second alert calls
        // switchOnMode.
        pushConfirmation(mode == 1   ? kPushMotionTag
                         : mode == 2 ? kPushShapeTag
                         : mode == 3 ? kPushFaceTag
                                     : kPushAreaTag);
      }
      return;
    }
    case kSensitivityTag:
      alert.hide();
      ProgressHUD::show(L("Operation_setting"), false);
      mdetectDict["sensitivity"] = value;
      sendMdetect();
      waitForDevice(false);
      return;
    case kTrackSensTag:
      alert.hide();
      waitForDevice(false);
      secondMoveTrackDic["track_sens"] = value;
      sendTrack();
      return;
    case kTrackSecTag:
      alert.hide();
      if (selectIndex < 0 || selectIndex >= 5) return;
      waitForDevice(false);
      secondMoveTrackDic["track_sec"] = kTrackSeconds[selectIndex];
      sendTrack();
      return;
    case kVolumeTag: {
      alert.hide();
      ProgressHUD::show(L("Operation_setting"), false);
      const int percent = std::clamp(value, 0, 100);
      const std::string number = deviceModel ? deviceModel->deviceGuid : "";
      auto& d = NSUserDefaults::standardUserDefaults();
      // The stored mark and the level sent belong together: when the slider is next opened,
      // volumePercentForLevel gets both to work out the percentage. Reading and writing must use
      // the same key.
      d.setObject(volumeFlag(percent), soundfileLevelTypeKey(number));
      d.synchronize();
      // A copy is edited, so soundfileLevelDict itself keeps its old level here.
      Json::Value level = soundfileLevelDict.isObject() ? soundfileLevelDict : Json::Value(Json::objectValue);
      level["soundfile_level"] = volumeLevelForPercent(percent);
      send([level](AlarmSettingsSdk& s, int ch, const std::string& u, const std::string& p) {
        s.VTLSoundfileLevelSet(ch, level, u, p);
      });
      waitForDevice(false);
      return;
    }
    default:
      return;
  }
}

// --- Taps and switches -------------------------------------------------------------------------------------------

std::shared_ptr<UIViewController> HVSecondAlarmSettingViewController::openPage(
    const std::string& name, Json::Value params, const ShellUiPort::ScreenObjects& objects) {
  if (deviceModel) {
    params["deviceModel"] = deviceModel->dictionary();
    // A deviceGuid supplied by the caller wins; the model's is only filled in when the key is
    // absent.
    if (!safe::hasKey(params, "deviceGuid")) params["deviceGuid"] = deviceModel->deviceGuid;
  }
  params["selectLocalChannel"] = selectLocalChannel;
  params["selectChannel"] = selectLocalChannel;
  std::shared_ptr<UIViewController> vc;
  if (auto app = AppDelegate::shared()) vc = app->ui().makeScreen(name, params, objects);
  // Without an app object, or when it makes no screen of that name, a named placeholder is pushed,
  // so the returned pointer is not null.
  if (!vc) vc = std::make_shared<ShellNamedScreen>(name, params);
  if (auto nav = navigationController()) nav->pushViewController(vc, true);
  return vc;
}

void HVSecondAlarmSettingViewController::setAreaLionResultDic(const Json::Value& dic) {
  // Anything but an object becomes an empty object, so that later code can set bEnable on it by
  // key.
  areaLionResultDic = dic.isObject() ? dic : Json::Value(Json::objectValue);
}

void HVSecondAlarmSettingViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) {
  // Each section has exactly one row, so path.row is 0 and the sum is simply the section number.
  auto row = rowAt(path.section + path.row);
  if (!row) return;
  // The flag flips before the branches, so those that write a switch read row->isOpen as the new
  // state, not the one shown before the tap.
  row->isOpen = !row->isOpen;
  const std::string& op = row->operationName;
  if (op == "isSupportingCloudAlarm") {
    if (auto cell = std::dynamic_pointer_cast<HVSecondSettingCell>(table.cellForRowAtIndexPath(path)))
      if (cell->tipImage) cell->tipImage->setHidden(true);
    getShowCloudView(deviceModel);
  } else if (op == "bAlarmEnable") {
    ProgressHUD::show(L("Operation_setting"), false);
    setAlarmStatus(row->isOpen);
    waitForDevice(false);
  } else if (op == "setting_select_type") {
    // With one choice or none there is nothing to pick, so the dialog stays closed unless
    // alarmType is 0. Otherwise the current mode is preselected by its text, with -1 when it isn't
    // in the list.
    if (sheetMuArray.size() <= 1 && alarmType != 0) return;
    const std::string current = alarmType >= 1 && alarmType <= 5 ? L(kModeChoices[alarmType - 1]) : "";
    int at = -1;
    for (size_t i = 0; i < sheetMuArray.size(); ++i)
      if (sheetMuArray[i] == current) at = static_cast<int>(i);
    alarmTypeAlert = QLAlertView::initWithTableView("", "", std::static_pointer_cast<QLAlertViewDelegate>(me()),
                                                    sheetMuArray, at, L("cancel"), L("confirm"));
    alarmTypeAlert->setTag(kModeTag);
    alarmTypeAlert->show();
  } else if (op == "nMDSensitivity") {
    // Every tap opens the slider (the row's flag only says the row was touched).
    setMotionDetectingValue();
  } else if (op == "alarmTimeOSE") {
    auto vc = std::make_shared<HVAlarmTimeViewController>();
    vc->deviceModel = deviceModel;
    vc->selectLocalChannel = selectLocalChannel;
    if (deviceModel && deviceModel->constyle == "3") {
      std::weak_ptr<HVSecondAlarmSettingViewController> weak = me();
      // sendMdetect writes the whole object, so the page must take over what the time screen hands
      // back; otherwise its next write would carry the older values.
      vc->TimeBackBlock = [weak](const Json::Value& md) {
        if (auto s = weak.lock()) {
          s->mdetectDict = md.isObject() ? md : Json::Value(Json::objectValue);
          if (s->tableView) s->tableView->reloadData();
        }
      };
    }
    if (auto nav = navigationController()) nav->pushViewController(vc, true);
  } else if (op == "isSupportingThirdAlarm") {
    openPage("HVThirdAlarmViewController", Json::Value(Json::objectValue));
  } else if (op == "track_enable" || op == "smd_enable") {
    ProgressHUD::show(L("Operation_setting"), false);
    waitForDevice(false);
    // Turning on the track_enable row gives 1 and 0, the smd_enable row 1 and 1, and turning
    // either off gives 0 and 0. Shape tracking therefore needs track_enable as well.
    secondMoveTrackDic["track_enable"] = row->isOpen ? 1 : 0;
    secondMoveTrackDic["smd_enable"] = op == "smd_enable" && row->isOpen ? 1 : 0;
    sendTrack();
  } else if (op == "track_sens") {
    setMovingTrackValue();
  } else if (op == "track_sec") {
    std::vector<std::string> items;
    for (int s : kTrackSeconds) items.push_back(std::to_string(s) + L("second"));
    // Built the same way as the list entries so that the texts can be compared: a stored 20
    // matches entry 2, and a value not offered leaves nothing selected.
    const std::string current = textValue(member(secondMoveTrackDic, "track_sec")) + L("second");
    int at = -1;
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == current) at = static_cast<int>(i);
    alarmTypeAlert = QLAlertView::initWithTableView("", "", std::static_pointer_cast<QLAlertViewDelegate>(me()), items,
                                                    at, L("cancel"), L("confirm"));
    alarmTypeAlert->setTag(kTrackSecTag);
    alarmTypeAlert->show();
  } else if (op == "setting_smart_alarm") {
    auto vc = std::make_shared<HVSmartAlarmSettingViewController>();
    vc->deviceModel = deviceModel;
    vc->selectLocalChannel = selectLocalChannel;
    if (deviceModel && deviceModel->constyle == "3") {
      std::weak_ptr<HVSecondAlarmSettingViewController> weak = me();
      vc->SmartBackBlock = [weak](const Json::Value& md) {
        if (auto s = weak.lock()) {
          s->mdetectDict = md.isObject() ? md : Json::Value(Json::objectValue);
          if (s->tableView) s->tableView->reloadData();
        }
      };
    }
    if (auto nav = navigationController()) nav->pushViewController(vc, true);
  } else if (op == "hideSwitch") {
    // Only switching on while push is off asks first. hideResultDic stays unchanged until that
    // alert is answered.
    if (!openPush && row->isOpen) return pushConfirmation(kPushHideTag);
    ProgressHUD::show(L("Operation_setting"), false);
    waitForDevice(false);
    hideResultDic["bEnable"] = row->isOpen;
    sendHide();
  } else if (op == "drawLine" || op == "drawAlarmArea") {
    // The screen hands back the regions it saved; the page keeps them without the screen holding the page.
    std::weak_ptr<HVSecondAlarmSettingViewController> weak = me();
    // The regions must be kept because sendArea writes all of areaLionResultDic: switching
    // line/area mode on later sends them again along with bEnable.
    std::function<void(const Json::Value&)> keep = [weak](const Json::Value& saved) {
      if (auto s = weak.lock()) s->setAreaLionResultDic(saved);
    };
    openPage(op == "drawLine" ? "HVSecondAlarmLineViewController" : "HVSecondAlarmShapeViewController",
             Json::Value(Json::objectValue), {{"setSuccessBlock", keep}});
  } else if (op == "selectAlarmSound") {
    openPage("HVSecondAlarmRecordListVController", Json::Value(Json::objectValue));
  } else if (op == "soundfileLevel") {
    const Json::Value& level = member(soundfileLevelDict, "soundfile_level");
    const std::string number = deviceModel ? deviceModel->deviceGuid : "";
    // A missing level opens the slider at 0; otherwise the mark saved for this device helps turn
    // the camera's level back into a percentage.
    const int percent =
        level.isNull()
            ? 0
            : volumePercentForLevel(static_cast<int>(intValue(level, 0)),
                                    NSUserDefaults::standardUserDefaults().stringForKey(soundfileLevelTypeKey(number)));
    soundfileLevelAlert =
        QLAlertView::initWithSlider(L("soundfile_level_setting"), "", static_cast<float>(percent),
                                    std::static_pointer_cast<QLAlertViewDelegate>(me()), L("cancel"), L("save"));
    soundfileLevelAlert->setIsPercentageSlider(true);
    soundfileLevelAlert->setTag(kVolumeTag);
    soundfileLevelAlert->show();
  }
}

void HVSecondAlarmSettingViewController::changeBtnStatus(bool isOn, NSIndexPath indexPath) {
  auto row = rowAt(indexPath.section + indexPath.row);
  if (!row) return;
  row->isOpen = isOn;
  // Rows are matched here by their translated title, while taps use operationName. A title changed
  // where the rows are built must be changed here too, or the switch does nothing.
  if (row->itemName == L("alarm_push")) {
    ProgressHUD::show(L("Operation_setting"), false);
    setAlarmStatus(isOn);
    waitForDevice(false);
  } else if (row->itemName == L("track_alarm_switch")) {
    ProgressHUD::show(L("Operation_setting"), false);
    waitForDevice(false);
    secondMoveTrackDic["track_enable"] = isOn ? 1 : 0;
    // The title does not tell the two kinds of tracking apart, so operationName decides: the
    // track_enable row always clears smd_enable, any other row with this title sets it to the
    // switch's state.
    secondMoveTrackDic["smd_enable"] = row->operationName == "track_enable" ? 0 : (isOn ? 1 : 0);
    sendTrack();
  } else if (row->itemName == L("second_Blocking_alarm_switch")) {
    // The same rule as for a tap on the row: switching off, or on with push already enabled, is
    // written at once, and the rest waits for the confirmation.
    if (openPush || !isOn) {
      ProgressHUD::show(L("Operation_setting"), false);
      waitForDevice(false);
      hideResultDic["bEnable"] = isOn;
      sendHide();
    } else {
      pushConfirmation(kPushHideTag);
    }
  }
}
