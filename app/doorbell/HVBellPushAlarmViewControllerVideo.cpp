// The call screen's connection through the multi-screen manager's tile on local channel 1, the connect results,
// the first frame, the parameter read and the device's replies.
#include "app/devices/HVDeviceManager.h"
#include "app/doorbell/BellCallCommon.h"
#include "app/doorbell/BellCallFacade.h"
#include "app/doorbell/HVBellPushAlarmViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/gesture.h"

using namespace bellcall;

namespace {

// The limits are inclusive upper bounds tested from low to high, so 10 gives the low picture, 11
// the next one and 76 or more the full one. A level of 0, which connectBellDevice passes when no
// device is known, shows the low picture.
std::string batteryImage(long level) {
  if (level <= 10) return "icon_bell_batteryLow";
  if (level <= 25) return "icon_bell_batteryOne";
  if (level <= 50) return "icon_bell_batterySecond";
  if (level <= 75) return "icon_bell_batteryThree";
  return "icon_bell_batteryFour";
}

// One stored entry per device: the 1001 reply and updateDeviceInfoDict must build the same key, or
// a changed value would land in an entry that the parameter read does not refresh.
std::string paramKey(const std::string& guid) { return "DeviceParamInfo-1-" + guid; }

}  // namespace

// Builds the video part of the screen: it picks the device record, takes the callback roles, adds
// the manager's views, then the battery and the full-screen button, and leaves the sizes to
// placeVideo. The tile comes from the shared manager and is not created here.
void HVBellPushAlarmViewController::connectBellDevice() {
  const std::string guid = textOf(alarmDict, "dguid");
  auto manager = HVDeviceManager::sharedInstance();
  // Stays null when the guid is not in the device list; the fallback below then uses the record
  // already held by the screen.
  DeviceInfoModelPtr record;
  if (auto it = manager->devDict.find(guid); it != manager->devDict.end()) record = it->second;
  allConnectViewCManager = QLKAllConnectViewController::shareAllVideoManageVC();
  // The look button hands its own record; a ring takes the device list's.
  allConnectViewCManager->deviceModel = record ? record : deviceModel;
  // Filled only when empty, so a record handed over by the caller is not replaced, while a ring
  // gets the one from the list for the battery and the parameter key.
  if (!deviceModel) deviceModel = allConnectViewCManager->deviceModel;
  setStatus(1);
  // The roles are taken before the tile starts connecting, so no early result is lost.
  auto facade = BellCallFacade::shared();
  facade->setNbrNWHDelegate(weakSelf());
  facade->setNbrNWTDDelegate(weakSelf());
  allConnectViewCManager->setCloudSDKInit();
  auto v = view();
  v->addSubview(allConnectViewCManager->videosScrollView);
  v->addSubview(allConnectViewCManager->moreVideoView);

  const std::string battery = batteryImage(deviceModel ? DeviceInfoModel::textInt(deviceModel->battery) : 0);
  const CGSize bs = imageSize(battery);
  batteryImageView = std::make_shared<UIImageView>(CGRectMake((S() - bs.width) / 2, u(266 + 20), bs.width, bs.height));
  batteryImageView->setImage(UIImage::imageNamed(battery));
  v->addSubview(batteryImageView);

  changeLandBtn = button("changeLandBtn", "btn_alarmList_allScreen_n", "btn_alarmList_allScreen_p");
  const CGSize ls = imageSize("btn_alarmList_allScreen_n");
  // Both margins are 30 units from the video's lower right corner. The video ends at 266 + 488 =
  // 754 units, so the button's lower edge lies at 724.
  changeLandBtn->setFrame(CGRectMake(S() - u(30) - ls.width, u(266) + u(488) - u(30) - ls.height, ls.width, ls.height));
  // The white sign lies on the video's corner: a backing of its own keeps it readable over a bright picture.
  changeLandBtn->setBackgroundColor(UIColor::colorWithWhite(0, 0.5));
  changeLandBtn->layer()->cornerRadius = 4;
  changeLandBtn->addTarget(self(), &HVBellPushAlarmViewController::allScreenButton, UIControlEventTouchUpInside);
  v->addSubview(changeLandBtn);

  // An empty array gives a null tile, which the other methods test for before they use it.
  showVideoView = allConnectViewCManager->videosArray.empty() ? nullptr : allConnectViewCManager->videosArray[0];
  // Called before the null check because the scroll views, the battery and the button need their
  // places even without a tile. It must come after batteryImageView and changeLandBtn are made,
  // since placeVideo uses both without a test.
  placeVideo();
  if (!showVideoView) return;
  if (showVideoView->videoBackView) showVideoView->videoBackView->showsHorizontalScrollIndicator = false;
  showVideoView->isLive = true;
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &HVBellPushAlarmViewController::tapClicked);
  showVideoView->addGestureRecognizer(tap);
  // The tile gets a weak reference, so this delegate link does not keep the screen alive.
  showVideoView->showViewConnectVideoDelegate = weakSelf();
}

