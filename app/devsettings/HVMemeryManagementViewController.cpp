/*
 * Shows the memory card, recording mode and firmware version of a camera, and lets the user change
 * the mode, set the frame interval, format the card or look for new firmware. Relay devices
 * (isRelay()) answer with named methods handled in handleRelay(); the others send unnamed
 * dictionaries that handleClassic() tells apart by size and by serviceType, the mark left by the
 * last request. Both store what they got and call rebuildRows(), so the table is drawn from stored
 * data. isSetting, showFormatStatus and formatSucceeded link a request to the replies that follow
 * it and must be set before sending.
 */
#include "app/devsettings/HVMemeryManagementViewController.h"

#include <algorithm>
#include <cstdio>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/devsettings/FirmwareUpgrade.h"
#include "app/devsettings/HVDevSettingRowCell.h"
#include "app/devsettings/HVSettingViewController.h"
#include "app/devsettings/SettingsPage.h"
#include "app/uikit/HVBackView.h"
#include "app/uikit/HVSettingCell.h"
#include "app/uikit/PageTable.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/text_utils.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/screen.h"

using namespace devsettings;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

// Indexed by the recording mode, in the order of typeValue: stopped, manual, alarm, frame
// extraction. Changing one order without the other would send the wrong operation.
const int kModeOperations[] = {1026, 1029, 1028, 1059};
// Kept as text because they are compared with the stored chFrameSec text; confirmInterval() turns
// the chosen one into a number.
const char* const kIntervals[] = {"4", "20", "60"};

std::string format2(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// operationName keeps the untranslated key while itemName is localized. Taps are matched on
// operationName, so they work in every language.
HVNMoreSettingPtr row(const std::string& title, const std::string& info, uint64_t type, const std::string& value) {
  auto r = std::make_shared<HVNMoreSetting>();
  r->itemName = L(title);
  r->operationName = title;
  r->infoName = L(info);
  r->type = type;
  r->detailText = value;
  return r;
}

}  // namespace

HVMemeryManagementViewController::~HVMemeryManagementViewController() {
  // A repeating timer goes on firing until it is invalidated, even when its owner is gone.
  if (getProgressTimer) getProgressTimer->invalidate();
  if (getVersionProgressTimer) getVersionProgressTimer->invalidate();
}

std::shared_ptr<HVMemeryManagementViewController> HVMemeryManagementViewController::me() {
  return std::static_pointer_cast<HVMemeryManagementViewController>(shared_from_this());
}

// Picks the protocol for the whole page; without a device model the answer is false and the
// classic path is taken.
bool HVMemeryManagementViewController::isRelay() const { return deviceModel && deviceModel->constyle == "3"; }

Json::Value HVMemeryManagementViewController::cache() const { return paramsOf(deviceModel); }

Json::Value HVMemeryManagementViewController::cardEntry() const { return firstOf(storageInfoDict, "disk"); }
Json::Value HVMemeryManagementViewController::recordEntry() const { return firstOf(recordInfoDict, "record_params"); }

void HVMemeryManagementViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setLeftBarItem();
  sdCardInfoDict = Json::Value(Json::objectValue);
  keyArrayList = {"nTotalSize", "nStatus", "nStorage", "nUsedSize"};
  typeValue = {L("qlk_Stop_video"), L("qlk_Manual_video"), L("qlk_Alarm_video")};
  // The fourth mode must stay last: an entry's place here is also its videoMode value and its
  // index in kModeOperations. Classic cameras get it only when their parameters carry
  // bRecChFrameEnable.
  if (isRelay() || safe::hasKey(cache(), "bRecChFrameEnable")) typeValue.push_back(L("qlk_DrawFrame_video"));
  view()->setBackgroundColor(UIColor::whiteColor());
  setTitle(L("setting_device_info"));
  storageInfoDict = Json::Value(Json::objectValue);
  recordInfoDict = Json::Value(Json::objectValue);
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStyleGrouped, me());
  getSDCardInfo();
  // These first rows stand until the answers to getSDCardInfo() replace them.
  buildRows();
  getDevcieVersion();
  auto self = me();
  NSNotificationCenter::defaultCenter().addObserver(self, &HVMemeryManagementViewController::enterForegroundObserved,
                                                    UIApplicationWillEnterForegroundNotification);
}

void HVMemeryManagementViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  HVSettingViewController::backToHubIfChannelLost(shared_from_this());
  setSettingShown(true);
}

void HVMemeryManagementViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  placeProgressDialog();  // opened by a report while the page was covered, or taken off as it was covered
  // The relay's and the classic upgrade's answers come through roles no covering page takes.
  follower().uncovered(true);
  // A call's page pulled the restart prompt off the window as it came: asked again, over the camera.
  if (restartAsked_ && !restartPromptStands(rebootAlert)) askRestart();
}

void HVMemeryManagementViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  auto back = HVBackView::shareBackView();
  back->setFrame(UIScreen::mainScreen().bounds());
  back->removeFromSuperview();
  ProgressHUD::dismiss();
  setSettingShown(false);
  // Runs both when the page is covered and when it leaves: open pickers and the format poll end
  // either way. The stack check below decides what happens to the firmware upgrade.
  for (auto* a : {&sdCardAlert, &showFormatAlert, &recordAlert, &recordTimeAlert})
    if (*a) (*a)->hide();
  stopFormatPoll();
  if (isOnNavigationStack()) {
    // Only covered: the upgrade goes on, and its dialog comes back with the page.
    if (progressDialog) progressDialog->removeFromSuperview();
    follower().covered();
    return;
  }
  // The firmware poll belongs to this page: it does not outlive it, nor does its restart prompt (its restart would
  // go out over a channel the hub lets go as it leaves).
  dismissProgressView();
  stopVersionPoll();
  restartAsked_ = false;
  // Index -1 belongs to no button, so taking the prompt down is not read as a confirmation.
  if (rebootAlert) rebootAlert->dismissWithClickedButtonIndex(-1, false);
  follower().left();
}

// Coming back from the background leaves the settings altogether, and removing the observer makes
// this a single event.
void HVMemeryManagementViewController::enterForegroundObserved() {
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
  NSNotificationCenter::defaultCenter().removeObserver(this);
}

void HVMemeryManagementViewController::getSDCardInfo() {
  // Marks the next classic reply as an answer to a read; 2 marks a change or a format, after which
  // the card is read again.
  serviceType = 1;
  formatSucceeded = false;
  ProgressHUD::show(L("device_SDCardInfo_getting"), false);
  auto sdk = DevSettingsSdk::shared();
  if (isRelay()) {
    sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
    sdk->VTLGetStorageInfo(selectLocalChannel, deviceModel->deviceUsername(), deviceModel->devicePassword());
    sdk->VTLGetRecordInfo(selectLocalChannel, deviceModel->deviceUsername(), deviceModel->devicePassword());
  } else {
    sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
    sdk->getSDInforWith(selectLocalChannel, 1025);
  }
}

// After a finished format the relay is read again, and its two answers would otherwise wipe the
// success message off the screen. formatSucceeded holds it up until the next read or change
// started by the page clears the flag.
void HVMemeryManagementViewController::dismissReadIndicator() {
  if (!formatSucceeded) ProgressHUD::dismiss();
}

// Unlike getSDCardInfo() it shows no indicator and leaves formatSucceeded alone, so it can run
// behind the success message.
void HVMemeryManagementViewController::readRelayAgain() {
  auto sdk = DevSettingsSdk::shared();
  sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
  sdk->VTLGetStorageInfo(selectLocalChannel, deviceModel->deviceUsername(), deviceModel->devicePassword());
  sdk->VTLGetRecordInfo(selectLocalChannel, deviceModel->deviceUsername(), deviceModel->devicePassword());
}

void HVMemeryManagementViewController::nbrNetWorkHelpTextChatCallBack(int, int, const Json::Value& payload) {
  std::weak_ptr<HVMemeryManagementViewController> weak = me();
  // A payload that is no object becomes an empty one, which handleClassic() takes as "no card"
  // when a read was asked.
  Json::Value d = payload.isObject() ? payload : Json::Value(Json::objectValue);
  dispatch_async(dispatch_get_main_queue(), [weak, d] {
    if (auto s = weak.lock()) s->handleClassic(d);
  });
}

