/*
 * Builds the side menu of device groups and feeds the home screen from it. The menu holds two
 * tables and shows one at a time, depending on whether HVDeviceManager has groups: a list of
 * groups with alarm switches, or two rows that lead to creating a group or to an introduction.
 * Choosing a group stores its id in the user defaults, retitles and reloads the shared home screen
 * and closes the menu. A row's switch goes through the cell to the manager, whose answer comes
 * back to the same cell as delegate. The stored selection and list size are shared state, read
 * again whenever rows or the size button are drawn.
 */
#include "app/home/DEMOGroupViewController.h"

#include <cmath>

#include "app/devices/HomeKeys.h"
#include "app/home/DEMOHomeViewController.h"
#include "app/home/HVManagerGroupViewController.h"
#include "app/shell/DEMONavigationController.h"
#include "app/uikit/HVNetInfoHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/side_menu.h"
#include "platform/uikit/window.h"

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
// Compares the screen mode in pixels, rounded to whole numbers because the size is floating point.
// Width comes first, so 1125 x 2436 matches and 2436 x 1125 does not.
bool modeIs(int w, int h) {
  const CGSize m = UIScreen::mainScreen().currentMode().size;
  return std::lround(m.width) == w && std::lround(m.height) == h;
}
bool tallPhone() { return modeIs(1125, 2436) || modeIs(1242, 2688) || modeIs(828, 1792); }
bool shortScreenOrPad() {
  return modeIs(640, 960) || UIDevice::currentDevice().model().find("iPad") != std::string::npos;
}
// Gives "" for a missing key and also for a value that is not a JSON string. A groupId sent as the
// number 7 therefore reads as no id, and a sendSwitch sent as the number 1 does not count as on.
std::string text(const Json::Value& v, const char* key) {
  return safe::objectForKey(v, key).isString() ? safe::text(v, key).value_or("") : std::string();
}
void toastKey(const std::string& key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString(key));
}
// rfind with position 0 can match only at the start, so this is a prefix test: "IPC-C-12" passes,
// "my-IPC-1" does not, and neither does the empty name used when no Wi-Fi name is known.
bool onAccessPoint(const std::string& name) { return name.rfind("IPC-", 0) == 0; }
std::shared_ptr<DEMOHomeViewController> homeScreen() { return DEMOHomeViewController::shareDEMOHomeVC(); }

}  // namespace

// --- Row cell ---------------------------------------------------------------------------------------------------

void HVGroupCellTableViewCell::initCenterCell(const Json::Value& g, int r) {
  // Cells are reused, so the previous row's views must go first; otherwise old labels and switches
  // would pile up under the new ones. The views made here have no final frames: the caller sets
  // the count in desTitle next, then calls updateCellWithtitle, which measures the texts and lays
  // everything out.
  auto content = contentView();
  while (!content->subviews().empty()) content->subviews().back()->removeFromSuperview();
  group = g;
  row = r;
  // Dropped along with the old views, because updateCellWithtitle and switchClick take a non-null
  // SV to mean that this row has a switch. SwitchBtn is made together with SV, so testing SV
  // covers both.
  SV.reset();
  SwitchBtn.reset();
  imageIcon = std::make_shared<UIImageView>(CGRectMake(0, 0, 4, 4));
  imageIcon->setImage(UIImage::imageNamed("icon_selectGroup_new"));
  content->addSubview(imageIcon);
  titleLabel = std::make_shared<UILabel>(CGRectZero);
  titleLabel->setFont(UIFont::systemFontOfSize(15));
  titleLabel->setTextColor(rgb(50, 54, 58));
  content->addSubview(titleLabel);
  desTitle = std::make_shared<UILabel>(CGRectZero);
  desTitle->setFont(UIFont::systemFontOfSize(12));
  desTitle->setTextColor(rgb(153, 153, 153));
  content->addSubview(desTitle);
  bottomLine = std::make_shared<UIView>(CGRectZero);
  bottomLine->setBackgroundColor(rgb(236, 238, 240));
  content->addSubview(bottomLine);
  const std::string id = text(g, "groupId");
  // Row 0 passes a null value and ends here with its labels but no switch, as does a group without
  // a readable id or with the id "AP".
  if (!g.isObject() || id.empty() || id == "AP") return;
  auto sizer = UIImage::imageNamed("group_home_bg");
  const CGSize size = sizer ? sizer->size() : CGSizeMake(60, 24);
  SV = HVSwitch::initWithFrameImages(CGRectMake(0, 0, size.width, size.height), UIFont::systemFontOfSize(12),
                                     UIImage::imageNamed("group_out_bg_new"), UIImage::imageNamed("group_home_bg_new"),
                                     UIImage::imageNamed("group_home_new"), UIImage::imageNamed("group_home_new"),
                                     NSLocalizedString("device_group_out"), NSLocalizedString("device_group_home"),
                                     UIColor::whiteColor(), UIColor::whiteColor(), text(g, "sendSwitch") == "1", 1);
  // The table row, counted from 1 for groups because row 0 holds the devices outside them.
  // HVSwitchChange subtracts 1 again to index GroupDeviceArr.
  SV->row = r;
  SV->delegate = std::static_pointer_cast<HVSwitchChangeDelegate>(
      std::static_pointer_cast<HVGroupCellTableViewCell>(shared_from_this()));
  // The switch takes no touches itself. SwitchBtn, added after it and so above it, catches the tap
  // over a larger area and passes it on through switchClick.
  SV->setUserInteractionEnabled(false);
  content->addSubview(SV);
  SwitchBtn = std::make_shared<UIButton>(CGRectZero, UIButtonTypeCustom);
  SwitchBtn->setAccessibilityIdentifier("groupSwitch" + std::to_string(r));
  SwitchBtn->addTarget(std::static_pointer_cast<HVGroupCellTableViewCell>(shared_from_this()),
                       &HVGroupCellTableViewCell::switchClick, UIControlEventTouchUpInside);
  content->addSubview(SwitchBtn);
}

