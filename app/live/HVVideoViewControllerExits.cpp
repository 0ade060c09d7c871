// The live page's ways out and what stays around them: leaving (media released, alerts closed, the teardown),
// the alarm-light banners and privacy-mask prompts, the ways to the device's settings and playback, the relay
// helper's timer and the alarm-light status, the landscape bar's buttons and the direction arrows.
#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/HVDeviceManager.h"
#include "app/live/HVLiveFacade.h"
#include "app/live/HVVideoViewController.h"
#include "app/live/LiveKeys.h"
#include "app/live/LivePageSupport.h"
#include "app/live/LiveTileRecord.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/QLKImageHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/connect_errors.h"
#include "app/video/HVPhotoOperationHelper.h"
#include "app/video/TwinkleView.h"
#include "connectlib/secondbrand/ZerviaOSVideoSta.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/secure_store.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/color.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

namespace {

NSUserDefaults& defaults() { return live::prefs(); }

}  // namespace

using live::flagOf;
using live::integerOf;
using live::integerOfText;
using live::onMain;
using live::textOf;
using live::toast;

// ---- leaving ----

void HVVideoViewController::back() {
  needBackToSelf = false;
  defaults().setBool(false, live::kNeedBackToSelf);
  BackClickLive();
}

void HVVideoViewController::releaseRecordAndAudioNlocalChannel(int n) { releaseChannelMedia(n, true); }

void HVVideoViewController::releaseRecordAndAudioNlocalChannelT(int n) { releaseChannelMedia(n, false); }

void HVVideoViewController::releaseChannelMedia(int n, bool stopRecording) {
  auto tile = getCurrentVideoView(n);
  if (!tile) return;
  auto& facade = *HVLiveFacade::shared();
  if (tile->isTalking) {
    if (talkMode(tile) == 2 || live::tileField(tile, "constyle") == "3") {
      stopDoubleTalk();
      releaseTalk = true;
    } else {
      stopSingleTalk();
      tile->isAudioing = true;  // hold-to-talk silenced the device: the next step turns its sound off for good
    }
    tile->isTalking = false;
    defaults().setBool(false, live::kIsTalkSelected);
  }
  if (tile->isAudioing) {
    tile->isAudioing = false;
    facade.setQlkAudioDelegate(weakSelf());
    facade.RemoteOperationSendDataToDevice(n, 3, 0);
  }
  if (stopRecording && tile->isRecordingVideo()) videoSaveWithStatus(false);
  if (talkButton) talkButton->setSelected(false);
  if (realTimeBar)
    if (auto b = realTimeBar->soundButton()) b->setSelected(false);
  TwinkleView::sharedInstance()->hide();
}

void HVVideoViewController::closeAlterViewAllDic() {
  auto& facade = *HVLiveFacade::shared();
  facade.setQlkAudioDelegate({});
  facade.setNbrNWHDelegate({});
  facade.setQlkVideoDelegate({});
  auto weak = weakSelf();
  auto close = [weak] {
    auto s = weak.lock();
    if (!s || !(s->alarmVideo || !s->isEnterBackGround)) return;
    // Closes a second later, even in the background when the screen came from an alarm.
    tv::RunLoop::main().postAfter(1000000, [weak] {
      auto s2 = weak.lock();
      if (!s2) return;
      ProgressHUD::dismiss();
      s2->popVC();
      defaults().setBool(false, live::kCreatHVVideo);
      defaults().removeObjectForKey(live::kDeviceParamInfo);
      defaults().synchronize();
    });
  };
  if (tv::RunLoop::main().isMainThread())
    close();
  else
    onMain(close);
}

void HVVideoViewController::finishTeardown(bool post) {
  stopTimer();
  stopAlarmTimer();
  // Only the roles this page still holds: a ring's page pushed while the exit's disconnections ran has named its
  // own listeners since, and must keep hearing its connection.
  HVLiveFacade::shared()->releaseRolesHeldBy(weakSelf());
  setControllerOrientation(0);
  ProgressHUD::dismiss();
  defaults().removeObjectForKey(live::kConStyleDeviceInfo);
  NSNotificationCenter::defaultCenter().removeObserver(this);
  if (post) NSNotificationCenter::defaultCenter().postNotificationName(live::kRefreshDeviceList);
  closeVideo = true;
  if (allConnectViewCManager) {
    allConnectViewCManager->operationVideoDelegate.reset();
    allConnectViewCManager->changeSingleWindowDelgate.reset();
    allConnectViewCManager->realeseAllObject();
  }
}

