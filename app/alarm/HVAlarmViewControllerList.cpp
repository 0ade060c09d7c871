// Loading, paging, grouping by day, refreshing, switching lists by swiping and live insertion of pushed
// alarms.
#include <algorithm>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/alarm/AlarmKeys.h"
#include "app/alarm/HVAlarmViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/AlarmLayout.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/calendar.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
constexpr Json::ArrayIndex kPageSize = 15;
}  // namespace

void HVAlarmViewController::updateNoData() {
  auto table = tableInFront();
  auto note = alarmType == 0 ? noDataView : hlsNoDataView;
  if (note) note->setHidden(!handelAlarmArr.empty());
  // "All alarms are loaded" is said only once the list's last page came back short, and then the pull-up footer
  // says nothing: neither an invitation to pull nor, when pulled all the same (it still asks for a page, which may
  // have come since), "Loading more…" beside it. The two never say opposite things under one list.
  const bool all = allLoaded_[alarmType != 0 ? 1 : 0];
  if (table && table->tableFooterView()) table->tableFooterView()->setHidden(handelAlarmArr.empty() || !all);
  if (auto f = alarmType != 0 ? hlsFooter : footer) {
    f->setTitleForState(all ? "" : footerIdleTitle_, PullRefreshStateIdle);
    f->setTitleForState(all ? "" : footerLoadingTitle_, PullRefreshStateRefreshing);
  }
}

void HVAlarmViewController::getPushMsgPageWithType(bool more) {
  long& page = alarmType != 0 ? currentCloudPage : currentPage;
  if (more) {
    ++page;
  } else {
    page = 1;
    ++listGeneration_;
  }
  if (!defaults().boolForKey(alarms::kNetCon)) {
    ProgressHUD::showSuccess(alarms::text("noNetConnect"));
    if (auto t = tableInFront()) t->reloadData();
    showWait = false;
    updateNoData();
    // Nothing went out: the page asked for was not loaded, so the next pull asks for it again.
    if (more) --page;
    return;
  }
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = deviceGuid;
  p["pageSize"] = Json::UInt(kPageSize);
  p["pageNum"] = Json::Int64(alarmType == 1 ? currentCloudPage : currentPage);
  p["type"] = std::to_string(alarmType);
  if (dateStr) p["atime"] = *dateStr;
  // What the reply must still find in front to be shown: its kind, its day and the first page it belongs to.
  const long kind = alarmType;
  const std::optional<std::string> day = dateStr;
  const unsigned long generation = listGeneration_;
  std::weak_ptr<HVAlarmViewController> weak = self();
  auto belongs = [kind, day, generation](const HVAlarmViewController& s) {
    return s.alarmType == kind && s.dateStr == day && s.listGeneration_ == generation;
  };
  auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(alarms::kAlarmService, "/alarmManage/alarmListData.do"),
      "/alarmManage/alarmListData.do", p,
      [weak, more, kind, belongs](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        // A late reply: the list in front is another kind's, another day's, or was asked for again since; that
        // request's own reply fills it.
        if (!belongs(*s)) return;
        s->showWait = false;
        if (!more) {
          s->alarmInfoArr.clear();
          s->handelAlarmArr.clear();
        }
        if (!data.isArray()) {
          // A text in place of the list: nothing to show, and no rows that no longer exist.
          if (auto t = s->tableInFront()) t->reloadData();
          s->updateNoData();
          return;
        }
        if (more && data.empty()) {
          long& pg = kind != 0 ? s->currentCloudPage : s->currentPage;
          --pg;
        }
        s->allLoaded_[kind != 0 ? 1 : 0] = data.size() < kPageSize;
        for (const auto& item : data) {
          if (!item.isObject()) continue;
          auto r = HVAlarmModel::fromDictionary(item);
          r->isSelected = s->selectAllType;
          s->alarmInfoArr.push_back(r);
        }
        s->handleAlarmInfo(s->alarmInfoArr);
        if (auto t = s->tableInFront()) t->reloadData();
        s->updateNoData();
      },
      [weak, more, kind, belongs](const HVNetError& e) {
        auto s = weak.lock();
        if (!s || !belongs(*s)) return;
        s->showWait = false;
        // The page did not arrive: the next request for more asks for it again.
        if (more) {
          long& pg = kind != 0 ? s->currentCloudPage : s->currentPage;
          --pg;
        }
        if (defaults().boolForKey(alarms::kHVAlarm)) {
          const std::string msg = e.errormsg;
          dispatch_async(dispatch_get_main_queue(), [msg] {
            ProgressHUD::dismiss();
            QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(msg);
          });
        }
      });
  if (task) addSessionDataTask(task);
}