void HVMemeryManagementViewController::handleClassic(const Json::Value& d) {
  if (!deviceModel) return;
  isSetting = false;
  // The answer to a change or a format only starts a new read. For a format, showFormatStatus
  // stays set across that read, so the success message appears when the card information arrives:
  // format reply, serviceType back to 1, operation 1025, card reply, message.
  if (serviceType == 2) {
    if (d.size() > 10) storeParams(deviceModel->deviceGuid, d);
    serviceType = 1;
    getSDCardInfo();
    rebuildRows();
    return;
  }
  // An empty answer to a read means that there is no card; the mode still comes from the parameter
  // cache, so its row stays filled.
  if (d.empty()) {
    hasSDCard = false;
    modeFromCache();
    ProgressHUD::dismiss();
    rebuildRows();
    showNoCard();
    return;
  }
  if (showFormatStatus) {
    showFormatStatus = false;
    ProgressHUD::showSuccess(L("formatting_success"));
  } else {
    ProgressHUD::dismiss();
  }
  // Classic replies carry no name, so size decides: up to 10 members is card information, 11 or
  // more is the camera's parameter set and goes to the cache.
  if (d.size() <= 10) {
    sdCardInfoDict = d;
    modeFromCache();
    hasSDCard = true;
    rebuildRows();
  } else {
    storeParams(deviceModel->deviceGuid, d);
  }
}

// Manual recording wins over alarm, and alarm over frame extraction: bRecEnable 0 with alarm 1
// gives 2 even if the frame flag is 1, while 0, 0 and 1 give 3. A missing frame flag reads as -1
// and counts as off. A combination that fits no branch leaves videoMode as it was.
void HVMemeryManagementViewController::modeFromCache() {
  const Json::Value c = cache();
  const long rec = intValue(member(c, "bRecEnable"), 0);
  const long alarm = intValue(member(c, "bRecAlarmEnable"), 0);
  const long frame = intValue(member(c, "bRecChFrameEnable"), -1);
  if (rec == 1)
    videoMode = 1;
  else if (rec == 0 && alarm == 1)
    videoMode = 2;
  else if (rec == 0 && alarm == 0 && frame < 1)
    videoMode = 0;
  else if (frame == 1)
    videoMode = 3;
}

void HVMemeryManagementViewController::VTLSetDevcieCallBack(const Json::Value& reply, int) {
  onMainWithPage(me(), [reply](auto& s) { s.handleRelay(reply); });
}

// Sorted by method name; a reply with an unknown method only clears isSetting, which frees the
// format row again.
void HVMemeryManagementViewController::handleRelay(const Json::Value& r) {
  isSetting = false;
  if (!r.isObject() || !deviceModel) return;
  const std::string method = textValue(member(r, "method"));
  const Json::Value& error = member(r, "error");
  const long code = intValue(member(error, "errorcode"), 0);
  if (method == "storage_get_info") {
    storageInfoDict = member(r, "result").isObject() ? member(r, "result") : Json::Value(Json::objectValue);
    // Only the status "none" means that there is no card; any other text, or none at all, counts
    // as a card.
    if (textValue(member(cardEntry(), "status")) == "none") {
      hasSDCard = false;
      dismissReadIndicator();
      showNoCard();
    } else {
      hasSDCard = true;
    }
    dismissReadIndicator();
    rebuildRows();
  } else if (method == "record_get") {
    recordInfoDict = member(r, "result").isObject() ? member(r, "result") : Json::Value(Json::objectValue);
    const Json::Value e = recordEntry();
    // The first flag that is true decides, starting with the one that turns recording off. With
    // none set, the earlier mode stays.
    if (boolValue(member(e, "disconnect_record")))
      videoMode = 0;
    else if (boolValue(member(e, "normal_record")))
      videoMode = 1;
    else if (boolValue(member(e, "alarm_record")))
      videoMode = 2;
    else if (boolValue(member(e, "extract_record")))
      videoMode = 3;
    dismissReadIndicator();
    rebuildRows();
  } else if (method == "record_set") {
    ProgressHUD::dismiss();
    // The device is read again so that the rows show what it now holds instead of what was sent.
    readRelayAgain();
  } else if (method == "storage_format") {
    if (code != 0) {
      ProgressHUD::dismiss();
      toast(textValue(member(error, "message")));
      return;
    }
    // Without an error the format has only begun; its end is learned from the progress answers.
    startFormatPoll();
  } else if (method == "dev_update" || method == "dev_update_get_progress") {
    handleRelayUpdate(method, r);
  } else if (method == "storage_format_get_progress") {
    if (code != 0) {
      ProgressHUD::dismiss();
      toast(textValue(member(error, "message")));
      return;
    }
    const Json::Value& result = member(r, "result");
    if (textValue(member(result, "status")) == "normal") {
      // A normal status that is not finished changes nothing, and the next poll asks again.
      if (boolValue(member(result, "finished"))) {
        ProgressHUD::showSuccess(L("formatting_success"));
        // Set before readRelayAgain(), whose answers would otherwise take the message down.
        formatSucceeded = true;
        stopFormatPoll();
        readRelayAgain();
      }
    } else {
      ProgressHUD::dismiss();
      toast(textValue(member(error, "message")));
    }
  }
}

