/*
 * Shows one row that creates a gesture lock while it is off, or a switch row and a change row
 * while it is on. Taps on a row or on a cell's switch end in pushGesture, which opens the gesture
 * screen with flags that select its task; the stored lock switch is not written here. The gesture
 * screen announces its result by "isSettingNotice", on which reloadView reads the stored switch
 * again and rebuilds the rows. isSetting is thus a cached copy that decides row count, texts and
 * tap handling alike.
 */
#include "app/account/GestureSettingViewController.h"

#include "app/account/AccountLayout.h"
#include "app/account/AccountServices.h"
#include "app/account/PasswordAccount.h"
#include "platform/foundation/bundle.h"
#include "platform/uikit/image.h"

namespace {
std::string T(const std::string& key) { return NSLocalizedString(key); }
}  // namespace

// Rebuilds the whole content, since a dequeued cell still holds the views of its former row. The
// cell must already be owned by a shared_ptr, as shared_from_this is used for the button's target.
void SettingCell::initContentCellsWithTitle(const std::string& title, const std::string& titleDes, double w, double h,
                                            long index, bool isBtn, bool btnSelect) {
  const double u = acc::unit();
  // Loops over a copy of the list, because removeFromSuperview changes the list being walked.
  for (const auto& v : std::vector<std::shared_ptr<UIView>>(contentView()->subviews())) v->removeFromSuperview();
  // Title and description form a block 42 high (20, a gap of 2, then 20) centred in the row: for h
  // = 68 the title starts at 13 and the description ends at 55, 13 from the bottom.
  auto t = std::make_shared<UILabel>(CGRectMake(20, (h - 42) / 2, w - 40, 20));
  t->setText(title);
  t->setFont(UIFont::systemFontOfSize(15));
  t->setTextColor(acc::rgb(50, 54, 58));
  contentView()->addSubview(t);
  auto d = std::make_shared<UILabel>(CGRectMake(20, (h - 42) / 2 + 22, w - 40, 20));
  d->setText(titleDes);
  d->setFont(UIFont::systemFontOfSize(12));
  d->setTextColor(acc::rgb(170, 174, 178));
  contentView()->addSubview(d);
  const double b = 84 * u;
  button = std::make_shared<UIButton>(CGRectMake(w - b - 15, (h - b * 38 / 84) / 2, b, b * 38 / 84));
  // The row travels in the tag with an offset of 1000, which alarmClick takes off again; both
  // places must use the same number.
  button->setTag(index + 1000);
  button->setSelected(btnSelect);
  button->setBackgroundImage(UIImage::imageNamed("btn_close"), UIControlStateNormal);
  button->setBackgroundImage(UIImage::imageNamed("btn_open"), UIControlStateSelected);
  button->setAccessibilityIdentifier("gestureSwitch");
  button->addTarget(std::static_pointer_cast<SettingCell>(shared_from_this()), &SettingCell::alarmClick,
                    UIControlEventTouchUpInside);
  // The button is built for every row but shown just on a switch row; the others get the
  // disclosure arrow instead.
  button->setHidden(!isBtn);
  contentView()->addSubview(button);
  auto line = std::make_shared<UIView>(CGRectMake(15, h - 0.5, w - 30, 0.5));
  line->setBackgroundColor(acc::rgb(236, 238, 240));
  contentView()->addSubview(line);
  accessoryType = isBtn ? UITableViewCellAccessoryNone : UITableViewCellAccessoryDisclosureIndicator;
}

// Flips the look first and then reports the new state, 1 for on and 0 for off. The flip is
// provisional: if the user leaves the gesture screen without finishing, the next reloadView sets
// the button back to the stored state.
void SettingCell::alarmClick() {
  button->setSelected(!button->isSelected());
  if (auto d = delegate.lock()) d->HVSwitchTableViewCellClick(button->tag() - 1000, button->isSelected() ? 1 : 0);
}

std::shared_ptr<GestureSettingViewController> GestureSettingViewController::self() {
  return std::static_pointer_cast<GestureSettingViewController>(shared_from_this());
}