void HVAlarmViewController::getPushMsgPageDate() {
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = deviceGuid;
  std::weak_ptr<HVAlarmViewController> weak = self();
  auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(alarms::kAlarmService, "/alarmManage/alarmtList.do"),
      "/alarmManage/alarmListData.do", p,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        s->dateList.clear();
        if (data.isArray())
          for (const auto& d : data)
            if (d.isString()) s->dateList.push_back(safe::text(d).value_or(""));
        if (s->hVCalendarView) s->hVCalendarView->setDateList(s->dateList);
      },
      [](const HVNetError&) {});
  if (task) addSessionDataTask(task);
}

bool HVAlarmViewController::isExistInHandleArr(const std::string& atss) const {
  for (const auto& g : handelAlarmArr)
    for (const auto& r : g)
      if (r->atss == atss) return true;
  return false;
}

void HVAlarmViewController::handleAlarmInfo(std::vector<std::shared_ptr<HVAlarmModel>>& q) {
  while (!q.empty()) {
    const std::string d = q.front()->dateText();
    std::vector<std::shared_ptr<HVAlarmModel>> g;
    for (auto it = q.begin(); it != q.end();) {
      if ((*it)->dateText() == d) {
        if (!isExistInHandleArr((*it)->atss)) g.push_back(*it);
        it = q.erase(it);
      } else {
        ++it;
      }
    }
    if (g.empty()) continue;
    if (handelAlarmArr.empty()) {
      handelAlarmArr.push_back(std::move(g));
      continue;
    }
    bool joined = false;
    for (auto& group : handelAlarmArr) {
      if (group.front()->dateText() != d) continue;
      for (auto& r : g)
        if (!isExistInHandleArr(r->atss)) group.push_back(r);
      joined = true;
      break;
    }
    if (!joined) handelAlarmArr.push_back(std::move(g));
  }
}

void HVAlarmViewController::reloadData() {
  if (auto t = tableInFront()) t->reloadData();
}

void HVAlarmViewController::refreshList() {
  auto app = AppDelegate::shared();
  if (!app || app->xVc.lock().get() != this) return;
  const Json::Value dict = defaults().dictionaryForKey(alarms::kAlarmDict);
  auto record = HVAlarmModel::fromDictionary(dict);
  const long a = record->atypeValue();
  if (a >= 100 && a <= 199) {
    if (alarmType == 0) return;
  } else if (a != 200) {
    if (alarmType == 1) return;
  }
  if (isEdit || !defaults().boolForKey(alarms::kHVAlarm)) return;
  if (defaults().stringForKey(alarms::kRefreshDeviceGuid) != deviceGuid) return;
  if (dateStr && !dateStr->empty() && record->dateText() != *dateStr) return;
  auto note = alarmType == 0 ? noDataView : hlsNoDataView;
  if (note) note->setHidden(true);
  if (isExistInHandleArr(record->atss)) return;
  if (handelAlarmArr.empty()) {
    handelAlarmArr.push_back({record});
  } else if (handelAlarmArr.front().front()->dateText() == record->dateText()) {
    handelAlarmArr.front().insert(handelAlarmArr.front().begin(), record);
  } else {
    handelAlarmArr.insert(handelAlarmArr.begin(), {record});
  }
  std::weak_ptr<HVAlarmViewController> weak = self();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC / 2), dispatch_get_main_queue(), [weak] {
    if (auto s = weak.lock()) s->reloadData();
  });
}