// Built from the stored card entry and used both for the format and for its progress questions, so
// both name the same disk.
Json::Value HVMemeryManagementViewController::formatParam() const {
  const Json::Value card = cardEntry();
  Json::Value p(Json::objectValue);
  p["diskNum"] = static_cast<Json::Int>(intValue(member(card, "diskNum"), 0));
  p["diskName"] = textValue(member(card, "devName"));
  p["partionNum"] = -1;
  return p;
}

void HVMemeryManagementViewController::startFormatPoll() {
  // Ends an earlier poll first, so that at most one format timer runs.
  stopFormatPoll();
  std::weak_ptr<HVMemeryManagementViewController> weak = me();
  getProgressTimer = NSTimer::scheduledTimerWithTimeInterval(kFormatPollSeconds, true, [weak](const auto&) {
    if (auto s = weak.lock()) s->onFormatPoll();
  });
  onFormatPoll();  // the first question goes at once
}

// Dropping the pointer as well makes a second call do nothing.
void HVMemeryManagementViewController::stopFormatPoll() {
  if (getProgressTimer) getProgressTimer->invalidate();
  getProgressTimer.reset();
}

void HVMemeryManagementViewController::onFormatPoll() {
  auto sdk = DevSettingsSdk::shared();
  // Taken again on every tick, because another page may have taken the role between two questions.
  sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
  sdk->VTLFormmatGetProgress(selectLocalChannel, formatParam(), deviceModel->deviceUsername(),
                             deviceModel->devicePassword());
}

void HVMemeryManagementViewController::formatSDCard() {
  // Keeps the format row from starting a second format; the next reply of either protocol clears
  // it.
  isSetting = true;
  showFormatStatus = true;
  formatSucceeded = false;
  serviceType = 2;
  ProgressHUD::show(L("formatting"), false);
  auto sdk = DevSettingsSdk::shared();
  if (isRelay()) {
    sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
    sdk->VTLFormmat(selectLocalChannel, formatParam(), deviceModel->deviceUsername(), deviceModel->devicePassword());
  } else {
    sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
    sdk->FormatSDWith(selectLocalChannel, 1030);
  }
}

// Guards the format row: any active mode counts, alarm and frame extraction included, not just
// manual recording.
bool HVMemeryManagementViewController::isRecording() const {
  if (isRelay()) {
    const Json::Value e = recordEntry();
    return boolValue(member(e, "normal_record")) || boolValue(member(e, "alarm_record")) ||
           boolValue(member(e, "extract_record"));
  }
  const Json::Value c = cache();
  return intValue(member(c, "bRecEnable"), 0) != 0 || intValue(member(c, "bRecAlarmEnable"), 0) == 1 ||
         intValue(member(c, "bRecChFrameEnable"), -1) == 1;
}

