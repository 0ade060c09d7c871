#include "app/gateway/HVOneSelfGateIntelligentLockSettingAlarmTimeTControllerTableViewController.h"

#include "app/gateway/GateWaySettingTableViewCell.h"
#include "app/gateway/GatewayKeys.h"
#include "app/gateway/GatewayRequests.h"
#include "app/gateway/GatewayUi.h"
#include "app/gateway/GatewayWeb.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/date_formatter.h"
#include "platform/uikit/view_controller.h"

using namespace gateway;

using TimePage = HVOneSelfGateIntelligentLockSettingAlarmTimeTControllerTableViewController;

namespace {
// "HH:mm:ss" with hours 00-23, minutes and seconds 00-59.
bool isTimeOfDay(const std::string& t) {
  if (t.size() != 8 || t[2] != ':' || t[5] != ':') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7})
    if (t[i] < '0' || t[i] > '9') return false;
  auto two = [&](size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
  return two(0) < 24 && two(3) < 60 && two(6) < 60;
}
}  // namespace

std::shared_ptr<TimePage> TimePage::me() { return std::static_pointer_cast<TimePage>(shared_from_this()); }

void TimePage::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  setTitle(L("ProductManagementIntelligentDoorLockSettingAlarmTime"));
  view()->setBackgroundColor(UIColor::whiteColor());
  tableView()->separatorStyle = 0;
  selectedIndex = 0;
  startTime = kDayStart;
  endTime = kDayEnd;
  if (!deviceInfo) deviceInfo = std::make_shared<OneSelfDeviceModel>();
  navigationItem().setRightBarButtonItem(UIBarButtonItem::itemWithTitle(L("save"), me(), &TimePage::submitBtnClick));
  buildRows();
  getLockTime();
}

void TimePage::viewWillDisappear(bool animated) {
  BaseTableViewController::viewWillDisappear(animated);
  if (showTimeAlert) showTimeAlert->hide();
}

void TimePage::getLockTime() {
  std::weak_ptr<TimePage> weak = me();
  requestLockTime(deviceInfo->IEEE, [weak](const Json::Value& data) {
    auto s = weak.lock();
    if (!s) return;
    std::string start = textOf(data, "startTime"), end = textOf(data, "endTime");
    // A stored time that is no time of day ("99:99:99") shows, and so is saved back, as the whole day.
    if ((!start.empty() && !isTimeOfDay(start)) || (!end.empty() && !isTimeOfDay(end))) {
      start = kDayStart;
      end = kDayEnd;
    }
    // All day is judged before the defaults fill in: a lock with no stored window shows the switch off.
    s->allDay = start == kDayStart && end == kDayEnd;
    s->startTime = start.empty() ? kDayStart : start;
    s->endTime = end.empty() ? kDayEnd : end;
    s->buildRows();
    s->tableView()->reloadData();
  });
}

void TimePage::buildRows() {
  auto allDayRow = HVSelectAddTypeModel::make("全天防护", L("打开后可以全天接收报警"), 6);
  allDayRow->switchOpen = allDay;
  arrayList = {allDayRow, HVSelectAddTypeModel::make("startTime", startTime, 5),
               HVSelectAddTypeModel::make("endTime", endTime, 5)};
}

double TimePage::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return rowHeight(); }

std::shared_ptr<UIView> TimePage::tableViewViewForHeaderInSection(UITableView&, long section) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, section == 1 ? 12 : 0));
  v->setBackgroundColor(UIColor::whiteColor());
  return v;
}

std::shared_ptr<UITableViewCell> TimePage::tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) {
  auto cell =
      std::dynamic_pointer_cast<GateWaySettingTableViewCell>(table.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) cell = std::make_shared<GateWaySettingTableViewCell>("cellIndentifiy");
  const size_t at = static_cast<size_t>(path.section + path.row);
  if (at >= arrayList.size()) return cell;
  cell->initContentCells(*arrayList[at], view()->bounds().size.width, rowHeight(), path.row);
  if (path.section == 0 && cell->checkBtn) {
    cell->checkBtn->setSelected(allDay);
    cell->checkBtn->addTarget(me(), &TimePage::allDayBtnClick, UIControlEventTouchUpInside);
  }
  return cell;
}

void TimePage::allDayBtnClick(const std::shared_ptr<UIButton>& sender) {
  startTime = kDayStart;
  endTime = kDayEnd;
  const bool on = !(sender && sender->isSelected());
  if (sender) sender->setSelected(on);
  allDay = on;
  buildRows();
  tableView()->reloadData();
}

void TimePage::tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) {
  table.deselectRowAtIndexPath(path, false);
  if (path.section == 1 && (path.row == 0 || path.row == 1)) showTimerPickerWithIndex(static_cast<int>(path.row));
}

void TimePage::showTimerPickerWithIndex(int index) {
  selectedIndex = index;
  NSDateFormatter f;
  f.setDateFormat("HH:mm:ss");
  const auto date = f.dateFromString(index == 0 ? startTime : endTime);
  showTimeAlert =
      QLAlertView::initWithTimePicker(L("protect_timeSetting"), 1, "", date,
                                      std::static_pointer_cast<QLAlertViewDelegate>(me()), L("cancel"), L("confirm"));
  showTimeAlert->setTag(101);
  showTimeAlert->show();
}

void TimePage::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&, int,
                                             const std::string& time, int) {
  if (alert.tag() != 101 || index != 1) return;
  alert.hide();
  if (time.empty()) return;
  (selectedIndex == 0 ? startTime : endTime) = time + ":00";
  buildRows();
  tableView()->reloadData();
}

void TimePage::submitBtnClick() {
  ProgressHUD::show("");
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["deviceGuid"] = deviceInfo->IEEE;
  p["startTime"] = startTime;
  p["endTime"] = endTime;
  std::weak_ptr<TimePage> weak = me();
  const std::string start = startTime, end = endTime;
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      serviceURL(kThirdService, kModifyLockTimePath), kModifyLockTimePath, p,
      [weak, start, end](const Json::Value&) {
        ProgressHUD::showSuccess(L("settingSuccess"));
        auto s = weak.lock();
        if (!s) return;
        if (auto d = s->delegate.lock())
          d->HVOneSelfGateIntelligentDoorLockSettingAlarmTimeTableViewControllerClickWithStartTime(start, end);
        if (auto nav = s->navigationController()) nav->popViewControllerAnimated(false);
      },
      [](const HVNetError& e) { ProgressHUD::showSuccess(e.errormsg); });
}
