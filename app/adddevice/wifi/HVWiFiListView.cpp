#include "app/adddevice/wifi/HVWiFiListView.h"

#include "app/adddevice/wifi/WifiLayout.h"
#include "app/uikit/DropDownList.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/layer.h"

using wifi::rgb;
using wifi::unit;

std::shared_ptr<HVWiFiListView> HVWiFiListView::make(CGRect frame) {
  auto v = std::make_shared<HVWiFiListView>(frame);
  v->userTableView->dataSource = v;
  v->userTableView->delegate = v;
  return v;
}

HVWiFiListView::HVWiFiListView(CGRect frame) : UIView("HVWiFiListView", frame), myFrame(frame) {
  userTableView = std::make_shared<UITableView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
  userTableView->layer()->borderWidth = unit();
  userTableView->layer()->borderColor = rgb(236, 238, 240);
  userTableView->separatorStyle = 0;
  userTableView->setBackgroundColor(UIColor::whiteColor());
  addSubview(userTableView);
  setHidden(true);
}

void HVWiFiListView::setWiFiListArr(std::vector<std::string> names) {
  WiFiListArr = std::move(names);
  userTableView->reloadData();
}

void HVWiFiListView::show() {
  if (!isHidden()) return;
  setHidden(false);
  CGRect f = frame();
  f.size.height = 0;
  setFrame(f);
  userTableView->setFrame(CGRectMake(0, 0, f.size.width, 0));
}

void HVWiFiListView::hide() {
  if (isHidden()) return;
  foldDropDownList(std::static_pointer_cast<HVWiFiListView>(shared_from_this()));
}

long HVWiFiListView::tableViewNumberOfRowsInSection(UITableView&, long) { return long(WiFiListArr.size()); }

double HVWiFiListView::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return 90 * unit(); }

std::shared_ptr<UITableViewCell> HVWiFiListView::tableViewCellForRowAtIndexPath(UITableView& tv, NSIndexPath ip) {
  const double u = unit(), rowH = 90 * u;
  (void)tv;
  auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "cellIndentifiy");
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  const std::string name = ip.row >= 0 && size_t(ip.row) < WiFiListArr.size() ? WiFiListArr[size_t(ip.row)] : "";
  auto label = std::make_shared<UILabel>(CGRectMake(20 * u, 0, myFrame.size.width - 40 * u, rowH));
  label->setText(name);
  label->setFont(UIFont::systemFontOfSize(30 * u));
  label->setTextColor(rgb(50, 54, 58));
  label->setTextAlignment(NSTextAlignmentLeft);
  label->setNumberOfLines(0);
  cell->contentView()->addSubview(label);
  auto line = std::make_shared<UIImageView>(CGRectMake(0, rowH - u, myFrame.size.width, u));
  line->setImage(QLRegularUtils::imageWithColor(rgb(236, 238, 240)));
  cell->contentView()->addSubview(line);
  cell->setBackgroundColor(ip.row == selectIndex ? rgb(245, 246, 247) : UIColor::whiteColor());
  return cell;
}

void HVWiFiListView::tableViewDidSelectRowAtIndexPath(UITableView& tv, NSIndexPath ip) {
  if (ip.row < 0 || size_t(ip.row) >= WiFiListArr.size()) return;
  selectIndex = ip.row;
  tv.reloadData();
  if (auto d = delegate.lock()) d->didSelectItem(WiFiListArr[size_t(ip.row)]);
}