// Needs initCenterCell first, and the count already in desTitle, since both labels are sized to
// their text here. With a title 80 wide, a selected row has its title at x = 10 and its count at
// 10 + 80 + 5 = 95; an unselected row hides the dot and starts at 0, so the count stands at 85.
void HVGroupCellTableViewCell::updateCellWithtitle(const std::string& title, double h, double w, bool select) {
  imageIcon->setFrame(CGRectMake(0, (h - 4) / 2, 4, 4));
  imageIcon->setHidden(!select);
  titleLabel->setText(title);
  titleLabel->sizeToFit();
  const CGSize ts = titleLabel->frame().size;
  const double x = select ? 4 + 6 : 0;
  titleLabel->setFrame(CGRectMake(x, (h - ts.height) / 2, ts.width, ts.height));
  desTitle->sizeToFit();
  const CGSize ds = desTitle->frame().size;
  desTitle->setFrame(CGRectMake(x + ts.width + 5, (h - ds.height) / 2, ds.width, ds.height));
  bottomLine->setFrame(CGRectMake(0, h - 0.5, w, 0.5));
  if (SV) {
    const CGSize ss = SV->frame().size;
    SV->setFrame(CGRectMake(w - ss.width, (h - ss.height) / 2, ss.width, ss.height));
    // The touch area fills the row's height and reaches 10 points left of the switch. With w = 210
    // and a switch 60 wide, the switch starts at 150 and the button at 140.
    SwitchBtn->setFrame(CGRectMake(w - ss.width - 10, 0, ss.width + 10, h));
  }
}

void HVGroupCellTableViewCell::switchClick() {
  if (SV) SV->changeState();
}

