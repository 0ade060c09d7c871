// How the relay camera's alarm page takes in the camera's replies: the kept objects, the switch states, the
// derived alarm mode and the rows.
#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/SettingsPage.h"
#include "app/devsettings/alarm/AlarmSettingsSdk.h"
#include "app/devsettings/alarm/AlarmSettingsUtil.h"
#include "app/devsettings/alarm/HVSecondAlarmSettingViewController.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/safe_json.h"

using namespace devsettings;
using namespace alarmsettings;

namespace {

// The set methods and the get that reads back what the camera holds after a refused set.
struct SetMethod {
  const char* set;
  const char* get;
};
const SetMethod kSets[] = {{"mdetect_set_param", "mdetect_get_param"},
                           {"set_move_track", "get_move_track"},
                           {"ivp_hide_set_param", "ivp_hide_get_param"},
                           {"ivp_rl_set_param", "ivp_rl_get_param"},
                           {"ivp_facercg_set_param", "ivp_facercg_get_param"}};

Json::Value objectOf(const Json::Value& reply, const char* key) {
  const Json::Value& v = member(reply, key);
  return v.isObject() ? v : Json::Value(Json::objectValue);
}

}  // namespace

void HVSecondAlarmSettingViewController::VTLSetDevcieCallBack(const Json::Value& reply, int) {
  onMainWithPage(me(), [reply](auto& s) { s.handleReply(reply); });
}

void HVSecondAlarmSettingViewController::handleReply(const Json::Value& reply) {
  if (!reply.isObject() || !member(reply, "method").isString()) return;
  const std::string method = safe::text(reply, "method").value_or("");
  const Json::Value error = objectOf(reply, "error");
  const bool ok = intValue(member(error, "errorcode"), -1) == 0;
  const std::string message = textValue(member(error, "message"));
  const Json::Value& result = member(reply, "result");
  auto showMessage = [&message] {
    if (!message.empty()) toast(message);
  };

  for (const auto& m : kSets) {
    if (method != m.set || ok) continue;
    // A refused set: the page would otherwise go on showing what it sent; read back what the camera holds.
    endWait();
    showMessage();
    const std::string get = m.get;
    takeRelayRole();
    auto port = sdk();
    if (get == "mdetect_get_param") port->VTLGetMdetect(selectLocalChannel, user(), password());
    if (get == "get_move_track") port->VTLGetAlarmMoveTrack(selectLocalChannel, user(), password());
    if (get == "ivp_hide_get_param") port->VTLGetAlarmIvphide(selectLocalChannel, user(), password());
    if (get == "ivp_rl_get_param") port->VTLGetAlarmIvprl(selectLocalChannel, user(), password());
    if (get == "ivp_facercg_get_param") port->VTLGetAlarmFace(selectLocalChannel, user(), password());
    return;
  }

  if (method == "mdetect_get_param") {
    // A reply that carries a result is taken; one without keeps the object later sets send.
    if (result.isObject()) mdetectDict = result;
    openPush = flag(member(mdetectDict, "task"), "bsos");
    openMD = flag(mdetectDict, "bEnable");
    openSMD = flag(mdetectDict, "bEnableSMD");
    if (isSupportMoving) {
      takeRelayRole();
      sdk()->VTLGetAlarmMoveTrack(selectLocalChannel, user(), password());
    }
    alarmType = derivedAlarmType();
    rebuildRows();
  } else if (method == "mdetect_set_param") {
    endWait();
    openPush = flag(member(mdetectDict, "task"), "bsos");
    openMD = flag(mdetectDict, "bEnable");
    rebuildRows();
  } else if (method == "get_move_track") {
    if (!ok) return;
    secondMoveTrackDic = objectOf(reply, "result");
    openTrack = flag(secondMoveTrackDic, "track_enable");
    openShapeTrack = flag(secondMoveTrackDic, "smd_enable");
    openPush = flag(member(mdetectDict, "task"), "bsos");
    openMD = flag(mdetectDict, "bEnable");
    rebuildRows();
  } else if (method == "set_move_track") {
    endWait();
    openTrack = flag(secondMoveTrackDic, "track_enable");
    openShapeTrack = flag(secondMoveTrackDic, "smd_enable");
    rebuildRows();
  } else if (method == "ivp_support_get") {
    if (!ok) return;
    isSupportArea = flag(result, "bRLSupport");
    isSupportHide = flag(result, "bHideSupport");
    isSupportFace = flag(result, "bFaceDetectSupport");
    auto insertBeforeLast = [this](const std::string& choice) {
      if (std::find(sheetMuArray.begin(), sheetMuArray.end(), choice) != sheetMuArray.end()) return;
      sheetMuArray.insert(sheetMuArray.empty() ? sheetMuArray.end() : sheetMuArray.end() - 1, choice);
    };
    if (isSupportFace) {
      insertBeforeLast(L("alarm_face_type"));
      takeRelayRole();
      sdk()->VTLGetAlarmFace(selectLocalChannel, user(), password());
    }
    if (isSupportArea) {
      takeRelayRole();
      insertBeforeLast(L("alarmTypeIntelligentAnalysis"));
    }
    if (isSupportHide) sdk()->VTLGetAlarmIvphide(selectLocalChannel, user(), password());
    if (isSupportArea) sdk()->VTLGetAlarmIvprl(selectLocalChannel, user(), password());
  } else if (method == "ivp_hide_get_param") {
    if (!ok) return;
    hideResultDic = objectOf(reply, "result");
    isOpenHide = flag(hideResultDic, "bEnable");
    rebuildRows();
  } else if (method == "ivp_hide_set_param") {
    endWait();
    isOpenHide = flag(hideResultDic, "bEnable");
    rebuildRows();
  } else if (method == "ivp_rl_get_param") {
    if (!ok) return ProgressHUD::dismiss();
    areaLionResultDic = objectOf(reply, "result");
    isOpenArea = flag(areaLionResultDic, "bEnable");
    alarmType = derivedAlarmType();
    rebuildRows();
  } else if (method == "ivp_rl_set_param") {
    endWait();
    isOpenArea = flag(areaLionResultDic, "bEnable");
    rebuildRows();
  } else if (method == "ivp_facercg_get_param") {
    if (!ok) return ProgressHUD::dismiss();
    faceResultDic = objectOf(reply, "result");
    openFace = flag(faceResultDic, "bIVPFaceRCGEn");
    alarmType = derivedAlarmType();
    rebuildRows();
  } else if (method == "ivp_facercg_set_param") {
    endWait();
    openFace = flag(faceResultDic, "bIVPFaceRCGEn");
    rebuildRows();
  } else if (method == "soundfile_level_get") {
    ProgressHUD::dismiss();
    if (!ok) return showMessage();
    soundfileLevelDict = objectOf(reply, "result");
    if (tableView) tableView->reloadData();
  } else if (method == "soundfile_level_set") {
    endWait();
    if (!ok) return showMessage();
    getSoundfileLevel();
  } else if (method == "dev_get_hwinfo") {
    if (!ok) {
      ProgressHUD::dismiss();
      return showMessage();
    }
    if (result.isObject()) isSupportMoving = flag(result, "bSupportMotionTrack");
  }
}