// Lays the video out for the two looks of the screen, chosen by isLive: a full-width band for the
// live view, or a small round picture while it rings. It works from the current flag alone, so it
// can be called again whenever the flag changes.
void HVBellPushAlarmViewController::placeVideo() {
  auto m = allConnectViewCManager;
  if (!m || !m->videosScrollView) return;
  CGRect area;
  if (isLive) {
    batteryImageView->setHidden(false);
    changeLandBtn->setHidden(false);
    area = CGRectMake(0, u(266), S(), u(488));
  } else {
    batteryImageView->setHidden(true);
    changeLandBtn->setHidden(true);
    const double d = u(250);
    // The square is centred across the screen and starts at 50 + 96 + 50 = 196 units. On a screen
    // 720 units wide its left edge is (720 - 250) / 2 = 235.
    area = CGRectMake((S() - d) / 2, u(50 + 96 + 50), d, d);
    m->videosScrollView->scrollEnabled = false;
    m->moreVideoView->scrollEnabled = false;
  }
  m->videosScrollView->setBackgroundColor(UIColor::clearColor());
  m->videosScrollView->setFrame(area);
  m->moreVideoView->setFrame(area);
  if (!showVideoView) return;
  // Frames are given in the parent's coordinates, so the inner views take the area's size but
  // start at zero; using the area itself would shift them twice.
  const CGRect inner = CGRectMake(0, 0, area.size.width, area.size.height);
  showVideoView->setFrame(inner);
  if (showVideoView->videoView) showVideoView->videoView->setFrame(inner);
  if (showVideoView->videoBackView) {
    showVideoView->videoBackView->setFrame(inner);
    // The content is exactly as large as the frame, so there is nothing to scroll until the
    // picture is zoomed.
    showVideoView->videoBackView->setContentSize(inner.size);
  }
  // Half the width of a square makes a circle: 250 units wide gives a radius of 125. The mask
  // below is needed too, as a corner radius alone does not clip the subviews that draw the
  // picture.
  showVideoView->layer()->cornerRadius = isLive ? 0 : area.size.width / 2;
  showVideoView->layer()->masksToBounds = !isLive;
  if (!isLive) showVideoView->changeStatusLabel(text("video_connecting"));
}

void HVBellPushAlarmViewController::startShowViewConnectVideo() {
  if (showVideoView) showVideoView->changeStatusLabel(text("video_connecting"));
}

