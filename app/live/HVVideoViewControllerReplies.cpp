// The live page's share of the devices' replies: the parameters of classic and connect-library devices (the
// parameter cache, quality, PTZ, talk and card state, the alarm light), their stream-change, talk and password
// results, the relay devices' named-method replies, and the white light that some of them carry.
#include <ctime>

#include "app/devices/HVDeviceManager.h"
#include "app/live/HVLiveFacade.h"
#include "app/live/HVVideoViewController.h"
#include "app/live/LiveKeys.h"
#include "app/live/LivePageSupport.h"
#include "app/live/LiveTileRecord.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/secure_store.h"
#include "platform/uikit/image.h"

using live::flagOf;
using live::integerOf;
using live::member;
using live::prefs;
using live::textOf;

namespace {

std::string cacheKey(const std::shared_ptr<HVVideoView>& tile) {
  return "DeviceParamInfo-1-" + live::tileField(tile, "deviceGuid");
}

Json::Value cachedParams(const std::shared_ptr<HVVideoView>& tile) {
  const Json::Value v = prefs().dictionaryForKey(cacheKey(tile));
  return v.isObject() ? v : Json::Value(Json::objectValue);
}

// A PTZ speed as the speed pop-up offers it (1 to 10), in decimal; empty (not stored) for anything else.
std::string speedText(const Json::Value& v) {
  const auto speed = safe::integer<long>(v, 1L, 10L);
  return speed ? std::to_string(*speed) : "";
}

// AP-mode devices are remembered with their login; the password itself goes to the secure store.
void rememberApDevice(const Json::Value& record, const std::string& password) {
  const std::string number = textOf(safe::objectForKey(record, "deviceGuid"));
  Json::Value dict = prefs().dictionaryForKey(live::kApDeviceDic);
  if (!dict.isObject()) dict = Json::Value(Json::objectValue);
  Json::Value entry(Json::objectValue);
  entry["deviceGuid"] = number;
  entry["deviceUsername"] = textOf(safe::objectForKey(record, "deviceUsername"));
  entry["constyle"] = textOf(safe::objectForKey(record, "constyle"));
  dict[number] = entry;
  tv::SecureStore::setPassword(password, live::kApDeviceDic, number);
  prefs().setObject(dict, live::kApDeviceDic);
  prefs().synchronize();
}

}  // namespace

