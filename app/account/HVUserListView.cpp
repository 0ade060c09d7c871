/*
 * Shows the saved account names in a table that opens by growing from zero height and reports to a
 * weakly held delegate. The names are read from the database into userDataArr, which the row
 * methods then use, so a change shows only after getUserInfo() and then reloadData(). Picking a
 * row passes the name to the delegate and remembers it as the login account. Deleting removes the
 * database record first, then refreshes the array and, a main-queue turn later, the table.
 */
#include "app/account/HVUserListView.h"

#include "app/account/AccountLayout.h"
#include "app/account/AccountServices.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/uikit/DropDownList.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/layer.h"

// Create the list through this: shared_from_this() does not work inside a constructor, so the
// table can be given its source and delegate only once the shared_ptr exists.
std::shared_ptr<HVUserListView> HVUserListView::make(CGRect frame) {
  auto v = std::make_shared<HVUserListView>(frame);
  v->userTableView->dataSource = v;
  v->userTableView->delegate = v;
  return v;
}

HVUserListView::HVUserListView(CGRect frame) : UIView("HVUserListView", frame), myFrame(frame) {
  const double u = acc::unit();
  userTableView = std::make_shared<UITableView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
  userTableView->layer()->borderWidth = u;
  userTableView->layer()->borderColor = acc::rgb(236, 238, 240);
  userTableView->separatorStyle = 0;
  userTableView->setBackgroundColor(UIColor::whiteColor());
  addSubview(userTableView);
  // No delegate can be set yet, so this first read only fills the array and notifies nobody.
  getUserInfo();
  setHidden(true);
}

void HVUserListView::getUserInfo() {
  userDataArr = HVDatabaseHelper::sqliteEngine().queryRecordsFromUserInfo();
  auto d = delegate.lock();
  // With no accounts the delegate gets hiddenView() and then updateFrame(0) as well.
  if (userDataArr.empty() && d) d->hiddenView();
  if (d) d->updateFrame(int(userDataArr.size()));
}

void HVUserListView::show() {
  getUserInfo();
  // An open list has its names read again but is neither animated nor redrawn.
  if (!isHidden()) return;
  if (auto d = delegate.lock()) d->onShow();
  // Second read, after onShow(): an opening therefore sends updateFrame() twice, before and after
  // it.
  getUserInfo();
  CGRect f = frame();
  // Height is set to zero before the view becomes visible, so the animation grows it from nothing
  // to the height set in reloadData().
  f.size.height = 0;
  setFrame(f);
  setHidden(false);
  userTableView->setFrame(CGRectMake(0, 0, f.size.width, 0));
  std::weak_ptr<HVUserListView> weak = std::static_pointer_cast<HVUserListView>(shared_from_this());
  UIView::animateWithDuration(0.2, [weak] {
    if (auto self = weak.lock()) self->reloadData();
  });
}

void HVUserListView::hide() {
  // Keeps onHide() to lists that are open. The folding is left to foldDropDownList, and show()
  // opens the list again only once isHidden() is true.
  if (isHidden()) return;
  if (auto d = delegate.lock()) d->onHide();
  foldDropDownList(std::static_pointer_cast<HVUserListView>(shared_from_this()));
}

void HVUserListView::reloadData() {
  const double h = heightFor(userDataArr.size());
  CGRect f = frame();
  f.size.height = h;
  // Must be updated before the table reloads, because the rows take their width from myFrame.
  myFrame = f;
  setFrame(f);
  userTableView->setFrame(CGRectMake(0, 0, f.size.width, h));
  userTableView->reloadData();
}

long HVUserListView::tableViewNumberOfRowsInSection(UITableView&, long) { return long(userDataArr.size()); }

double HVUserListView::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return 90 * acc::unit(); }