void HVVideoViewController::BackClickLive() {
  sceneCaptureChannel(selectLocalChannel);
  auto nav = navigationController();
  if (videoTest) {
    stopDemoPlayer();
    if (nav)
      isConfigWifi ? (void)nav->popToRootViewControllerAnimated(false) : (void)nav->popViewControllerAnimated(false);
    return;
  }
  // While a window change is under way the tap does nothing.
  if (allConnectViewCManager && !(allConnectViewCManager->isChangeSingle && allConnectViewCManager->isChnageMore))
    return;
  ProgressHUD::show("", false);
  autoLand = false;
  backClickState = true;
  stopAlarmTimer();
  hideAlerts();
  auto& facade = *HVLiveFacade::shared();
  if (isDirect) {
    auto tile = getCurrentVideoView(1);
    if (tile && tile->videoStatus == 3 && live::tileConstyle(tile) == 1) {
      releaseRecordAndAudioNlocalChannel(1);
      facade.disconnect(1);
      setReleaseObject();
      tile->videoStatus = 1;
      ProgressHUD::dismiss();
      facade.setQlkVTLAudioDelegate({});
      finishTeardown(false);
    } else if (tile && tile->videoStatus == 3) {
      facade.disconnect(1);
      releaseRecordAndAudioNlocalChannel(1);
      tile->videoStatus = 1;
      if (!tile->isRecordingVideo()) {
        if (facade.checknLocalChannelExistConnect(1, live::tileField(tile, "deviceGuid"))) {
          facade.setNbrNWHDelegate({});
          facade.setVTLSETDEVICEDelegate({});
          facade.setQlkVTLAudioDelegate({});
        } else {
          defaults().setBool(false, live::kCreatHVVideo);
          defaults().synchronize();
          defaults().removeObjectForKey(live::kDeviceParamInfo);
        }
      }
      finishTeardown(true);
    } else {
      finishTeardown(false);
      facade.setVTLSETDEVICEDelegate({});
      facade.setQlkVTLAudioDelegate({});
    }
    allConnectViewCManager.reset();
    if (nav) nav->popToRootViewControllerAnimated(false);
    return;
  }
  const int tiles = allConnectViewCManager ? int(allConnectViewCManager->videosArray.size()) : 0;
  auto weak = weakSelf();
  // Disconnects block on the device libraries: off the main loop, then the clean-up back on it. They are ordered
  // here, after the windows' connects: one of those still on its way to the facade opens nothing.
  const uint64_t asked = QLKNimbrelSDK::issueMark();
  dispatch_async(dispatch_get_global_queue(0, 0), [weak, tiles, asked] {
    auto facade = HVLiveFacade::shared();
    for (int ch = 1; ch <= tiles; ++ch) facade->disconnect(ch, asked);
    onMain([weak] {
      auto s = weak.lock();
      if (!s) return;
      auto& f = *HVLiveFacade::shared();
      const auto tilesNow = s->allConnectViewCManager ? s->allConnectViewCManager->videosArray
                                                      : std::vector<std::shared_ptr<HVVideoView>>{};
      for (size_t i = 0; i < tilesNow.size(); ++i) {
        auto t = tilesNow[i];
        const int ch = int(i) + 1;
        t->showViewConnectVideoDelegate.reset();
        if (live::tileConstyle(t) == 1) {
          s->stopAlarmTimer();
          if (t->videoStatus == 4) {
            t->videoStatus = 1;
            t->changeStatusLabel(NSLocalizedString("video_connecting"));
          }
          s->releaseRecordAndAudioNlocalChannel(ch);
          s->backClickState = true;
          t->videoStatus = 1;
          s->isOffLine = false;
          f.releaseRolesHeldBy(weak);
        } else {
          s->releaseRecordAndAudioNlocalChannel(ch);
          s->backClickState = true;
          t->videoStatus = 1;
          if (!t->isRecordingVideo()) {
            if (f.checknLocalChannelExistConnect(ch, live::tileField(t, "deviceGuid"))) {
              f.releaseRolesHeldBy(weak);
            } else {
              defaults().setBool(false, live::kCreatHVVideo);
              defaults().synchronize();
              defaults().removeObjectForKey(live::kDeviceParamInfo);
            }
          }
        }
      }
      s->finishTeardown(true);
      s->allConnectViewCManager.reset();
      if (auto nav = s->navigationController())
        s->isConfigWifi ? (void)nav->popToRootViewControllerAnimated(false)
                        : (void)nav->popViewControllerAnimated(false);
    });
  });
}

