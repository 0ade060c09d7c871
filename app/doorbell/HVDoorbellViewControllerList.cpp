// The four lists: pages from the alarm service, the day's counts, the days that have alarms, pull-to-refresh and
// load-more, pushes of the door bell; the alarm pictures and read marks.
#include <algorithm>
#include <cstdint>
#include <set>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/doorbell/BellCallCommon.h"
#include "app/doorbell/DoorbellKeys.h"
#include "app/doorbell/HVDoorbellViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/AlarmLayout.h"
#include "app/uikit/Base64Helper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKSystemUtility.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/url_session.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {

// Kept as a function so that every read goes through the shared defaults object.
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

using bellcall::textOf;

// A count the service sends is shown as a whole number of alarms; anything else shows as a missing count does.
std::string countText(const Json::Value& dict, const char* key) {
  // The range 0 to INT64_MAX rejects a negative count, which leaves the label blank: 12 gives
  // "12", while -1 or an absent key gives "".
  const auto n = safe::integer<int64_t>(safe::objectForKey(dict, key), 0, INT64_MAX);
  return n ? std::to_string(*n) : "";
}

// A count label raised by one alarm: its text read as a count (nothing, or a text that is no count, as 0) plus
// one, held at the largest count rather than wrapping round to a negative one.
std::string raisedCount(const std::string& text) {
  // The label text is wrapped in a Json::Value so that it passes the same range check as a count
  // from the service: "7" becomes "8", and an empty label becomes "1".
  const auto n = safe::integer<int64_t>(Json::Value(text), 0, INT64_MAX);
  const int64_t v = n.value_or(0);
  return std::to_string(v == INT64_MAX ? v : v + 1);
}

// Searching backwards from position 0 can only match at the very start, so the rest of the string
// is not scanned.
bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// Only web addresses are fetched: the address comes from a server, and another scheme would read a local file.
bool isWebAddress(const std::string& u) { return startsWith(u, "http://") || startsWith(u, "https://"); }

}  // namespace

// Maps a list number to its records: 0 all, 1 move, 2 bell, and everything else the destroy list.
// It returns a reference, so callers change the member itself. The same numbering runs through
// pageOf, tableOf, headers, footers and selectIndex, and has to stay in step in all of them.
std::vector<std::shared_ptr<HVAlarmModel>>& HVDoorbellViewController::listOf(long kind) {
  switch (kind) {
    case 0:
      return allAlarmArr;
    case 1:
      return moveAlarmArr;
    case 2:
      return bellAlarmArr;
    default:
      return destroyAlarmArr;
  }
}

// Returned by reference because preparePage both reads and resets the counter through it. Like
// listOf, a number outside 0 to 2 falls to the last list, so callers check the range first.
long& HVDoorbellViewController::pageOf(long kind) {
  switch (kind) {
    case 0:
      return allCurrentPage;
    case 1:
      return moveCurrentPage;
    case 2:
      return bellCurrentPage;
    default:
      return destroyCurrentPage;
  }
}

// Unlike listOf and pageOf, an unknown number gives null here, and a table not yet created is null
// as well. Callers therefore test the result before using it.
std::shared_ptr<UITableView> HVDoorbellViewController::tableOf(long kind) const {
  switch (kind) {
    case 0:
      return oneTableView;
    case 1:
      return secondTableView;
    case 2:
      return threeTableView;
    case 3:
      return fourTableView;
    default:
      return nullptr;
  }
}

// Compares addresses, not contents. A table that is none of the first three counts as 3, so this
// must only be asked about the screen's own tables.
long HVDoorbellViewController::kindOfTable(const UITableView& table) const {
  if (&table == oneTableView.get()) return 0;
  if (&table == secondTableView.get()) return 1;
  if (&table == threeTableView.get()) return 2;
  return 3;
}

// The rows are reloaded first because the footer is placed from the content height, which depends
// on them. A table 900 points tall in content puts its footer at y = 900.
void HVDoorbellViewController::reloadTable(long kind) {
  auto t = tableOf(kind);
  if (!t) return;
  t->reloadData();
  // The load-more footer sits below the rows; it follows the rows itself only while the table scrolls.
  if (kind >= 0 && size_t(kind) < footers.size()) {
    auto& f = footers[size_t(kind)];
    f->setFrame(CGRectMake(0, t->contentSize().height, t->bounds().size.width, f->frame().size.height));
  }
}

