/*
 * Builds two rows from the shared configuration record and turns taps on them into changes for
 * writeSetting(). The rows are built on the first ask and kept in rows_ until rebuildRows() drops
 * them, so a new record value shows only after a rebuild. The switch row writes at once, while the
 * mode row opens a picker whose answer comes back through the alert callback.
 */
#include "app/doorbell/settings/BellSmartViewController.h"

#include "app/devices/DevSettingsUi.h"
#include "app/doorbell/settings/BellSettingsKeys.h"

using namespace bellset;

// The order is the stored form of nDayNightMode: the index here is the row's text lookup, the
// picker's marked position and the value written. Reordering the names would change what existing
// records mean.
std::vector<std::string> BellSmartViewController::modeNames() { return {L("Auto"), L("bell_day"), L("bell_night")}; }

std::vector<HVNMoreSettingPtr>& BellSmartViewController::arrayList() {
  if (rows_) return *rows_;
  rows_.emplace();
  // The empty list is cached too, so isOpenNet has to be set before the first ask.
  if (!isOpenNet) return *rows_;
  const Json::Value& r = paramMuDic->values;
  auto wdr = makeRow("", "Wdr", "c_setting_bEnableWdr_info", 4, 0, "bEnableWdr");
  wdr->isOpen = recordBool(r, "bEnableWdr");
  auto mode = makeRow("", "bell_dayNight_select", "setting_camera_dayNight_mode_info", 2, 1, "nDayNightMode");
  const long m = recordInt(r, "nDayNightMode");
  // The range check comes before the cast to size_t: 2 gives the night name, while 3 or -1 gives
  // an empty text.
  mode->detailText = m >= 0 && m <= 2 ? modeNames()[size_t(m)] : "";
  rows_->insert(rows_->end(), {wdr, mode});
  return *rows_;
}

void BellSmartViewController::rebuildRows() {
  // Dropped before the reload, so that the table's questions rebuild the rows instead of finding
  // the old ones.
  rows_.reset();
  tableView()->reloadData();
}

void BellSmartViewController::viewDidLoad() {
  isOpenNet = true;
  BellSettingPage::viewDidLoad();
  setTitle(L("smart_set"));
}

long BellSmartViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return long(arrayList().size()); }

std::shared_ptr<UITableViewCell> BellSmartViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                         NSIndexPath path) {
  return listCell(table, arrayList(), path, false);
}

void BellSmartViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  if (path.row == 0) return toggleWdr();
  if (path.row != 1) return;
  const Json::Value& v = devsettings::member(paramMuDic->values, "nDayNightMode");
  // A missing mode becomes -1 and marks no row, since 0 would mark the first name as if it had
  // been chosen.
  const long m = v.isNull() ? -1 : intOf(v, -1);
  commonAlert = QLAlertView::initWithTableView(
      "", "",
      std::static_pointer_cast<QLAlertViewDelegate>(std::static_pointer_cast<BellSettingPage>(shared_from_this())),
      modeNames(), m >= 0 && m <= 2 ? int(m) : -1, L("cancel"), L("confirm"));
  commonAlert->setTag(kModeTag);
  commonAlert->show();
}

void BellSmartViewController::changeBtnStatus(bool, NSIndexPath indexPath) {
  if (indexPath.row == 0) toggleWdr();
}

// Shared by a tap on the row and by its switch. The cached row is not flipped here: it keeps the
// record's value until the rows are rebuilt.
void BellSmartViewController::toggleWdr() {
  auto& rows = arrayList();
  if (rows.empty()) return;
  // The value sent is the opposite of what the record holds, whatever the switch reports.
  writeSetting(Change{"bEnableWdr", rows[0]->isOpen ? 0 : 1, kWdr, 1, true});
}

void BellSmartViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                            int selectIndex, const std::string&, int) {
  // Button 1 is confirm. The tag ties the answer to the mode picker, and the position chosen needs
  // no conversion: the third name writes 2.
  if (index != 1 || alert.tag() != kModeTag) return;
  alert.hide();
  // A list confirmed with nothing chosen sends nothing.
  if (selectIndex >= 0 && selectIndex < 3)
    writeSetting(Change{"nDayNightMode", selectIndex, kDayNight, selectLocalChannel, false});
}