// Result 1 means the connection is up and buffering. Any other result is handled as an end of the
// session: recording, listening, talking and open panels are closed before the tile shows its
// text.
void HVBellPushAlarmViewController::ConnectMessageCallBackMath(const std::string&, int localChannel, int resultType) {
  auto weak = weakSelf();
  // The work moves to the main queue because it touches views. The weak pointer lets the screen go
  // in the meantime, and the block then does nothing.
  onMain([weak, localChannel, resultType] {
    auto s = weak.lock();
    if (!s || !s->showVideoView) return;
    auto tile = s->showVideoView;
    if (resultType == 1) {
      tile->changeStatusLabel(text("connectResultInfo_buffer"));
      tile->videoStatus = 2;
      s->setStatus(2);
      return;
    }
    // Cleared before videoSaveWithStatus here and in restartRecordingLater; keep the two lines in
    // this order.
    s->isOnlyClickRecord = false;
    s->videoSaveWithStatus(false);
    if (s->listionBtn->isSelected()) s->lisionStatus(false);
    // This goes through the button's own handler, as a tap would, so it runs only while the button
    // is selected.
    if (s->chatBtn->isSelected()) s->chatButtonClick(s->chatBtn);
    if (s->moreDetailView && !s->moreDetailView->isHidden()) s->moreHideTap();
    if (s->replyBackView && !s->replyBackView->isHidden()) {
      const CGRect b = s->view()->bounds();
      s->replyBackView->setHidden(true);
      // Parks the reply list just below the lower edge: its top is set to the view's full height,
      // and its own height is kept.
      s->replyTableView->setFrame(CGRectMake(0, b.size.height, b.size.width, s->replyTableView->frame().size.height));
    }
    BellCallFacade::shared()->hiddenOpenGLView(localChannel);
    // Results 2 and 8 leave the tile's status and text as they were. The rest set status 4, the
    // only one from which reConnectVideo starts again; result 10 also has its own text and marks
    // the tile as not live.
    if (resultType != 2 && resultType != 8) {
      tile->videoStatus = 4;
      s->setStatus(4);
      tile->isLive = resultType != 10;
      tile->showSingleLabel(text(resultType == 10 ? "connectResultInfo_10" : "bell_disConnnect_goBack"));
    }
    // When another page lies on top, the screen returns to the front without animation, after the
    // file data has been refreshed.
    if (auto nav = s->navigationController(); nav && nav->topViewController() != s) {
      s->refreshManagerFileData();
      nav->popToViewController(s, false);
    }
    if (tile->videoBackView) tile->videoBackView->setZoomScale(1);
  });
}

void HVBellPushAlarmViewController::OutVideoFrameDataCallBack(int) {
  auto weak = weakSelf();
  onMain([weak] {
    auto s = weak.lock();
    if (!s || !s->showVideoView) return;
    auto tile = s->showVideoView;
    // Status 3 means a picture is showing; changeLightDayButton reads it to decide whether the
    // device can be told directly over this connection.
    tile->videoStatus = 3;
    tile->dismissStatusLabel();
    if (tile->videoBackView) tile->videoBackView->setZoomScale(1);
    if (s->allConnectViewCManager && s->allConnectViewCManager->videosScrollView)
      s->allConnectViewCManager->videosScrollView->setHidden(false);
    s->headImageView->setHidden(true);
    s->revertBtn->setSelected(true);
    // The live view turns listening on. While ringing, a selected silence button is only released
    // and sound stays as it is; listening starts there only if the silence button is hidden, and a
    // visible, unselected one changes nothing.
    if (s->isLive) {
      s->lisionStatus(true);
    } else if (s->silenceBtn->isSelected()) {
      s->silenceBtn->setSelected(false);
    } else if (s->silenceBtn->isHidden()) {
      s->lisionStatus(true);
    }
    s->setStatus(3);
  });
}

void HVBellPushAlarmViewController::sendStreamInfoChannel(int localChannel) {
  BellCallFacade::shared()->setNbrNWTDDelegate(weakSelf());
  // The parameter read leaves the facade's thread at once; a pooled worker sends it (no thread outlives the
  // process's queues).
  dispatch_async(dispatch_get_global_queue(0, 0), [localChannel] {
    auto facade = BellCallFacade::shared();
    facade->RemoteOperationSendDataToDevice(localChannel, 8, -1);
    // The answer is taken up in handleReply under the same code, 1001, where the parameters are
    // stored.
    facade->QLKSendOperation(1, 1001, 0);
  });
}

void HVBellPushAlarmViewController::turnNetWorkHelpTextChatCallBack(int, int code, const Json::Value& dict) {
  auto weak = weakSelf();
  // The reply is captured by value because the block runs after this call has returned, when the
  // referenced dictionary may be gone.
  onMain([weak, code, dict] {
    if (auto s = weak.lock()) s->handleReply(code, dict);
  });
}

void HVBellPushAlarmViewController::scheduleHUDDismiss(const char* selector) {
  auto& loop = tv::RunLoop::main();
  // Dropping the earlier request first leaves at most one pending per selector, so a second tap
  // restarts the ten seconds instead of being cut short by the first tap's timer.
  loop.cancelPreviousPerformRequestsWithTarget(this, selector);
  auto weak = weakSelf();
  // Copied to a string because the block outlives this call and should not depend on the caller's
  // pointer.
  const std::string name = selector;
  loop.performSelector(
      std::static_pointer_cast<void>(self()), name,
      [weak, name] {
        if (auto s = weak.lock()) name == "progressDismiss" ? s->progressDismiss() : s->dismissProgressHUD();
      },
      10);
}