// Must be called for the tables in list order, 0 to 3: headers and footers are appended here and
// later looked up by list number. The callbacks hold the controller weakly because the controller
// owns the headers and footers, and a strong capture would keep both alive for ever.
void HVDoorbellViewController::addRefresh(const std::shared_ptr<UITableView>& table) {
  std::weak_ptr<HVDoorbellViewController> weak = self();
  std::vector<std::shared_ptr<UIImage>> idle, refreshing;
  // The frames are named from 1, so the idle animation is p1 to p18 and the refreshing one r1 to
  // r42.
  for (int i = 1; i <= 18; ++i) idle.push_back(UIImage::imageNamed(std::string("p") + std::to_string(i)));
  for (int i = 1; i <= 42; ++i) refreshing.push_back(UIImage::imageNamed(std::string("r") + std::to_string(i)));
  auto h = std::make_shared<PullRefreshHeader>([weak] {
    if (auto s = weak.lock()) s->headerRefreshingData();
  });
  h->setImagesForState(idle, PullRefreshStateIdle);
  h->setImagesForState(refreshing, PullRefreshStateRefreshing);
  h->setTitleForState(alarms::text("pull_to_refresh"), PullRefreshStatePulling);
  h->setTitleForState(alarms::text("refreshing"), PullRefreshStateRefreshing);
  h->setBackgroundColor(UIColor::whiteColor());
  h->attachTo(table);
  headers.push_back(h);
  auto f = std::make_shared<PullRefreshFooter>([weak] {
    if (auto s = weak.lock()) s->footerRefreshingData();
  });
  f->attachTo(table);
  footers.push_back(f);
}

void HVDoorbellViewController::headerRefreshingData() {
  auto table = tableOf(selectIndex);
  if (!table) return;
  // Touches on the table stay off until testEndRefreshing turns them on again, so each path past
  // this line has to reach that call.
  table->setUserInteractionEnabled(false);
  getPushMsgPageWithType(0, static_cast<unsigned long>(selectIndex));
  std::weak_ptr<HVDoorbellViewController> weak = self();
  std::weak_ptr<UITableView> wt = table;
  // The spinner ends after a fixed second (1000000000 ns), whether or not the reply has come; a
  // request that fails or is never sent thus cannot leave the table locked. The table itself is
  // remembered rather than selectIndex, because the user may switch lists within that second.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 1000000000LL), dispatch_get_main_queue(), [weak, wt] {
    auto s = weak.lock();
    if (auto t = wt.lock(); s && t) s->testEndRefreshing(t);
  });
}

void HVDoorbellViewController::footerRefreshingData() {
  auto table = tableOf(selectIndex);
  if (!table) return;
  // A value other than 0 asks for the page after the last one received. Touches stay enabled here,
  // unlike in a pull-to-refresh.
  getPushMsgPageWithType(1, static_cast<unsigned long>(selectIndex));
  std::weak_ptr<HVDoorbellViewController> weak = self();
  std::weak_ptr<UITableView> wt = table;
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 1000000000LL), dispatch_get_main_queue(), [weak, wt] {
    auto s = weak.lock();
    if (auto t = wt.lock(); s && t) s->testEndRefreshing(t);
  });
}

// Ends both the header and the footer, since it serves both gestures and does not know which one
// started it. The size checks cover a table that has no refresh views yet.
void HVDoorbellViewController::testEndRefreshing(const std::shared_ptr<UITableView>& table) {
  const long kind = kindOfTable(*table);
  if (kind >= 0 && size_t(kind) < headers.size()) headers[size_t(kind)]->endRefreshing();
  if (kind >= 0 && size_t(kind) < footers.size()) footers[size_t(kind)]->endRefreshing();
  table->setUserInteractionEnabled(true);
}

