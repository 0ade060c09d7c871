#include "app/gateway/legacy/HVLockBindMangerController.h"

#include <algorithm>

#include "app/devices/HVDeviceManager.h"
#include "app/gateway/legacy/GatewayKeys.h"
#include "app/gateway/legacy/LegacyGatewayUi.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"

namespace gwlegacy {

// ---- the cells ---------------------------------------------------------------------------------------------------

void HVBindCatTableViewCell::initContentCells(const std::string& title, double width, double height, int32_t cellType) {
  auto content = contentView();
  for (auto& v : std::vector<std::shared_ptr<UIView>>(content->subviews())) v->removeFromSuperview();
  setClipsToBounds(true);
  const double m = unit() * 40;
  BlineImageView = std::make_shared<UIImageView>(CGRectMake(m, height - 0.5, width - 2 * m, 0.5));
  BlineImageView->setBackgroundColor(rgb(236, 238, 240));
  content->addSubview(BlineImageView);
  labelTitle = std::make_shared<UILabel>(CGRectMake(m, (height - 20) / 2, isLargeLabel ? width - 80 : 120, 20));
  labelTitle->setFont(UIFont::systemFontOfSize(15));
  labelTitle->setTextColor(rgb(50, 54, 58));
  labelTitle->setBackgroundColor(UIColor::clearColor());
  labelTitle->adjustsFontSizeToFitWidth = true;
  labelTitle->setText(title);
  content->addSubview(labelTitle);
  unBindBtn = std::make_shared<UIButton>(CGRectMake(width - m - 50, (height - 22) / 2, 50, 22));
  unBindBtn->setTitle(T("unbundling"), UIControlStateNormal);
  unBindBtn->titleLabel()->setFont(UIFont::systemFontOfSize(12));
  unBindBtn->titleLabel()->adjustsFontSizeToFitWidth = true;
  unBindBtn->setTitleColor(rgb(255, 95, 95), UIControlStateNormal);
  unBindBtn->setTitleColor(rgb(255, 95, 95), UIControlStateHighlighted);
  unBindBtn->layer()->borderWidth = 0.5;
  unBindBtn->layer()->borderColor = rgb(220, 224, 228);
  unBindBtn->layer()->cornerRadius = 11;
  unBindBtn->setClipsToBounds(true);
  unBindBtn->setBackgroundImage(QLRegularUtils::imageWithColor(UIColor::whiteColor()), UIControlStateNormal);
  unBindBtn->setBackgroundImage(QLRegularUtils::imageWithColor(rgb(240, 241, 242)), UIControlStateHighlighted);
  unBindBtn->setAccessibilityIdentifier("unBindBtn");
  auto me = std::static_pointer_cast<HVBindCatTableViewCell>(shared_from_this());
  unBindBtn->addTarget(me, &HVBindCatTableViewCell::btnClick, UIControlEventTouchUpInside);
  content->addSubview(unBindBtn);
  nextImage.reset();
  accessoryType = UITableViewCellAccessoryNone;
  if (cellType == 0) {
    unBindBtn->setHidden(true);
    nextImage = std::make_shared<UIImageView>(CGRectMake(width - m - 16, (height - 16) / 2, 16, 16));
    nextImage->setImage(UIImage::imageNamed("icon-more"));
    content->addSubview(nextImage);
    setUserInteractionEnabled(true);
    setAlpha(1);
  } else if (cellType == 1) {
    unBindBtn->setHidden(true);
    setUserInteractionEnabled(false);
    setAlpha(0.5);
  } else {
    // The bound row: a reused cell a dimmed row left behind must take touches again for its button.
    unBindBtn->setHidden(false);
    setUserInteractionEnabled(true);
    setAlpha(1);
  }
}

void HVBindCatTableViewCell::btnClick(const std::shared_ptr<UIButton>&) {
  if (auto d = delegate.lock()) d->deleteBind(labelTitle ? labelTitle->text() : "");
}

void HVBindLockTableViewCell::initContentCells(CGRect frame) {
  auto content = contentView();
  for (auto& v : std::vector<std::shared_ptr<UIView>>(content->subviews())) v->removeFromSuperview();
  const double w = frame.size.width, h = frame.size.height;
  modelLabel = std::make_shared<UILabel>(CGRectMake(24, 0, w - 100, h));
  modelLabel->setFont(UIFont::systemFontOfSize(15));
  modelLabel->setTextColor(rgb(104, 104, 104));
  content->addSubview(modelLabel);
  imgView = std::make_shared<UIImageView>(CGRectMake(w - 50 - 10, (h - 50) / 2, 50, 50));
  imgView->setImage(UIImage::imageNamed("right_Icon"));
  imgView->setHidden(true);
  content->addSubview(imgView);
  topLine = std::make_shared<UILabel>(CGRectMake(0, 0, w, 1));
  topLine->setBackgroundColor(rgb(236, 238, 240));
  content->addSubview(topLine);
  bottomLine = std::make_shared<UILabel>(CGRectMake(0, h - 1, w, 1));
  bottomLine->setBackgroundColor(rgb(236, 238, 240));
  content->addSubview(bottomLine);
}

// ---- the manager ---------------------------------------------------------------------------------------------------

std::shared_ptr<HVLockBindMangerController> HVLockBindMangerController::self() {
  return std::static_pointer_cast<HVLockBindMangerController>(shared_from_this());
}

void HVLockBindMangerController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  setTitle(T("select_cat"));
  catArr.clear();
  view()->setBackgroundColor(UIColor::whiteColor());
  tableView()->separatorStyle = 0;
  getCatArr();
  getBindCat();
  creatNoDataTip();
}