// Replies are told apart by the operation code that was sent. The tap that started an operation
// has already put its values in currentStream or cParaMuDic, and a successful reply makes them the
// current ones.
void HVBellPushAlarmViewController::handleReply(int code, const Json::Value& dict) {
  // The timed dismissal is dropped first, so the 1040, 1067 and 1086 branches dismiss the HUD
  // themselves, whether the result is good or not.
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this, "progressDismiss");
  const bool ok = dict.isObject() && intOf(dict, "result") == 1;
  // Tags 200 and 201 are the two quality buttons and exactly one ends up selected. Without the
  // detail view there is nothing to mark.
  auto selectStream = [this](bool high) {
    if (!moreDetailView) return;
    if (auto b = std::dynamic_pointer_cast<UIButton>(moreDetailView->viewWithTag(200))) b->setSelected(high);
    if (auto b = std::dynamic_pointer_cast<UIButton>(moreDetailView->viewWithTag(201))) b->setSelected(!high);
  };
  switch (code) {
    case 1001: {
      // A reply without data leaves the stored parameters and the current quality untouched.
      if (!safe::hasKey(dict, "data")) return;
      const Json::Value& data = safe::objectForKey(dict, "data");
      const std::string guid = deviceModel ? deviceModel->deviceGuid : textOf(alarmDict, "dguid");
      defaults().setObject(data, paramKey(guid));
      defaults().synchronize();
      deviceInfoDict = data.isObject() ? data : Json::Value(Json::objectValue);
      const long quality = data.isObject() ? intOf(data, "nMobileQuality") : 0;
      selectStream(quality == 1);
      // The comparison must come before currentStream is overwritten. A running recording is
      // restarted when the device reports a quality other than the one held here; the empty
      // message means only the restart is announced.
      if (currentStream != quality && recordBtn->isSelected()) restartRecordingLater(0, "");
      currentStream = int(quality);
      return;
    }
    case 1040: {
      if (!ok) return ProgressHUD::dismiss();
      std::string done = text("change_success_stream");
      // The translated text may hold one %@ for the quality name. "Now %@" becomes "Now HD" for
      // stream 1; a text without the mark gets the name added after a space.
      const size_t at = done.find("%@");
      const std::string quality = text(currentStream == 1 ? "HD" : "LD");
      done = at == std::string::npos ? done + " " + quality : done.replace(at, 2, quality);
      selectStream(currentStream == 1);
      ProgressHUD::dismiss();
      if (recordBtn->isSelected()) {
        // The success message waits one second here and the restart two, so the two messages do
        // not appear together.
        restartRecordingLater(1, done);
      } else {
        QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(done);
      }
      updateDeviceInfoDict("nMobileQuality", std::to_string(currentStream),
                           deviceModel ? deviceModel->deviceGuid : textOf(alarmDict, "dguid"));
      return;
    }
    case 1067:
      ProgressHUD::dismiss();
      if (!ok) return toast("error_streamCat");
      {
        // configMuDic holds confirmed settings and cParaMuDic the requested ones, so the value is
        // carried over only after the device has agreed.
        const bool wdr = intOf(cParaMuDic, "bEnableWdr") != 0;
        configMuDic["bEnableWdr"] = wdr;
        if (wideSwitch) wideSwitch->setIsOn(wdr);
      }
      return toast("operation_success");
    case 1086:
      ProgressHUD::dismiss();
      if (!ok) return toast("error_streamCat");
      configMuDic["nDayNightMode"] = safe::objectForKey(cParaMuDic, "nDayNightMode");
      selectDayNight(intOf(cParaMuDic, "nDayNightMode"));
      return toast("operation_success");
    case 1098:
      return warningReply(dict);
    case 1100:
      return openTalkReply(dict);
    case 1101:
      // This is the other selector of scheduleHUDDismiss; the cancel at the top covers only
      // progressDismiss.
      tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this, "dismissProgressHUD");
      if (showVideoView) showVideoView->isTalking = false;
      return;
    default:
      return;
  }
}

