/*
 * Builds up to two switch rows from the cached parameters, sends a tapped change to the device and
 * settles the page when the answer or the time limit comes. viewDidLoad fills arrayList and then
 * drops the rows for which the cache has no usable value; the table shows one section per
 * remaining row. A change takes the text role, starts the countdown and sends its operation.
 * handleAnswer writes a confirmed value to the cache, reads the cache back into streamDict and
 * reloads, so the cells follow streamDict rather than the tap. Both handleAnswer and secondRun end
 * the wait by stopping the timer.
 */
#include "app/cateye/HVSmartSettingViewController.h"

#include "app/cateye/CatEyeKeys.h"
#include "app/cateye/CatEyeRows.h"
#include "app/uikit/PageTable.h"
#include "app/uikit/ProgressHUD.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "app/video/cateye/CatEyeSdk.h"
#include "platform/foundation/user_defaults.h"

using namespace cateye;

namespace {

// Scales with the screen's short side: 360 points give a row of 68.
double rowHeight() { return shortSide() * 136 / 720; }

}  // namespace

HVSmartSettingViewController::HVSmartSettingViewController() = default;

HVSmartSettingViewController::~HVSmartSettingViewController() {
  // A scheduled timer is held by the run loop as well, so dropping the member alone would leave it
  // ticking.
  if (timer) timer->invalidate();
}

std::shared_ptr<HVSmartSettingViewController> HVSmartSettingViewController::self() {
  return std::static_pointer_cast<HVSmartSettingViewController>(shared_from_this());
}
// Goes through shared_from_this, so a shared_ptr must already own the page: neither the
// constructor nor the destructor may call it.
std::weak_ptr<HVSmartSettingViewController> HVSmartSettingViewController::weakSelf() { return self(); }
std::string HVSmartSettingViewController::number() const { return deviceModel ? deviceModel->deviceGuid : ""; }
bool HVSmartSettingViewController::styleOne() const { return deviceModel && connectLibrary(deviceModel->constyle); }
// The facade holds one text delegate, so the page takes the role again before a request; secondRun
// gives it up when an answer stays out.
void HVSmartSettingViewController::takeTextRole() { CatEyeSdk::shared()->setNbrNWTDDelegate(weakSelf()); }
void HVSmartSettingViewController::reload() {
  if (tableView) tableView->reloadData();
}

void HVSmartSettingViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  for (const auto& item : navigationItem().leftBarButtonItems)
    if (auto button = std::dynamic_pointer_cast<UIButton>(item->customView)) {
      // The targets the button already carries come off first, so that a tap runs this page's
      // BackClick and nothing else.
      button->removeTarget(nullptr);
      button->addTarget(self(), &HVSmartSettingViewController::BackClick, UIControlEventTouchUpInside);
    }
  view()->setBackgroundColor(UIColor::whiteColor());
  setTitle(text("smart_set"));
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStylePlain, self());
  struct Spec {
    const char *title, *info, *key;
  };
  int32_t index = 0;
  for (const Spec& s : {Spec{"Wdr", "c_setting_bEnableWdr_info", "bEnableWdr"},
                        Spec{"memory_auto_switch", "memory_auto_switch_info", "bAutoSwitch"}}) {
    auto row = std::make_shared<HVNMoreSetting>();
    row->itemName = text(s.title);
    row->infoName = text(s.info);
    // The operation name is also the parameter's key in the cache, and the change handlers choose
    // the command by it.
    row->operationName = s.key;
    row->type = 4;
    row->iconName = "";
    row->operationIndex = index++;
    row->isCat = true;
    arrayList.push_back(row);
  }
  if (!styleOne()) arrayList.clear();
  if (styleOne()) {
    const Json::Value cache = cachedParams(number());
    // A cache that holds no object becomes an empty one, and getCatSupportOperation then keeps no
    // row.
    streamDict = cache.isObject() ? cache : Json::Value(Json::objectValue);
    getCatSupportOperation();
  } else {
    getCatSmartInfo();
  }
}

void HVSmartSettingViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  takeTextRole();
  defaults().setBool(true, kHVSetting);
  defaults().synchronize();
}

void HVSmartSettingViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  CatEyeSdk::shared()->setNbrNWTDDelegate({});
  defaults().setBool(false, kHVSetting);
  defaults().synchronize();
  ProgressHUD::dismiss();
  // Without this the countdown could run out after the page has gone and clear a text role and a
  // HUD that belong to the next page.
  stopCountdown();
}