// ---- the alarm-light banners and the privacy-mask prompts ----

void HVVideoViewController::creatLightAlarmBtn() {
  const double tileHeight = width * 488.0 / 720.0;
  ligthAlarmBtn = std::make_shared<UIImageView>(UIImage::imageNamed("bg_lightAlarm"));
  ligthAlarmBtn->setFrame(CGRectMake((width - 90) / 2, tileHeight - 26 - 25, 90, 26));
  ligthAlarmBtn->setUserInteractionEnabled(true);
  ligthAlarmBtn->setAccessibilityIdentifier("ligthAlarmBtn");
  auto icon = std::make_shared<UIImageView>(UIImage::imageNamed("icon_lightAlarm_btn"));
  icon->setFrame(CGRectMake(10, 4.5, 17, 17));
  ligthAlarmBtn->addSubview(icon);
  const double left = 10 + 17 + 6;
  auto label = std::make_shared<UILabel>(CGRectMake(left, 0, 90 - 10 - left, 26));
  label->setText(NSLocalizedString("click_closeLightBtn"));
  label->setTextColor(UIColor::whiteColor());
  label->setFont(UIFont::systemFontOfSize(10));
  ligthAlarmBtn->addSubview(label);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &HVVideoViewController::closeAlarmLight);
  ligthAlarmBtn->addGestureRecognizer(tap);
  ligthAlarmBtn->setHidden(true);
  view()->addSubview(ligthAlarmBtn);

  auto picture = UIImage::imageNamed("icon_lightAlarm_land");
  CGSize size = picture ? picture->size() : CGSizeMake(0, 0);
  if (size.width <= 0 || size.height <= 0) size = CGSizeMake(40, 120);  // a placeholder picture has no size
  ligthAlarmBtnLand = std::make_shared<UIButton>(CGRectMake(25, (width - size.height) / 2, size.width, size.height),
                                                 UIButtonTypeCustom);
  ligthAlarmBtnLand->setBackgroundImage(picture, UIControlStateNormal);
  ligthAlarmBtnLand->setAccessibilityIdentifier("ligthAlarmBtnLand");
  ligthAlarmBtnLand->addTarget(self(), &HVVideoViewController::closeAlarmLight, UIControlEventTouchUpInside);
  ligthAlarmBtnLand->setHidden(true);
  view()->addSubview(ligthAlarmBtnLand);
}

void HVVideoViewController::closeAlarmLight() {
  auto tile = currentTile();
  if (!tile) return;
  auto& facade = *HVLiveFacade::shared();
  const std::string constyle = live::tileField(tile, "constyle");
  const std::string user = live::tileField(tile, "deviceUsername"), password = live::tileField(tile, "devicePassword");
  // The banners stay until the device reports the light off.
  if (constyle == "1")
    facade.QLKNoNeedConnectSendIPCOperation(selectLocalChannel, 1069, 0, 1, live::tileField(tile, "deviceGuid"), user,
                                            password);
  else if (constyle == "3")
    facade.VTLSetCloseAlarmLight(selectLocalChannel, user, password, false);
  else
    facade.RemoteOperationSendDataToDevice(selectLocalChannel, 1121, 0);
}

void HVVideoViewController::showPrivacyHideAlertWithStatus(bool shared) {
  if (privacyHideAlert) privacyHideAlert->hide();
  privacyHideAlert = shared ? QLAlertView::initWithTitle("", NSLocalizedString("privacy_hide_alret_ptz_permission"),
                                                         weakSelf(), "", NSLocalizedString("I_know"))
                            : QLAlertView::initWithTitle("", NSLocalizedString("privacy_hide_alret_ptz"), weakSelf(),
                                                         NSLocalizedString("cancel"), NSLocalizedString("sure_close"));
  privacyHideAlert->setTag(shared ? 700 : 1000);
  privacyHideAlert->show();
  // The screen does not turn under the prompt.
  live::orientationNotificationsOff();
}

