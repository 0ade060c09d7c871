// Edit mode: choosing rows, select-all, all-read and delete.
#include "BizAccSDK/AccountSessionStore.h"
#include "app/alarm/AlarmKeys.h"
#include "app/alarm/HVAlarmViewController.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/AlarmLayout.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

std::shared_ptr<UIButton> barButton(const std::string& title, double size, const std::shared_ptr<UIColor>& color) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setTitle(alarms::text(title), UIControlStateNormal);
  b->setTitleColor(color, UIControlStateNormal);
  b->titleLabel()->setFont(UIFont::systemFontOfSize(size));
  return b;
}
}  // namespace

void HVAlarmViewController::creatDeleteView() {
  const CGRect b = view()->bounds();
  const bool x = alarms::isXScreen();
  const double h = x ? 84 : 50, above = x ? 164 : 114;
  deleteView = std::make_shared<UIView>(CGRectMake(0, b.size.height - above, b.size.width, h));
  deleteView->setBackgroundColor(UIColor::whiteColor());
  deleteView->setHidden(true);
  std::weak_ptr<HVAlarmViewController> weak = self();
  auto allRead = barButton("allRead", 16, alarms::rgb(33, 201, 184));
  allRead->setFrame(CGRectMake(0, 0, b.size.width / 2, 50));
  allRead->setTitleColor(alarms::rgb(33, 201, 184, 0.6), UIControlStateHighlighted);
  allRead->addAction(
      [weak](UIControl&) {
        if (auto s = weak.lock()) s->allReadBtnClick();
      },
      UIControlEventTouchUpInside);
  auto del = barButton("delete", 16, alarms::rgb(255, 95, 95));
  del->setFrame(CGRectMake(b.size.width / 2, 0, b.size.width / 2, 50));
  del->setTitleColor(alarms::rgb(255, 95, 95, 0.6), UIControlStateHighlighted);
  del->addAction(
      [weak](UIControl&) {
        if (auto s = weak.lock()) s->deleteBtnClick();
      },
      UIControlEventTouchUpInside);
  deleteView->addSubview(allRead);
  deleteView->addSubview(del);
  auto middle = std::make_shared<UIView>(CGRectMake(b.size.width / 2, 17, 0.5, 16));
  middle->setBackgroundColor(alarms::rgb(236, 238, 240));
  deleteView->addSubview(middle);
  auto top = std::make_shared<UIView>(CGRectMake(0, 0, b.size.width, 0.5));
  top->setBackgroundColor(alarms::rgb(236, 238, 240));
  deleteView->addSubview(top);
  view()->addSubview(deleteView);
}

void HVAlarmViewController::deleteClick() {
  if (auto hud = ProgressHUD::shared(); hud && hud->superview() && hud->alpha() == 1) return;
  if (calendarIsShow) {
    toast("AlarmVC_CURENTTIME_UNOPERITION");
    return;
  }
  if (handelAlarmArr.empty()) {
    ProgressHUD::dismiss();
    toast("now_noMsg");
    return;
  }
  deleteView->setHidden(false);
  view()->bringSubviewToFront(deleteView);
  deleteType = "include";
  std::weak_ptr<HVAlarmViewController> weak = self();
  selectDeleteBtn = barButton("selectAll", 15, alarms::rgb(80, 84, 88));
  selectDeleteBtn->setTitle(alarms::text("allNoSelect"), UIControlStateSelected);
  selectDeleteBtn->contentHorizontalAlignment = UIControlContentHorizontalAlignmentLeft;
  selectDeleteBtn->setFrame(CGRectMake(0, 0, defaults().stringForKey(alarms::kLanguages) == "en" ? 70 : 50, 21));
  selectDeleteBtn->setAccessibilityIdentifier("selectDeleteBtn");
  selectDeleteBtn->addAction(
      [weak](UIControl&) {
        if (auto s = weak.lock()) s->selectDeleteClick();
      },
      UIControlEventTouchUpInside);
  auto space = UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFixedSpace, nullptr);
  space->width = -5;
  // The button stands as far in as the back arrow's point it replaces: its left-aligned title at the bar's own edge
  // read 3 points from the screen's. It keeps its size; the room before it is the item's.
  auto holder = std::make_shared<UIView>(
      CGRectMake(0, 0, kSelectAllInset + selectDeleteBtn->frame().size.width, selectDeleteBtn->frame().size.height));
  holder->setBackgroundColor(UIColor::clearColor());
  auto f = selectDeleteBtn->frame();
  f.origin.x = kSelectAllInset;
  selectDeleteBtn->setFrame(f);
  holder->addSubview(selectDeleteBtn);
  navigationItem().leftBarButtonItems = {space, UIBarButtonItem::itemWithCustomView(holder)};
  overBtn = barButton("device_goup_complate", 15, alarms::rgb(80, 84, 88));
  overBtn->contentHorizontalAlignment = UIControlContentHorizontalAlignmentRight;
  overBtn->setFrame(CGRectMake(0, 0, 50, 21));
  overBtn->setAccessibilityIdentifier("overBtn");
  overBtn->addAction(
      [weak](UIControl& c) {
        if (auto s = weak.lock()) s->back(std::static_pointer_cast<UIButton>(c.shared_from_this()));
      },
      UIControlEventTouchUpInside);
  navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(overBtn)};
  if (auto nav = navigationController()) nav->refreshNavigationBar();
  dateBtn->setHidden(true);
  changeCellStatus(true);
  isEdit = true;
}

