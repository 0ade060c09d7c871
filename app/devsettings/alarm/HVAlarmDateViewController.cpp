/*
 * Lets the user tick weekdays in a table and hands the result to a callback. The page keeps the
 * choice in `selectArr`, one "1" or "0" text per row, and draws each cell from it. A tap flips the
 * button in the cell, which reports its row through a weak delegate, and the page writes that back
 * so that a reused cell is drawn correctly later. The save button passes the list on and then
 * leaves the page.
 */
#include "app/devsettings/alarm/HVAlarmDateViewController.h"

#include <vector>

#include "app/devices/DevSettingsUi.h"
#include "app/uikit/HVSettingCell.h"
#include "app/uikit/QLKCreatImage.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/uikit/image.h"

using namespace devsettings;

HVSelectDateTableViewCell::HVSelectDateTableViewCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  selectionStyle = UITableViewCellSelectionStyleNone;
}

// Builds the whole content anew for one row, since a reused cell still holds the views of the row
// it showed before. `index` must be set here, as `btnClick` reports it to the delegate.
void HVSelectDateTableViewCell::initContentCells(const std::string& title, double w, double h, long cellIndex,
                                                 bool select) {
  // The loop runs over a copy of the child list, because each removal changes the list of the
  // content view itself.
  for (auto& v : std::vector<std::shared_ptr<UIView>>(contentView()->subviews())) v->removeFromSuperview();
  index = cellIndex;
  const double u = settingsScale();
  const CGRect line = CGRectMake(40 * u, h - 0.5, w - 80 * u, 0.5);
  BlineImageView = std::make_shared<UIImageView>(line);
  BlineImageView->setImage(QLKCreatImage::creatImageFromColors({rgb(236, 238, 240), rgb(236, 238, 240)}, 1, line));
  contentView()->addSubview(BlineImageView);
  labelTitle = std::make_shared<UILabel>(CGRectMake(40 * u, (h - 20) / 2, 120, 20));
  labelTitle->setFont(UIFont::systemFontOfSize(14));
  labelTitle->setTextColor(rgb(50, 54, 58));
  labelTitle->adjustsFontSizeToFitWidth = true;
  labelTitle->setText(title);
  contentView()->addSubview(labelTitle);
  selectBtn = std::make_shared<UIButton>(CGRectMake(w - 40 * u - 30, (h - 30) / 2, 30, 30));
  selectBtn->setImage(UIImage::imageNamed("btn-unSelected"), UIControlStateNormal);
  selectBtn->setImage(UIImage::imageNamed("btn-selected"), UIControlStateSelected);
  selectBtn->setSelected(select);
  selectBtn->setTag(cellIndex);
  // The cast is needed because `shared_from_this` yields a base pointer. It also means that the
  // cell must already be owned by a `shared_ptr`, so this cannot move into the constructor.
  selectBtn->addTarget(std::static_pointer_cast<HVSelectDateTableViewCell>(shared_from_this()),
                       &HVSelectDateTableViewCell::btnClick, UIControlEventTouchUpInside);
  contentView()->addSubview(selectBtn);
}

// The button is flipped first, so the delegate receives the new state. If the page is already
// gone, only the button changes.
void HVSelectDateTableViewCell::btnClick(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  sender->setSelected(!sender->isSelected());
  if (auto d = delegate.lock()) d->selectDate(index, sender->isSelected());
}

void HVAlarmDateViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  setLeftBarItem();
  auto save = std::make_shared<UIButton>(CGRectMake(0, 0, 60, 30));
  save->setTitle(L("保存"), UIControlStateNormal);
  save->titleLabel()->setFont(UIFont::systemFontOfSize(14));
  save->setTitleColor(rgb(80, 84, 88), UIControlStateNormal);
  save->contentHorizontalAlignment = UIControlContentHorizontalAlignmentRight;
  save->addTarget(std::static_pointer_cast<HVAlarmDateViewController>(shared_from_this()),
                  &HVAlarmDateViewController::setDeviceSafeTimer, UIControlEventTouchUpInside);
  navigationItem().setRightBarButtonItem(UIBarButtonItem::itemWithCustomView(save));
  view()->setBackgroundColor(UIColor::whiteColor());
  tableView()->separatorStyle = 0;
  setTitle(L("选择执行时间"));
  weekArr = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
  // A choice set before the page loads is kept; only an empty one becomes seven unticked days.
  if (selectArr.empty()) selectArr.assign(7, "0");
}

double HVAlarmDateViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return settingsScale() * 112;
}

std::shared_ptr<UITableViewCell> HVAlarmDateViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                           NSIndexPath path) {
  auto cell =
      std::dynamic_pointer_cast<HVSelectDateTableViewCell>(table.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) {
    cell = std::make_shared<HVSelectDateTableViewCell>("cellIndentifiy");
    // The pointer goes down to the page type first and from there to the delegate, which is a
    // separate base class of the page.
    cell->delegate = std::static_pointer_cast<HVSelectDateDelegate>(
        std::static_pointer_cast<HVAlarmDateViewController>(shared_from_this()));
  }
  const size_t row = static_cast<size_t>(path.row);
  // A row counts as ticked when its text reads as a number other than 0; a row past the end of the
  // list is drawn unticked.
  const bool chosen = row < selectArr.size() && intValue(Json::Value(selectArr[row]), 0) != 0;
  cell->initContentCells(row < weekArr.size() ? L(weekArr[row]) : "", view()->bounds().size.width,
                         tableViewHeightForRowAtIndexPath(table, path), path.row, chosen);
  return cell;
}

void HVAlarmDateViewController::selectDate(long row, bool select) {
  if (row < 0 || row >= static_cast<long>(selectArr.size())) return;
  selectArr[static_cast<size_t>(row)] = select ? '1' : '0';
}

// The callback runs before the page is popped. Leaving by any other way never calls it, so the
// ticks made are not handed on.
void HVAlarmDateViewController::setDeviceSafeTimer() {
  if (selectWEEKDAYBlock) selectWEEKDAYBlock(selectArr);
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