void HVMemeryManagementViewController::rebuildRows() {
  // buildRows() returns at once while rows exist, so without this the old texts would stay on
  // screen.
  arrayList.clear();
  buildRows();
  if (tableView) tableView->reloadData();
}

void HVMemeryManagementViewController::buildRows() {
  // The table callbacks call this freely; only an emptied list is built again.
  if (!arrayList.empty()) return;
  double total = 0, used = 0;
  long state = -1;
  if (isRelay()) {
    const Json::Value card = cardEntry();
    // A size that is missing or not a number counts as 0.
    total = member(card, "sizeMB").isNumeric() ? safe::number(card, "sizeMB").value_or(0) : 0;
    used = member(card, "usedMB").isNumeric() ? safe::number(card, "usedMB").value_or(0) : 0;
    const std::string st = textValue(member(card, "status"));
    // In the same order as the labels in states below, so that both protocols end in one index:
    // "using" is at place 3 and shows "Using". An unknown relay status falls back to 0, while a
    // missing classic one stays -1 and shows an empty text.
    const char* names[] = {"none", "unformated", "full", "using", "idle"};
    state = 0;
    for (int i = 0; i < 5; ++i)
      if (st == names[i]) state = i;
  } else {
    total = static_cast<double>(intValue(member(sdCardInfoDict, "nTotalSize"), 0));
    used = static_cast<double>(intValue(member(sdCardInfoDict, "nUsedSize"), 0));
    state = intValue(member(sdCardInfoDict, "nStatus"), -1);
  }
  const char* states[] = {"NO_device", "NO_format", "Full", "Using", "Free"};
  const std::string none = L("memory_no_sdCard");
  const std::string totalText = hasSDCard ? tv::uikit::megabyteSizeText(total) + L("device_totalSiz") : none;
  const std::string stateText = hasSDCard ? (state >= 0 && state <= 4 ? L(states[state]) : "") : none;
  // With 8000 used of 32000 this gives 25.00%; a total of 0 gives 0.00% instead of a division by
  // zero.
  const std::string usedText =
      hasSDCard ? L("device_cardUsed") + format2("%.2f", total > 0 ? used / total * 100 : 0) + "%" : none;
  arrayList.push_back(row("device_list_m", "setting_memery_use_total_info", 3, totalText));
  arrayList.push_back(row("device_status", "setting_memery_device_status_info", 3, stateText));
  arrayList.push_back(row("device_usage", "setting_memery_using_info", 3, usedText));
  // The range check matters when videoMode is 3 but typeValue has only three entries: the text
  // stays empty.
  const std::string modeText =
      videoMode >= 0 && videoMode < static_cast<int>(typeValue.size()) ? typeValue[videoMode] : "";
  arrayList.push_back(row("Video_mode", "setting_memery_record_type_info", 2, modeText));
  // This row comes and goes with the mode and shifts the firmware row below it, so taps are
  // matched by operationName and not by row number.
  const bool extracting = isRelay() ? intValue(member(recordEntry(), "extract_record"), 0) == 1
                                    : intValue(member(cache(), "bRecChFrameEnable"), -1) == 1;
  if (extracting) {
    const std::string sec =
        isRelay() ? textValue(member(recordEntry(), "extract_sec")) : textValue(member(cache(), "chFrameSec"));
    arrayList.push_back(row("qlk_DrawFrame_videoTime", "setting_memery_record_time", 2, sec + L("second")));
  }
  arrayList.push_back(
      row("setting_version_device", "setting_version_device_info", 2, deviceModel ? deviceModel->deviceVersion : ""));
  // Kept out of arrayList because it is drawn alone in the second section.
  formatRow = row("setting_memery_formmat_sd_card", "setting_memery_formmat_sd_card_info", 2, "");
}

long HVMemeryManagementViewController::tableViewNumberOfRowsInSection(UITableView&, long section) {
  buildRows();
  return section == 0 ? static_cast<long>(arrayList.size()) : 1;
}