// May run on a global queue: it reads the screen's settings and starts one request; the reply comes to the main
// queue. The page counter moves only once a page arrived, so a load-more that was not sent or failed asks for
// the same page next time.
std::function<void()> HVDoorbellViewController::preparePage(unsigned long more, unsigned long kind) {
  // This check must come before pageOf and kAlarmTypes are used: pageOf would take a larger number
  // for the last list, and kAlarmTypes has only four entries.
  if (kind > 3) return {};
  const bool next = more != 0;
  long page = 1;
  // The day is copied now, so that the reply can be compared with the day on show when it arrives.
  const std::string day = dateStr;
  const std::string number = deviceModel_ ? deviceModel_->deviceGuid : "";
  const std::string deviceType = deviceModel_ ? deviceModel_->deviceType : "";
  {
    long& counter = pageOf(long(kind));
    // With the counter at 2, a load-more asks for page 3 but leaves the counter at 2 until the
    // reply. A refresh asks for page 1 and resets the counter at once.
    page = next ? counter + 1 : 1;
    if (!next) counter = 1;
  }
  // An empty function is returned when there is no connection, and getPushMsgPageWithType tests
  // for that before calling it. The message is sent through the main queue because this method may
  // be running on another one.
  if (!defaults().boolForKey(bell::kNetCon)) {
    dispatch_async(dispatch_get_main_queue(), [] { ProgressHUD::showSuccess(alarms::text("noNetConnect")); });
    return {};
  }
  // Indexed by list number, giving the service's alarm code: list 1 asks for 4, list 2 for 1, list
  // 3 for 3. The first entry only fills the slot, as list 0 uses the other address and sends no
  // alarmType.
  static const int kAlarmTypes[] = {0, 4, 1, 3};
  const std::string path = kind == 0 ? "/alarmManage/alarmListData.do" : "/alarmManage/alarmListDataByType.do";
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = number;
  p["pageSize"] = 15;
  p["pageNum"] = Json::Int64(page);
  p["type"] = "1";
  p["atime"] = day;
  if (kind != 0) p["alarmType"] = kAlarmTypes[kind];
  p["deviceType"] = deviceType;
  std::weak_ptr<HVDoorbellViewController> weak = self();
  // Everything the request needs is captured by value, so later changes to the day or device do
  // not alter a request already prepared.
  return [=]() {
    auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
        HVAFNetWorkingHelp::serviceURL(bell::kAlarmService, path), path, p,
        [weak, next, kind, page, day](const Json::Value& data) {
          auto s = weak.lock();
          // A reply that is not an array leaves the list untouched, so a failed refresh keeps the
          // old rows on screen.
          if (!s || !data.isArray()) return;
          // A reply for a day no longer shown is late: the new day's pages are on their way.
          if (s->dateStr != day) return;
          auto& list = s->listOf(long(kind));
          // While editing with "select all" on, records that arrive now have to be selected too,
          // or the button would no longer match the list.
          const bool selectAll = s->isEdit && s->allDeleteButton && s->allDeleteButton->isSelected();
          if (!next) {
            list.clear();
            // The old records are about to leave the list, so their selection goes first; the new
            // ones are then selected one by one below.
            if (selectAll) {
              s->selectDeleteArray.clear();
              s->isReadDeleteArray.clear();
              s->selectModelDic.clear();
            }
          } else if (!data.empty()) {
            // An empty page does not advance the counter, so the next load-more asks for the same
            // number again. The maximum keeps a reply that arrives out of order from moving the
            // counter backwards.
            s->pageOf(long(kind)) = std::max(s->pageOf(long(kind)), page);
          }
          // Seeded from the rows still listed, which after a refresh is none. On a load-more this
          // catches a record that newer alarms have pushed from one page into the next.
          std::set<std::string> atss, aguids;
          for (const auto& r : list) {
            atss.insert(r->atss);
            aguids.insert(r->aguid);
          }
          std::vector<std::shared_ptr<HVAlarmModel>> kept;
          for (const auto& item : data) {
            if (!item.isObject()) continue;
            auto r = HVAlarmModel::fromDictionary(item);
            // A record already listed, or repeated within this reply, is shown once.
            if (atss.count(r->atss) || aguids.count(r->aguid)) continue;
            atss.insert(r->atss);
            aguids.insert(r->aguid);
            if (selectAll) s->toggleSelection(r);
            kept.push_back(r);
          }
          // Only the newly kept records are passed on, so a load-more does not go through the
          // pictures of earlier pages again.
          s->morePictureDownModelArray(kept, kind);
          list.insert(list.end(), kept.begin(), kept.end());
          // The list is read again when this block runs, not captured, so the rows and the "no
          // alarm" view reflect any change made in between.
          dispatch_async(dispatch_get_main_queue(), [weak, kind] {
            auto s2 = weak.lock();
            if (!s2) return;
            s2->reloadTable(long(kind));
            s2->showNoAlarmView(long(kind), s2->listOf(long(kind)).empty());
          });
        },
        [](const HVNetError&) {});
    if (auto s = weak.lock()) s->keepTask(task);
  };
}