std::string HVVideoViewController::getTime() {
  // A new formatting each call, in the phone's time zone.
  const std::time_t now = std::time_t(double(tv::defaultClock().nowUs()) / 1e6);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// ---- classic and connect-library replies ----

void HVVideoViewController::turnNetWorkHelpTextChatCallBack(int n, int type, const Json::Value& reply) {
  if (tv::RunLoop::main().isMainThread()) {
    parameterReply(n, type, reply, true);
    return;
  }
  auto weak = weakSelf();
  live::onMain([weak, n, type, reply] {
    if (auto s = weak.lock()) s->parameterReply(n, type, reply, true);
  });
}

void HVVideoViewController::nbrNetWorkHelpTextChatCallBack(int n, int type, const Json::Value& reply) {
  auto weak = weakSelf();
  live::onMain([weak, n, type, reply] {
    if (auto s = weak.lock()) s->parameterReply(n, type, reply, false);
  });
}

void HVVideoViewController::parameterReply(int n, int type, const Json::Value& reply, bool connectLibrary) {
  ProgressHUD::dismiss();
  auto tile = getCurrentVideoView(n);
  if (!tile) return;
  tile->getBasicSuccess = true;
  // A reply of the wrong shape reads as empty.
  const Json::Value object = reply.isObject() ? reply : Json::Value(Json::objectValue);
  if (connectLibrary)
    connectLibraryReply(tile, n, type, object);
  else
    classicReply(tile, n, type, object);
}

void HVVideoViewController::qualityChanged(const std::shared_ptr<HVVideoView>& tile, const std::string& key) {
  const std::string before = tile->streamBtnType.empty() ? "" : NSLocalizedString(tile->streamBtnType);
  const std::string after = key.empty() ? "" : NSLocalizedString(key);
  if (before != after && tile->isRecordingVideo()) {
    // The file cannot change its picture size: this recording ends and a new one begins.
    changeRecordBtnStatus(false);
    prefs().setBool(true, "changeStreamWithRecordVideo");
    prefs().synchronize();
    QLKAlertHelper::shareAlertHelper().alertToastWithController(self(), NSLocalizedString("resetRecord"));
    contuineRecordVideo();
  }
  tile->streamBtnType = key;
}

void HVVideoViewController::applyParameters(const std::shared_ptr<HVVideoView>& tile, int n, const Json::Value& params,
                                            bool connectLibrary) {
  if (n != selectLocalChannel) return;
  auto manager = allConnectViewCManager;
  const bool single = !manager || !manager->moreVideoView || manager->moreVideoView->isHidden();
  if (OperationView) {
    if (safe::hasKey(params, "softptzsupport") && integerOf(safe::objectForKey(params, "softptzsupport")) == 0)
      OperationView->ptzBtn->setEnabled(false);
    else if (single)
      OperationView->ptzBtn->setEnabled(true);
  }
  if (integerOf(member(params, connectLibrary ? "chatmode" : "chatMode")) == 4) {
    supportTalk = false;
    if (OperationView) OperationView->chatBtn->setEnabled(false);
    if (auto talk = landToolBar ? landToolBar->button(5) : nullptr) {
      talk->setBackgroundImage(UIImage::imageNamed("btn-land-talk-h"), UIControlStateNormal);
      talk->setUserInteractionEnabled(false);
    }
  }
  (void)tile;
}

void HVVideoViewController::connectLibraryReply(const std::shared_ptr<HVVideoView>& tile, int n, int type,
                                                const Json::Value& reply) {
  const Json::Value& data =
      safe::objectForKey(reply, "data").isObject() ? safe::objectForKey(reply, "data") : Json::Value::nullSingleton();
  const bool succeeded = integerOf(safe::objectForKey(reply, "result")) == 1;
  switch (type) {
    case 1001: {
      tile->isStreamMediaBack = true;
      sceneCaptureChannel(n);
      tile->paramDict = reply;
      const Json::Value params = data.isObject() ? data : Json::Value(Json::objectValue);
      const std::string number = live::tileField(tile, "deviceGuid");
      const std::string speed = speedText(member(params, "PtzSpeed"));
      if (!speed.empty()) prefs().setObject(speed, number + "_ytSpeed");
      const long q = integerOf(member(params, "nMobileQuality"));
      showQuality(n, q);
      tile->haveSDCard = integerOf(member(params, "nTotalSize")) != 0;
      qualityChanged(tile, live::qualityKey(q));
      prefs().setObject(params, cacheKey(tile));
      prefs().synchronize();
      if (n == selectLocalChannel) {
        if (OperationView) OperationView->updateChatTargetVideoView(tile);
        if (landToolBar) landToolBar->updateChatTargetVideoView(tile);
      }
      applyParameters(tile, n, params, true);
      if (flagOf(member(params, "bSupportAlarmLight"))) getRefreshLightStatusChannel(n);
      return;
    }
    case 1040:
      if (!succeeded) return;
      if (realTimeBar) {
        const std::string text = streamTypeStyle.empty() ? NSLocalizedString("LD") : NSLocalizedString(streamTypeStyle);
        realTimeBar->streamLable->setText(text);
      }
      {
        const int stream = streamTypeStyle == "HD" ? 1 : streamTypeStyle == "SD" ? 2 : 3;
        if (landToolBar) {
          landToolBar->selectStream = stream;
          landToolBar->updateStream();
        }
        if (catLandToolBar) {
          catLandToolBar->selectStream = stream;
          catLandToolBar->updateStream();
        }
      }
      tile->streamBtnType = streamTypeStyle;
      live::toastText(prefs().stringForKey("change_stream"));
      continueRecordingLater();
      prefs().setBool(false, "isChangeStream");
      prefs().synchronize();
      updateDeviceInfoDict("nMobileQuality", std::to_string(prefs().integerForKey("HVChangeStreamIndex")), tile);
      return;
    case 1049: {
      const Json::Value& status = data.isObject() && safe::hasKey(data, "alarmLightStatus")
                                      ? safe::objectForKey(data, "alarmLightStatus")
                                      : safe::objectForKey(reply, "alarmLightStatus");
      alarmLightStatus(n, textOf(status) == "1");
      return;
    }
    case 1055:
      passwordChangeReply(tile, reply);
      return;
    case 1100:
      talkStartReply(tile, reply);
      return;
    case 1101:
      tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this, "dismissProgressHUD");
      ProgressHUD::dismiss();
      tile->isTalking = false;
      getBoolSupportWhiteLight();
      return;
    default:
      return;
  }
}