std::shared_ptr<UITableViewCell> HVMemeryManagementViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                                  NSIndexPath path) {
  buildRows();
  auto cell = dequeueRowCell(table);
  // Section 1, and a row past the end of the list, both get the format row, so the index never
  // leaves the list.
  HVNMoreSettingPtr r =
      path.section == 0 && path.row < static_cast<long>(arrayList.size()) ? arrayList[path.row] : formatRow;
  // The picker opens with this value selected, so it follows the mode last drawn.
  if (r->operationName == "Video_mode") selectMode = videoMode;
  cell->initContentCells(*r, settingsScale() * 136, view()->bounds().size.width);
  cell->setAccessibilityIdentifier(r->operationName);
  return cell;
}

double HVMemeryManagementViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return settingsScale() * 136;
}

double HVMemeryManagementViewController::tableViewHeightForHeaderInSection(UITableView&, long section) {
  // In a grouped table a height of 0 would bring back the default gap, hence the tiny number.
  return section == 1 ? settingsScale() * 24 : 0.0000001;
}

std::shared_ptr<UIView> HVMemeryManagementViewController::tableViewViewForHeaderInSection(UITableView&, long section) {
  auto v =
      std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, section == 1 ? settingsScale() * 24 : 0));
  v->setBackgroundColor(section == 1 ? UIColor::colorWithRed(249 / 255.0, 249 / 255.0, 249 / 255.0, 1)
                                     : UIColor::whiteColor());
  return v;
}

void HVMemeryManagementViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  buildRows();
  auto delegate = std::static_pointer_cast<QLAlertViewDelegate>(me());
  if (path.section == 1) {
    // A running change ends the tap silently; a missing card and then active recording are refused
    // with a tip, and only after that is the user asked.
    if (isSetting) return;
    if (!hasSDCard) return toastKey("noSDCard");
    if (isRecording()) return toastKey("stopVideoFirst");
    showFormatAlert =
        QLAlertView::initWithTitle(L("alert"), L("sure to format card"), delegate, L("cancel"), L("confirm"));
    showFormatAlert->setTag(kFormatAlertTag);
    showFormatAlert->show();
    return;
  }
  if (path.row >= static_cast<long>(arrayList.size())) return;
  const std::string op = arrayList[path.row]->operationName;
  if (op == "Video_mode") {
    if (!hasSDCard) return toastKey("noSDCard");
    recordAlert = showChoicePicker(delegate, typeValue, selectMode, kRecordAlertTag);
  } else if (op == "qlk_DrawFrame_videoTime") {
    if (!hasSDCard) return toastKey("noSDCard");
    std::vector<std::string> items;
    // -1 selects nothing. A stored "20" matches the second interval and gives 1; a value outside
    // the list leaves it at -1.
    int index = -1;
    const std::string current = textValue(member(cache(), "chFrameSec"));
    for (int i = 0; i < 3; ++i) {
      items.push_back(std::string(kIntervals[i]) + L("setting_detention_s"));
      if (current == kIntervals[i]) index = i;
    }
    recordTimeAlert = showChoicePicker(delegate, items, index, kRecordTimeAlertTag);
  } else if (op == "setting_version_device") {
    // On a direct connection the firmware search is refused with a tip.
    if (defaults().boolForKey(kIsDirect)) return toastKey("apConnectTip");
    serchUpdate();
  }
}

void HVMemeryManagementViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                                     int selectIndex, const std::string&, int) {
  // Only the confirm button has index 1; cancel and a dismissal without a choice end here.
  if (index != 1) return;
  switch (alert.tag()) {
    case kRecordAlertTag:
      alert.hide();
      confirmRecordMode(selectIndex);
      break;
    case kRecordTimeAlertTag:
      alert.hide();
      confirmInterval(selectIndex);
      break;
    case kFormatAlertTag:
      alert.hide();
      formatSDCard();
      break;
    case kNoCardTag:
      alert.hide();
      break;
    default:
      break;
  }
}