// Sends the new alarm state of the group in row r. The work ends in opeartionSuccess, once the
// manager reports back to this cell.
void HVGroupCellTableViewCell::HVSwitchChange(bool isOn, int r) {
  const std::string name = HVNetInfoHelper::getWifiName().value_or("");
  // A narrower test than onAccessPoint: "IPC-" followed by other letters passes here, although
  // managerGroup would refuse it.
  if (name.rfind("IPC-C-", 0) == 0 || name.rfind("IPC-V-", 0) == 0 || name.rfind("IPC-T", 0) == 0) {
    toastKey("APModeNotSupport");
    // The switch already shows the new state at this point, so it is put back when the change is
    // refused.
    if (SV) SV->setIsOn(!isOn);
    return;
  }
  auto manager = HVDeviceManager::sharedInstance();
  // The cell keeps the row it was built with, while the manager's list may have changed since. Row
  // 1 is entry 0, so r must lie between 1 and the size of the list.
  if (r < 1 || r > int(manager->GroupDeviceArr.size())) return;
  ProgressHUD::show("");
  // The flag and the delegate are both set before the request goes out, so an answer that arrives
  // during the call is still shown and reaches this cell.
  needShowSuccess = true;
  // A copy, so the id stays valid even if the manager replaces its list meanwhile.
  const Json::Value g = manager->GroupDeviceArr[Json::ArrayIndex(r - 1)];
  manager->delegate = std::static_pointer_cast<HVDeviceManagerDelegate>(
      std::static_pointer_cast<HVGroupCellTableViewCell>(shared_from_this()));
  manager->groupOpenAlarm(isOn ? "1" : "0", text(g, "groupId"));
}

// Shows one result per switch change: the flag is cleared after the first answer, and answers this
// cell did not ask for are dropped. A result of 1 is success and other values show the error text;
// the home screen reloads in both cases.
void HVGroupCellTableViewCell::opeartionSuccess(int result) {
  if (!needShowSuccess) return;
  ProgressHUD::dismiss();
  toastKey(result == 1 ? "operation_success" : "error_streamCat");
  needShowSuccess = false;
  homeScreen()->reloadView();
}

// --- Menu -------------------------------------------------------------------------------------------------------

std::shared_ptr<DEMOGroupViewController> DEMOGroupViewController::self() {
  return std::dynamic_pointer_cast<DEMOGroupViewController>(shared_from_this());
}

DEMOGroupViewController::~DEMOGroupViewController() {
  // The token is set in viewDidLoad, so it is empty when the view was never loaded.
  if (foreground_) NSNotificationCenter::defaultCenter().removeObserver(foreground_);
}

std::string DEMOGroupViewController::getWifiName() { return HVNetInfoHelper::getWifiName().value_or(""); }

void DEMOGroupViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // The notification centre keeps the block until the destructor removes it. A strong pointer in
  // the block would keep the controller alive, and that destructor would not run.
  std::weak_ptr<DEMOGroupViewController> weak = self();
  foreground_ = NSNotificationCenter::defaultCenter().addObserverForName(
      UIApplicationWillEnterForegroundNotification, NotificationObject(), [weak](const NSNotification&) {
        if (auto s = weak.lock()) s->applicationDidEnterForeground();
      });
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const CGSize screen = UIScreen::mainScreen().bounds().size;
  // The layout scales from design sizes. On a screen 360 points wide the menu is 260 and the side
  // margin 25; the head is 260 * 23 / 52 = 115 high, or 145 with the tall phones' picture.
  menuWidth = screen.width * 520 / 720;
  sideMargin = v->bounds().size.width * 25 / 360;
  const bool tall = tallPhone();
  const double headH = menuWidth * (tall ? 29.0 : 23.0) / 52;
  headView = std::make_shared<UIImageView>(CGRectMake(0, 0, menuWidth, headH));
  headView->setImage(UIImage::imageNamed(tall ? "pic-menu-iphone x" : "pic_deviceGroup_head_new"));
  v->addSubview(headView);
  auto title = std::make_shared<UILabel>(CGRectMake(25, tall ? 45 : 25, menuWidth - 50, 22));
  title->setText(NSLocalizedString("device_group_title"));
  title->setTextColor(UIColor::whiteColor());
  title->setFont(UIFont::systemFontOfSize(18));
  v->addSubview(title);
  const double viewH = v->bounds().size.height;
  // A view 640 points high gives a bar of 640 * 90 / 1280 = 45. Tall phones get 20 more. This and
  // tableTop must be set before makeTable runs, which fits the table between head and bar.
  barHeight = (shortScreenOrPad() ? 39 : viewH * 90 / 1280) + (tall ? 20 : 0);
  tableTop = headH;
  auto bar = std::make_shared<UIView>(CGRectMake(0, viewH - barHeight, menuWidth, barHeight));
  bar->setBackgroundColor(UIColor::whiteColor());
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
  auto divider = std::make_shared<UIView>(CGRectMake(0, 0, menuWidth, 0.5));
  divider->setBackgroundColor(rgb(236, 238, 240));
  bar->addSubview(divider);
  const double half = (menuWidth - 0.5) / 2;
  managerGroupBtn = std::make_shared<UIButton>(CGRectMake(0, 0.5, half, barHeight - 0.5), UIButtonTypeCustom);
  managerGroupBtn->setTitle(NSLocalizedString("device_group_manage"), UIControlStateNormal);
  managerGroupBtn->setImage(UIImage::imageNamed("device_group_manage_btn_icon"), UIControlStateNormal);
  managerGroupBtn->setTitleColor(rgb(80, 84, 88), UIControlStateNormal);
  managerGroupBtn->titleLabel()->setFont(UIFont::systemFontOfSize(14));
  managerGroupBtn->setAccessibilityIdentifier("managerGroupBtn");
  managerGroupBtn->addTarget(self(), &DEMOGroupViewController::managerGroup, UIControlEventTouchUpInside);
  bar->addSubview(managerGroupBtn);
  middleLine = std::make_shared<UIView>(CGRectMake(half, (barHeight - 16) / 2, 0.5, 16));
  middleLine->setBackgroundColor(rgb(236, 238, 240));
  bar->addSubview(middleLine);
  controlDeviceListBtn =
      std::make_shared<UIButton>(CGRectMake(half + 0.5, 0.5, half, barHeight - 0.5), UIButtonTypeCustom);
  controlDeviceListBtn->setTitleColor(rgb(80, 84, 88), UIControlStateNormal);
  controlDeviceListBtn->titleLabel()->setFont(UIFont::systemFontOfSize(14));
  controlDeviceListBtn->setAccessibilityIdentifier("controlDeviceListBtn");
  controlDeviceListBtn->addTarget(self(), &DEMOGroupViewController::controlDeviceList, UIControlEventTouchUpInside);
  bar->addSubview(controlDeviceListBtn);
  v->addSubview(bar);
  offerOtherSize();
}