void HVVideoViewController::classicReply(const std::shared_ptr<HVVideoView>& tile, int n, int type,
                                         const Json::Value& reply) {
  const std::string number = live::tileField(tile, "deviceGuid");
  if (type == 1002) {
    if (prefs().boolForKey(live::kIsDirect)) showAPConfigBtn();
    tile->isStreamMediaBack = true;
    sceneCaptureChannel(n);
    const std::string speed = speedText(member(reply, "moveSpeed"));
    if (!speed.empty()) prefs().setObject(speed, number + "_ytSpeed");
    if (prefs().boolForKey(live::kIsDirect) && !restTimeForDir) {
      // A device on its own access point takes the phone's clock once.
      restTimeForDir = true;
      auto& facade = *HVLiveFacade::shared();
      facade.setNbrNWTDDelegate(weakSelf());
      facade.RemoteOperationSendDataToDevice(n, 1024, 0);
      facade.RemoteOperationSendDataToDeviceStr(n, 1023, "1:" + getTime());
      facade.getSDInforWith(n, 1025);
    }
    const long q = integerOf(member(reply, "MobileQuality"));
    showQuality(n, q);
    qualityChanged(tile, live::qualityKey(q));
    applyParameters(tile, n, reply, false);
  }
  // Every reply.
  if (type == 1048) tile->haveSDCard = reply.size() > 0;
  if (type == 1122) alarmLightStatus(n, integerOf(member(reply, "alarmLightStatus")) == 1);
  tile->paramDict = reply;
  if (prefs().boolForKey("isChangeStream") && safe::hasKey(reply, "MobileQuality")) {
    const Json::Value cache = cachedParams(tile);
    if (integerOf(safe::objectForKey(reply, "MobileQuality")) != integerOf(member(cache, "MobileQuality"))) {
      live::toastText(prefs().stringForKey("change_stream"));
      if (realTimeBar) realTimeBar->streamLable->setText(NSLocalizedString(streamTypeStyle));
      tile->streamBtnType = streamTypeStyle;
    }
    continueRecordingLater();
    prefs().setBool(false, "isChangeStream");
    prefs().synchronize();
  }
  if (type != 1002) return;
  prefs().setObject(reply, cacheKey(tile));
  prefs().synchronize();
  if (n == selectLocalChannel) {
    if (OperationView) OperationView->updateChatTargetVideoView(tile);
    if (landToolBar) landToolBar->updateChatTargetVideoView(tile);
  }
  if (flagOf(member(reply, "bSupportAlarmLight"))) getRefreshLightStatusChannel(n);
  getBoolSupportWhiteLight();
}

