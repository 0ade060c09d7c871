/*
 * Builds the settings table, five rows over three sections, and carries out what a tap on a row or
 * on the switch asks for. The row order ties the code together: the text lists, the row counts and
 * the selection handler assume the same sequence. Three rows push a screen made by name through
 * acc::Services, while the MTU row opens a choice alert whose answer comes back through the
 * delegate method. A confirmed MTU goes to the services first and into the user defaults only on
 * success, where the next chooser finds it.
 */
#include "app/account/HVSetCenterViewController.h"

#include <cstdio>

#include "app/account/AccountLayout.h"
#include "app/account/AccountServices.h"
#include "app/account/PasswordAccount.h"
#include "app/devices/HVSettingTableViewCell.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string T(const std::string& key) { return NSLocalizedString(key); }
constexpr const char* kMtuValue = "kMtuValue";
}  // namespace

std::shared_ptr<HVSetCenterViewController> HVSetCenterViewController::self() {
  return std::static_pointer_cast<HVSetCenterViewController>(shared_from_this());
}

// Filled on first use and then kept, so the texts stay as loaded for the life of the page. The
// order matches the tap handler: entry 0 is section 0, entries 1 and 2 are section 1, entries 3
// and 4 are section 2.
const std::vector<std::string>& HVSetCenterViewController::arrayList() {
  if (titles_.empty())
    for (const char* k :
         {"tips_mobile_net", "tips_msg_push_funtion", "tips_mtu_setting", "gesturePassword", "tips_clear_cache"})
      titles_.push_back(T(k));
  return titles_;
}

// Runs parallel to arrayList(): a row added to one needs its text at the same index in the other.
const std::vector<std::string>& HVSetCenterViewController::infoArrayList() {
  if (infos_.empty())
    for (const char* k : {"tips_mobile_net_info", "tips_msg_push_info", "tips_mtu_setting_info", "gesturePassword_info",
                          "tips_clear_cache_info"})
      infos_.push_back(T(k));
  return infos_;
}

// The fallback agrees with the entry showMtuChooser() marks when nothing is stored; change both
// together.
std::string HVSetCenterViewController::currentMtu() {
  const std::string v = defaults().stringForKey(kMtuValue);
  return v.empty() ? "1400" : v;
}

void HVSetCenterViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  setTitle(T("setting_center"));
  view()->setBackgroundColor(UIColor::whiteColor());
  tableView()->separatorStyle = 0;
  arrayList();
  infoArrayList();
}

void HVSetCenterViewController::viewWillDisappear(bool animated) {
  BaseTableViewController::viewWillDisappear(animated);
  ProgressHUD::dismiss();
  // The chooser closes along with the page it reports to; mtuAlert is null until the chooser has
  // been opened once.
  if (mtuAlert) mtuAlert->hide();
}

long HVSetCenterViewController::tableViewNumberOfRowsInSection(UITableView&, long section) {
  return section == 0 ? 1 : 2;
}

double HVSetCenterViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return 136 * acc::unit();
}

// tableViewViewForHeaderInSection repeats this split, a hairline for section 0 and a 12-point band
// for the others, so the two must be changed together.
double HVSetCenterViewController::tableViewHeightForHeaderInSection(UITableView&, long section) {
  return section == 0 ? 0.0001 : 12;
}

std::shared_ptr<UIView> HVSetCenterViewController::tableViewViewForHeaderInSection(UITableView& table, long section) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, table.frame().size.width, section == 0 ? 0.0001 : 12));
  v->setBackgroundColor(section == 0 ? UIColor::whiteColor() : acc::rgb(247, 248, 249));
  return v;
}

// A row: the settings-row cell picks its entry, and its switch (section 0) reports to checkBtn.
std::shared_ptr<UITableViewCell> HVSetCenterViewController::tableViewCellForRowAtIndexPath(UITableView&,
                                                                                           NSIndexPath indexPath) {
  // A new cell is made on each call, so the target below is added once per button and a tap cannot
  // report twice.
  auto cell = std::make_shared<HVSettingTableViewCell>(UITableViewCellStyleSubtitle, "cellIndentifiy");
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  cell->selectBtn->setTag(0);
  cell->selectBtn->addTarget(self(), &HVSetCenterViewController::checkBtn, UIControlEventTouchUpInside);
  cell->updateCellFrame(view()->bounds().size.width, 136 * acc::unit(), indexPath, arrayList(), infoArrayList());
  return cell;
}