// Changes one entry of the relay's record settings and sends the whole set back, so fields the
// caller does not touch go out as the device reported them. Returns false when nothing was sent.
bool HVMemeryManagementViewController::sendRecordEntry(const std::function<void(Json::Value&)>& change) {
  Json::Value entry = recordEntry();
  if (!entry.isObject()) {
    // Without the device's record entry there is nothing to change: say so, leave the page free for the next
    // action (a busy indicator with nothing sent would stay up and block the format row), and read the
    // record information again so that the next try has it.
    toastKey("settingFaild");
    readRelayAgain();
    return false;
  }
  change(entry);
  // The changed entry takes place 0 again, the one recordEntry() reads; further entries keep their
  // order.
  Json::Value list = safe::objectForKey(recordInfoDict, "record_params");
  safe::removeObjectsInRange(list, NSMakeRange(0, 1));
  safe::insertObjectAtIndex(list, entry, 0);
  // The local copy is changed before the device agrees; the read after its record_set answer
  // replaces it.
  recordInfoDict["record_params"] = list;
  formatSucceeded = false;
  ProgressHUD::show(L("saveNow"), false);
  serviceType = 2;
  isSetting = true;
  auto sdk = DevSettingsSdk::shared();
  sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
  sdk->VTLSetRecordInfo(selectLocalChannel, recordInfoDict, deviceModel->deviceUsername(),
                        deviceModel->devicePassword());
  return true;
}

void HVMemeryManagementViewController::confirmRecordMode(int i) {
  // A picker closed with no selection may give a negative index, which is dropped here before it
  // can reach kModeOperations.
  if (i < 0 || i >= static_cast<int>(typeValue.size()) || !deviceModel) return;
  if (isRelay()) {
    sendRecordEntry([i](Json::Value& e) {
      // One flag is true and the other three are false: choosing 2 sets only alarm_record.
      e["disconnect_record"] = i == 0;
      e["normal_record"] = i == 1;
      e["alarm_record"] = i == 2;
      e["extract_record"] = i == 3;
    });
    return;
  }
  ProgressHUD::show(L("saveNow"), false);
  serviceType = 2;
  isSetting = true;
  auto sdk = DevSettingsSdk::shared();
  const Json::Value c = cache();
  // The frame interval goes along with every mode. Without bRecChFrameEnable in the parameters the
  // flag reads as -1 and the interval is sent as -1; with it, a stored chFrameSec of 20 is sent as
  // 20.
  const int seconds =
      intValue(member(c, "bRecChFrameEnable"), -1) >= 0 ? static_cast<int>(intValue(member(c, "chFrameSec"), 0)) : -1;
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  sdk->changeVedioWith(selectLocalChannel, kModeOperations[i], seconds);
}

void HVMemeryManagementViewController::confirmInterval(int i) {
  // The upper bound matches the three entries of kIntervals.
  if (i < 0 || i > 2 || !deviceModel) return;
  const int sec = std::atoi(kIntervals[i]);
  if (isRelay()) {
    sendRecordEntry([sec](Json::Value& e) { e["extract_sec"] = sec; });
    return;
  }
  ProgressHUD::show(L("saveNow"), false);
  serviceType = 2;
  isSetting = true;
  auto sdk = DevSettingsSdk::shared();
  // The same rule as in confirmRecordMode(), but with the interval just chosen.
  const int seconds = intValue(member(cache(), "bRecChFrameEnable"), -1) >= 0 ? sec : -1;
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  // The same operation that selects frame extraction, now carrying the new interval.
  sdk->changeVedioWith(selectLocalChannel, 1059, seconds);
}

void HVMemeryManagementViewController::showNoCard() {
  sdCardAlert =
      QLAlertView::initWithTitle(L("device_SDCardNoTitle"), L("device_noSDCardAlert"),
                                 std::static_pointer_cast<QLAlertViewDelegate>(me()), "", L("device_SDCardNoDesBtn"));
  // The tag leads to a branch that only hides the alert, so confirming it starts nothing.
  sdCardAlert->setTag(kNoCardTag);
  sdCardAlert->show();
}

void HVMemeryManagementViewController::backToHVSettingViewController() {
  // Pops whichever page is on top, without animation, and does nothing when this page is on no
  // stack.
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}