void HVVideoViewController::getPrivacyHideParam() {
  auto tile = allConnectViewCManager
                  ? allConnectViewCManager->getCurrentVideoView(allConnectViewCManager->selectedChannel)
                  : nullptr;
  const std::string user = live::tileField(tile, "deviceUsername"), password = live::tileField(tile, "devicePassword");
  const int channel = selectLocalChannel;
  auto facade = HVLiveFacade::shared();
  // Named on the main loop, and only the question leaves: named from the pooled queue, a late block would put this
  // page over the listener of a page opened since, which would never hear its own answers.
  facade->setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate>(weakSelf()));
  dispatch_async(dispatch_get_global_queue(0, 0),
                 [facade, channel, user, password] { facade->VTLPrivacyHideGetParam(channel, user, password); });
}

// ---- ways out to the device's other screens ----

bool HVVideoViewController::playbackAllowed(const std::string& permission, const std::string& allSwitch) {
  if (integerOfText(permission) != 1) return true;
  return allSwitch.size() > 2 && integerOfText(allSwitch.substr(2, 1)) != 0;
}

void HVVideoViewController::pushScreen(const std::string& name, const Json::Value& params, bool animated) {
  std::shared_ptr<UIViewController> vc;
  if (auto app = AppDelegate::shared()) vc = app->ui().makeScreen(name, params);
  if (!vc) vc = std::make_shared<ShellNamedScreen>(name, params);
  if (auto nav = navigationController()) nav->pushViewController(vc, animated);
}

void HVVideoViewController::settingBtnClick() {
  auto tile = currentTile();
  if (!tile) return;
  if (tile->isPrivacyHideSetting) return toast("privacy_hide_operation_more_function_tip");
  if (tile->videoStatus != 3) return toast("Operation_video_alert");
  operationStreamView(false);
  releaseRecordAndAudioNlocalChannel(selectLocalChannel);
  if (!tile->isStreamMediaBack) {
    toast("pleaseWaitForStable");
    sendStreamInfoChannel(selectLocalChannel);
    return;
  }
  if (defaults().boolForKey("gotoSettingFromLanch")) setControllerOrientation(0);
  pauseVideo = true;
  auto& facade = *HVLiveFacade::shared();
  const std::string style = textOf(safe::objectForKey(deviceModel, "constyle"));
  if (style == "3")
    facade.VTLDeviceCloseStreamWithChannel(selectLocalChannel);
  else if (style == "1")
    facade.QLKOrderRealtimeMediaData(false, selectLocalChannel);
  else
    facade.RemoteOperationSendDataToDeviceCommand(selectLocalChannel, 117);
  const std::string number = live::tileField(tile, "deviceGuid");
  const bool catEye = !number.empty() && std::toupper(static_cast<unsigned char>(number[0])) == 'C';
  Json::Value params(Json::objectValue);
  params["deviceParams"] = tile->paramDict;
  params["type"] = 0;
  params["deviceModel"] = live::tileRecord(tile);
  params["selectLocalChannel"] = int(selectLocalChannel);
  std::string screen = "HVSettingViewController";
  if (catEye) {
    screen = "HVCSettingViewController";
  } else if (live::tileField(tile, "constyle") == "1") {
    screen = "HVIPCTurnSettingViewController";
    params["needConnectDev"] = true;
  }
  pushScreen(screen, params, false);
}