// Section 0 has no branch here: its row changes only through the switch and checkBtn.
void HVSetCenterViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
  auto nav = navigationController();
  if (indexPath.section == 1 && indexPath.row == 0 && nav)
    nav->pushViewController(acc::Services::shared().makeScreen("HVSetCenterAlarmSetViewController", Json::Value()),
                            false);
  if (indexPath.section == 1 && indexPath.row == 1) showMtuChooser();
  if (indexPath.section == 2 && indexPath.row == 0) root();
  if (indexPath.section == 2 && indexPath.row == 1) goClearCacheVC();
}

void HVSetCenterViewController::root() {
  Json::Value p(Json::objectValue);
  // Read at the moment of the tap, so the pushed screen gets the lock's current state.
  p["isSetting"] = PasswordAccount::isOnWithNeedPassword();
  if (auto nav = navigationController())
    nav->pushViewController(acc::Services::shared().makeScreen("GestureSettingViewController", p), false);
}

void HVSetCenterViewController::goClearCacheVC() {
  if (auto nav = navigationController())
    nav->pushViewController(acc::Services::shared().makeScreen("HVClearCacheViewController", Json::Value()), false);
}

void HVSetCenterViewController::checkBtn(const std::shared_ptr<UIButton>& button) {
  // This test comes before the toggle, so in direct mode the switch keeps its look and the stored
  // value stays as it was.
  if (defaults().boolForKey(acc::kIsDirect)) {
    acc::Services::shared().toast(T("apConnectTip"));
    return;
  }
  if (button->tag() != 0) return;
  // The button is flipped first because the stored value is read back from it: an unselected
  // button becomes selected and "1" is written for the current account.
  button->setSelected(!button->isSelected());
  HVDatabaseHelper::sqliteEngine().setUserInfo(defaults().stringForKey(acc::kUser), "networkMonitoring",
                                               button->isSelected() ? "1" : "0");
  acc::Services::shared().toast(T("operation_success"));
}

void HVSetCenterViewController::showMtuChooser() {
  const std::string stored = defaults().stringForKey(kMtuValue);
  // Only "700" marks entry 0; an empty or unknown value marks entry 1.
  selectedIndex = stored.empty() ? 1 : (stored == "700" ? 0 : 1);
  // A change of MTU restarts the network library's helper, so a tap only marks and the confirm button applies.
  mtuAlert = QLAlertView::initWithChoiceList(T("MTU-setting"), self(), {"700", T("set_mtu_1400")}, selectedIndex,
                                             T("cancel"), T("confirm"));
  mtuAlert->setTag(102);
  mtuAlert->show();
}

void HVSetCenterViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                              int selectIndex, const std::string&, int) {
  // Index 1 is the confirm button; any other button, or an alert with another tag, changes
  // nothing.
  if (alert.tag() != 102 || index != 1) return;
  alert.hide();
  // Guards the lookups below, as the alert reports the choice as a plain int: with two entries
  // only 0 and 1 pass.
  if (selectIndex < 0 || size_t(selectIndex) >= array.size()) return;
  auto& s = acc::Services::shared();
  s.stopHelp();
  const int r = s.setMTU(std::atoi(array[size_t(selectIndex)].c_str()));
  // Runs before the result is looked at, so the helper is started again even when setMTU fails.
  s.enableHelp();
  if (r == 0) {
    // Stores the number text from array, not the translated label, because showMtuChooser()
    // compares it with "700". On failure the old value stays and is marked again next time.
    defaults().setObject(array[size_t(selectIndex)], kMtuValue);
    defaults().synchronize();
    s.toast(T("settingSuccess"));
    tableView()->reloadData();
  } else {
    s.toast(T("settingFaild"));
  }
}
