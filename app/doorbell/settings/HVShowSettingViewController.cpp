#include "app/doorbell/settings/HVShowSettingViewController.h"

#include <algorithm>

#include "app/devices/DevSettingsUi.h"
#include "app/doorbell/settings/BellSettingsFacade.h"
#include "app/doorbell/settings/BellSettingsKeys.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"

using namespace bellset;

namespace {

const char* const kLabels[] = {"15seconds", "1minutes", "2minutes", "3minutes", "always_wait"};

int positionIn(const std::vector<std::string>& list, const std::string& text) {
  const auto it = std::find(list.begin(), list.end(), text);
  return it == list.end() ? -1 : int(it - list.begin());
}

bool debugToasts() { return NSUserDefaults::standardUserDefaults().boolForKey(kLogDebug); }

}  // namespace

bool HVShowSettingViewController::connectLibrary() const { return deviceModel && deviceModel->constyle == "1"; }

void HVShowSettingViewController::readCache() { conStyleDict = devsettings::cachedParams(deviceNumber()); }

std::vector<HVNMoreSettingPtr>& HVShowSettingViewController::arrayList() {
  if (rows_) return *rows_;
  rows_.emplace();
  rows_->push_back(makeRow("sense_icon", "sense_light", "c_setting_bBellLight_info", 4, 0, "bBellLight"));
  if (connectLibrary())
    rows_->push_back(makeRow("icon_stream_ring_lcd", "nRingAndLCD", "c_setting_nRingAndLCD_info", 4, 1, "nRingAndLCD"));
  auto screen = makeRow("waitTime_icon", "Auto_lock", "c_setting_nLCDShowTime_info", 2, 2, "nLCDShowTime");
  if (connectLibrary())
    for (const char* k : kLabels) screen->dataArr.push_back(L(k));
  rows_->push_back(screen);
  return *rows_;
}

HVNMoreSettingPtr HVShowSettingViewController::rowAt(long section) {
  auto& rows = arrayList();
  return section >= 0 && section < long(rows.size()) ? rows[size_t(section)] : nullptr;
}

void HVShowSettingViewController::viewDidLoad() {
  BellSettingPage::viewDidLoad();
  selectedIndex = 0;
  setTitle(L("doorbell_setting"));
  typeValue = connectLibrary() ? std::vector<std::string>{"15", "60", "120", "180", "-2", "-1"}
                               : std::vector<std::string>{"15", "60", "120", "180", "-1"};
  alertArray.clear();
  for (const char* k : kLabels) alertArray.push_back(L(k));
  arrayList();
  if (connectLibrary())
    getCatSupportOperation();
  else
    getCatShowInfo();
}

void HVShowSettingViewController::viewWillAppear(bool animated) {
  BellSettingPage::viewWillAppear(animated);
  if (connectLibrary()) readCache();
}

void HVShowSettingViewController::viewWillDisappear(bool animated) {
  BellSettingPage::viewWillDisappear(animated);
  if (languageAlert) languageAlert->hide();
  if (waitTimeAlert) waitTimeAlert->hide();
}

void HVShowSettingViewController::getCatSupportOperation() {
  readCache();
  // Only the features the viewer has: a key it lacks, or holds as -1, takes its row away.
  auto& rows = arrayList();
  std::vector<HVNMoreSettingPtr> kept;
  for (const auto& r : rows) {
    const Json::Value& v = devsettings::member(conStyleDict, r->operationName.c_str());
    if (v.isNull() || intOf(v, -1) == -1) continue;
    r->isOpen = intOf(v, 0) > 0;
    kept.push_back(r);
  }
  rows = kept;
}

void HVShowSettingViewController::getCatShowInfo() {
  ProgressHUD::show(L("device_connecting"), false);
  takeReceiver();
  BellSettingsFacade::shared()->remoteOperationDeviceInfoCat(selectLocalChannel, kClassicDisplayRead, "");
  // The read ends by its answer or the count-down, so an unanswered read never holds the page.
  startCountdown();
}