void HVVideoViewController::alarmLightStatus(int n, bool on) {
  if (!on) {
    if (ligthAlarmBtn) ligthAlarmBtn->setHidden(true);
    if (ligthAlarmBtnLand) ligthAlarmBtnLand->setHidden(true);
    return;
  }
  auto manager = allConnectViewCManager;
  const bool single = !manager || !manager->moreVideoView || manager->moreVideoView->isHidden();
  if (single && n == selectLocalChannel && ligthAlarmBtn && ligthAlarmBtnLand) {
    ligthAlarmBtnLand->setHidden(!landView);
    ligthAlarmBtn->setHidden(landView);
    view()->bringSubviewToFront(landView ? std::static_pointer_cast<UIView>(ligthAlarmBtnLand)
                                         : std::static_pointer_cast<UIView>(ligthAlarmBtn));
  }
  // While the light alarms it is asked again every 2 s, whatever the layout.
  auto weak = weakSelf();
  tv::RunLoop::main().postAfter(2000000, [weak, n] {
    if (auto s = weak.lock(); s && !s->backClickState) s->getRefreshLightStatusChannel(n);
  });
}

void HVVideoViewController::passwordChangeReply(const std::shared_ptr<HVVideoView>& tile, const Json::Value& reply) {
  if (integerOf(safe::objectForKey(reply, "result")) != 1) {
    ProgressHUD::dismiss();
    live::toast("device_modify_failed");
    return;
  }
  if (!isDirect) {
    modifyDeviceInfoSuccessCallBack();
    return;
  }
  ProgressHUD::showSuccess(NSLocalizedString("changeSuccess"));
  Json::Value record = live::tileRecord(tile);
  if (flagOf(safe::objectForKey(record, "isNeedShowAp"))) rememberApDevice(record, devicePwd);
  record["devicePassword"] = devicePwd;
  live::updateTileRecord(tile, record);
}

void HVVideoViewController::talkStartReply(const std::shared_ptr<HVVideoView>& tile, const Json::Value& reply) {
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this, "dismissProgressHUD");
  auto& facade = *HVLiveFacade::shared();
  const int ch = tile->nLocalChannelNumber;
  if (integerOf(safe::objectForKey(reply, "result")) != 1) {
    ProgressHUD::dismiss();
    if (!tile->isTalking) {
      facade.RemoteOperationSendDataToDevice(ch, 3, 0);
      live::toast("AlreadyOpenTip");
      if (OperationView) {
        OperationView->chatBtn->setSelected(false);
        OperationView->removeAuidoPlay();
      }
      if (CatOperationView) {
        CatOperationView->chatBtn->setSelected(false);
        CatOperationView->removeAuidoPlay();
      }
      if (landToolBar)
        if (auto b = landToolBar->button(5)) b->setSelected(false);
      if (audioView) audioView->destroyView();
      if (landTalkView) landTalkView->removeFromSuperview();
    }
    tile->isTalking = false;
    return;
  }
  const bool held = prefs().boolForKey("isLongPressedStartTalk");
  if (talkMode(tile) == 1 && !held) {
    // Released before the device answered: the talk closes 2 s later.
    tile->isTalking = true;
    ProgressHUD::show("", false);
    scheduleSingleTalkStop(2);
    return;
  }
  if (held) {
    ProgressHUD::dismiss();
  } else {
    ProgressHUD::showSuccess(NSLocalizedString("OpenTalkSuccess"));
  }
  tile->isTalking = true;
  const Json::Value cache = cachedParams(tile);
  if (integerOf(member(cache, "nChatMode")) == 2) {
    facade.RemoteOperationSendDataToDevice(ch, 3, 1);
    getBoolSupportWhiteLight();
  } else {
    facade.RemoteOperationSendDataToDevice(ch, 3, 0);
  }
}

// ---- relay replies ----

void HVVideoViewController::VTLSetDevcieCallBack(const Json::Value& reply, int n) {
  if (tv::RunLoop::main().isMainThread()) {
    relayReply(reply, n);
    return;
  }
  auto weak = weakSelf();
  live::onMain([weak, reply, n] {
    if (auto s = weak.lock()) s->relayReply(reply, n);
  });
}

