#include "app/gateway/HVOneSelfGatewayAddDeviceSearchView.h"

#include "app/gateway/GatewayUi.h"
#include "app/uikit/LSProgressHUD.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/uikit/font.h"
#include "platform/uikit/layer.h"

using namespace gateway;

std::shared_ptr<HVOneSelfGatewayAddDeviceSearchView> HVOneSelfGatewayAddDeviceSearchView::initWithFrame(CGRect frame) {
  auto v = std::make_shared<HVOneSelfGatewayAddDeviceSearchView>(frame);
  v->build();
  return v;
}

HVOneSelfGatewayAddDeviceSearchView::HVOneSelfGatewayAddDeviceSearchView(CGRect frame) : UIView(frame) {
  setClassName("HVOneSelfGatewayAddDeviceSearchView");
}

void HVOneSelfGatewayAddDeviceSearchView::build() {
  const double u = unit(), W = bounds().size.width, H = bounds().size.height;
  setBackgroundColor(UIColor::whiteColor());
  layer()->cornerRadius = 20 * u;
  setClipsToBounds(true);
  heading = std::make_shared<UILabel>(CGRectMake(50 * u, 40 * u, W - 100 * u, 22));
  heading->setText(L("already_bind_device"));
  heading->setFont(UIFont::systemFontOfSize(16));
  heading->setTextColor(rgb(50, 54, 58));
  heading->setTextAlignment(NSTextAlignmentCenter);
  addSubview(heading);
  measureLabel = std::make_shared<UILabel>();
  measureLabel->setText(L("already_bind_device"));
  measureLabel->setFont(UIFont::systemFontOfSize(14));
  measureLabel->sizeToFit();

  const double buttonH = 72 * u, buttonTop = H - 40 * u - buttonH;
  const double statusH = 30, statusTop = buttonTop - 20 * u - statusH;
  const double listTop = 40 * u + 22 + 25 * u;
  list = std::make_shared<UITableView>(CGRectMake(0, listTop, W, std::max(0.0, statusTop - 25 * u - listTop)),
                                       UITableViewStylePlain);
  list->separatorStyle = 0;
  list->showsVerticalScrollIndicator = false;
  list->allowsSelection = false;
  auto self = std::static_pointer_cast<HVOneSelfGatewayAddDeviceSearchView>(shared_from_this());
  list->dataSource = std::static_pointer_cast<UITableViewDataSource>(self);
  list->delegate = std::static_pointer_cast<UITableViewDelegate>(self);
  addSubview(list);

  statusLine = std::make_shared<UIView>(CGRectMake(0, statusTop, W, statusH));
  statusLine->setBackgroundColor(UIColor::whiteColor());
  addSubview(statusLine);
  LSProgressHUD::showToView(statusLine, L("searching"), 4);
  LSProgressHUD::setBackgroundColorWithColor(UIColor::whiteColor(), rgb(170, 174, 178), rgb(170, 174, 178, 0.3),
                                             rgb(170, 174, 178), statusLine);

  finishButton = std::make_shared<UIButton>(CGRectMake((W - 300 * u) / 2, buttonTop, 300 * u, buttonH));
  finishButton->setTitle(L("commit_bind"), UIControlStateNormal);
  finishButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  finishButton->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  finishButton->setBackgroundImage(QLRegularUtils::imageWithColor(rgb(33, 201, 184)), UIControlStateNormal);
  finishButton->setBackgroundImage(QLRegularUtils::imageWithColor(rgb(30, 184, 169)), UIControlStateHighlighted);
  finishButton->layer()->cornerRadius = buttonH / 2;
  finishButton->setClipsToBounds(true);
  finishButton->addTarget(self, &HVOneSelfGatewayAddDeviceSearchView::stopSearchBtn, UIControlEventTouchUpInside);
  addSubview(finishButton);
}

void HVOneSelfGatewayAddDeviceSearchView::setDeviceInfoArr(const std::vector<OneSelfDeviceModelPtr>& rows) {
  rows_ = rows;
  if (list) list->reloadData();
}

void HVOneSelfGatewayAddDeviceSearchView::stopSearchBtn() {
  if (auto d = delegate.lock()) d->HVOneSelfGatewayAddDeviceSearchViewClick();
}

double HVOneSelfGatewayAddDeviceSearchView::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return measureLabel->frame().size.height + 30 * unit();
}

std::shared_ptr<UITableViewCell> HVOneSelfGatewayAddDeviceSearchView::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                                     NSIndexPath path) {
  auto cell = table.dequeueReusableCellWithIdentifier("cellIndentifiy");
  if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "cellIndentifiy");
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  auto content = cell->contentView();
  for (const auto& v : std::vector<std::shared_ptr<UIView>>(content->subviews())) v->removeFromSuperview();
  if (path.row < 0 || path.row >= static_cast<long>(rows_.size())) return cell;
  const auto& row = rows_[static_cast<size_t>(path.row)];
  const double u = unit(), W = table.bounds().size.width;
  const double h = measureLabel->frame().size.height + 30 * u;
  auto kind = std::make_shared<UILabel>(CGRectMake(50 * u, 0, W / 2, h));
  kind->setText(row->type.value_or(""));
  kind->setFont(UIFont::systemFontOfSize(14));
  kind->setTextColor(rgb(110, 114, 118));
  content->addSubview(kind);
  auto bound = std::make_shared<UILabel>(CGRectMake(W / 2, 0, W / 2 - 50 * u, h));
  bound->setText(L("already_bind"));
  bound->setFont(UIFont::systemFontOfSize(12));
  bound->setTextColor(rgb(33, 201, 184));
  bound->setTextAlignment(NSTextAlignmentRight);
  content->addSubview(bound);
  return cell;
}
