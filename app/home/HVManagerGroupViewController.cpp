/*
 * Lists the device groups on a management page, with their device counts, and lets the user add,
 * edit and delete them; a second page shows only a help text. The group list belongs to the shared
 * HVDeviceManager: the management page copies it in refreshGroups, on each appearance and after
 * each reported operation, and the table callbacks read that copy. A deletion runs from the swipe
 * action through an alert to the manager, whose result comes back in opeartionSuccess. Two flags
 * steer navigation: jumpToCreat opens the editor as the page appears, and leaveOnAppear sends the
 * user on to the menu.
 */
#include "app/home/HVManagerGroupViewController.h"

#include <cmath>

#include "app/home/HVCreateGroupViewController.h"
#include "app/shell/DEMONavigationController.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKCreatImage.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {

// Gives the same value in portrait and landscape, so sizes scaled from it as parts of 720 don't
// change with rotation.
double shorterSide() {
  const CGSize s = UIScreen::mainScreen().bounds().size;
  return std::min(s.width, s.height);
}
// Compares the screen mode's pixel size, not its size in points. The order matters: width first,
// then height. Rounding lets the floating-point sizes be compared with whole numbers.
bool modeIs(int w, int h) {
  const CGSize m = UIScreen::mainScreen().currentMode().size;
  return std::lround(m.width) == w && std::lround(m.height) == h;
}
bool shortScreenOrPad() {
  return modeIs(640, 960) || UIDevice::currentDevice().model().find("iPad") != std::string::npos;
}
// A value that is not a string, a number for instance, comes back as an empty string, so callers
// need no null check.
std::string text(const Json::Value& v, const char* key) {
  return safe::objectForKey(v, key).isString() ? safe::text(v, key).value_or("") : std::string();
}
// A back button that runs `action` on the page (the base's button pops, these pages go back to the menu).
template <class T>
void installBack(const std::shared_ptr<T>& page) {
  // T must have a BackClick method, as the button is bound to the page's own type. The whole list
  // of left items is replaced, so call this after the base class's viewDidLoad.
  auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30), UIButtonTypeCustom);
  button->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  button->setAccessibilityIdentifier("btn-nav-back");
  button->addTarget(page, &T::BackClick, UIControlEventTouchUpInside);
  page->navigationItem().leftBarButtonItems = {UIBarButtonItem::itemWithCustomView(button)};
}
// Does nothing when the page is in no navigation controller or in one of another class, since the
// cast then gives null.
void backToMenu(const std::shared_ptr<UIViewController>& page) {
  if (auto nav = std::dynamic_pointer_cast<DEMONavigationController>(page->navigationController())) nav->back();
}

}  // namespace

// --- Cell -------------------------------------------------------------------------------------------------------

void HVGroupTableViewCell::initContentCells(const std::string& title, const std::string& count, double w, double h) {
  // Cells are reused, so the views of the previous group go first; otherwise titles and counts
  // would pile up on each other. Each pass removes the last subview, which ends the loop once none
  // is left.
  auto content = contentView();
  while (!content->subviews().empty()) content->subviews().back()->removeFromSuperview();
  setClipsToBounds(true);
  BlineImageView = std::make_shared<UIImageView>(CGRectMake(20, h - 0.5, w - 40, 0.5));
  // The image is kept at least 1 point wide, even when a cell of 40 points or less leaves no room
  // between the margins.
  BlineImageView->setImage(QLKCreatImage::creatImageFromColors({rgb(236, 238, 240), rgb(236, 238, 240)}, 1,
                                                               CGRectMake(0, 0, std::max(w - 40, 1.0), 0.5)));
  content->addSubview(BlineImageView);
  labelTitle = std::make_shared<UILabel>(CGRectZero);
  labelTitle->setBackgroundColor(UIColor::clearColor());
  labelTitle->setFont(UIFont::systemFontOfSize(14));
  labelTitle->setText(title);
  // Text and font must be set before this call, as the measured size places both labels. With h =
  // 60 and a title 17 high and 50 wide, the title sits at y = 21.5 and the count starts at x = 75.
  labelTitle->sizeToFit();
  const CGSize size = labelTitle->frame().size;
  labelTitle->setFrame(CGRectMake(20, (h - size.height) / 2, size.width, size.height));
  labelTitle->setTextColor(rgb(72, 72, 72));
  labelTitle->adjustsFontSizeToFitWidth = true;
  content->addSubview(labelTitle);
  desTitle = std::make_shared<UILabel>(CGRectMake(20 + size.width + 5, (h - 20) / 2, 120, 20));
  desTitle->setBackgroundColor(UIColor::clearColor());
  desTitle->setFont(UIFont::systemFontOfSize(12));
  desTitle->setText("(" + (count.empty() ? std::string("0") : count) + ")");
  desTitle->setTextColor(rgb(153, 153, 153));
  desTitle->adjustsFontSizeToFitWidth = true;
  content->addSubview(desTitle);
  auto more = std::make_shared<UIImageView>(CGRectMake(w - 36, (h - 16) / 2, 16, 16));
  more->setImage(UIImage::imageNamed("icon-more"));
  content->addSubview(more);
}