std::shared_ptr<UITableViewCell> HVUserListView::tableViewCellForRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
  const double u = acc::unit();
  auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "");
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  // A row beyond the array gives an empty label instead of an out-of-range read.
  const std::string name =
      indexPath.row >= 0 && size_t(indexPath.row) < userDataArr.size() ? userDataArr[size_t(indexPath.row)] : "";
  auto label = std::make_shared<UILabel>(CGRectMake(20 * u, 0, myFrame.size.width - 40 * u, 0));
  label->setText(name);
  label->setFont(UIFont::systemFontOfSize(15));
  label->setTextColor(acc::rgb(50, 54, 58));
  label->setNumberOfLines(0);
  // Needs text, font and line count set first; it yields the height used for centring. With a unit
  // of 0.5 the row is 45 high, so a text 18 high starts at y 13.5.
  label->sizeToFit();
  const double rowH = 90 * u;
  CGRect lf = label->frame();
  label->setFrame(CGRectMake(20 * u, (rowH - lf.size.height) / 2, myFrame.size.width - 40 * u, lf.size.height));
  cell->contentView()->addSubview(label);
  // selectIndex starts at -1, so no row is grey until one has been picked.
  cell->setBackgroundColor(indexPath.row == selectIndex ? acc::rgb(240, 241, 242) : UIColor::whiteColor());
  auto line = std::make_shared<UIImageView>(CGRectMake(0, rowH - 0.5, myFrame.size.width, 0.5));
  line->setImage(QLRegularUtils::imageWithColor(acc::rgb(236, 238, 240)));
  cell->contentView()->addSubview(line);
  return cell;
}

void HVUserListView::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
  if (indexPath.row < 0 || size_t(indexPath.row) >= userDataArr.size()) return;
  selectIndex = indexPath.row;
  // A copy, because the delegate call below may lead to getUserInfo(), which replaces the array.
  const std::string name = userDataArr[size_t(indexPath.row)];
  // The login account is stored only while a delegate is alive. The list does not close itself
  // after a pick.
  if (auto d = delegate.lock()) {
    d->didSelectItem(name);
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setObject(name, acc::kLoginUser);
    defaults.synchronize();
  }
}

std::vector<std::shared_ptr<UITableViewRowAction>> HVUserListView::tableViewEditActionsForRowAtIndexPath(UITableView&,
                                                                                                         NSIndexPath) {
  // The list keeps the action in deleteAction_, so a strong capture in its handler would form a
  // cycle.
  std::weak_ptr<HVUserListView> weak = std::static_pointer_cast<HVUserListView>(shared_from_this());
  auto action = UITableViewRowAction::rowActionWithStyleTitleHandler(
      0, NSLocalizedString("del_dev"), [weak](const std::shared_ptr<UITableViewRowAction>&, NSIndexPath at) {
        auto self = weak.lock();
        if (self && self->userTableView)
          self->tableViewCommitEditingStyleForRowAtIndexPath(*self->userTableView, UITableViewCellEditingStyleDelete,
                                                             at);
      });
  // The table holds the swipe's actions weakly: the list keeps the one it shows.
  deleteAction_ = action;
  return {action};
}

void HVUserListView::tableViewCommitEditingStyleForRowAtIndexPath(UITableView&, UITableViewCellEditingStyle style,
                                                                  NSIndexPath indexPath) {
  if (style != UITableViewCellEditingStyleDelete) return;
  if (indexPath.row < 0 || size_t(indexPath.row) >= userDataArr.size()) return;
  // Copied before getUserInfo() replaces the array it comes from.
  const std::string name = userDataArr[size_t(indexPath.row)];
  HVDatabaseHelper::sqliteEngine().delRecordFromUserInfo(name);
  // userTextfield is only read in this class, so the owner has to keep it equal to the field's
  // text. On a match the field and the remembered login account are cleared together.
  if (name == userTextfield)
    if (auto d = delegate.lock()) {
      d->clearTextfield();
      NSUserDefaults::standardUserDefaults().removeObjectForKey(acc::kLoginUser);
      NSUserDefaults::standardUserDefaults().synchronize();
    }
  getUserInfo();
  std::weak_ptr<HVUserListView> weak = std::static_pointer_cast<HVUserListView>(shared_from_this());
  // Put off to a later main-queue turn so the table is not reloaded inside its own edit callback.
  // Going from three accounts to two shrinks the list from 120 to 80 points; from four to three it
  // stays at 120.
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto self = weak.lock()) self->reloadData();
  });
}