void HVAlarmViewController::initRefresh() {
  std::weak_ptr<HVAlarmViewController> weak = self();
  // Each table's header and footer act for the list in front only. A table behind can still meet its end and
  // start its footer (the device list left at its last rows as the cloud list comes in front); the request and
  // the end step would then be the list in front's, so it would load the other list's next page and say
  // "Loading more…" for ever. It ends at once instead, loading nothing.
  auto behind = [](HVAlarmViewController& s, long kind) {
    if ((kind != 0) == (s.alarmType != 0)) return false;
    if (auto h = kind == 0 ? s.header : s.hlsHeader) h->endRefreshing();
    if (auto f = kind == 0 ? s.footer : s.hlsFooter) f->endRefreshing();
    return true;
  };
  auto headerAction = [weak, behind](long kind) {
    if (auto s = weak.lock(); s && !behind(*s, kind)) s->headerRefreshingData();
  };
  auto footerAction = [weak, behind](long kind) {
    if (auto s = weak.lock(); s && !behind(*s, kind)) s->footerRefreshingData();
  };
  std::vector<std::shared_ptr<UIImage>> idle, refreshing;
  auto numbered = [](char letter, int i) {
    std::string name(1, letter);
    name += std::to_string(i);
    return UIImage::imageNamed(name);
  };
  for (int i = 1; i <= 18; ++i) idle.push_back(numbered('p', i));
  for (int i = 1; i <= 42; ++i) refreshing.push_back(numbered('r', i));
  auto makeHeader = [&](const std::shared_ptr<UITableView>& t, long kind) {
    auto h = std::make_shared<PullRefreshHeader>([headerAction, kind] { headerAction(kind); });
    h->setImagesForState(idle, PullRefreshStateIdle);
    h->setImagesForState(refreshing, PullRefreshStateRefreshing);
    h->setTitleForState(alarms::text("pull_to_refresh"), PullRefreshStatePulling);
    h->setTitleForState(alarms::text("refreshing"), PullRefreshStateRefreshing);
    h->setBackgroundColor(UIColor::whiteColor());
    h->attachTo(t);
    return h;
  };
  auto makeFooter = [&](const std::shared_ptr<UITableView>& t, long kind) {
    auto f = std::make_shared<PullRefreshFooter>([footerAction, kind] { footerAction(kind); });
    // Its words read as the end-of-list line that takes its place once every alarm is listed.
    f->stateLabel()->setFont(UIFont::systemFontOfSize(12));
    f->stateLabel()->setTextColor(hintColor());
    f->attachTo(t);
    return f;
  };
  header = makeHeader(alarmTableView, 0);
  hlsHeader = makeHeader(hlsAlarmTableView, 1);
  footer = makeFooter(alarmTableView, 0);
  hlsFooter = makeFooter(hlsAlarmTableView, 1);
  footerIdleTitle_ = footer->titleForState(PullRefreshStateIdle);
  footerLoadingTitle_ = footer->titleForState(PullRefreshStateRefreshing);
}

void HVAlarmViewController::headerRefreshingData() {
  std::weak_ptr<HVAlarmViewController> weak = self();
  auto schedule = [this, weak] {
    if (endRefreshTimer_) endRefreshTimer_->invalidate();
    endRefreshTimer_ = NSTimer::scheduledTimerWithTimeInterval(1, false, [weak](const std::shared_ptr<NSTimer>&) {
      if (auto s = weak.lock()) s->testEndRefreshing();
    });
  };
  if (isEdit) {
    schedule();
    return;
  }
  getPushMsgPageWithType(false);
  if (auto t = tableInFront()) t->setUserInteractionEnabled(false);
  schedule();
}

void HVAlarmViewController::footerRefreshingData() {
  getPushMsgPageWithType(true);
  std::weak_ptr<HVAlarmViewController> weak = self();
  if (endRefreshTimer_) endRefreshTimer_->invalidate();
  endRefreshTimer_ = NSTimer::scheduledTimerWithTimeInterval(1, false, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->testEndRefreshing();
  });
}

void HVAlarmViewController::testEndRefreshing() {
  endRefreshTimer_.reset();
  // The list in front may have changed since the refresh began (a title tapped or the pager swiped within the
  // second): ending only the table now in front would leave the other one saying "Loading more…" under its
  // end-of-list label, and taking no touches, for good. Ending one that is not refreshing does nothing.
  for (const auto& h : {header, hlsHeader})
    if (h) h->endRefreshing();
  for (const auto& f : {footer, hlsFooter})
    if (f) f->endRefreshing();
  for (const auto& t : {alarmTableView, hlsAlarmTableView})
    if (t) t->setUserInteractionEnabled(true);
}

std::shared_ptr<HVAlarmModel> HVAlarmViewController::recordAt(long section, long row) const {
  if (section < 0 || size_t(section) >= handelAlarmArr.size()) return nullptr;
  const auto& g = handelAlarmArr[size_t(section)];
  if (row < 0 || size_t(row) >= g.size()) return nullptr;
  return g[size_t(row)];
}

long HVAlarmViewController::numberOfSectionsInTableView(UITableView&) { return long(handelAlarmArr.size()); }