void HVVideoViewController::privacyHideBtnClick(bool on) {
  auto tile = allConnectViewCManager
                  ? allConnectViewCManager->getCurrentVideoView(allConnectViewCManager->selectedChannel)
                  : nullptr;
  if (!tile) return;
  if (tile->isPrivacyHideSetting) {
    // One change at a time: the switch goes back and nothing is sent.
    if (realTimeBar && realTimeBar->privacyHideBtn) realTimeBar->privacyHideBtn->setSelected(!on);
    if (landToolBar && landToolBar->privacyHideLandBtn) landToolBar->privacyHideLandBtn->setSelected(!on);
    toast("privacy_hide_operation_more_function_tip");
    return;
  }
  privacyHideSetting = true;
  privacySetStatus = on;
  // The tile's cover marks the change under way for as long as it tells the user about it.
  on ? tile->showPrivacyHideView() : tile->hidePrivacyHideView();
  privacyHideParamDict["bEnable"] = on;
  const Json::Value params = privacyHideParamDict;
  const int channel = allConnectViewCManager->selectedChannel;
  const std::string user = live::tileField(tile, "deviceUsername"), password = live::tileField(tile, "devicePassword");
  auto facade = HVLiveFacade::shared();
  // Named on the main loop, and only the request leaves (a late pooled block would name this page over a newer one).
  facade->setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate>(weakSelf()));
  dispatch_async(dispatch_get_global_queue(0, 0), [facade, channel, params, user, password] {
    facade->VTLPrivacyHideSetParam(channel, params, user, password);
  });
}

void HVVideoViewController::playBackClicked(bool fromLandscape) {
  auto tile = currentTile();
  if (!tile) return;
  if (tile->isPrivacyHideSetting) return toast("privacy_hide_operation_more_function_tip");
  // A cat-eye viewer's recordings are the album of its own storage, which asks for today's lists itself.
  if (const std::string n = live::tileField(tile, "deviceGuid");
      tile->videoStatus == 3 && !n.empty() && (n[0] == 'C' || n[0] == 'c')) {
    releaseRecordAndAudioNlocalChannel(selectLocalChannel);
    Json::Value album(Json::objectValue);
    album["selectLocalChannel"] = int(selectLocalChannel);
    album["deviceInfoModel"] = live::tileRecord(tile);
    pushScreen("HVCatLocalAlbumViewController", album, true);
    return;
  }
  const std::string style = live::tileField(tile, "constyle");
  if (style == "1" && !tile->isStreamMediaBack) {
    toast("Operation_video_alert");
    sendStreamInfoChannel(selectLocalChannel);
    return;
  }
  if (style != "1" && style != "3" && !tile->isReqTextChatBack) {
    toast("Operation_video_alert");
    sendStreamInfoChannel(selectLocalChannel);
    return;
  }
  if (tile->isShowVideoView != 3) return toast("Operation_video_alert");
  operationStreamView(false);
  playBackClick = true;
  if (!playbackAllowed(live::tileField(tile, "permission"), live::tileField(tile, "all_switch")))
    return toast("share_noPermission_now");
  if (defaults().boolForKey("isDirect") && !haveSDCard && style != "1") return toast("no_sdcard");
  auto& facade = *HVLiveFacade::shared();
  facade.RemoteOperationSendDataToDeviceCommand(selectLocalChannel, 117);
  if (style == "3") facade.VTLDeviceCloseStreamWithChannel(selectLocalChannel);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(landView);
  releaseRecordAndAudioNlocalChannel(selectLocalChannel);
  defaults().setFloat(1.0f, live::kCurrentScale);
  Json::Value params(Json::objectValue);
  params["selectLocalChannel"] = int(selectLocalChannel);
  params["deviceInfoModel"] = live::tileRecord(tile);
  params["haveSDCard"] = haveSDCard;
  if (fromLandscape) params["isLandscape"] = true;
  if (style == "1") {
    facade.QLKOrderRealtimeMediaData(false, selectLocalChannel);
    pushScreen("HVIPCPlayBackViewController", params, false);
    return;
  }
  params["isAPDirect"] = isDirect;
  if (auto cover = tile->privacyHideView) cover->setHidden(true);
  privacyPushToPlayback = true;
  pushScreen("HVPlayBackViewController", params, false);
  facade.setVideoManagerIsPlayBackWithChannel(selectLocalChannel, true);
}

// ---- the relay helper's timer and the alarm-light status ----

void HVVideoViewController::initTimer() {
  stopTimer();
  auto weak = weakSelf();
  searchTimer = NSTimer::scheduledTimerWithTimeInterval(3.0, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->searchDeviceHelpList();
  });
}