void HVLockBindMangerController::getCatArr() {
  catArr.clear();
  for (const auto& [number, record] : HVDeviceManager::sharedInstance()->devDict) {
    if (!record || number.empty() || std::toupper(static_cast<unsigned char>(number[0])) != 'C') continue;
    if (DeviceInfoModel::textInt(record->permission) == 0) catArr.push_back(number);  // the user's own
  }
  if (catArr.empty() && bindCat.empty()) showNoData();
  tableView()->reloadData();
}

void HVLockBindMangerController::showNoData() {
  if (noDataView) noDataView->setHidden(false);
}

void HVLockBindMangerController::getBindCat() {
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["deviceGuid"] = lockId();
  p["deviceType"] = "lock";
  std::weak_ptr<HVLockBindMangerController> weak = self();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      thirdServiceURL(kBinderDevicePath), kBinderDevicePath, p,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        s->bindCat = data.isObject() ? textOf(safe::objectForKey(data, "deviceGuid")) : "";
        if (!s->catArr.empty() || !s->bindCat.empty())
          s->catArr.erase(std::remove(s->catArr.begin(), s->catArr.end(), s->bindCat), s->catArr.end());
        else
          s->showNoData();
        s->tableView()->reloadData();
      },
      [](const HVNetError&) {});
}

void HVLockBindMangerController::creatNoDataTip() {
  auto table = tableView();
  const double W = table->bounds().size.width;
  const double bottom = UIScreen::mainScreen().bounds().size.height - 200 - (tallScreen() ? 88 : 64);
  noDataView = std::make_shared<UIView>(CGRectMake(0, 150, W, std::max(0.0, bottom - 150)));
  auto picture = std::make_shared<UIImageView>(UIImage::imageNamed("pic_nofindDev"));
  const CGSize ps = picture->image() ? picture->image()->size() : CGSizeMake(160, 120);
  picture->setFrame(CGRectMake((W - ps.width) / 2, 20, ps.width, ps.height));
  noDataView->addSubview(picture);
  auto text = std::make_shared<UILabel>(CGRectMake(0, 20 + ps.height + 15, W, 20));
  text->setText(T("no_findDev"));
  text->setTextAlignment(NSTextAlignmentCenter);
  text->setFont(UIFont::systemFontOfSize(14));
  text->setTextColor(rgb(140, 144, 148));
  noDataView->addSubview(text);
  noDataView->setHidden(true);
  table->addSubview(noDataView);
}