// The list-size button offers the size the list does not have.
void DEMOGroupViewController::offerOtherSize() {
  // No stored size counts as big. controlDeviceList repeats this rule, and the two must agree or
  // the button would offer the size already in use.
  const std::string size = defaults().stringForKey(home::kListSize);
  const bool big = size.empty() || size == "big";
  controlDeviceListBtn->setImage(
      UIImage::imageNamed(big ? "controll_deviceList_small_icon" : "controll_deviceList_big_icon"),
      UIControlStateNormal);
  controlDeviceListBtn->setTitle(
      NSLocalizedString(big ? "DEMOHOME_controll_deviceList_small" : "DEMOHOME_controll_deviceList_big"),
      UIControlStateNormal);
}

std::shared_ptr<UITableView> DEMOGroupViewController::makeTable() {
  // With a view 640 high, a head of 115 and a bar of 45, the table gets 480 points. The flexible
  // height set below lets it follow later changes of the view's size.
  const double h = view()->bounds().size.height - barHeight - tableTop;
  auto t = std::make_shared<UITableView>(CGRectMake(sideMargin, tableTop, menuWidth - 2 * sideMargin, h),
                                         UITableViewStylePlain);
  // The table draws no separators because the cells bring their own half-point bottom line.
  t->separatorStyle = 0;
  t->setBackgroundColor(UIColor::whiteColor());
  t->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
  t->dataSource = std::static_pointer_cast<UITableViewDataSource>(self());
  t->delegate = std::static_pointer_cast<UITableViewDelegate>(self());
  view()->addSubview(t);
  return t;
}

void DEMOGroupViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // Comes before chooseTable, which picks the table from the groups the manager holds at that
  // moment.
  HVDeviceManager::sharedInstance()->refreshDeviceGroupInfo();
  chooseTable();
}

// Despite its name this runs on the will-enter-foreground notification.
void DEMOGroupViewController::applicationDidEnterForeground() { chooseTable(); }