void HVSmartSettingViewController::BackClick() {
  ProgressHUD::dismiss();
  // The pop may drop the navigation stack's reference, so this one keeps the page alive until the
  // method returns.
  auto keep = self();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVSmartSettingViewController::getCatSupportOperation() {
  std::vector<HVNMoreSettingPtr> kept;
  for (auto& row : arrayList) {
    const Json::Value& v = member(streamDict, row->operationName.c_str());
    // A missing value or -1 means that the device lacks the function and the row goes; 0 keeps it
    // switched off, 1 keeps it switched on.
    if (v.isNull() || intOf(v) == -1) continue;
    row->isOpen = intOf(v) > 0;
    kept.push_back(row);
  }
  arrayList = std::move(kept);
}

void HVSmartSettingViewController::getCatSmartInfo() {
  takeTextRole();
  ProgressHUD::show(text("device_connecting"), false);
  CatEyeSdk::shared()->remoteOperationDeviceInfoCat(selectLocalChannel, 1043, "");
}

void HVSmartSettingViewController::updateDeviceInfoDict(const std::string& key, const std::string& value) {
  // updateParam's result replaces the whole of streamDict, so the copy the cells read holds the
  // new value at once.
  streamDict = updateParam(number(), key, value);
}

// --- Countdown -------------------------------------------------------------------------------------------------

void HVSmartSettingViewController::startCountdown() {
  // The first tick comes at once and finds 10, the next ones a second apart find 9 down to 0, and
  // the twelfth finds -1 and gives up, about 11 s after the start.
  second = 10;
  // A second change restarts the wait; the old timer must end here, or two timers would count the
  // same field down.
  if (timer) timer->invalidate();
  auto weak = weakSelf();
  timer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->secondRun();
  });
  // A fire date in the past makes the first tick due immediately instead of after one second.
  timer->setFireDate(tv::kDistantPastSeconds);
}

void HVSmartSettingViewController::stopCountdown() {
  if (!timer) return;
  timer->setFireDate(tv::kDistantFutureSeconds);
  timer->invalidate();
  timer.reset();
}

void HVSmartSettingViewController::secondRun() {
  if (second < 0) {
    stopCountdown();
    // With the role given up, an answer that comes after the time limit no longer reaches this
    // page through it; the next change takes the role again.
    CatEyeSdk::shared()->setNbrNWTDDelegate({});
    ProgressHUD::dismiss();
  }
  --second;
}

// --- Changes ---------------------------------------------------------------------------------------------------

HVNMoreSettingPtr HVSmartSettingViewController::rowAt(NSIndexPath path) {
  // Each section holds one row, so path.row is 0 and the section is the index: section 1, row 0
  // gives entry 1. A path beyond the list gives null, which the callers check.
  const long i = path.section + path.row;
  return i >= 0 && size_t(i) < arrayList.size() ? arrayList[size_t(i)] : nullptr;
}

void HVSmartSettingViewController::gotoChangeWdr(bool on) {
  ProgressHUD::show(text("device_connecting"), false);
  takeTextRole();
  CatEyeSdk::shared()->QLKSendOperation(selectLocalChannel, 1067, on ? 1 : 0);
}

// The switch's own way in: the control has already moved, so its new state is sent as it stands,
// while a tap on the row sends the opposite of the row's state.
void HVSmartSettingViewController::changeBtnStatus(bool on, NSIndexPath path) {
  takeTextRole();
  auto row = rowAt(path);
  if (!row) return;
  row->isOpen = on;
  startCountdown();
  if (row->operationName == "bEnableWdr") {
    gotoChangeWdr(on);
  } else if (row->operationName == "bAutoSwitch") {
    ProgressHUD::show(text("Operation_setting"), false);
    takeTextRole();
    CatEyeSdk::shared()->QLKSendOperation(selectLocalChannel, 1004, on ? 1 : 0);
    startCountdown();
    // Remembered for the answer 1004, where handleAnswer writes this number to the cache if the
    // device confirms.
    bAutoSwitchIndex = on ? 1 : 0;
  }
}

void HVSmartSettingViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  takeTextRole();
  auto row = rowAt(path);
  if (!row) return;
  if (row->operationName == "bEnableWdr") {
    startCountdown();
    // The row's state is left alone here; the request carries its opposite, so a row that is on
    // sends 0.
    gotoChangeWdr(!row->isOpen);
  } else if (row->operationName == "bAutoSwitch") {
    row->isOpen = !row->isOpen;
    ProgressHUD::show(text("Operation_setting"), false);
    startCountdown();
    takeTextRole();
    CatEyeSdk::shared()->QLKSendOperation(selectLocalChannel, 1004, row->isOpen ? 1 : 0);
    bAutoSwitchIndex = row->isOpen ? 1 : 0;
  }
  // The cells read streamDict again, so the switch stays at the last confirmed state while the
  // request is under way.
  reload();
}

// --- Answers ---------------------------------------------------------------------------------------------------

void HVSmartSettingViewController::turnNetWorkHelpTextChatCallBack(int, int type, const Json::Value& reply) {
  // Runs on a library thread: the reply is copied into the block, and the weak pointer lets an
  // answer to a released page fall away.
  auto weak = weakSelf();
  onMain([weak, type, reply] {
    if (auto s = weak.lock()) s->handleAnswer(type, reply);
  });
}

