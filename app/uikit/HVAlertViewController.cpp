/*
 * Shows a list of texts with a select button per row, as a shared view controller. The table asks
 * it for rows, which come from sourceArray; cells are reused, built from the registered nib or,
 * failing that, created bare. Selecting and deselecting a row only switches the button's state in
 * the visible cell.
 */
#include "app/uikit/HVAlertViewController.h"

#include <mutex>

#include "app/uikit/HVBackView.h"
#include "platform/uikit/nib.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

// Has to run before the first row is built for cells to have a label and button. The cell refers
// to both weakly, so it is the content view that keeps them alive.
void registerHVAlertTableViewCell() {
  tv::registerNib("HVAlertTableViewCell", [](const std::shared_ptr<UIResponder>&) {
    auto cell = std::make_shared<HVAlertTableViewCell>();
    auto label = std::make_shared<UILabel>(CGRectMake(15, 5, 200, 20));
    auto button = std::make_shared<UIButton>(CGRectMake(240, 2, 25, 25));
    button->setImage(UIImage::imageNamed("no_select_Icon"), UIControlStateNormal);
    button->setImage(UIImage::imageNamed("select_Icon"), UIControlStateSelected);
    cell->contentView()->addSubview(label);
    cell->contentView()->addSubview(button);
    cell->titleLabel = label;
    cell->selectButton = button;
    return std::vector<std::shared_ptr<UIView>>{cell};
  });
}

std::shared_ptr<HVAlertViewController> HVAlertViewController::shareAlertVC() {
  static std::once_flag once;
  // The pointer is allocated and never freed, so the controller is not destroyed during static
  // destruction at exit.
  static std::shared_ptr<HVAlertViewController>& shared = *new std::shared_ptr<HVAlertViewController>();  // process
  std::call_once(once, [] { shared = std::make_shared<HVAlertViewController>(); });
  return shared;
}

void HVAlertViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
  auto back = HVBackView::shareBackView();
  CGRect screen = UIScreen::mainScreen().bounds();
  back->setFrame(CGRectMake(0, 0, screen.size.width, screen.size.height));
  // The view is not on a window yet while it loads: the window it is going to is the key window.
  std::shared_ptr<UIView> window = view()->window();
  if (!window) window = UIApplication::sharedApplication().keyWindow();
  if (window) window->addSubview(back);
  // The table calls back into this object, so the controller must be held by a shared_ptr before
  // its view loads.
  auto self = std::static_pointer_cast<HVAlertViewController>(shared_from_this());
  tableView = std::make_shared<UITableView>(view()->bounds());
  tableView->dataSource = self;
  tableView->delegate = self;
  view()->addSubview(tableView);
}

void HVAlertViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  // Brings back the navigation bar that viewDidLoad hid, for the page shown next.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false);
}

long HVAlertViewController::tableViewNumberOfRowsInSection(UITableView& table, long section) {
  (void)table, (void)section;
  return static_cast<long>(sourceArray.size());
}

double HVAlertViewController::tableViewHeightForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) {
  (void)table, (void)indexPath;
  return 30;
}

std::shared_ptr<UITableViewCell> HVAlertViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                       NSIndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<HVAlertTableViewCell>(table.dequeueReusableCellWithIdentifier("cellID"));
  // Reached when no cell is waiting for reuse or the one found has another type.
  if (!cell) cell = tv::loadLastNibObject<HVAlertTableViewCell>("HVAlertTableViewCell", shared_from_this());
  if (!cell) cell = std::make_shared<HVAlertTableViewCell>();  // the file is not registered: a bare row
  auto row = static_cast<size_t>(indexPath.row);
  // A bare cell has no label, and a row past the end of sourceArray has no text; either way the
  // cell is returned unchanged.
  if (auto label = cell->titleLabel.lock(); label && row < sourceArray.size()) label->setText(sourceArray[row]);
  return cell;
}

void HVAlertViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) {
  // A row without a visible cell yields null here and is skipped.
  if (auto cell = std::dynamic_pointer_cast<HVAlertTableViewCell>(table.cellForRowAtIndexPath(indexPath)))
    if (auto b = cell->selectButton.lock()) b->setSelected(true);
}

// The counterpart of selection: it clears the button of the row that lost it, so the mark follows
// the table's selection.
void HVAlertViewController::tableViewDidDeselectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) {
  if (auto cell = std::dynamic_pointer_cast<HVAlertTableViewCell>(table.cellForRowAtIndexPath(indexPath)))
    if (auto b = cell->selectButton.lock()) b->setSelected(false);
}