void HVVideoViewController::stopTimer() {
  if (!searchTimer) return;
  searchTimer->invalidate();
  searchTimer.reset();
}

void HVVideoViewController::searchDeviceHelpList() {
  if (!allConnectViewCManager) return;
  const Json::Value list = HVLiveFacade::shared()->getHelpNBRNO();
  if (!list.isArray()) return;
  const bool debug = defaults().boolForKey(live::kLogDebug);
  const auto tiles = allConnectViewCManager->videosArray;
  for (const auto& entry : list) {
    if (!entry.isObject()) continue;
    const std::string number = textOf(safe::objectForKey(entry, "nNBRNO"));
    if (number.empty()) continue;
    for (const auto& tile : tiles) {
      if (!tile || live::tileField(tile, "deviceGuid") != number) continue;
      const bool catEye = std::toupper(static_cast<unsigned char>(number[0])) == 'C';
      if (catEye || tile->getConnectType() != 0 || integerOf(safe::objectForKey(entry, "nConnectStatus")) != 1)
        continue;
      // Not while the picture fills the screen or another screen is on top: a later tick does it.
      auto nav = navigationController();
      if (landView || !nav || !std::dynamic_pointer_cast<HVVideoViewController>(nav->topViewController())) return;
      if ((tile->videoStatus == 3 || tile->videoStatus == 20) && tile->videoConnectType == 1) {
        p2pChangeConnectDic[std::to_string(tile->nLocalChannelNumber)] = true;
        HVLiveFacade::shared()->disconnect(tile->nLocalChannelNumber);
      }
      if (debug) ProgressHUD::showSuccess("小助手设置成功，断开重新连接");
    }
  }
}

void HVVideoViewController::reconnectVideoView(const std::shared_ptr<HVVideoView>& tile) {
  if (!tile || backClickState || live::tileConstyle(tile) == 1) return;
  if (defaults().boolForKey(live::kLogDebug)) ProgressHUD::showSuccess("断开成功，重新连接");
  tile->showView = true;
  tile->connectVideo();
}

void HVVideoViewController::p2pConnectSuccessVideo(const std::shared_ptr<HVVideoView>& tile) {
  if (tile) tile->videoConnectType = 2;
}

void HVVideoViewController::lightRequest(const std::shared_ptr<HVVideoView>& tile, int channel, bool checked) {
  auto& facade = *HVLiveFacade::shared();
  const std::string style = live::tileField(tile, "constyle");
  const std::string number = live::tileField(tile, "deviceGuid");
  const std::string user = live::tileField(tile, "deviceUsername"), password = live::tileField(tile, "devicePassword");
  if (style == "1") {
    const Json::Value& data = tile->paramDict.isObject() ? safe::objectForKey(tile->paramDict, "data") : Json::Value();
    if (checked && !(data.isObject() && flagOf(safe::objectForKey(data, "bSupportAlarmLight")))) return;
    facade.setNbrNWTDDelegate(weakSelf());
    facade.QLKNoNeedConnectSendIPCOperation(channel, 1049, 0, 1, number, user, password);
  } else if (live::tileConstyle(tile) == 3) {
    const Json::Value caps = defaults().dictionaryForKey("SecondDeviceInfo_" + number);
    if (checked && !(caps.isObject() && flagOf(safe::objectForKey(caps, "bDualLightSupport")))) return;
    facade.VTLGetAlarmLightStatus(channel, user, password);
  } else {
    if (checked && !(tile->paramDict.isObject() && flagOf(safe::objectForKey(tile->paramDict, "bSupportAlarmLight"))))
      return;
    facade.RemoteOperationSendDataToDevice(channel, 1122, 0);
  }
}

void HVVideoViewController::getRefreshLightStatusForAlarm(const Json::Value& object) {
  if (!allConnectViewCManager || !allConnectViewCManager->videosScrollView ||
      allConnectViewCManager->videosScrollView->isHidden())
    return;
  const std::string number = object.isObject() ? textOf(safe::objectForKey(object, "dguid")) : "";
  auto weak = weakSelf();
  tv::RunLoop::main().postAfter(50000, [weak, number] {
    auto s = weak.lock();
    if (!s || !s->allConnectViewCManager) return;
    std::shared_ptr<HVVideoView> tile;
    for (const auto& t : s->allConnectViewCManager->videosArray)
      if (t && live::tileField(t, "deviceGuid") == number) {
        tile = t;
        break;
      }
    if (!tile || !s->isShow) return;
    s->lightRequest(tile, tile->nLocalChannelNumber, true);
  });
}

