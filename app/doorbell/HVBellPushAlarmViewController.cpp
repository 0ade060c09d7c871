// The call screen's life cycle, ring, configuration record, reply names, notifications and closing.
#include "app/doorbell/HVBellPushAlarmViewController.h"

#include <algorithm>
#include <filesystem>

#include "app/devices/HVDeviceManager.h"
#include "app/doorbell/BellCallCommon.h"
#include "app/doorbell/BellCallFacade.h"
#include "app/doorbell/DoorbellKeys.h"
#include "app/doorbell/QLKBellSoundHelper.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/window.h"

using namespace bellcall;

// Builds the screen from the opener's dictionary. Parameters that are not an object give a screen
// with its defaults: ring mode, an empty alarm record and no device model. Each value is taken
// when it has the expected type and is otherwise skipped, so the rest of the class must cope with
// a null deviceModel.
std::shared_ptr<HVBellPushAlarmViewController> HVBellPushAlarmViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVBellPushAlarmViewController>();
  if (!params.isObject()) return vc;
  const Json::Value& live = safe::objectForKey(params, "isLive");
  // A real JSON boolean is required: a number 1 or the string "true" leaves the screen in ring
  // mode.
  vc->isLive = live.isBool() && safe::boolean(live).value_or(false);
  if (const Json::Value& a = safe::objectForKey(params, "alarmDict"); a.isObject()) vc->alarmDict = a;
  if (const Json::Value& d = safe::objectForKey(params, "deviceModel"); d.isObject()) {
    auto m = std::make_shared<DeviceInfoModel>();
    m->setValuesForKeysWithDictionary(d);
    vc->deviceModel = m;
  }
  return vc;
}

HVBellPushAlarmViewController::HVBellPushAlarmViewController() = default;

HVBellPushAlarmViewController::~HVBellPushAlarmViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this);
  // A screen dropped while ringing takes its own ring with it.
  if (_timer) {
    // The timer still being set means the ring was not ended through stopTimer. The shared player
    // is silenced just when it holds the sound this page started, so a newer page's ring goes on.
    _timer->invalidate();
    auto& player = QLKBellSoundHelper::shareBellSoundHelper();
    if (auto mine = ringSound_.lock(); mine && player.player == mine) player.stopSound();
  }
  if (chatAnimation) chatAnimation->destroyView();
}

// Relies on shared_from_this, so the object must already be owned by a shared_ptr. It cannot be
// used in the constructor or the destructor, which is why the destructor works with the raw
// pointer.
std::shared_ptr<HVBellPushAlarmViewController> HVBellPushAlarmViewController::self() {
  return std::static_pointer_cast<HVBellPushAlarmViewController>(shared_from_this());
}
std::weak_ptr<HVBellPushAlarmViewController> HVBellPushAlarmViewController::weakSelf() { return self(); }

// The work is queued even when the caller is already on the main thread, so it runs after the
// current code has returned.
void HVBellPushAlarmViewController::onMain(std::function<void()> work) {
  dispatch_async(dispatch_get_main_queue(), std::move(work));
}

void HVBellPushAlarmViewController::toast(const std::string& key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text(key));
}

void HVBellPushAlarmViewController::setStatus(int status) {
  defaults().setObject(Json::Value(status), kBellStatus);
  defaults().synchronize();
}

bool& HVBellPushAlarmViewController::alertNoticeShown() {
  static bool shown = false;
  return shown;
}

// --- Life cycle ------------------------------------------------------------------------------------------------

void HVBellPushAlarmViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  defaults().setBool(false, bell::kBellDirection);
  defaults().synchronize();
  // shouldAutorotate answers with this flag, so a live screen may turn from the start while a
  // ringing one begins locked.
  isAllowLand = isLive;
  onlyOne = true;
  currentStream = 3;
  roleValue = 0;
  changeSoundNumber = 0;
  view()->setBackgroundColor(rgb(36, 39, 54));
  creatUI();
  creatOperation();
  connectBellDevice();
  creatNavigationItem();
  creatMoveDetailView();
  creatAutoReply();
  creatLandTool();
  refreshManagerFileData();
  // Runs after the panels, reply list and land bar have been created.
  if (isLive) changeLive();
  auto weak = weakSelf();
  // The weak pointer lets the screen go away before the queue gets to the request, which is then
  // dropped.
  dispatch_async(dispatch_get_global_queue(0, 0), [weak] {
    if (auto s = weak.lock()) s->getBellConfigDetail();
  });
  auto& c = NSNotificationCenter::defaultCenter();
  auto me = self();
  c.addObserver(me, &HVBellPushAlarmViewController::applicationDidEnterBackgroundBell,
                UIApplicationDidEnterBackgroundNotification);
  c.addObserver(me, &HVBellPushAlarmViewController::backToRootView, kBackToRootView);
  c.addObserver(me, &HVBellPushAlarmViewController::backToRootView, kBellPopOne);
  c.addObserver(me, &HVBellPushAlarmViewController::getBellAlarmPush, bell::kRefreshList);
  c.addObserver(me, &HVBellPushAlarmViewController::bellVideoShowNoNet, bell::kShowNoNet);
}

void HVBellPushAlarmViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  auto facade = BellCallFacade::shared();
  // The two facade roles are taken on each appearance, not once at load, so a page that comes back
  // to the front gets them again after another page held them. leaveCall gives them up.
  facade->setNbrNWHDelegate(weakSelf());
  facade->setNbrNWTDDelegate(weakSelf());
  ProgressHUD::dismiss();
  UIApplication::sharedApplication().idleTimerDisabled = true;
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  if (showVideoView && showVideoView->videoBackView) {
    showVideoView->videoBackView->setZoomScale(1);
    showVideoView->videoBackView->maximumZoomScale = 3;
    showVideoView->videoBackView->minimumZoomScale = 1;
  }
  // The door-bell screen under a call it opened hears of the alarms that reach the call.
  if (reloadDelegate.expired())
    if (auto nav = navigationController()) {
      const auto& stack = nav->viewControllers();
      // The loop runs on after a match, so with several candidates the one nearest the top of the
      // stack is kept.
      for (const auto& vc : stack)
        if (auto d = std::dynamic_pointer_cast<BellReloadAlarmDoorListDelegate>(vc)) reloadDelegate = d;
    }
  defaults().setBool(true, bell::kHVSmart);
  defaults().synchronize();
  defaults().setBool(true, bell::kDelGusterBack);
}

void HVBellPushAlarmViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  // A live screen skips this. onlyOne limits the ring to the first appearance, so returning from a
  // page pushed over the call does not start a second timer or reset the tick count.
  if (!isLive && onlyOne) {
    onlyOne = false;
    // Must be set before the timer runs, because playSound reads it to tell a page that was taken
    // off its stack from one that was never on a stack.
    ringStacked_ = isOnNavigationStack();
    creatTimer();
    startTimer();
    holdTime = 0;
  }
}

void HVBellPushAlarmViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  UIApplication::sharedApplication().idleTimerDisabled = false;
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  ProgressHUD::dismiss();
  // The warning notice belongs to this page: left over the next page, its button would answer no one.
  if (alertNotice_ && alertNotice_->isOnShowing()) alertNotice_->hide();
  // The smart and back-gesture flags are set in viewWillAppear and cleared here, so they are true
  // just while this page is in front.
  defaults().setBool(false, bell::kHVSmart);
  defaults().setBool(false, bell::kShowAlarm);
  defaults().synchronize();
  // A delayed allowListionMethod still waiting would set its state on a page that has left the
  // front, so it is cancelled before the flag is cleared.
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this, "allowListionMethod");
  isAllowListion = false;
  defaults().setBool(false, bell::kDelGusterBack);
}