// Creates each table when it is first needed and afterwards only hides or shows it. A table that
// already exists is reloaded, since groups, counts or the selection may have changed while it was
// hidden.
void DEMOGroupViewController::chooseTable() {
  if (!isViewLoaded()) return;
  const bool groups = !HVDeviceManager::sharedInstance()->GroupDeviceArr.empty();
  const double half = (menuWidth - 0.5) / 2;
  const CGRect f = controlDeviceListBtn->frame();
  if (groups) {
    if (tableViewNoSetGroup) tableViewNoSetGroup->setHidden(true);
    managerGroupBtn->setHidden(false);
    middleLine->setHidden(false);
    // The size button shares the bar with the manage button here and stands alone in the other
    // branch. For a menu 260 wide it is 129.75 wide in both cases, starting at 130.25 beside its
    // neighbour and at 65, about centred, when alone.
    controlDeviceListBtn->setFrame(CGRectMake(half + 0.5, f.origin.y, half, f.size.height));
    if (!tableViewSetGroup) {
      tableViewSetGroup = makeTable();
    } else {
      tableViewSetGroup->setHidden(false);
      tableViewSetGroup->reloadData();
    }
  } else {
    if (tableViewSetGroup) tableViewSetGroup->setHidden(true);
    managerGroupBtn->setHidden(true);
    middleLine->setHidden(true);
    controlDeviceListBtn->setFrame(CGRectMake(menuWidth / 4, f.origin.y, half, f.size.height));
    if (!tableViewNoSetGroup) {
      tableViewNoSetGroup = makeTable();
    } else {
      tableViewNoSetGroup->setHidden(false);
      tableViewNoSetGroup->reloadData();
    }
  }
  isMenuView = true;
  homeScreen()->reloadView();
}

long DEMOGroupViewController::tableViewNumberOfRowsInSection(UITableView& table, long) {
  if (&table == tableViewNoSetGroup.get()) return 2;
  // One row more than there are groups: row 0 stands for the devices in no group, so group i sits
  // in row i + 1.
  return long(HVDeviceManager::sharedInstance()->GroupDeviceArr.size()) + 1;
}

double DEMOGroupViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return shortScreenOrPad() ? 53 : view()->bounds().size.height * 120 / 1280;
}

std::shared_ptr<UITableViewCell> DEMOGroupViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                         NSIndexPath path) {
  const double h = tableViewHeightForRowAtIndexPath(table, path), w = table.bounds().size.width;
  if (&table == tableViewNoSetGroup.get()) {
    // The two kinds of cell use separate reuse identifiers, so a plain cell is not handed to a
    // group row.
    auto cell = table.dequeueReusableCellWithIdentifier("noGroupCell");
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "noGroupCell");
    cell->selectionStyle = UITableViewCellSelectionStyleNone;
    auto content = cell->contentView();
    while (!content->subviews().empty()) content->subviews().back()->removeFromSuperview();
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, w - 30, h));
    label->setFont(UIFont::systemFontOfSize(15));
    label->setTextColor(rgb(50, 54, 58));
    label->setText(NSLocalizedString(path.row == 0 ? "device_group_add" : "device_group_introduction"));
    content->addSubview(label);
    auto indicator = UIImage::imageNamed("device_group_cell_indicator");
    const CGSize is = indicator ? indicator->size() : CGSizeMake(8, 14);
    auto arrow = std::make_shared<UIImageView>(CGRectMake(w - is.width, (h - is.height) / 2, is.width, is.height));
    arrow->setImage(indicator);
    content->addSubview(arrow);
    auto line = std::make_shared<UIView>(CGRectMake(0, h - 0.5, w, 0.5));
    line->setBackgroundColor(rgb(236, 238, 240));
    content->addSubview(line);
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<HVGroupCellTableViewCell>(table.dequeueReusableCellWithIdentifier("groupCell"));
  if (!cell) cell = std::make_shared<HVGroupCellTableViewCell>(UITableViewCellStyleDefault, "groupCell");
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  auto manager = HVDeviceManager::sharedInstance();
  const std::string selected = defaults().stringForKey(home::kSelectGroup);
  // In direct mode the stored selection is ignored: row 1 carries the mark and row 0 does not.
  const bool direct = defaults().boolForKey(home::kIsDirect);
  if (path.row == 0) {
    cell->initCenterCell(Json::Value(), 0);
    // Must stand between the two calls: initCenterCell creates the label, and updateCellWithtitle
    // measures its text.
    cell->desTitle->setText(std::string("(") + std::to_string(manager->noGroupDevInfoDict.size()) + ")");
    cell->updateCellWithtitle(NSLocalizedString("device_group_add_dev"), h, w, direct ? false : selected.empty());
    return cell;
  }
  const Json::ArrayIndex i = Json::ArrayIndex(path.row - 1);
  // If the list has become shorter than the row count the table was given, the row falls back to a
  // null value and shows an empty name without a switch.
  const Json::Value g = i < manager->GroupDeviceArr.size() ? manager->GroupDeviceArr[i] : Json::Value();
  cell->initCenterCell(g, int(path.row));
  // find leaves the map unchanged, where operator[] would add an entry. A group with no entry
  // shows "(0)".
  auto entry = manager->groupDevInfoDict.find(text(g, "groupId"));
  cell->desTitle->setText(std::string("(") +
                          std::to_string(entry == manager->groupDevInfoDict.end() ? 0 : entry->second.size()) + ")");
  // The check for an empty selection matters because a group without a readable id yields "" too,
  // and would otherwise be marked along with row 0.
  cell->updateCellWithtitle(text(g, "groupName"), h, w,
                            direct ? path.row == 1 : (!selected.empty() && text(g, "groupId") == selected));
  return cell;
}