void HVVideoViewController::getRefreshLightStatusChannel(int n) {
  if (!allConnectViewCManager || n < 1 || size_t(n) > allConnectViewCManager->videosArray.size()) return;
  auto tile = allConnectViewCManager->videosArray[size_t(n - 1)];
  if (tile) lightRequest(tile, n, false);
}

void HVVideoViewController::updateDeviceInfoDict(const std::string& key, const Json::Value& value,
                                                 const std::shared_ptr<HVVideoView>& tile) {
  // The cache entry is always the one of channel 1, whatever the tile's channel.
  const std::string entry = "DeviceParamInfo-1-" + live::tileField(tile, "deviceGuid");
  streamDict = defaults().dictionaryForKey(entry);
  if (!streamDict.isObject()) streamDict = Json::Value(Json::objectValue);
  streamDict[key] = value;
  defaults().setObject(streamDict, entry);
  defaults().synchronize();
}

// ---- the landscape bar ----

void HVVideoViewController::videoCaptureImage() {
  if (privacyStatus) return toast("privacy_hide_ohther_function_tip");
  if (albumRefused()) return;
  auto& facade = *HVLiveFacade::shared();
  facade.setCaptureDelegate(weakSelf());
  facade.RemoteOperationSendDataToDevice(selectLocalChannel, 1, -1);
}

void HVVideoViewController::singleTalkBtnClick(int start) {
  if (changeMoreView) {
    view()->sendSubviewToBack(changeMoreView);
    changeMoreView->setHidden(true);
  }
  if (start == 1) {
    // The page does not turn while the finger is down.
    live::orientationNotificationsOff();
    creatSingleTalkTipView();
    defaults().setBool(true, "isLongPressedStartTalk");
    defaults().synchronize();
    startSingleTalk();
    return;
  }
  live::orientationNotificationsOn();
  defaults().setBool(false, "isLongPressedStartTalk");
  defaults().synchronize();
  stopSingleTalk();
  if (SingleTalkView) SingleTalkView->removeFromSuperview();
  SingleTalkView.reset();
}

void HVVideoViewController::creatSingleTalkTipView() {
  const CGRect b = view()->bounds();
  const double side = (landView ? b.size.height : b.size.width) * 200 / 720;
  auto tile = currentTile();
  const double videoHeight = tile && tile->videoView ? tile->videoView->frame().size.height : width * 488 / 720;
  if (SingleTalkView) SingleTalkView->removeFromSuperview();
  SingleTalkView =
      HVSingleTalkView::initWithFrame(CGRectMake((b.size.width - side) / 2, (videoHeight - side) / 2, side, side));
  if (SingleTalkView->titleLbale) SingleTalkView->titleLbale->setText(NSLocalizedString("connectting_not_stopClick"));
  view()->addSubview(SingleTalkView);
}

void HVVideoViewController::changeAudioStatus() {
  auto weak = weakSelf();
  onMain([weak] {
    auto s = weak.lock();
    if (!s) return;
    if (s->realTimeBar)
      if (auto b = s->realTimeBar->soundButton()) b->setSelected(false);
    if (auto tile = s->currentTile()) tile->isAudioing = false;
  });
  gotoAudioMonterWithStatus(false);
}

void HVVideoViewController::tapViewPiclicked() {
  needLand = true;
  auto display = shellScreen("HVCaptureDisplayViewController", Json::Value(Json::objectValue),
                             {{"image", std::shared_ptr<UIImage>(saveImage)}});
  releaseRecordAndAudioNlocalChannel(selectLocalChannel);
  setControllerOrientation(0);
  if (auto nav = navigationController()) nav->pushViewController(display, false);
}

bool HVVideoViewController::albumRefused() {
  const auto status = PHPhotoLibrary::authorizationStatus();
  if (status != PHAuthorizationStatusRestricted && status != PHAuthorizationStatusDenied) return false;
  QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(NSLocalizedString("Tip"), NSLocalizedString("openAlbum"),
                                                              NSLocalizedString("nextTime"),
                                                              NSLocalizedString("goSoon"));
  return true;
}