void HVDoorbellViewController::getPushMsgPageWithType(unsigned long more, unsigned long kind) {
  if (auto send = preparePage(more, kind)) send();
}

// Builds the request for the shown day's totals and leaves sending to the caller, in the same way
// as preparePage. On failure the labels keep their text and only the line under the buttons is
// laid out again.
std::function<void()> HVDoorbellViewController::prepareCount() {
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = deviceModel_ ? deviceModel_->deviceGuid : "";
  p["alarmDate"] = dateStr;
  std::weak_ptr<HVDoorbellViewController> weak = self();
  return [=]() {
    auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
        HVAFNetWorkingHelp::serviceURL(bell::kAlarmService, "/alarmManage/alarmStatisByDate.do"),
        "/alarmManage/alarmStatisByDate.do", p,
        [weak](const Json::Value& data) {
          if (auto s = weak.lock()) s->takeCounts(data);
        },
        [weak](const HVNetError&) {
          if (auto s = weak.lock()) s->changeCenterButtonBottomLionFrame();
        });
    if (auto s = weak.lock()) s->keepTask(task);
  };
}

// A reply that is not an object changes no label, but the underline is still placed, because the
// last call stands outside the check.
void HVDoorbellViewController::takeCounts(const Json::Value& data) {
  if (data.isObject()) {
    oneLabel->setText(countText(data, "alarm_total"));
    const Json::Value& detail = safe::objectForKey(data, "alarm_detail");
    // An empty array means the day has no alarms of these types, so the three labels show 0 rather
    // than staying as they were.
    if (detail.isArray() && detail.empty()) {
      for (auto& l : {twoLabel, threeLabel, fourLabel}) l->setText("0");
    } else {
      for (const auto& e : safe::elements(detail)) {
        if (!e.isObject()) continue;
        const std::string type = textOf(e, "alarm_type");
        const std::string count = countText(e, "count");
        // Codes 4, 1 and 3 belong to lists 1, 2 and 3, as in kAlarmTypes, so each count lands on
        // the label of its own list.
        if (type == "4") twoLabel->setText(count);
        if (type == "1") threeLabel->setText(count);
        if (type == "3") fourLabel->setText(count);
      }
    }
    changeCenterViewSubViewFrame();
  }
  changeCenterButtonBottomLionFrame();
}

void HVDoorbellViewController::getBellAlarmCount() {
  if (auto send = prepareCount()) send();
}

std::function<void()> HVDoorbellViewController::prepareDays() {
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = deviceModel_ ? deviceModel_->deviceGuid : "";
  std::weak_ptr<HVDoorbellViewController> weak = self();
  return [=]() {
    auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
        HVAFNetWorkingHelp::serviceURL(bell::kAlarmService, "/alarmManage/alarmtList.do"),
        "/alarmManage/alarmListData.do", p,
        [weak](const Json::Value& data) {
          if (auto s = weak.lock()) s->takeDays(data);
        },
        [](const HVNetError&) {});
    if (auto s = weak.lock()) s->keepTask(task);
  };
}

// Replaces the whole set of days. Entries that are not strings are skipped, and the calendar is
// told only if it exists; dateList holds the days either way.
void HVDoorbellViewController::takeDays(const Json::Value& data) {
  dateList.clear();
  for (const auto& d : safe::elements(data))
    if (d.isString()) dateList.push_back(safe::text(d).value_or(""));
  if (hVCalendarView) hVCalendarView->setDateList(dateList);
}