// Stops the recording at once and starts it again two seconds later. The message has its own delay
// and is shown even if the screen has gone, since its block holds only the text; the restart needs
// the screen.
void HVBellPushAlarmViewController::restartRecordingLater(double toastDelay, const std::string& message) {
  isOnlyClickRecord = false;
  videoSaveWithStatus(false);
  auto weak = weakSelf();
  if (!message.empty())
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(toastDelay * NSEC_PER_SEC)), dispatch_get_main_queue(),
                   [message] { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(message); });
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(2 * NSEC_PER_SEC)), dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    QLKAlertHelper::shareAlertHelper().alertToastWithController(s, text("resetRecord"));
    s->isOnlyClickRecord = false;
    s->videoSaveWithStatus(true);
  });
}

// Starts from the stored entry, not from the copy in memory, changes one key and writes the whole
// object back. If nothing usable is stored, the result holds this key alone.
void HVBellPushAlarmViewController::updateDeviceInfoDict(const std::string& key, const std::string& value,
                                                         const std::string& guid) {
  Json::Value cached = defaults().objectForKey(paramKey(guid));
  deviceInfoDict = cached.isObject() ? cached : Json::Value(Json::objectValue);
  deviceInfoDict[key] = value;
  defaults().setObject(deviceInfoDict, paramKey(guid));
  defaults().synchronize();
}

void HVBellPushAlarmViewController::moreHideTap() {
  if (moreDetailView) moreDetailView->setHidden(true);
  if (moreDetailBackView) moreDetailBackView->setHidden(true);
}

void HVBellPushAlarmViewController::changeStreamButton(const std::shared_ptr<UIButton>& sender) {
  ProgressHUD::show("", false);
  scheduleHUDDismiss("progressDismiss");
  // Set before the device answers, because the 1040 reply takes the quality's name and the value
  // to store from currentStream. Tag 200 gives 1, any other sender 3.
  currentStream = sender && sender->tag() == 200 ? 1 : 3;
  // A local copy, so the worker thread does not read the member while the main thread may change
  // it.
  const int stream = currentStream;
  dispatch_async(dispatch_get_global_queue(0, 0),
                 [stream] { BellCallFacade::shared()->QLKSendOperation(1, 1040, stream); });
}

// Saves the mode on the server first and then tells the device, but only while a picture is
// showing. Without one the saved mode is taken as current at once.
void HVBellPushAlarmViewController::changeLightDayButton(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  ProgressHUD::show("", false);
  scheduleHUDDismiss("progressDismiss");
  const long index = sender->tag() - 300;
  // Tags 300, 301 and 302 give modes 2, 1 and 0; the button order is not the order of the values.
  const int mode = index == 0 ? 2 : (index == 1 ? 1 : 0);
  // A copy of the confirmed settings with the new mode on top; configMuDic itself keeps the old
  // mode if the request fails.
  cParaMuDic = configMuDic.isObject() ? configMuDic : Json::Value(Json::objectValue);
  cParaMuDic["sid"] = sessionId();
  cParaMuDic["deviceGuid"] = textOf(alarmDict, "dguid");
  cParaMuDic["nDayNightMode"] = mode;
  auto weak = weakSelf();
  const std::string url = HVAFNetWorkingHelp::serviceURL("ThirdService", kModifyConfigPath);
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      url, kModifyConfigPath, cParaMuDic,
      [weak, mode](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        if (s->showVideoView && s->showVideoView->videoStatus == 3) {
          dispatch_async(dispatch_get_global_queue(0, 0),
                         [mode] { BellCallFacade::shared()->QLKSendOperation(1, 1086, mode); });
          // The HUD and its ten-second limit stay on here: the 1086 reply ends them, or the timer
          // does when no reply comes.
          return;
        }
        tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(s.get(), "progressDismiss");
        s->toast("bell_outLion_effect");
        s->configMuDic["nDayNightMode"] = mode;
        ProgressHUD::dismiss();
        s->selectDayNight(mode);
      },
      [weak](const HVNetError&) {
        auto s = weak.lock();
        if (!s) return;
        tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(s.get(), "progressDismiss");
        ProgressHUD::dismiss();
        s->toast("error_streamCat");
      });
}

void HVBellPushAlarmViewController::reConnectVideo() {
  AudioServicesPlaySystemSound(kSystemSoundID_Vibrate);
  if (!showVideoView || showVideoView->videoStatus != 4) return;
  // Leaving status 4 before connecting makes a second call stop at the check above instead of
  // starting another connection.
  showVideoView->videoStatus = 1;
  showVideoView->connectVideo();
}