bool HVVideoViewController::landRightsGate() {
  auto tile = currentTile();
  if (!tile) return false;
  if (!tile->isStreamMediaBack) {
    toast("pleaseWaitForStable");
    sendStreamInfoChannel(selectLocalChannel);
    return false;
  }
  if (integerOfText(live::tileField(tile, "permission"), 0) != 1) return true;
  const std::string rights = live::tileField(tile, "all_switch");
  if (rights.size() > 1 && rights[1] >= '1' && rights[1] <= '9') return true;
  toast("share_noPermission_now");
  return false;
}

void HVVideoViewController::HVRealVideoLandClick(int type) {
  if (!landToolBar) return;
  if (privacyStatus && (type == 5 || type == 7)) {
    for (long t : {5L, 7L})
      if (auto b = landToolBar->button(t)) b->setSelected(false);
    toast("privacy_hide_ohther_function_tip");
    return;
  }
  operationStreamView(false);
  auto tile = currentTile();
  if (!tile) return;
  const bool streamChooser = type == 7 || (type == 6 && !landToolBar->isSupportPrivacyHide);
  if (type == 1) {
    needLand = true;
  } else if (type == 5) {
    auto talk = landToolBar->button(5);
    if (talk && talk->isSelected()) {
      if (landTalkView) landTalkView->removeFromSuperview();
      addLandTalkView(tile);
      startDoubleTalkVideoView(tile);
    } else {
      if (lightView) lightView->setHidden(true);
      if (audioView) audioView->destroyView();
      audioView.reset();
      if (landTalkView) landTalkView->removeFromSuperview();
      landTalkView.reset();
      ProgressHUD::show("", false);
      stopDoubleTalk();
    }
  } else if (streamChooser) {
    openLandChangeStreamView();
  } else if (type == 6) {
    auto button = landToolBar->privacyHideLandBtn ? landToolBar->privacyHideLandBtn : landToolBar->button(6);
    if (!landRightsGate()) {
      if (button) button->setSelected(!button->isSelected());
      return;
    }
    if (button) privacyHideBtnClick(button->isSelected());
  }
}

// ---- direction arrows ----

void HVVideoViewController::creatYTAlertViews() {
  const char* images[4] = {"YT-up", "YT-down", "YT-left", "YT-right"};
  const double areaHeight = width * 488.0 / 720.0;
  const CGRect portrait[4] = {
      CGRectMake((width - 50) / 2, 15, 50, 25), CGRectMake((width - 50) / 2, areaHeight - 40, 50, 25),
      CGRectMake(15, (areaHeight - 25) / 2, 25, 50), CGRectMake(width - 40, (areaHeight - 25) / 2, 25, 50)};
  const CGRect landscape[4] = {
      CGRectMake((height - 50) / 2, 60, 50, 25), CGRectMake((height - 50) / 2, width - 110, 50, 25),
      CGRectMake(30, (width - 50) / 2, 25, 50), CGRectMake(height - 55, (width - 50) / 2, 25, 50)};
  for (int i = 0; i < 4; ++i)
    for (int land = 0; land < 2; ++land) {
      auto arrow = std::make_shared<UIImageView>(UIImage::imageNamed(images[i]));
      arrow->setFrame(land ? landscape[i] : portrait[i]);
      arrow->setTag((land ? 901 : 801) + i);
      arrow->setHidden(true);
      view()->addSubview(arrow);
    }
}

void HVVideoViewController::changeYTAlertViewAtIndex(int index, bool hidden) {
  if (index < 1 || index > 4) return;
  if (auto arrow = view()->viewWithTag(800 + index)) {
    view()->bringSubviewToFront(arrow);
    arrow->setHidden(hidden);
  }
}

void HVVideoViewController::swipChangeYTAlertViewAtIndex(int index, bool hidden) {
  if (index < 1 || index > 4) return;
  if (auto arrow = view()->viewWithTag(900 + index)) {
    view()->bringSubviewToFront(arrow);
    arrow->setHidden(hidden);
  }
}