void HVLockBindMangerController::bindCat_(const std::string& number) {
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["lockId"] = lockId();
  p["catId"] = number;
  std::weak_ptr<HVLockBindMangerController> weak = self();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      thirdServiceURL(kLcBindPath), kLcBindPath, p,
      [weak, number](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        s->bindCat = number;
        s->catArr.erase(std::remove(s->catArr.begin(), s->catArr.end(), number), s->catArr.end());
        toast(T("bindingSuccess"));
        s->tableView()->reloadData();
      },
      [](const HVNetError& e) { toast(e.errormsg); });
}

void HVLockBindMangerController::deleteBind(const std::string& number) {
  opertionCat = number;
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["lockId"] = lockId();
  p["catId"] = opertionCat;
  std::weak_ptr<HVLockBindMangerController> weak = self();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      thirdServiceURL(kLcReleasePath), kLcReleasePath, p,
      [weak](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        s->bindCat.clear();
        s->getCatArr();
        toast(T("unbundlingSuccess"));
        s->tableView()->reloadData();
      },
      [](const HVNetError&) { toast(T("unbundlingFaild")); });
}

long HVLockBindMangerController::numberOfSectionsInTableView(UITableView&) {
  return !bindCat.empty() && !catArr.empty() ? 2 : 1;
}

long HVLockBindMangerController::tableViewNumberOfRowsInSection(UITableView&, long section) {
  if (bindCat.empty()) return long(catArr.size());
  return section == 0 ? 1 : long(catArr.size());
}

double HVLockBindMangerController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return unit() * 112; }

std::shared_ptr<UIView> HVLockBindMangerController::tableViewViewForHeaderInSection(UITableView& table, long section) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, table.bounds().size.width, 45));
  v->setBackgroundColor(UIColor::whiteColor());
  auto label = std::make_shared<UILabel>(CGRectMake(unit() * 40, 0, table.bounds().size.width - unit() * 80, 45));
  label->setFont(UIFont::systemFontOfSize(13));
  label->setTextColor(rgb(140, 144, 148));
  label->setText(T(bindCat.empty() ? "click_bind_cat" : section == 0 ? "already_bind" : "no_bind"));
  v->addSubview(label);
  return v;
}

std::shared_ptr<UITableViewCell> HVLockBindMangerController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                            NSIndexPath path) {
  auto cell =
      std::dynamic_pointer_cast<HVBindCatTableViewCell>(table.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) {
    cell = std::make_shared<HVBindCatTableViewCell>(UITableViewCellStyleDefault, "cellIndentifiy");
    cell->selectionStyle = UITableViewCellSelectionStyleNone;
  }
  cell->delegate = std::static_pointer_cast<HVDeleteBindDelegate>(self());
  const double w = table.bounds().size.width, h = unit() * 112;
  if (bindCat.empty()) {
    if (size_t(path.row) < catArr.size()) cell->initContentCells(catArr[size_t(path.row)], w, h, 0);
  } else if (path.section == 0) {
    cell->initContentCells(bindCat, w, h, 2);
  } else if (size_t(path.row) < catArr.size()) {
    cell->initContentCells(catArr[size_t(path.row)], w, h, 1);
  }
  return cell;
}

void HVLockBindMangerController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  if (bindCat.empty()) {
    if (size_t(path.row) >= catArr.size()) return;
    opertionCat = catArr[size_t(path.row)];
    bindCat_(opertionCat);
    return;
  }
  if (path.section == 1) toast(T("already_bind_needDel"));
}

// ---- the step page -------------------------------------------------------------------------------------------------

std::shared_ptr<HVBindLockViewController> HVBindLockViewController::self() {
  return std::static_pointer_cast<HVBindLockViewController>(shared_from_this());
}

void HVBindLockViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  setTitle(T("select_cat"));
  selectIndex = 0;
  const double W = view()->bounds().size.width, H = pageHeight();
  auto skip = std::make_shared<UIButton>(CGRectMake(0, 0, 50, 30));
  skip->setTitle("跳过", UIControlStateNormal);
  skip->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  skip->setTag(100);
  skip->addTarget(self(), &HVBindLockViewController::btnClick, UIControlEventTouchUpInside);
  navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(skip)};
  tableView = std::make_shared<UITableView>(CGRectMake(0, 20, W, 200));
  tableView->separatorStyle = 0;
  tableView->dataSource = std::static_pointer_cast<UITableViewDataSource>(self());
  tableView->delegate = std::static_pointer_cast<UITableViewDelegate>(self());
  view()->addSubview(tableView);
  auto commit = std::make_shared<UIButton>(CGRectMake(24, H / 2, W - 48, 44));
  commit->setTitle(T("commit_bind"), UIControlStateNormal);
  commit->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  commit->setBackgroundColor(accent());
  commit->layer()->cornerRadius = 5;
  commit->setTag(101);
  commit->addTarget(self(), &HVBindLockViewController::btnClick, UIControlEventTouchUpInside);
  view()->addSubview(commit);
  const double y = H / 2 + 64;
  auto heading = std::make_shared<UILabel>(CGRectMake(0, y, W, 20));
  heading->setText("绑定须知");
  heading->setFont(UIFont::systemFontOfSize(15));
  heading->setTextColor(rgb(104, 104, 104));
  heading->setTextAlignment(NSTextAlignmentCenter);
  view()->addSubview(heading);
  for (int side = 0; side < 2; ++side) {
    auto line = std::make_shared<UIView>(CGRectMake(side == 0 ? 24 : W / 2 + 50, y + 10, W / 2 - 74, 0.5));
    line->setBackgroundColor(rgb(236, 238, 240));
    view()->addSubview(line);
  }
  const char* notes[] = {
      "绑定成功后,您可以通过猫眼实时视频确认无误后,再使用远程开门功能打开家中的智能门锁,以确保您的安全。",
      "点击跳过可以跳过此步骤,您可以在智能门锁设置--绑定猫眼中继续绑定操作。"};
  double top = y + 36;
  for (const char* note : notes) {
    auto star = std::make_shared<UIImageView>(CGRectMake(24, top + 3, 10, 10));
    star->setImage(UIImage::imageNamed("img_star"));
    view()->addSubview(star);
    auto label = std::make_shared<UILabel>(CGRectMake(40, top, W - 64, 0));
    label->setFont(UIFont::systemFontOfSize(12));
    label->setTextColor(rgb(104, 104, 104));
    label->setNumberOfLines(0);
    label->setText(note);
    label->sizeToFit();
    view()->addSubview(label);
    top += label->frame().size.height + 12;
  }
}

void HVBindLockViewController::btnClick() {
  // The step binds nothing itself: the lock's settings bind it later.
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(false);
}

std::shared_ptr<UITableViewCell> HVBindLockViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                          NSIndexPath path) {
  auto cell =
      std::dynamic_pointer_cast<HVBindLockTableViewCell>(table.dequeueReusableCellWithIdentifier("HVBindLockCell"));
  if (!cell) {
    cell = std::make_shared<HVBindLockTableViewCell>(UITableViewCellStyleDefault, "HVBindLockCell");
    cell->selectionStyle = UITableViewCellSelectionStyleNone;
  }
  cell->initContentCells(CGRectMake(0, 0, table.bounds().size.width, 50));
  if (size_t(path.row) < catArr.size()) cell->modelLabel->setText(catArr[size_t(path.row)]);
  cell->imgView->setHidden(path.row != selectIndex);
  if (path.row == 0 && catArr.size() > 1) cell->bottomLine->setHidden(true);
  return cell;
}

void HVBindLockViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) {
  if (auto old =
          std::dynamic_pointer_cast<HVBindLockTableViewCell>(table.cellForRowAtIndexPath({0, long(selectIndex)})))
    old->imgView->setHidden(true);
  selectIndex = path.row;
  if (auto now = std::dynamic_pointer_cast<HVBindLockTableViewCell>(table.cellForRowAtIndexPath(path)))
    now->imgView->setHidden(false);
}

}  // namespace gwlegacy