void HVVideoViewController::relayPasswordReply(const std::shared_ptr<HVVideoView>& tile, bool ok) {
  if (!ok) {
    ProgressHUD::dismiss();
    live::toast("changeFaild");
    return;
  }
  Json::Value record = live::tileRecord(tile);
  const std::string number = textOf(safe::objectForKey(record, "deviceGuid"));
  if (prefs().boolForKey(live::kIsDirect)) {
    ProgressHUD::showSuccess(NSLocalizedString("changeSuccess"));
    if (flagOf(safe::objectForKey(record, "isNeedShowAp"))) rememberApDevice(record, devicePwd);
    // The numbers are listed in the settings, their passwords kept in the secure store.
    Json::Value list = prefs().dictionaryForKey("AP_Password_dict");
    if (!list.isObject()) list = Json::Value(Json::objectValue);
    list[number] = true;
    tv::SecureStore::setPassword(devicePwd, "AP_Password_dict", number);
    prefs().setObject(list, "AP_Password_dict");
    prefs().synchronize();
    record["devicePassword"] = devicePwd;
    live::updateTileRecord(tile, record);
    return;
  }
  // The account's record: the device manager's record takes the new login and becomes the tile's.
  const auto& known = HVDeviceManager::sharedInstance()->devDict;
  if (auto it = known.find(number); it != known.end() && it->second) tile->deviceModel = it->second;
  record["deviceUsername"] = "admin";
  record["devicePassword"] = devicePwd;
  live::updateTileRecord(tile, record);
  HVDeviceManager::setPendingDevicePassword(number, devicePwd);
  ProgressHUD::show(NSLocalizedString("device_modify_service"));
  sendDeviceModify(number, "admin", 0, tile->nLocalChannelNumber);
}