void HVBellPushAlarmViewController::viewDidDisappear(bool animated) {
  BaseViewController::viewDidDisappear(animated);
  // Gone by another road than its own buttons (popped, the stack replaced): the ring must not sound over the
  // page in front. A page merely covered by a pushed page keeps ringing.
  if (!isOnNavigationStack()) endOwnRing();
}

// --- Ring ------------------------------------------------------------------------------------------------------

void HVBellPushAlarmViewController::creatTimer() {
  auto weak = weakSelf();
  // The block holds the screen weakly, so the repeating timer does not keep it alive. The
  // far-future fire date below parks the timer until startTimer makes it due.
  _timer = NSTimer::scheduledTimerWithTimeInterval(kRingInterval, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->playSound();
  });
  _timer->setFireDate(tv::kDistantFutureSeconds);
}

void HVBellPushAlarmViewController::startTimer() {
  if (_timer) _timer->setFireDate(tv::kDistantPastSeconds);
}

void HVBellPushAlarmViewController::stopTimer() {
  // Several closing paths end up here, so a second call does nothing. An invalidated timer cannot
  // be restarted: ringing again needs creatTimer first.
  if (!_timer) return;
  _timer->setFireDate(tv::kDistantFutureSeconds);
  _timer->invalidate();
  _timer.reset();
}

void HVBellPushAlarmViewController::playSound() {
  // Taken off the stack while covered, the page saw no disappearance of its own: its ring ends here.
  if (ringStacked_ && !isOnNavigationStack()) return endOwnRing();
  ++holdTime;
  auto& player = QLKBellSoundHelper::shareBellSoundHelper();
  // The previous tick's sound is stopped before the next starts, so rings do not overlap. This
  // also silences anything else the shared player was playing.
  player.stopSound();
  const std::string path = NSBundle::mainBundle().pathForResource("cat", "WAV");
  if (!path.empty()) player.bellPlaySoundPath(path);
  // Kept weakly and compared by identity later: if another page has since replaced the player's
  // sound, the comparison fails and that sound is left alone.
  ringSound_ = player.player;
  AudioServicesPlaySystemSound(kSystemSoundID_Vibrate);
  // The ring limit closes the call as hanging up would. This destroys the timer inside its own
  // callback, which works because the timer block holds a strong reference to the screen during
  // the call.
  if (holdTime >= kRingTicks) backToRootView();
}

// Stops the shared player whoever started the sound, unlike endOwnRing. It serves leaveCall, the
// deliberate closing of the call.
void HVBellPushAlarmViewController::endRingSound() {
  stopTimer();
  QLKBellSoundHelper::shareBellSoundHelper().stopSound();
}

void HVBellPushAlarmViewController::endOwnRing() {
  stopTimer();
  auto& player = QLKBellSoundHelper::shareBellSoundHelper();
  if (auto mine = ringSound_.lock(); mine && player.player == mine) player.stopSound();
  ringSound_.reset();
}

// --- Configuration record --------------------------------------------------------------------------------------

void HVBellPushAlarmViewController::getBellConfigDetail() {
  std::string host = ShellSettings{}.bellConfigHost;
  if (auto app = AppDelegate::shared()) host = app->settings().bellConfigHost;
  const std::string url = "http://" + host + kConfigPath;
  // Parameters stop at the first missing value, as the shared dictionary builder does.
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  if (deviceModel) {
    p["deviceGuid"] = deviceModel->deviceGuid;
    // A model without a type is sent as "LX4", so the request still carries a device type.
    p["deviceType"] = deviceModel->deviceType.empty() ? "LX4" : deviceModel->deviceType;
  }
  auto weak = weakSelf();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      url, url, p,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        // An answer that is not an object is ignored, and the error handler does nothing, so after
        // a failure the switch and the day/night buttons keep their previous state.
        if (!s || !data.isObject()) return;
        s->configMuDic = data;
        if (s->wideSwitch) s->wideSwitch->setIsOn(intOf(data, "bEnableWdr") != 0);
        s->selectDayNight(intOf(data, "nDayNightMode"));
        // A missing mode must not look like a real one, so the selection made just above is
        // cleared again with -1.
        if (!safe::hasKey(data, "nDayNightMode")) s->selectDayNight(-1);
      },
      [](const HVNetError&) {});
}