void HVDoorbellViewController::getPushMsgPageDate() {
  if (auto send = prepareDays()) send();
}

// Takes the push from user defaults, not from an argument, so it must be stored there before this
// is called. The steps run from cheap rejections (other device, status message, other day,
// duplicate, unknown code) to the changes in lists and labels, so a rejected push leaves the lists
// and counts alone.
void HVDoorbellViewController::bellRefreshList() {
  Json::Value dict;
  std::string guid;
  // The door bell's own entry wins when it is present, and its device guid is read from the
  // matching key so that the two stay a pair.
  if (defaults().objectForKey(bell::kBellAlarmDict).isObject()) {
    dict = defaults().dictionaryForKey(bell::kBellAlarmDict);
    guid = defaults().stringForKey(bell::kBellRefreshGuid);
  } else {
    dict = defaults().dictionaryForKey(bell::kAlarmDict);
    guid = defaults().stringForKey(bell::kRefreshGuid);
  }
  if (!deviceModel_ || guid != deviceModel_->deviceGuid) return;
  const std::string atype = textOf(dict, "atype");
  // A push with this code carries no alarm to list; it only switches the look-video button between
  // its grey and usable states.
  if (DeviceInfoModel::textInt(atype) == 999999) {
    if (textOf(dict, "other") == "BellOffline") {
      changeGrayLookVideo();
    } else {
      lookVideoButton->setTitle(alarms::text("bell_look_video"), UIControlStateNormal);
      lookVideoButton->setSelected(true);
    }
    return;
  }
  // Done before the day check, so an alarm for a day not on show still makes the button usable.
  lookVideoButton->setTitle(alarms::text("bell_look_video"), UIControlStateNormal);
  lookVideoButton->setSelected(true);
  const std::string atss = textOf(dict, "atss");
  // Only the part of atss before the first space is compared with the shown day; without a space
  // the whole text is. An empty dateStr accepts any day.
  if (atss.substr(0, atss.find(' ')) != dateStr && !dateStr.empty()) return;
  // Works on a copy, so "a;" becomes "a" in the records while dict keeps its separators for the
  // alarm screen opened further down.
  auto clean = [](Json::Value d) {
    for (const char* k : {"apic", "avd"}) {
      std::string v = textOf(d, k);
      v.erase(std::remove(v.begin(), v.end(), ';'), v.end());
      d[k] = v;
    }
    return d;
  };
  // The push is turned into two records, one for the full list and one for the list of its type.
  // As they are separate objects, a read mark has to be set on both, which
  // changeAlarmMessageReadStatus does.
  auto first = HVAlarmModel::fromDictionary(clean(dict));
  auto second = HVAlarmModel::fromDictionary(clean(dict));
  // A push handled twice stops here, before the counts are raised a second time.
  for (const auto& r : allAlarmArr)
    if (r->aguid == first->aguid) return;
  // A code shorter than two characters names no list.
  if (atype.size() < 2) return;
  long kind = -1;
  // The second character picks the list: "34" goes to 1, "31" to 2 and "33" to 3. The codes mapped
  // to 0 appear in the full list only, and any other character returns with nothing changed.
  switch (atype[1]) {
    case '4':
      kind = 1;
      break;
    case '1':
      kind = 2;
      break;
    case '3':
      kind = 3;
      break;
    case '0':
    case '2':
    case '5':
    case '6':
    case '7':
      kind = 0;
      break;
    default:
      return;
  }
  auto raise = [](const std::shared_ptr<UILabel>& l) { l->setText(raisedCount(l->text())); };
  allAlarmArr.insert(allAlarmArr.begin(), first);
  reloadTable(0);
  raise(oneLabel);
  showNoAlarmView(0, false);
  // List 0 already received its record above; inserting again for kind 0 would show the alarm
  // twice.
  if (kind > 0) {
    auto& list = listOf(kind);
    list.insert(list.begin(), second);
    reloadTable(kind);
    raise(kind == 1 ? twoLabel : (kind == 2 ? threeLabel : fourLabel));
    showNoAlarmView(kind, false);
  }
  // Only a bell alarm interrupts the screen, and only while observesRefresh_ is set. The view is
  // first brought out of landscape and playback is ended, so the alarm screen does not open over a
  // running video.
  if (kind == 2 && observesRefresh_) {
    if (isLandscape) gotoLandscape(false);
    ProgressHUD::dismiss();
    if (videoView->videoStatus != bell::kClipIdle) {
      QLKNimbrelSDK::shareQLKNimbrelSDK()->disconnect(1);
      playVideoFailText("connectResultInfo_14", true);
    }
    auto nav = navigationController();
    // The alarm screen is pushed only when this controller is on top, so it never opens above some
    // other screen.
    if (nav && nav->topViewController().get() == this) {
      defaults().setBool(true, bell::kHVSmart);
      defaults().synchronize();
      isShare = isLandShare = false;
      Json::Value p(Json::objectValue);
      p["isLive"] = false;
      p["alarmDict"] = dict;
      pushScreen("HVBellPushAlarmViewController", p, true);
    }
  }
  // One record is enough, because both copies have the same identifiers and so the same cache
  // path. The visible table is passed so that it is the one redrawn when the picture arrives.
  morePictureDownModelArray({first}, static_cast<unsigned long>(selectIndex));
  changeCenterViewSubViewFrame();
  if (isEdit && allDeleteButton && allDeleteButton->isSelected()) toggleSelection(first);
}