std::string HVShowSettingViewController::screenTimeText() {
  if (connectLibrary()) {
    long v = recordInt(conStyleDict, "nLCDShowTime");
    if (v > 180) v = -2;
    const int pos = v >= 0 && v <= long(alertArray.size()) ? int(v) : positionIn(typeValue, std::to_string(v));
    return pos >= 0 && pos < int(alertArray.size()) ? alertArray[size_t(pos)] : "";
  }
  const int pos = positionIn(typeValue, devsettings::textValue(devsettings::member(showInfo, "nSuspendTime")));
  selectedIndex = pos;
  return pos >= 0 && pos < int(alertArray.size()) ? alertArray[size_t(pos)] : "";
}

long HVShowSettingViewController::numberOfSectionsInTableView(UITableView&) { return long(arrayList().size()); }

double HVShowSettingViewController::tableViewHeightForHeaderInSection(UITableView&, long section) {
  return section == 0 ? 1e-7 : unit() * 24;
}

std::shared_ptr<UIView> HVShowSettingViewController::tableViewViewForHeaderInSection(UITableView&, long section) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, section == 0 ? 0 : unit() * 24));
  v->setBackgroundColor(section == 0 ? UIColor::whiteColor()
                                     : UIColor::colorWithRed(247 / 255.0, 248 / 255.0, 249 / 255.0, 1));
  return v;
}

std::shared_ptr<UITableViewCell> HVShowSettingViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                             NSIndexPath path) {
  auto row = rowAt(path.section + path.row);
  if (!row) return std::make_shared<UITableViewCell>();
  if (connectLibrary()) readCache();
  if (row->type == 4)
    row->isOpen = recordBool(connectLibrary() ? conStyleDict : showInfo, row->operationName.c_str());
  else
    row->detailText = screenTimeText();
  auto cell = rowCell(table, *row, path);
  cell->HeadlineImageView->setHidden(true);
  cell->BlineImageView->setHidden(path.section != long(arrayList().size()) - 1);
  return cell;
}

void HVShowSettingViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  auto row = rowAt(path.section + path.row);
  if (!row) return;
  if (row->operationName == "nRingAndLCD" || row->operationName == "bBellLight") {
    switchRow(row, !row->isOpen);
    return tableView()->reloadData();
  }
  if (connectLibrary() && row->type == 2) return showList(row);
  if (!connectLibrary() && path.section == long(arrayList().size()) - 1) {
    auto self =
        std::static_pointer_cast<QLAlertViewDelegate>(std::static_pointer_cast<BellSettingPage>(shared_from_this()));
    waitTimeAlert = QLAlertView::initWithTableView("", "", self, alertArray, selectedIndex, L("cancel"), L("confirm"));
    waitTimeAlert->setTag(kWaitTimeTag);
    waitTimeAlert->show();
  }
}

void HVShowSettingViewController::changeBtnStatus(bool isOn, NSIndexPath indexPath) {
  auto row = rowAt(indexPath.section + indexPath.row);
  if (row && (row->operationName == "nRingAndLCD" || row->operationName == "bBellLight")) switchRow(row, isOn);
}

void HVShowSettingViewController::switchRow(const HVNMoreSettingPtr& row, bool on) {
  row->isOpen = on;
  if (row->operationName == "bBellLight") return gotoChangeBelllightWithStatus(on);
  ProgressHUD::show(L("device_connecting"), false);
  takeReceiver();
  BellSettingsFacade::shared()->QLKSendOperation(selectLocalChannel, kRingWithScreen, on ? 1 : 0);
  startCountdown();
}

void HVShowSettingViewController::gotoChangeBelllightWithStatus(bool on) {
  ProgressHUD::show(L("device_connecting"), false);
  takeReceiver();
  startCountdown();
  auto facade = BellSettingsFacade::shared();
  if (connectLibrary())
    facade->QLKSendOperation(selectLocalChannel, kBellLight, on ? 1 : 0);
  else
    facade->remoteOperationDeviceInfoCat(selectLocalChannel, kRingWithScreen, on ? "bBellLight=1" : "bBellLight=0");
}