// Button tags run opposite to the modes: tag 300 stands for mode 2, 301 for 1 and 302 for 0. With
// mode 2, 2 - (300 - 300) equals 2, so button 300 is selected and the others are cleared. A
// negative mode clears all three.
void HVBellPushAlarmViewController::selectDayNight(long mode) {
  if (!moreDetailView) return;
  for (int tag : {300, 301, 302})
    if (auto b = std::dynamic_pointer_cast<UIButton>(moreDetailView->viewWithTag(tag)))
      b->setSelected(mode >= 0 && 2 - (tag - 300) == mode);
}

// --- Reply names -----------------------------------------------------------------------------------------------

void HVBellPushAlarmViewController::refreshManagerFileData() {
  auto weak = weakSelf();
  // The folder is read off the main thread. Results are gathered in locals and handed to the main
  // queue, since the table reads the member arrays there.
  dispatch_async(dispatch_get_global_queue(0, 0), [weak] {
    std::vector<std::string> presets;
    for (const char* k : {"bell_wait_come", "bell_wait_openDoor", "bell_people_noHome", "bell_ems_doorExit"})
      presets.push_back(text(k));
    const std::filesystem::path folder = std::filesystem::path(tv::sandbox::documents()) / kReplyFolder;
    std::error_code ec;
    std::vector<std::pair<std::filesystem::file_time_type, std::string>> found;
    if (!std::filesystem::is_directory(folder, ec)) {
      std::filesystem::create_directories(folder, ec);
    } else {
      for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        // The last four characters are cut as the extension: "hello.wav" is listed as "hello". A
        // name of four characters or fewer would leave nothing and is skipped.
        if (name.size() <= 4) continue;
        found.emplace_back(e.last_write_time(ec), name.substr(0, name.size() - 4));
      }
    }
    // Newest recording first; files with equal times keep the order in which the folder listed
    // them.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> names;
    for (const auto& f : found) names.push_back(f.second);
    // The presets follow the recordings, so they take the last four rows of the full list.
    names.insert(names.end(), presets.begin(), presets.end());
    dispatch_async(dispatch_get_main_queue(), [weak, presets, names] {
      if (auto s = weak.lock()) {
        // Both arrays change in the same main-loop step as the reload, so the table does not see a
        // new count with old names.
        s->outSoundNameArray = presets;
        s->soundNameMuArray = names;
        if (s->replyTableView) s->replyTableView->reloadData();
      }
    });
  });
}

// --- Notifications ---------------------------------------------------------------------------------------------

void HVBellPushAlarmViewController::getBellAlarmPush() {
  // A stored bell alarm takes precedence over a general one. The same choice selects the guid key,
  // so record and guid come from the same pair.
  const bool bell = defaults().objectForKey(bell::kBellAlarmDict).isObject();
  const Json::Value record = defaults().objectForKey(bell ? bell::kBellAlarmDict : bell::kAlarmDict);
  const std::string guid = defaults().stringForKey(bell ? bell::kBellRefreshGuid : bell::kRefreshGuid);
  if (deviceModel && !guid.empty() && guid == deviceModel->deviceGuid) {
    // Both the type and the text must match to count as the bell going offline. That shows the
    // notice and disconnects, while another alarm for this bell reconnects the video.
    if (intOf(record, "atype") == 999999 && textOf(record, "other") == "BellOffline") {
      if (showVideoView) {
        showVideoView->videoStatus = 4;
        showVideoView->isLive = true;
        showVideoView->showSingleLabel(text("bell_disConnnect_goBack"));
      }
      setStatus(4);
      BellCallFacade::shared()->disconnect(1);
    } else {
      reConnectVideo();
    }
  }
  // Runs whichever device the alarm belongs to, so the list screen also hears of other bells.
  if (auto d = reloadDelegate.lock()) d->reloadDoorBellAlarmListDic(record);
}