void HVDoorbellViewController::reloadDoorBellAlarmListDic(const Json::Value&) {
  // A covered screen takes the push into its lists only; the call screen is already in front.
  const bool was = observesRefresh_;
  observesRefresh_ = false;
  // bellRefreshList has many early returns, so the flag is restored here, after the call, rather
  // than inside it.
  bellRefreshList();
  observesRefresh_ = was;
}

// ---- Pictures and read marks ----

std::string HVDoorbellViewController::getRandomPicLocalPath(const std::string& atss, const std::string& aguid) {
  // Besides giving the path, this makes sure the cache folder exists, so callers can write to the
  // result directly. The path may be empty, and callers check for that.
  const std::string path =
      HVBellAlarmTableViewCell::cachedPicturePath(deviceModel_ ? deviceModel_->deviceGuid : "", aguid, atss);
  NSFileManager::defaultManager().createDirectoryAtPath(tv::sandbox::documents() + "/" + bell::kPictureCache, true);
  return path;
}

std::string HVDoorbellViewController::getRandomPicLocalPathForDownload(const std::string& atss,
                                                                       const std::string& aguid) {
  return HVBellAlarmTableViewCell::cachedPictureName(deviceModel_ ? deviceModel_->deviceGuid : "", aguid, atss);
}

std::shared_ptr<UIImage> HVDoorbellViewController::noPictureImage() const {
  const std::string lang = defaults().stringForKey(bell::kLanguages);
  if (lang == "zh-Hans") return UIImage::imageNamed("bell_NoPic_zh_hants");
  if (lang == "zh-Hant") return UIImage::imageNamed("bell_NoPic_zh_hant");
  return UIImage::imageNamed("bell_NoPic_en");
}

// A null record clears the mark.
void HVDoorbellViewController::setMark(const std::shared_ptr<HVAlarmModel>& record) {
  markAguid = record ? record->aguid : "";
}

// The button that turns the picture to landscape appears only in portrait, since in landscape
// there is nothing left to turn.
void HVDoorbellViewController::showPicture(const std::shared_ptr<UIImage>& image) {
  ProgressHUD::dismiss();
  bellAlarmImageView->setHidden(false);
  bellAlarmImageView->changeImageViewFrame();
  bellAlarmImageView->setDownImage(image);
  if (!isLandscape) imageChangeLandBtn->setHidden(false);
}