void HVSmartSettingViewController::handleAnswer(int type, const Json::Value& reply) {
  const bool ok = intOf(member(reply, "result")) == 1;
  const Json::Value cache = cachedParams(number());
  // Gives the opposite of the cached value, for answers whose requested value the page has not
  // kept: a cached 0, or a missing value that reads as 0, becomes "1" and anything else "0".
  auto inverted = [&](const char* key) { return intOf(member(cache, key)) == 0 ? "1" : "0"; };
  const char* key = nullptr;
  switch (type) {
    case 1004:
      if (ok) {
        ProgressHUD::showSuccess(text("settingSuccess"));
        updateDeviceInfoDict("bAutoSwitch", std::to_string(bAutoSwitchIndex));
      } else {
        ProgressHUD::dismiss();
        toast("settingFaild");
      }
      break;
    case 1067:
      if (ok) {
        // The cache still holds the state before the change, so its opposite is the value just
        // confirmed. Writing it twice for one change would turn it back.
        updateDeviceInfoDict("bEnableWdr", inverted("bEnableWdr"));
        ProgressHUD::showSuccess(text("settingSuccess"));
      } else {
        ProgressHUD::dismiss();
        if (defaults().boolForKey(kLogDebug)) toast("设置失败,请重新连接视频在进行设置");
      }
      break;
    case 1008:
      key = "bAlarmType";
      break;
    case 1009:
      key = "bPirEnable";
      break;
    case 1011:
      key = "bMDetect";
      break;
    case 1045:
      key = "bFriendAlarmEnable";
      break;
    case 1066:
      key = "bCoverEn";
      break;
    default:
      break;
  }
  // The types that only set a key share this ending; 1004 and 1067 leave key null because they
  // have dealt with their answers above.
  if (key) {
    if (ok) {
      updateDeviceInfoDict(key, inverted(key));
      ProgressHUD::showSuccess(text("settingSuccess"));
    } else {
      ProgressHUD::dismiss();
      toast("error_streamCat");
    }
  }
  // Read again after the update, since the copy taken at the top still holds the old value. A
  // failed change reads the unchanged cache, and the reload then puts the switch back.
  const Json::Value fresh = cachedParams(number());
  streamDict = fresh.isObject() ? fresh : Json::Value(Json::objectValue);
  reload();
  stopCountdown();
}

void HVSmartSettingViewController::nbrNetWorkHelpTextChatCallBack(int, int type, const Json::Value&) {
  auto weak = weakSelf();
  onMain([weak, type] {
    auto s = weak.lock();
    if (!s) return;
    ProgressHUD::dismiss();
    if (type == 1040) s->reload();
    ProgressHUD::dismiss();
    s->stopCountdown();
  });
}

// --- Table -----------------------------------------------------------------------------------------------------

long HVSmartSettingViewController::numberOfSectionsInTableView(UITableView&) { return long(arrayList.size()); }
long HVSmartSettingViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return 1; }

std::shared_ptr<UITableViewCell> HVSmartSettingViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                              NSIndexPath path) {
  // The cast gives null when the table has no cell to reuse, and a new one is made; its delegate
  // is set once and stays with it through reuse.
  auto cell = std::dynamic_pointer_cast<HVAlarmSettingCell>(table.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) {
    cell = std::make_shared<HVAlarmSettingCell>("cellIndentifiy");
    cell->selectionStyle = UITableViewCellSelectionStyleNone;
    cell->checkBtnDelegate = std::static_pointer_cast<CheckButtonDelegate>(self());
  }
  cell->accessoryType = UITableViewCellAccessoryNone;
  auto row = rowAt(path);
  if (!row) return cell;
  // Every reload shows the cached state, never an unconfirmed one.
  if (styleOne()) row->isOpen = boolOf(member(streamDict, row->operationName.c_str()));
  if (row->operationName == "bAutoSwitch") row->isOpen = boolOf(member(streamDict, "bAutoSwitch"));
  const double w = view()->bounds().size.width, h = rowHeight();
  cell->setFrame(CGRectMake(0, 0, w, h));
  // Set at each use, because a reused cell still carries its former path and changeBtnStatus finds
  // the row by the path it is given.
  cell->indexPath = path;
  cell->initContentCells(*row, h, w);
  layoutSwitchRowTexts(*cell, h);
  if (cell->HeadlineImageView) cell->HeadlineImageView->setHidden(true);
  return cell;
}

// Header and footer get a height close to zero, so the sections follow each other without a
// visible gap.
double HVSmartSettingViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return rowHeight(); }
double HVSmartSettingViewController::tableViewHeightForHeaderInSection(UITableView&, long) { return 0.0000001; }
double HVSmartSettingViewController::tableViewHeightForFooterInSection(UITableView&, long) { return 0.0000001; }

std::shared_ptr<UIView> HVSmartSettingViewController::tableViewViewForHeaderInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, 0.0000001));
  v->setBackgroundColor(UIColor::whiteColor());
  return v;
}

std::shared_ptr<UIView> HVSmartSettingViewController::tableViewViewForFooterInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, 0.0000001));
  v->setBackgroundColor(UIColor::whiteColor());
  return v;
}