// --- Management page --------------------------------------------------------------------------------------------

std::shared_ptr<HVManagerGroupViewController> HVManagerGroupViewController::self() {
  return std::dynamic_pointer_cast<HVManagerGroupViewController>(shared_from_this());
}

// Looks the group up with find, not with the index operator, so asking about an unknown group adds
// no entry to the manager's shared map. Such a group counts as having 0 devices.
size_t HVManagerGroupViewController::deviceCount(const std::string& groupId) {
  const auto& groups = HVDeviceManager::sharedInstance()->groupDevInfoDict;
  auto it = groups.find(groupId);
  return it == groups.end() ? 0 : it->second.size();
}

void HVManagerGroupViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  installBack(self());
  setTitle(NSLocalizedString("device_group_manage"));
  // An empty array rather than a null value, so the table has zero rows until refreshGroups fills
  // it.
  groupArr = Json::Value(Json::arrayValue);
  HVDeviceManager::sharedInstance()->delegate = std::static_pointer_cast<HVDeviceManagerDelegate>(self());
  view()->setBackgroundColor(UIColor::whiteColor());
  const double screenW = UIScreen::mainScreen().bounds().size.width;
  addGroupBtn = std::make_shared<UIButton>(CGRectMake(screenW - 55, 7, 80, 30), UIButtonTypeCustom);
  addGroupBtn->setTitle(NSLocalizedString("device_group_add"), UIControlStateNormal);
  addGroupBtn->setTitleColor(rgb(80, 84, 88), UIControlStateNormal);
  addGroupBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  addGroupBtn->contentHorizontalAlignment = UIControlContentHorizontalAlignmentRight;
  addGroupBtn->titleLabel()->setTextAlignment(NSTextAlignmentRight);
  addGroupBtn->setAccessibilityIdentifier("addGroupBtn");
  addGroupBtn->addTarget(self(), &HVManagerGroupViewController::addGroupClick, UIControlEventTouchUpInside);
  navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(addGroupBtn)};
  tableView()->separatorStyle = 0;
  creatNoGroupView();
}

// Builds the view shown in place of an empty list. It starts hidden and is added last, over what
// the page already holds; refreshGroups alone decides when it shows.
void HVManagerGroupViewController::creatNoGroupView() {
  const CGSize screen = UIScreen::mainScreen().bounds().size;
  // These three pixel sizes take 88 points off the screen height, others 64: a screen 812 points
  // high in 1125 x 2436 mode gives a view 724 high.
  const bool tall = modeIs(1125, 2436) || modeIs(828, 1792) || modeIs(1242, 2688);
  NoGroupView = std::make_shared<UIView>(CGRectMake(0, 0, screen.width, screen.height - (tall ? 88 : 64)));
  NoGroupView->setBackgroundColor(UIColor::whiteColor());
  const double m = shorterSide();
  auto picture = UIImage::imageNamed("pic-no-deviceGroup");
  const CGSize ps = picture ? picture->size() : CGSizeMake(120, 120);
  auto image =
      std::make_shared<UIImageView>(CGRectMake((screen.width - ps.width) / 2, m * 240 / 720, ps.width, ps.height));
  image->setImage(picture);
  NoGroupView->addSubview(image);
  auto label =
      std::make_shared<UILabel>(CGRectMake(10, m * 240 / 720 + ps.height + m * 60 / 720, screen.width - 20, 50));
  label->setText(NSLocalizedString("group_noGroup"));
  label->setTextColor(rgb(140, 144, 148));
  label->setFont(UIFont::systemFontOfSize(14));
  label->setNumberOfLines(0);
  // Wraps the text within the width set above and shrinks the frame to it, so the label has to be
  // centred again afterwards. Its y stays as it was.
  label->sizeToFit();
  const CGRect lf = label->frame();
  label->setFrame(CGRectMake((screen.width - lf.size.width) / 2, lf.origin.y, lf.size.width, lf.size.height));
  NoGroupView->addSubview(label);
  NoGroupView->setHidden(true);
  view()->addSubview(NoGroupView);
}