// Fetches the picture of a tapped alarm: from the cache if the file is there, otherwise by asking
// the service for an address, downloading from it and saving the file. The outcome reaches the
// rest of the screen through downFinishImage and markAguid.
void HVDoorbellViewController::downCloudPicPath(const std::shared_ptr<HVAlarmModel>& r,
                                                const std::shared_ptr<UITableView>& table) {
  // Cleared first so that the previous alarm's picture is not taken for this one while the
  // download runs.
  downFinishImage.reset();
  // Only these codes open the picture view. For others the file is still fetched and kept in
  // downFinishImage, but nothing is shown and a failure passes silently.
  const bool pictureCode = startsWith(r->atype, "31") || startsWith(r->atype, "36");
  const std::string path = getRandomPicLocalPath(r->atss, r->aguid);
  if (!path.empty() && NSFileManager::defaultManager().fileExistsAtPath(path)) {
    setMark(r);
    downFinishImage = UIImage::imageWithContentsOfFile(path);
    view()->setUserInteractionEnabled(true);
    if (pictureCode) {
      showPicture(downFinishImage);
      if (table) table->reloadData();
    }
    return;
  }
  std::weak_ptr<HVDoorbellViewController> weak = self();
  std::weak_ptr<UITableView> wt = table;
  // Shared by each way the fetch can fail: no address, an unusable address or a bad download. The
  // placeholder stands in for the picture, so the user still gets an answer to the tap.
  auto failed = [weak, r, wt, pictureCode] {
    auto s = weak.lock();
    if (!s || !pictureCode) return;
    s->setMark(r);
    s->showPicture(s->noPictureImage());
    if (auto t = wt.lock()) t->reloadData();
  };
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["key"] = r->apic;
  auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(bell::kAlarmService, "/csManage/csGetURL.do"), "", p,
      [weak, r, wt, path, pictureCode, failed](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        const Json::Value& info = safe::objectForKey(data, "info");
        const std::string u = info.isString() ? Base64Helper().Base64Deconding(safe::text(info).value_or("")) : "";
        // The decoded address is expected to hold exactly one '%'; otherwise a new one is
        // requested and this reply is dropped. Starting with downNumber at 0, replies seen at 0,
        // 1, 2 and 3 each ask again, and the next one goes on with whatever address it has.
        if (std::count(u.begin(), u.end(), '%') != 1 && s->downNumber <= 3) {
          s->downCloudPicPath(r, wt.lock());
          ++s->downNumber;
          return;
        }
        s->view()->setUserInteractionEnabled(true);
        if (!isWebAddress(u) || path.empty()) return failed();
        auto fetch = NSURLSession::sharedSession()->dataTaskWithRequest(
            NSURLRequest::requestWithURL(u, 10),
            [weak, r, wt, path, pictureCode, failed](const std::vector<uint8_t>& bytes,
                                                     const std::shared_ptr<NSHTTPURLResponse>& response,
                                                     const std::shared_ptr<NSError>& error) {
              const bool ok = !error && response && response->statusCode >= 200 && response->statusCode <= 299;
              // The session's completion does not run on the main queue, so the views and the
              // record are touched only after this hop.
              dispatch_async(dispatch_get_main_queue(), [weak, r, wt, path, pictureCode, failed, ok, bytes] {
                auto s2 = weak.lock();
                if (!s2) return;
                if (!ok) return failed();
                s2->setMark(r);
                // The bytes must be saved before the next lines, because the picture is read back
                // from the file. If they do not form an image, the placeholder is shown instead.
                QLKSystemUtility::shareSystemUtilityInstance().saveDataOfPathURLString(path, bytes);
                r->alarmPic = path;
                auto picture = UIImage::imageWithContentsOfFile(path);
                if (pictureCode) s2->showPicture(picture ? picture : s2->noPictureImage());
                s2->downFinishImage = picture;
                if (auto t = wt.lock()) t->reloadData();
              });
            });
        if (fetch) fetch->resume();
      },
      [failed](const HVNetError&) { failed(); });
  keepTask(task);
}

// Fetches pictures ahead of any tap. Records without a picture key and those already in the cache
// are skipped, so refreshing a list does not download the same files again.
void HVDoorbellViewController::morePictureDownModelArray(const std::vector<std::shared_ptr<HVAlarmModel>>& records,
                                                         unsigned long kind) {
  auto table = tableOf(long(kind));
  for (const auto& r : records) {
    const std::string path =
        HVBellAlarmTableViewCell::cachedPicturePath(deviceModel_ ? deviceModel_->deviceGuid : "", r->aguid, r->atss);
    if (path.empty() || r->apic.empty() || NSFileManager::defaultManager().fileExistsAtPath(path)) continue;
    reDownloadImage(r, table, 0);
  }
}