void HVBellPushAlarmViewController::bellVideoShowNoNet() {
  // With the timer gone the ring limit can no longer close the page, so it stays open to show the
  // disconnect message.
  stopTimer();
  isOnlyClickRecord = false;
  videoSaveWithStatus(false);
  // The selected state of a button shows whether its function is on. Checking it first avoids
  // switching on listening or talk that was off.
  if (listionBtn && listionBtn->isSelected()) lisionStatus(false);
  if (chatBtn && chatBtn->isSelected()) chatButtonClick(chatBtn);
  if (showVideoView) {
    showVideoView->videoStatus = 4;
    showVideoView->isLive = true;
    showVideoView->showSingleLabel(text("bell_disConnnect_goBack"));
  }
  setStatus(4);
  BellCallFacade::shared()->disconnect(1);
}

// --- Closing ---------------------------------------------------------------------------------------------------

void HVBellPushAlarmViewController::stopPlayers() {
  if (_play) _play->stop();
  _play.reset();
  if (audioPlayer) {
    audioPlayer->stop();
    // The delegate is dropped along with the player, so this page gets no finish callback from a
    // preview that was cut short.
    audioPlayer->delegate.reset();
    audioPlayer.reset();
  }
}

void HVBellPushAlarmViewController::leaveCall() {
  // Portrait is restored first, while the landscape bar still exists; releaseLandToolBar follows
  // further down. Recording, listening and talk are ended before the disconnect, while the
  // connection is still there.
  if (isLand) gotoLandscape(false);
  endRingSound();
  isOnlyClickRecord = false;
  videoSaveWithStatus(false);
  if (listionBtn && listionBtn->isSelected()) lisionStatus(false);
  if (chatBtn && chatBtn->isSelected()) chatButtonClick(chatBtn);
  releaseLandToolBar();
  stopPlayers();
  if (showVideoView) showVideoView->videoStatus = 4;
  setStatus(4);
  // The roles go first, so this screen hears nothing of its own disconnect; a page opened over the call may hold
  // them by now (the ring ran out under it), and it keeps them.
  auto facade = BellCallFacade::shared();
  if (facade->nbrNWHDelegate().get() == this) facade->setNbrNWHDelegate({});
  if (facade->nbrNWTDDelegate().get() == this) facade->setNbrNWTDDelegate({});
  facade->disconnect(1);
}

void HVBellPushAlarmViewController::backToRootView() {
  auto keep = self();  // the pop below may drop the last owner
  // The call is shut down before the page moves, because leaveStack may remove it from the screen.
  // A repeated close is harmless to the stack: leaveStack returns when the page is no longer on
  // it.
  leaveCall();
  leaveStack();
}

// The call goes, not whatever lies on top: a page the user opened over a ringing call stays in front when the ring
// runs out under it, and a page already off its stack (popped to the root before its own notice came) moves none.
void HVBellPushAlarmViewController::leaveStack() {
  auto nav = navigationController();
  if (!nav || !isOnNavigationStack()) return;
  if (isTopOfNavigationStack()) {
    nav->popViewControllerAnimated(false);
    return;
  }
  auto pages = nav->viewControllers();
  // Matches by address, so other pages keep their order: a stack of list, call, settings becomes
  // list, settings.
  std::erase_if(pages, [this](const std::shared_ptr<UIViewController>& vc) { return vc.get() == this; });
  nav->setViewControllers(pages, false);
}

void HVBellPushAlarmViewController::applicationDidEnterBackgroundBell() {
  auto keep = self();
  // Pages lying over the call are popped first, so the call is on top when backToRootView removes
  // it. A stack of list, call, settings becomes list, call and then list, whereas a ring that runs
  // out leaves settings in front.
  if (auto nav = navigationController(); nav && nav->topViewController().get() != this)
    nav->popToViewController(keep, false);
  backToRootView();
}