long HVAlarmViewController::tableViewNumberOfRowsInSection(UITableView&, long section) {
  if (section < 0 || size_t(section) >= handelAlarmArr.size()) return 0;
  return long(handelAlarmArr[size_t(section)].size());
}

double HVAlarmViewController::rowHeight() const {
  const double s = alarms::shortSide();
  if (haveImageView) return s * 200 / 720 * 67 / 100 + 24;
  const auto& px = UIScreen::mainScreen().currentMode().size;
  const bool smallScreen = px.width == 640 && (px.height == 960 || px.height == 1136);
  const bool pad = UIDevice::currentDevice().model().find("iPad") != std::string::npos;
  return defaults().stringForKey(alarms::kLanguages) == "en" && (smallScreen || pad) ? 106 : 96;
}

double HVAlarmViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return rowHeight(); }

double HVAlarmViewController::tableViewHeightForHeaderInSection(UITableView&, long) { return 60; }

std::string HVAlarmViewController::headerTextFor(const std::string& atss) {
  NSDateFormatter f;
  f.setDateFormat("yyyy-MM-dd HH:mm:ss");
  auto when = f.dateFromString(atss);
  if (!when) return "";
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const long wd = NSCalendar::currentCalendar()->component(NSCalendarUnitWeekday, *when);
  if (wd < 1 || wd > 7) return "";
  return HVAlarmModel::dateOf(atss) + "  " + alarms::text(kDays[wd - 1]);
}

std::shared_ptr<UIView> HVAlarmViewController::tableViewViewForHeaderInSection(UITableView&, long section) {
  const double w = view()->bounds().size.width;
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, w, 60));
  v->setBackgroundColor(UIColor::whiteColor());
  auto l = std::make_shared<UILabel>(CGRectMake(alarms::shortSide() * 50 / 720, 30, w - 30, 18));
  l->setFont(UIFont::systemFontOfSize(13));
  l->setTextColor(alarms::rgb(110, 114, 118));
  if (auto r = recordAt(section, 0)) l->setText(headerTextFor(r->atss));
  v->addSubview(l);
  return v;
}

std::string HVAlarmViewController::rowDeviceName() const {
  if (gateWayModel) {
    auto& g = *gateWayModel;
    return g.deviceName() == g.deviceGuid ? alarms::text("smart_lock") : g.deviceName();
  }
  return deviceModel ? deviceModel->deviceName() : "";
}

std::shared_ptr<UITableViewCell> HVAlarmViewController::tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                                       NSIndexPath indexPath) {
  auto cell =
      std::static_pointer_cast<HVAlarmInfoTableViewCell>(tableView.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) cell = std::make_shared<HVAlarmInfoTableViewCell>("cellIndentifiy");
  cell->initCell();
  cell->select->setHidden(!isEdit);
  cell->isGateWayDevice = isGateWayDevice;
  cell->setMessage(recordAt(indexPath.section, indexPath.row), view()->bounds().size.width, rowHeight(),
                   rowDeviceName(), alarmType, DeviceInfoModel::textInt(permission), isEdit, haveImageView,
                   indexPath.row);
  cell->deleteDelegate = std::weak_ptr<HVDeleteAlarmInfoDelegate>(self());
  return cell;
}

void HVAlarmViewController::scrollViewDidScroll(UIScrollView& scrollView) {
  if (&scrollView != backScrollView.get() || !orderImageView || !picLabel) return;
  const double w = view()->bounds().size.width, h = backScrollView->frame().size.height;
  alarmTableView->setFrame(CGRectMake(0, 0, w, h));
  hlsAlarmTableView->setFrame(CGRectMake(w, 0, w, h));
  CGRect f = orderImageView->frame();
  const double a = picLabel->frame().origin.x + picLabel->frame().size.width / 2;
  const double b = videoLabel->frame().origin.x + videoLabel->frame().size.width / 2;
  const double cx = a + (b - a) * scrollView.contentOffset().x / w;
  f.origin.x = cx - f.size.width / 2;
  orderImageView->setFrame(f);
}

void HVAlarmViewController::scrollViewDidEndDecelerating(UIScrollView& scrollView) {
  if (&scrollView != backScrollView.get()) return;
  alarmType = scrollView.contentOffset().x < view()->bounds().size.width ? 0 : 1;
  moveMarker(true);
  getPushMsgPageWithType(false);
  if (isEdit) eixtEdit();
}