void HVShowSettingViewController::showList(const HVNMoreSettingPtr& row) {
  const long v = recordInt(conStyleDict, row->operationName.c_str());
  selectedIndex = positionIn(typeValue, std::to_string(v));
  if (row->dataArr.size() <= 2) selectedIndex = int32_t(v);
  operationType = row->operationName;
  auto self =
      std::static_pointer_cast<QLAlertViewDelegate>(std::static_pointer_cast<BellSettingPage>(shared_from_this()));
  languageAlert = QLAlertView::initWithTableView("", "", self, row->dataArr, selectedIndex, L("cancel"), L("confirm"));
  languageAlert->setTag(kLanguageTag);
  languageAlert->show();
}

void HVShowSettingViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                                int selectIndex, const std::string&, int) {
  const long tag = alert.tag();
  if (index != 1 || (tag != kLanguageTag && tag != kWaitTimeTag)) return;
  alert.hide();
  // A list confirmed with nothing chosen sends nothing.
  if (selectIndex < 0 || selectIndex >= int(alertArray.size()) || selectIndex >= int(typeValue.size())) return;
  const std::string chosen = typeValue[size_t(selectIndex)];
  ProgressHUD::show(L("Operation_setting"), false);
  takeReceiver();
  auto facade = BellSettingsFacade::shared();
  if (connectLibrary()) {
    if (operationType != "nLCDShowTime") return ProgressHUD::dismiss();
    suspendTime = int32_t(intOf(Json::Value(chosen), 0));
    facade->QLKSendOperation(selectLocalChannel, kScreenTime, suspendTime);
  } else {
    facade->remoteOperationDeviceInfoCat(selectLocalChannel, kLanguage, "nSuspendTime=" + chosen);
  }
  startCountdown();
}

void HVShowSettingViewController::updateDeviceInfoDict(const std::string& key, const std::string& value) {
  conStyleDict = devsettings::cachedParams(deviceNumber());
  conStyleDict[key] = value;
  devsettings::storeParams(deviceNumber(), conStyleDict);
}

void HVShowSettingViewController::handleReply(int code, const Json::Value& reply) {
  if (!connectLibrary() || (code != kBellLight && code != kRingWithScreen && code != kScreenTime)) return;
  destroyTimer();
  const bool done = resultOf(reply) == 1;
  if (code == kScreenTime) {
    if (done) {
      updateDeviceInfoDict("nLCDShowTime", std::to_string(suspendTime));
      ProgressHUD::showSuccess(L("settingSuccess"));
    } else {
      ProgressHUD::dismiss();
      if (debugToasts()) devsettings::toast("设置失败");
    }
    readCache();
    return tableView()->reloadData();
  }
  const std::string key = code == kBellLight ? "bBellLight" : "nRingAndLCD";
  if (done) {
    // The cache holds the state before the change: the viewer now has the other one.
    updateDeviceInfoDict(key, recordBool(devsettings::cachedParams(deviceNumber()), key.c_str()) ? "0" : "1");
    ProgressHUD::showSuccess(L("settingSuccess"));
  } else {
    ProgressHUD::dismiss();
    if (debugToasts()) devsettings::toast("设置失败,请重新连接视频在进行设置");
  }
  tableView()->reloadData();
}

void HVShowSettingViewController::nbrNetWorkHelpTextChatCallBack(int, int code, const Json::Value& payload) {
  const Json::Value copy = payload;
  auto weak = weakPage();
  dispatch_async(dispatch_get_main_queue(), [weak, code, copy] {
    if (auto s = std::static_pointer_cast<HVShowSettingViewController>(weak.lock())) s->handleDisplay(code, copy);
  });
}

void HVShowSettingViewController::handleDisplay(int code, const Json::Value& payload) {
  if (connectLibrary()) return;
  ProgressHUD::dismiss();
  if (code != kClassicDisplayRead) return;
  destroyTimer();
  showInfo = payload.isObject() ? payload : Json::Value(Json::objectValue);
  tableView()->reloadData();
}