// The copy must be replaced before reloadData, because the row count and the cells are read from
// it. NoGroupView is null until viewDidLoad has built it.
void HVManagerGroupViewController::refreshGroups() {
  groupArr = HVDeviceManager::sharedInstance()->GroupDeviceArr;
  if (NoGroupView) NoGroupView->setHidden(!groupArr.empty());
  tableView()->reloadData();
}

void HVManagerGroupViewController::viewWillAppear(bool animated) {
  BaseTableViewController::viewWillAppear(animated);
  refreshGroups();
  if (jumpToCreat) {
    // Cleared before the push, so returning from the editor doesn't open it again.
    jumpToCreat = false;
    auto editor = std::make_shared<HVCreateGroupViewController>();
    editor->delegate = std::static_pointer_cast<VCJumpDelegate>(self());
    editor->fromGroupList = true;
    if (auto nav = navigationController()) nav->pushViewController(editor, false);
  }
  if (leaveOnAppear) BackClick();
}

// The flag can be acted on in two places: the next viewWillAppear or the block queued here,
// whichever finds the page ready first. If the page isn't on top when the block runs, the flag
// stays set for the next appearance.
void HVManagerGroupViewController::jumpToLastVC() {
  leaveOnAppear = true;
  // The editor tells after it has popped itself, and this page, which pushed the editor while it was itself still
  // coming into view, is shown again without a new appearance: it leaves once it is on top again all the same.
  std::weak_ptr<HVManagerGroupViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s || !s->leaveOnAppear) return;
    auto nav = s->navigationController();
    if (nav && nav->topViewController() == s) s->BackClick();
  });
}

void HVManagerGroupViewController::BackClick() {
  // Resetting the flag first keeps a block still queued by jumpToLastVC from leaving a second
  // time.
  leaveOnAppear = false;
  backToMenu(shared_from_this());
}

void HVManagerGroupViewController::addGroupClick() {
  // With five groups the editor still opens for a sixth; with six, only the toast appears.
  if (groupArr.size() > 5) {
    QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString("device_group_over"));
    return;
  }
  if (auto nav = navigationController())
    nav->pushViewController(std::make_shared<HVCreateGroupViewController>(), false);
}

long HVManagerGroupViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return long(groupArr.size()); }

// The height is fixed at 49 on 640 x 960 screens and iPads. Elsewhere it scales: a shorter side of
// 375 gives 375 * 112 / 720, about 58.3.
double HVManagerGroupViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return shortScreenOrPad() ? 49 : shorterSide() * 112 / 720;
}

std::shared_ptr<UIView> HVManagerGroupViewController::tableViewViewForHeaderInSection(UITableView&, long) {
  auto header = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, 15));
  header->setBackgroundColor(UIColor::whiteColor());
  return header;
}

std::shared_ptr<UITableViewCell> HVManagerGroupViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                              NSIndexPath path) {
  auto cell = std::dynamic_pointer_cast<HVGroupTableViewCell>(table.dequeueReusableCellWithIdentifier("groupCell"));
  if (!cell) {
    cell = std::make_shared<HVGroupTableViewCell>(UITableViewCellStyleSubtitle, "groupCell");
    cell->selectionStyle = UITableViewCellSelectionStyleNone;
    cell->setBackgroundColor(UIColor::whiteColor());
  }
  // The check must come before the indexing below: on a non-const Json array, an index past the
  // end would append a null element, adding an empty group to the list.
  if (path.row < 0 || path.row >= long(groupArr.size())) return cell;
  const Json::Value& group = groupArr[Json::ArrayIndex(path.row)];
  cell->initContentCells(text(group, "groupName"), std::to_string(deviceCount(text(group, "groupId"))),
                         view()->bounds().size.width, tableViewHeightForRowAtIndexPath(table, path));
  return cell;
}

// Opens the editor on an existing group, marked by managerGroup and handed the group's record.
// Unlike the jumpToCreat path, it sets neither the delegate nor fromGroupList.
void HVManagerGroupViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  if (path.row < 0 || path.row >= long(groupArr.size())) return;
  auto editor = std::make_shared<HVCreateGroupViewController>();
  editor->managerGroup = true;
  editor->groupDict = groupArr[Json::ArrayIndex(path.row)];
  if (auto nav = navigationController()) nav->pushViewController(editor, false);
}