void HVVideoViewController::relayReply(const Json::Value& reply, int n) {
  auto tile = getCurrentVideoView(n);
  if (!tile || !reply.isObject()) return;
  const std::string method = textOf(safe::objectForKey(reply, "method"));
  const Json::Value& error = safe::objectForKey(reply, "error");
  const bool ok = integerOf(member(error, "errorcode"), -1) == 0;
  const std::string failure = textOf(member(error, "message"));
  const Json::Value& result = safe::objectForKey(reply, "result");
  const bool selected = n == selectLocalChannel;
  auto manager = allConnectViewCManager;
  const bool single = !manager || !manager->moreVideoView || manager->moreVideoView->isHidden();
  auto selectMaskButtons = [&](bool on) {
    if (realTimeBar && realTimeBar->privacyHideBtn) realTimeBar->privacyHideBtn->setSelected(on);
    if (landToolBar && landToolBar->privacyHideLandBtn) landToolBar->privacyHideLandBtn->setSelected(on);
  };
  auto toastFailure = [&] {
    if (!failure.empty()) live::toastText(failure);
  };
  if (method == "account_modify_user") {
    relayPasswordReply(tile, ok);
  } else if (method == "dev_get_hwinfo") {
    if (auto current = currentTile()) current->isStreamMediaBack = true;
    if (!ok) return;
    if (prefs().boolForKey(live::kIsDirect)) showAPConfigBtn();
    if (!result.isObject()) return;
    const std::string number = live::tileField(tile, "deviceGuid");
    prefs().setObject(result, "SecondDeviceInfo_" + number);
    prefs().setObject(result, "DeviceParamInfo-1-" + number);
    prefs().synchronize();
    const bool mask = flagOf(member(result, "bSupportPrivacyHide"));
    if (mask) tile->setBSupportPrivacyHide(true);
    if (selected) {
      const bool shared = integerOf(Json::Value(live::tileField(tile, "permission"))) == 1;
      if (realTimeBar && realTimeBar->privacyHideBtn) {
        realTimeBar->privacyHideBtn->setHidden(!mask);
        realTimeBar->privacyHideBtn->setImage(
            UIImage::imageNamed(shared ? "btn_close_privacyHide_share_n" : "btn_close_privacyHide_n"),
            UIControlStateSelected);
      }
      if (landToolBar && landToolBar->privacyHideLandBtn) {
        auto land = landToolBar->privacyHideLandBtn;
        land->setHidden(!mask);
        land->setBackgroundImage(
            UIImage::imageNamed(shared ? "btn_close_privacyHide_share_land_n" : "btn_close_privacyHide_land_n"),
            UIControlStateSelected);
        landToolBar->showPrivacyHideLandBtn = !land->isHidden();
        if (landToolBar->leadLandBtn && landToolBar->leadLandBtn->isSelected()) land->setHidden(true);
      }
      if (realTimeBar && realTimeBar->privacyHideBtn && !realTimeBar->privacyHideBtn->isHidden()) {
        privacyHideParamDict = Json::Value(Json::objectValue);
        getPrivacyHideParam();
      }
    }
    tile->paramDict = result;
    if (flagOf(member(result, "bDualLightSupport"))) getRefreshLightStatusChannel(n);
    if (single && OperationView) {
      const bool ptz = flagOf(member(result, "bPtzSupport"));
      if (OperationView->ptzBtn->isEnabled() != ptz) OperationView->ptzBtn->setEnabled(ptz);
      OperationView->chatBtn->setEnabled(flagOf(member(result, "bChatSupport")));
    }
    refreshCatBars(tile);
    tile->isReqTextChatBack = true;
    tile->isSupportMTrack = flagOf(member(result, "bSupportMotionTrack"));
  } else if (method == "alarmlight_balarming") {
    if (!ok) return;
    alarmLightStatus(n, flagOf(member(result, "bAlarmLightAlarming")));
  } else if (method == "image_get_dncut_param") {
    if (!ok) return toastFailure();
    dncutDict = result.isObject() ? result : Json::Value(Json::objectValue);
    if (lightView) lightView->setSelected(textOf(member(dncutDict, "LightMode")) == "AutoWhite");
  } else if (method == "image_set_dncut_param") {
    ProgressHUD::dismiss();
    if (!ok) return toastFailure();
    // The mode is read back, and its reply sets the switch.
    auto current = currentTile();
    const std::string user = live::tileField(current, "deviceUsername");
    const std::string password = live::tileField(current, "devicePassword");
    const int channel = selectLocalChannel;
    auto facade = HVLiveFacade::shared();
    // Named on the main loop, and only the question leaves (a late pooled block would name this page over a newer
    // one).
    facade->setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate>(weakSelf()));
    live::onGlobal([facade, channel, user, password] { facade->VTLGetDncutImage(channel, user, password); });
  }
  if (method == "privacy_hide_get_param") {
    if (!ok) {
      ProgressHUD::dismiss();
      return toastFailure();
    }
    privacyHideParamDict = result.isObject() ? result : Json::Value(Json::objectValue);
    const bool enabled = flagOf(member(privacyHideParamDict, "bEnable"));
    if (enabled) {
      releaseRecordAndAudioNlocalChannel(selectLocalChannel);
      if (PTZView) closePTZPanel();
      operationStreamView(false);
      hiddenLandChangeStreamView(true);
    }
    selectMaskButtons(enabled);
    auto current = currentTile();
    if (current) current->isPrivacyHideOpen = enabled;
    privacyStatus = enabled;
    if (privacyHideSetting) {
      privacyHideSetting = false;
    } else if (current) {
      enabled ? current->showPrivacyHideView() : current->hidePrivacyHideView();
    }
  }
  if (method == "privacy_hide_set_param") {
    ProgressHUD::dismiss();
    if (ok) {
      // The mask the user asked for is on the device now: its refusals hold from here, not only after the
      // next report of the mask.
      privacyStatus = privacySetStatus;
      return;
    }
    // The device refused: the mask and its buttons go back to the state before the request.
    auto current = currentTile();
    privacySetStatus = !privacySetStatus;
    if (current) privacySetStatus ? current->showPrivacyHideView() : current->hidePrivacyHideView();
    selectMaskButtons(privacySetStatus);
    toastFailure();
  }
}

// ---- the white light ----