GestureSettingViewController::~GestureSettingViewController() {
  // Ends the registration made in viewDidLoad; observer_ is null if the view was never loaded.
  if (observer_) NSNotificationCenter::defaultCenter().removeObserver(observer_);
}

void GestureSettingViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  // Each load of the page switches the visible track on in PasswordAccount; GestureView reads that
  // setting whenever it draws.
  setTrackAction(true);
  setTitle(T("gesture"));
  tableView()->separatorStyle = 0;
  view()->setBackgroundColor(UIColor::whiteColor());
  // The block holds a weak pointer: a strong one, kept by the notification center, would keep the
  // page alive, and the destructor that removes the observer would not run.
  std::weak_ptr<GestureSettingViewController> weak = self();
  observer_ = NSNotificationCenter::defaultCenter().addObserverForName("isSettingNotice", NotificationObject(),
                                                                       [weak](const NSNotification&) {
                                                                         if (auto me = weak.lock()) me->reloadView();
                                                                       });
}

void GestureSettingViewController::reloadView() {
  // The state is refreshed even before the view exists; just the table reload depends on a loaded
  // view.
  isSetting = PasswordAccount::isOnWithNeedPassword();
  if (isViewLoaded()) tableView()->reloadData();
}

void GestureSettingViewController::setTrackAction(bool on) { PasswordAccount::showTrackIsOn(on); }

// The flag sets used on this page are 2 with all false to record a first pattern, 0 with former
// and close to switch the lock off after a check, and 0 with close and change to check the old
// pattern before a new one.
void GestureSettingViewController::pushGesture(long mode, bool former, bool close, bool change) {
  Json::Value p(Json::objectValue);
  p["caseMode"] = Json::Int(mode);
  p["isFormer"] = former;
  p["isClosePwd"] = close;
  p["isChangePwd"] = change;
  if (auto nav = navigationController())
    nav->pushViewController(acc::Services::shared().makeScreen("GestureViewController", p), true);
}

void GestureSettingViewController::setPasswordAction(bool on) {
  if (on)
    pushGesture(2, false, false, false);
  else
    pushGesture(0, true, true, false);
}

void GestureSettingViewController::HVSwitchTableViewCellClick(long row, int status) {
  // Row 0 is the one row with a visible switch, so reports for other rows are ignored.
  if (row == 0) setPasswordAction(status != 0);
}

long GestureSettingViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return isSetting ? 2 : 1; }

double GestureSettingViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return 136 * acc::unit();
}

double GestureSettingViewController::tableViewHeightForHeaderInSection(UITableView&, long) { return 12; }

std::shared_ptr<UITableViewCell> GestureSettingViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                              NSIndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<SettingCell>(table.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) cell = std::make_shared<SettingCell>(UITableViewCellStyleDefault, "cellIndentifiy");
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  // Set on every pass, as a cell fresh from make_shared has no delegate. The pointer is weak, so
  // the cell does not keep the page alive.
  cell->delegate = self();
  // These are the texts of the single row shown while the lock is off; the two lines below replace
  // them while it is on.
  std::string title = "gesture_create", des = "gesture_create_tip";
  if (isSetting && indexPath.row == 0) title = "gesture_switch", des = "gesture_if_ues_gesture";
  if (isSetting && indexPath.row == 1) title = "gesture_change", des = "gesture_create_tip";
  cell->initContentCellsWithTitle(T(title), T(des), view()->bounds().size.width, 136 * acc::unit(), indexPath.row,
                                  isSetting && indexPath.row == 0, isSetting);
  return cell;
}

void GestureSettingViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) {
  table.deselectRowAtIndexPath(indexPath, true);
  // Row 1 exists only while the lock is on. Row 0 reacts to a tap on the row only while it is off;
  // with the lock on, its switch does the work.
  if (indexPath.row == 1) pushGesture(0, false, true, true);
  if (indexPath.row == 0 && !isSetting) setPasswordAction(true);
}
