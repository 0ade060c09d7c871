#include "app/doorbell/settings/BellSetTableViewController.h"

#include <algorithm>

#include "app/devices/DevSettingsUi.h"
#include "app/doorbell/HVBellAlarmRecordListViewController.h"
#include "app/doorbell/settings/BellSettingsKeys.h"
#include "platform/foundation/safe_json.h"

using namespace bellset;

namespace {

struct RowDef {
  const char *icon, *title, *info, *key;
  uint64_t type;
  int code;
};

const RowDef kRows[] = {
    {"sense_icon", "bell_bells_selected", "bell_bells_all", "nBellRing", 2, kBellRing},
    {"icon_stream_ring_lcd", "bell_bells_volume", "bell_volume_auto", "nBellVolume", 2, kBellVolume},
    {"alarm_type_icon", "bell_configSound_back", "bell_privateConfigSound_back", "customSound", 2, 0},
    {"alarm_type_icon", "Wdr", "c_setting_bEnableWdr_info", "bEnableWdr", 4, kWdr},
    {"alarm_type_icon", "bell_dayNight_select", "setting_camera_dayNight_mode_info", "nDayNightMode", 2, kDayNight},
    {"alarm_type_icon", "bell_auto_up", "bell_auto_detectionUp", "bAutoUpdate", 4, kAutoUpdate},
};

std::string nameAt(const std::vector<std::string>& names, long i) {
  return i >= 0 && i < long(names.size()) ? names[size_t(i)] : "";
}

// The position of a record value among 0..count-1; -1 (no row marked) for anything else.
int positionOf(const Json::Value& record, const char* key, int count) {
  const Json::Value& v = devsettings::member(record, key);
  if (v.isNull()) return -1;
  const long n = intOf(v, -1);
  return n >= 0 && n < count ? int(n) : -1;
}

}  // namespace

std::vector<std::string> BellSetTableViewController::ringNames() {
  return {L("bell_silence"), L("bell_ding"), L("bell_ding_ling"), L("bell_kong_bamboo"), L("welcome")};
}

std::vector<std::string> BellSetTableViewController::dayNightNames() {
  return {L("Auto"), L("bell_day"), L("bell_night")};
}

std::vector<HVNMoreSettingPtr>& BellSetTableViewController::arrayList() {
  if (rows_) return *rows_;
  rows_.emplace();
  const Json::Value& r = paramMuDic->values;
  for (int i = 0; i < 6; ++i) {
    const RowDef& d = kRows[i];
    auto row = makeRow(d.icon, d.title, d.info, d.type, i, d.key);
    switch (i) {
      case 0:
        row->detailText = nameAt(ringNames(), recordInt(r, "nBellRing"));
        break;
      case 1: {
        // The volume is a percentage: anything else shows as no value.
        const auto v = safe::integer(devsettings::member(r, "nBellVolume"), 0L, 100L);
        row->detailText = v ? std::to_string(*v) + "%" : "";
        break;
      }
      case 3:
        row->isOpen = recordBool(r, "bEnableWdr");
        break;
      case 4:
        row->detailText = nameAt(dayNightNames(), recordInt(r, "nDayNightMode"));
        break;
      case 5:
        row->isOpen = recordBool(r, "bAutoUpdate");
        break;
      default:
        break;
    }
    rows_->push_back(row);
  }
  return *rows_;
}

void BellSetTableViewController::rebuildRows() {
  rows_.reset();
  tableView()->reloadData();
}

void BellSetTableViewController::viewDidLoad() {
  BellSettingPage::viewDidLoad();
  setTitle(L("doorbell_setting"));
  tableView()->reloadData();
}

long BellSetTableViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return long(arrayList().size()); }

std::shared_ptr<UITableViewCell> BellSetTableViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                            NSIndexPath path) {
  return listCell(table, arrayList(), path, true);
}

void BellSetTableViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  switch (path.row) {
    case 0:
    case 1:
    case 4:
      return openPicker(path.row);
    case 2: {
      Json::Value p(Json::objectValue);
      if (deviceModel) p["deviceModel"] = deviceModel->dictionary();
      auto list = HVBellAlarmRecordListViewController::make(p);
      if (auto nav = navigationController()) nav->pushViewController(list, true);
      return;
    }
    case 3:
    case 5:
      return toggle(path.row);
    default:
      return;
  }
}

void BellSetTableViewController::changeBtnStatus(bool, NSIndexPath indexPath) {
  takeReceiver();
  if (indexPath.row == 3 || indexPath.row == 5) toggle(indexPath.row);
}

void BellSetTableViewController::toggle(long row) {
  auto& rows = arrayList();
  if (row < 0 || row >= long(rows.size())) return;
  // The value sent is the opposite of what the record holds, whatever the switch shows by now.
  const RowDef& d = kRows[row];
  writeSetting(Change{d.key, rows[size_t(row)]->isOpen ? 0 : 1, d.code, 1, true});
}

void BellSetTableViewController::openPicker(long row) {
  const Json::Value& r = paramMuDic->values;
  auto self = std::static_pointer_cast<QLAlertViewDelegate>(
      std::static_pointer_cast<BellSetTableViewController>(shared_from_this()));
  if (row == 0) {
    commonAlert = QLAlertView::initWithTableView("", "", self, ringNames(), positionOf(r, "nBellRing", 5), L("cancel"),
                                                 L("confirm"));
    commonAlert->setTag(kRingTag);
  } else if (row == 1) {
    commonAlert = QLAlertView::initWithBellSlider(L("bell_bells_volume"), "", float(recordInt(r, "nBellVolume")), self,
                                                  L("cancel"), L("save"));
    commonAlert->setTag(kVolumeTag);
  } else {
    commonAlert = QLAlertView::initWithTableView("", "", self, dayNightNames(), positionOf(r, "nDayNightMode", 3),
                                                 L("cancel"), L("confirm"));
    commonAlert->setTag(kDayNightTag);
  }
  commonAlert->show();
}

void BellSetTableViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                               int selectIndex, const std::string&, int value) {
  if (index != 1) return;
  const long tag = alert.tag();
  if (tag != kRingTag && tag != kVolumeTag && tag != kDayNightTag) return;
  alert.hide();
  // A list confirmed with nothing chosen sends nothing.
  if (tag == kRingTag && selectIndex >= 0 && selectIndex < 5)
    writeSetting(Change{"nBellRing", selectIndex, kBellRing, selectLocalChannel, false});
  else if (tag == kVolumeTag)
    writeSetting(Change{"nBellVolume", std::clamp(value, 0, 100), kBellVolume, selectLocalChannel, false});
  else if (tag == kDayNightTag && selectIndex >= 0 && selectIndex < 3)
    writeSetting(Change{"nDayNightMode", selectIndex, kDayNight, selectLocalChannel, false});
}