void HVAlarmViewController::eixtEdit() {
  deleteView->setHidden(true);
  isEdit = false;
  setLeftBack();
  // The calendar button was hidden on entering edit mode; it comes back with the bar's other buttons.
  dateBtn->setHidden(false);
  setRightItems();
  changeCellStatus(false);
}

void HVAlarmViewController::changeCellStatus(bool editing) {
  auto t = tableInFront();
  if (!t) return;
  for (size_t s = 0; s < handelAlarmArr.size(); ++s)
    for (size_t r = 0; r < handelAlarmArr[s].size(); ++r)
      if (auto c = std::dynamic_pointer_cast<HVAlarmInfoTableViewCell>(
              t->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(long(r), long(s)))))
        c->updateBtnStatus(editing);
}

void HVAlarmViewController::selectDeleteClick() {
  const bool on = !selectDeleteBtn->isSelected();
  for (auto& g : handelAlarmArr)
    for (auto& r : g) r->isSelected = on;
  deleteType = on ? "all" : "include";
  selectAllType = on;
  selectDeleteBtn->setSelected(on);
  reloadData();
}

void HVAlarmViewController::deleteAlarmInfoAguid(const std::string& aguid, bool status) {
  for (auto& g : handelAlarmArr)
    for (auto& r : g)
      if (r->aguid == aguid) r->isSelected = status;
}

bool HVAlarmViewController::hasDeleteAlarm() const {
  for (const auto& g : handelAlarmArr)
    for (const auto& r : g)
      if (r->isSelected) return true;
  return false;
}

void HVAlarmViewController::allReadBtnClick() {
  if (!defaults().boolForKey(alarms::kNetCon)) {
    QLKAlertHelper::shareAlertHelper().alertToastWithController(shared_from_this(), alarms::text("noNetConnect"));
    return;
  }
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = deviceGuid;
  p["type"] = std::to_string(alarmType);
  std::weak_ptr<HVAlarmViewController> weak = self();
  auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(alarms::kAlarmService, "/alarmManage/alarmAllRead.do"),
      "/alarmManage/alarmAllRead.do", p,
      [weak](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::showSuccess(alarms::text("allRead"));
        for (auto& g : s->handelAlarmArr)
          for (auto& r : g) r->isread = 1;
        s->reloadData();
      },
      [](const HVNetError& e) {
        ProgressHUD::dismiss();
        QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(e.errormsg);
      });
  if (task) addSessionDataTask(task);
}

void HVAlarmViewController::deleteBtnClick() {
  if (!hasDeleteAlarm()) {
    toast("mydev_selet_alarmMsg");
    return;
  }
  deleteAlert =
      QLAlertView::initWithTitle("", alarms::text("mydev_delete_alarmMsg"), std::weak_ptr<QLAlertViewDelegate>(self()),
                                 alarms::text("cancel"), alarms::text("sure"));
  deleteAlert->show();
}

void HVAlarmViewController::deleteAlarmPushInfo(const std::string& kind) {
  std::string items;
  const bool all = kind == "all";
  for (const auto& g : handelAlarmArr)
    for (const auto& r : g)
      if (all ? !r->isSelected : r->isSelected) items += "," + r->aguid + "_" + std::to_string(r->isread);
  if (all) {
    deleteAlarmMessage(items.empty() ? "all" : "exclude", items);
  } else {
    deleteAlarmMessage(kind, items);
  }
}

void HVAlarmViewController::deleteAlarmMessage(const std::string& kind, const std::string& aguids) {
  if (aguids.size() < 2 && deleteType == "include") {
    ProgressHUD::dismiss();
    if (selectDeleteBtn) selectDeleteBtn->setEnabled(true);
    toast("not_select_msg");
    if (isEdit) eixtEdit();
    return;
  }
  // With a day chosen, "all" and "exclude" would reach every day's alarms (the request names no day): the
  // chosen loaded alarms of that day go as an "include" list instead.
  std::string sendKind = kind, sendList = aguids.empty() ? "" : aguids.substr(1);
  if (dateStr && !dateStr->empty() && kind != "include") {
    std::string chosen;
    for (const auto& g : handelAlarmArr)
      for (const auto& r : g)
        if (r->isSelected) chosen += "," + r->aguid + "_" + std::to_string(r->isread);
    sendKind = "include";
    sendList = chosen.empty() ? "" : chosen.substr(1);
  }
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = deviceGuid;
  p["deleteType"] = sendKind;
  p["aguids"] = sendList;
  p["type"] = std::to_string(alarmType);
  std::weak_ptr<HVAlarmViewController> weak = self();
  auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(alarms::kAlarmService, "/alarmManage/alarmDeleteInfo.do"),
      "/alarmManage/alarmDeleteInfo.do", p,
      [weak](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        if (s->selectDeleteBtn) s->selectDeleteBtn->setEnabled(true);
        ProgressHUD::showSuccess(alarms::text("deleteSuccess"));
        s->getPushMsgPageWithType(false);
        s->reloadData();
        s->deleteView->setHidden(true);
        s->isEdit = false;
        s->eixtEdit();
        s->changeCellStatus(false);
      },
      [weak](const HVNetError& e) {
        if (auto s = weak.lock(); s && s->selectDeleteBtn) s->selectDeleteBtn->setEnabled(true);
        ProgressHUD::dismiss();
        QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(e.errormsg);
      });
  if (task) addSessionDataTask(task);
}