std::vector<std::shared_ptr<UITableViewRowAction>> HVManagerGroupViewController::tableViewEditActionsForRowAtIndexPath(
    UITableView&, NSIndexPath) {
  // The page keeps the action in rowAction_, so a strong capture in the handler would form a cycle
  // and neither would be freed.
  std::weak_ptr<HVManagerGroupViewController> weak = self();
  auto action = UITableViewRowAction::rowActionWithStyleTitleHandler(
      0, NSLocalizedString("delete"), [weak](const std::shared_ptr<UITableViewRowAction>&, NSIndexPath at) {
        auto s = weak.lock();
        if (!s || at.row < 0 || at.row >= long(s->groupArr.size())) return;
        const bool hasDevices = deviceCount(text(s->groupArr[Json::ArrayIndex(at.row)], "groupId")) > 0;
        // The alert answers later and doesn't tell which row it was about, so the row is
        // remembered here. A group that still has devices gets a different warning text.
        s->delIndex = at.row;
        s->deleteAlert = QLAlertView::initWithTitle(
            NSLocalizedString("tip_tips"),
            NSLocalizedString(hasDevices ? "device_group_delete_tip2" : "device_group_delete_tip"),
            std::static_pointer_cast<QLAlertViewDelegate>(s), NSLocalizedString("cancel"), NSLocalizedString("sure"));
        s->deleteAlert->show();
      });
  action->backgroundColor = rgb(255, 95, 95);
  // The table holds the swipe's actions weakly: the page keeps the one it shows.
  rowAction_ = action;
  return {action};
}

void HVManagerGroupViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                                 int, const std::string&, int) {
  // Button 0 is cancel and only closes the alert; any other button deletes, provided the
  // remembered row still lies within the list.
  if (index != 0 && delIndex >= 0 && delIndex < long(groupArr.size())) {
    ProgressHUD::show("");
    auto manager = HVDeviceManager::sharedInstance();
    // The page makes itself the delegate again right before the request, so that the result
    // reaches opeartionSuccess, which also dismisses the progress display started above.
    manager->delegate = std::static_pointer_cast<HVDeviceManagerDelegate>(self());
    manager->delGroup(text(groupArr[Json::ArrayIndex(delIndex)], "groupId"));
  }
  alert.hide();
}

// A group operation's result: the list again, and one toast per two seconds however many results come.
void HVManagerGroupViewController::opeartionSuccess(int result) {
  // The list is refreshed and the progress display dismissed before the showResult check, so a
  // result whose toast is suppressed still updates the page. This happens for failures too.
  refreshGroups();
  ProgressHUD::dismiss();
  if (showResult) return;
  showResult = true;
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(
      NSLocalizedString(result == 1 ? "operation_success" : "error_streamCat"));
  std::weak_ptr<HVManagerGroupViewController> weak = self();
  // The delay is in nanoseconds, 2 seconds here, and suppressed results don't extend it: results
  // at 0, 0.5 and 2.5 seconds give toasts at 0 and 2.5. The weak reference keeps the timer from
  // holding a closed page alive.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2000000000LL), dispatch_get_main_queue(), [weak] {
    if (auto s = weak.lock()) s->showResult = false;
  });
}

// --- Explanation page -------------------------------------------------------------------------------------------

void HVGroupSummaryViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // The cast is needed because shared_from_this gives a base type, while installBack binds to this
  // class's own BackClick.
  installBack(std::dynamic_pointer_cast<HVGroupSummaryViewController>(shared_from_this()));
  setTitle(NSLocalizedString("device_group_introduction"));
  view()->setBackgroundColor(UIColor::whiteColor());
  // The height of 300 is provisional: with no line limit, sizeToFit wraps the text in the given
  // width and sets the height it needs.
  helpLabel = std::make_shared<UILabel>(CGRectMake(20, 10, view()->bounds().size.width - 40, 300));
  helpLabel->setFont(UIFont::systemFontOfSize(15));
  helpLabel->setText(NSLocalizedString("device_group_helps"));
  helpLabel->setNumberOfLines(0);
  helpLabel->sizeToFit();
  helpLabel->setTextColor(rgb(104, 104, 104));
  view()->addSubview(helpLabel);
}

void HVGroupSummaryViewController::BackClick() { backToMenu(shared_from_this()); }