void HVVideoViewController::creatLightView() {
  const double u = width / 720;
  double top = height - 100 * u - 30 * u - (live::notchedScreen() ? 60 + 88 : 64);
  if (showAdBanner) top -= 50;
  lightView = std::make_shared<UIButton>(CGRectMake(30 * u, top, 100 * u, 100 * u), UIButtonTypeCustom);
  lightView->setImage(UIImage::imageNamed("icon-whiteLight-close"), UIControlStateNormal);
  lightView->setImage(UIImage::imageNamed("icon-whiteLight-open"), UIControlStateSelected);
  lightView->setAccessibilityIdentifier("lightView");
  lightView->addTarget(self(), &HVVideoViewController::lightViewClick, UIControlEventTouchUpInside);
  lightView->setHidden(true);
  view()->addSubview(lightView);
}

void HVVideoViewController::getBoolSupportWhiteLight() {
  auto tile = currentTile();
  if (!tile || !lightView) return;
  const Json::Value& params = tile->paramDict;
  if (live::tileConstyle(tile) != 3) {
    // The connect library's reply keeps its parameters under "data".
    const Json::Value& p = params.isObject() && safe::objectForKey(params, "data").isObject()
                               ? safe::objectForKey(params, "data")
                               : params;
    if (!flagOf(member(p, "bSupportRedWhiteCtrl"))) return;
    lightView->setHidden(false);
    lightView->setSelected(integerOf(member(p, "bRedWhiteCtrlEnabled")) != 0);
    return;
  }
  if (!flagOf(member(params, "bDualLightSupport"))) return;
  const std::string user = live::tileField(tile, "deviceUsername"), password = live::tileField(tile, "devicePassword");
  const int channel = selectLocalChannel;
  auto facade = HVLiveFacade::shared();
  // Named on the main loop, and only the question leaves (a late pooled block would name this page over a newer one).
  facade->setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate>(weakSelf()));
  live::onGlobal([facade, channel, user, password] { facade->VTLGetDncutImage(channel, user, password); });
  lightView->setHidden(false);
  lightView->setSelected(false);
}

void HVVideoViewController::lightViewClick() {
  auto tile = currentTile();
  if (!lightView) return;
  lightView->setSelected(!lightView->isSelected());
  const bool on = lightView->isSelected();
  if (on && !prefs().boolForKey("allreadyShownight_color_tip")) {
    prefs().setBool(true, "allreadyShownight_color_tip");
    prefs().synchronize();
    if (alertDevcieTip) alertDevcieTip->hide();
    alertDevcieTip = QLAlertView::initWithTitle("", NSLocalizedString("night_color_tip_info"), weakSelf(), "",
                                                NSLocalizedString("I_know"));
    alertDevcieTip->setTag(500);
    live::showUnturned(*alertDevcieTip);
  }
  if (!tile) return;
  ProgressHUD::show("");
  const int b = on ? 1 : 0;
  const int channel = selectLocalChannel;
  const std::string number = live::tileField(tile, "deviceGuid");
  const std::string user = live::tileField(tile, "deviceUsername"), password = live::tileField(tile, "devicePassword");
  auto facade = HVLiveFacade::shared();
  const std::string style = live::tileField(tile, "constyle");
  if (style == "1") {
    facade->setNbrNWTDDelegate(weakSelf());
    facade->QLKNoNeedConnectSendIPCOperation(channel, 1070, b, 1, number, user, password);
  } else if (live::tileConstyle(tile) == 3) {
    dncutDict["LightMode"] = on ? "AutoWhite" : "AutoIR";
    const Json::Value params = dncutDict;
    // Each listener is named here, on the main loop, and only the request leaves: named from the pooled queue, a late
    // block would put this page over the listener of a page opened since.
    facade->setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate>(weakSelf()));
    live::onGlobal(
        [facade, channel, params, user, password] { facade->VTLSetDncutImage(channel, params, user, password); });
  } else {
    facade->setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate>(weakSelf()));
    live::onGlobal([facade, channel, b] { facade->RemoteOperationSendDataToDevice(channel, 1123, b); });
  }
  // A device that never answers must not leave the HUD up.
  scheduleSafetyDismissal();
}