// One address request and download of a record's picture into the cache; a failed download tries again, at most
// kPictureRetries times, as the tap path does.
void HVDoorbellViewController::reDownloadImage(const std::shared_ptr<HVAlarmModel>& r,
                                               const std::shared_ptr<UITableView>& table, int attempt) {
  const std::string path = getRandomPicLocalPath(r->atss, r->aguid);
  if (path.empty()) return;
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["key"] = r->apic;
  std::weak_ptr<HVDoorbellViewController> weak = self();
  std::weak_ptr<UITableView> wt = table;
  auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(bell::kAlarmService, "/csManage/csGetURL.do"), "", p,
      [weak, r, wt, path, attempt](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        const Json::Value& info = safe::objectForKey(data, "info");
        const std::string u = info.isString() ? Base64Helper().Base64Deconding(safe::text(info).value_or("")) : "";
        s->view()->setUserInteractionEnabled(true);
        if (!isWebAddress(u)) return;
        auto fetch = NSURLSession::sharedSession()->dataTaskWithRequest(
            NSURLRequest::requestWithURL(u, 10),
            [weak, r, wt, path, attempt](const std::vector<uint8_t>& bytes,
                                         const std::shared_ptr<NSHTTPURLResponse>& response,
                                         const std::shared_ptr<NSError>& error) {
              // An empty body counts as a failure, since a saved empty file would later pass the
              // file-exists check as a cached picture.
              const bool ok =
                  !error && response && response->statusCode >= 200 && response->statusCode <= 299 && !bytes.empty();
              dispatch_async(dispatch_get_main_queue(), [weak, r, wt, path, attempt, ok, bytes] {
                auto s2 = weak.lock();
                if (!s2) return;
                if (ok) {
                  QLKSystemUtility::shareSystemUtilityInstance().saveDataOfPathURLString(path, bytes);
                  r->alarmPic = path;
                  if (auto t = wt.lock()) t->reloadData();
                  return;
                }
                // Whatever lies at the path is removed, so that no later check takes it for a
                // finished picture.
                NSFileManager::defaultManager().removeItemAtPath(path);
                if (attempt < kPictureRetries) s2->reDownloadImage(r, wt.lock(), attempt + 1);
              });
            });
        if (fetch) fetch->resume();
      },
      [](const HVNetError&) {});
  keepTask(task);
}

// Marks an alarm as read at the service first and on screen only after the reply, so a failed
// request leaves the row unread and shows the error text instead.
void HVDoorbellViewController::changeAlarmMessageReadStatus(const std::shared_ptr<HVAlarmModel>& r,
                                                            const std::shared_ptr<UITableView>& table) {
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = r->dguid;
  p["alarmGuid"] = r->aguid;
  std::weak_ptr<HVDoorbellViewController> weak = self();
  std::weak_ptr<UITableView> wt = table;
  auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(bell::kAlarmService, "/alarmManage/alarmUpdateReadstatus.do"),
      "/alarmManage/alarmUpdateReadstatus.do", p,
      [weak, r, wt](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        r->isread = 1;
        auto t = wt.lock();
        if (t) t->reloadData();
        // Finds the list holding the record's twin. From a typed list it is the full list; from
        // the full list the first two characters of the code decide, matching the choice in
        // bellRefreshList. A code such as "36" has no twin, so the work ends there.
        long other = -1;
        if (t != s->oneTableView) {
          other = 0;
        } else if (startsWith(r->atype, "34")) {
          other = 1;
        } else if (startsWith(r->atype, "31")) {
          other = 2;
        } else if (startsWith(r->atype, "33")) {
          other = 3;
        }
        if (other < 0) return;
        // The twin is a separate object, found by its atss, and the first match ends the search.
        for (auto& x : s->listOf(other))
          if (x->atss == r->atss) {
            x->isread = 1;
            break;
          }
        dispatch_async(dispatch_get_main_queue(), [weak, other] {
          if (auto s2 = weak.lock())
            if (auto t2 = s2->tableOf(other)) t2->reloadData();
        });
      },
      [](const HVNetError& e) {
        ProgressHUD::dismiss();
        QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(e.errormsg);
      });
  keepTask(task);
}