// Replaces the side menu's content with a new navigation stack around root, and does nothing when
// this controller has no side menu. It leaves the menu open, so callers follow it with closeMenu.
void DEMOGroupViewController::showContent(const std::shared_ptr<UIViewController>& root) {
  root->hidesBottomBarWhenPushed = true;
  if (auto menu = SideMenuViewController::of(shared_from_this()))
    menu->setContentViewController(DEMONavigationController::withRoot(root), false);
}

void DEMOGroupViewController::closeMenu() {
  if (auto menu = SideMenuViewController::of(shared_from_this())) menu->hideMenuViewController();
}

void DEMOGroupViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) {
  if (onAccessPoint(getWifiName())) {
    // On a camera's access point only row 1 works, in whichever table is showing: the first group,
    // or the introduction page when there are no groups.
    if (path.row != 1) return toastKey("APModeNotSupport");
    closeMenu();
  }
  if (&table == tableViewNoSetGroup.get()) {
    if (path.row == 0) {
      auto manage = std::make_shared<HVManagerGroupViewController>();
      manage->jumpToCreat = true;
      showContent(manage);
    } else {
      showContent(std::make_shared<HVGroupSummaryViewController>());
    }
    closeMenu();
    return;
  }
  auto& d = defaults();
  auto h = homeScreen();
  if (path.row == 0) {
    // The empty id is how "no group" is stored; the cell code marks row 0 when it reads it back.
    d.setObject("", home::kSelectGroup);
    h->changeTitle(NSLocalizedString("CFBundleDisplayName"));
  } else {
    auto manager = HVDeviceManager::sharedInstance();
    const Json::ArrayIndex i = Json::ArrayIndex(path.row - 1);
    // A row that no longer has a group leaves the stored selection and the home screen's title as
    // they were.
    if (i >= manager->GroupDeviceArr.size()) return;
    const Json::Value g = manager->GroupDeviceArr[i];
    // Stored before the reload below, so code that reads the key during the reload finds the new
    // group.
    d.setObject(text(g, "groupId"), home::kSelectGroup);
    d.synchronize();
    h->changeTitle(text(g, "groupName"));
  }
  h->reloadView();
  closeMenu();
}

void DEMOGroupViewController::managerGroup() {
  if (onAccessPoint(getWifiName())) return toastKey("APModeNotSupport");
  showContent(std::make_shared<HVManagerGroupViewController>());
  closeMenu();
}

void DEMOGroupViewController::controlDeviceList() {
  auto& d = defaults();
  const std::string size = d.stringForKey(home::kListSize);
  // big describes the size before the tap. With nothing stored, the first tap stores "small", sets
  // isSmallDeviceList to true and makes the button offer the big list.
  const bool big = size.empty() || size == "big";
  d.setObject(big ? "small" : "big", home::kListSize);
  d.synchronize();
  // Reads the stored size back, so it has to follow setObject.
  offerOtherSize();
  auto h = homeScreen();
  h->isSmallDeviceList = big;
  h->reloadView();
  closeMenu();
}
