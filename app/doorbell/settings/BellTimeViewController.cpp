/*
 * Shows the time format, zone and language from the shared record and sends a new choice of each
 * through writeSetting(). Format and language come back from pickers on this page, told apart by
 * the alert's tag. The zone takes a longer way: the page pushes the zone list, which leaves the
 * chosen row in the user settings and posts a notification that changeZone() picks up. The flag
 * zoneListOpen_ links that answer to the list this page opened. Rows are cached until
 * rebuildRows() drops them.
 */
#include "app/doorbell/settings/BellTimeViewController.h"

#include "app/devices/DevSettingsUi.h"
#include "app/devices/DeviceTimeZones.h"
#include "app/doorbell/settings/BellSettingsKeys.h"
#include "app/shell/AppDelegate.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"

using namespace bellset;

namespace {

std::string nameAt(const std::vector<std::string>& names, long i) {
  // The signed test comes first, so a negative position never turns into a huge size_t; outside
  // the list the text is empty.
  return i >= 0 && i < long(names.size()) ? names[size_t(i)] : "";
}

// The order is the stored form of nLanguage: 0 is the first name and 1 the second, for the row's
// text and for the picker alike.
std::vector<std::string> languages() { return {L("bell_chinese"), L("bell_en")}; }

// The position of a record value among 0..count-1; -1 (no row marked) for anything else.
int positionOf(const Json::Value& record, const char* key, int count) {
  const Json::Value& v = devsettings::member(record, key);
  // Missing has to be told from 0, which is a real position. With a count of 3, a stored 2 gives
  // 2, while 3 or a missing value gives -1.
  if (v.isNull()) return -1;
  const long n = intOf(v, -1);
  return n >= 0 && n < count ? int(n) : -1;
}

}  // namespace

const std::vector<std::string>& BellTimeViewController::formats() {
  // Positions are the stored nTimeFormat values, so a new format belongs at the end, and the two
  // limits of 3 used with the picker must grow with it. The list is static because callers get a
  // reference.
  static const std::vector<std::string> f = {"MM/DD/YYYY", "YYYY-MM-DD", "DD/MM/YYYY"};
  return f;
}

std::vector<HVNMoreSettingPtr>& BellTimeViewController::arrayList() {
  if (rows_) return *rows_;
  rows_.emplace();
  if (!isOpenNet) return *rows_;
  const Json::Value& r = paramMuDic->values;
  auto format = makeRow("", "date_formart", "bell_select_timeFormat", 2, 0, "nTimeFormat");
  format->detailText = nameAt(formats(), recordInt(r, "nTimeFormat"));
  auto zone = makeRow("", "zone_set", "setting_time_zone_formmat_info", 2, 1, "nTimeZone");
  // Zones run downwards from 12, so the row is 12 minus the value: 8 is row 4, 0 is row 12 and -12
  // is row 24. A value of 13 gives -1 and an empty text.
  zone->detailText = nameAt(zoneArray, 12 - recordInt(r, "nTimeZone"));
  auto language = makeRow("", "nLanguage", "bell_select_language", 2, 2, "nLanguage");
  language->detailText = nameAt(languages(), recordInt(r, "nLanguage"));
  rows_->insert(rows_->end(), {format, zone, language});
  return *rows_;
}

void BellTimeViewController::rebuildRows() {
  rows_.reset();
  tableView()->reloadData();
}

void BellTimeViewController::viewDidLoad() {
  // Set ahead of the base class's loading: if the table asked for rows while this was false,
  // arrayList() would cache an empty list.
  isOpenNet = true;
  BellSettingPage::viewDidLoad();
  setTitle(L("setting_device_language_time"));
  auto me = std::static_pointer_cast<BellTimeViewController>(shared_from_this());
  // The page registers through its own shared_ptr, so it must be owned by one before it loads. The
  // cast to this class is needed for the member function pointer.
  NSNotificationCenter::defaultCenter().addObserver(me, &BellTimeViewController::changeZone, kChangeZone);
  zoneArray = devsystem::homeZones();
}

// Also runs when the page shows again after the zone list. From then on a "changeZone" posted by a
// list opened elsewhere is ignored.
void BellTimeViewController::viewWillAppear(bool animated) {
  BellSettingPage::viewWillAppear(animated);
  zoneListOpen_ = false;  // the list closed (its answer, if any, came before)
}

long BellTimeViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return long(arrayList().size()); }

std::shared_ptr<UITableViewCell> BellTimeViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                        NSIndexPath path) {
  return listCell(table, arrayList(), path, false);
}

void BellTimeViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  const Json::Value& r = paramMuDic->values;
  // The cast goes down to BellSettingPage first, as that is the class that inherits the alert
  // delegate.
  auto self =
      std::static_pointer_cast<QLAlertViewDelegate>(std::static_pointer_cast<BellSettingPage>(shared_from_this()));
  if (path.row == 1) {
    Json::Value p(Json::objectValue);
    p["zonearray"] = Json::Value(Json::arrayValue);
    for (const auto& zone : zoneArray) p["zonearray"].append(zone);
    p["isBell"] = true;
    p["selectIndex"] = int(recordInt(r, "nTimeZone"));
    p["timeZone"] = "UTC" + devsettings::textValue(devsettings::member(r, "nTimeZone"));
    auto list = shellScreen("HVTimeZoneViewController", p, {{"deviceModel", deviceModel}});
    // Raised before the push, so an answer from the list is accepted from the moment it can
    // appear.
    zoneListOpen_ = true;
    if (auto nav = navigationController()) nav->pushViewController(list, true);
    return;
  }
  if (path.row == 0) {
    commonAlert = QLAlertView::initWithTableView("", "", self, formats(), positionOf(r, "nTimeFormat", 3), L("cancel"),
                                                 L("confirm"));
    commonAlert->setTag(kFormatTag);
  } else if (path.row == 2) {
    commonAlert = QLAlertView::initWithTableView("", "", self, languages(), positionOf(r, "nLanguage", 2), L("cancel"),
                                                 L("confirm"));
    commonAlert->setTag(kLanguageTag);
  } else {
    return;
  }
  commonAlert->show();
}

void BellTimeViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                           int selectIndex, const std::string&, int) {
  if (index != 1) return;
  const long tag = alert.tag();
  // An alert with another tag is left alone, not even hidden. For the two pickers the tag decides
  // the record key, the bell's operation and the upper limit of the choice.
  if (tag != kFormatTag && tag != kLanguageTag) return;
  alert.hide();
  // A list confirmed with nothing chosen sends nothing.
  if (tag == kFormatTag && selectIndex >= 0 && selectIndex < 3)
    writeSetting(Change{"nTimeFormat", selectIndex, kTimeFormat, selectLocalChannel, false});
  else if (tag == kLanguageTag && selectIndex >= 0 && selectIndex < 2)
    writeSetting(Change{"nLanguage", selectIndex, kLanguage, selectLocalChannel, false});
}

void BellTimeViewController::changeZone() {
  if (!zoneListOpen_) return;
  // Cleared before anything else, so one opening of the list yields at most one change even if the
  // notification is posted twice.
  zoneListOpen_ = false;
  // Turns the stored row back into a zone value, the reverse of the lookup in arrayList(): row 4
  // gives 8 and row 20 gives -8.
  const int value = 12 - int(NSUserDefaults::standardUserDefaults().integerForKey(kZone));
  // Choosing the zone the record already holds sends nothing to the service or the bell.
  if (recordInt(paramMuDic->values, "nTimeZone") == value) return;
  writeSetting(Change{"nTimeZone", value, kTimeZone, selectLocalChannel, false});
}
