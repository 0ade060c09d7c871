/*
 * Keeps one table both as a typed pointer and as the controller's view. Reading the table goes
 * through view() first, so that loadView has run and setTableView has filled the pointer; the
 * pointer and the view are set together there and so stay the same object.
 */
#include "platform/uikit/table_view_controller.h"

#include "platform/uikit/checks.h"
#include "platform/uikit/screen.h"

std::shared_ptr<UITableView> UITableViewController::tableView() {
  view();
  return table_;
}

void UITableViewController::setTableView(const std::shared_ptr<UITableView>& table) {
  UIKIT_MAIN_THREAD();
  if (!table) return;
  table_ = table;
  auto self = std::static_pointer_cast<UITableViewController>(shared_from_this());
  // An expired weak pointer counts as none here, so a table whose data source has been destroyed
  // is taken over by the controller too.
  if (!table->dataSource.lock()) table->dataSource = std::static_pointer_cast<UITableViewDataSource>(self);
  if (!table->delegate.lock()) table->delegate = std::static_pointer_cast<UITableViewDelegate>(self);
  setView(table);
}

void UITableViewController::loadView() {
  auto table = std::make_shared<UITableView>(UIScreen::mainScreen().bounds(), style_);
  table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setTableView(table);
}

void UITableViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  auto table = tableView();
  // The first appearance only reloads; the selection is cleared from the second one on.
  if (!reloadedOnce_) {
    reloadedOnce_ = true;
    table->reloadData();
  } else if (clearsSelectionOnViewWillAppear) {
    for (const auto& ip : table->indexPathsForSelectedRows()) table->deselectRowAtIndexPath(ip, animated);
  }
}

long UITableViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return 0; }

std::shared_ptr<UITableViewCell> UITableViewController::tableViewCellForRowAtIndexPath(UITableView&, NSIndexPath) {
  return nullptr;
}
