#include "app/album/HVShareDeviceTableViewController.h"

#include "app/album/AlbumUi.h"
#include "app/album/HVShareListControlTableViewController.h"
#include "app/album/HVShareQRViewController.h"
#include "app/devices/HomeKeys.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/text_utils.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace album {

void HVSelectAddTypeCell::initContentCells(const HVSelectAddTypeModel& model, double width, double height, long row) {
  setClassName("HVSelectAddTypeCell");
  auto content = contentView();
  for (const auto& v : std::vector<std::shared_ptr<UIView>>(content->subviews())) v->removeFromSuperview();
  setClipsToBounds(true);
  auto lineImage = UIImage::imageNamed("tag_line_Icon");
  const double lineW = lineImage ? lineImage->size().width : width;
  HeadlineImageView = std::make_shared<UIImageView>(CGRectMake(0, 0, lineW, 0.5));
  BlineImageView = std::make_shared<UIImageView>(CGRectMake(0, height - 0.5, lineW, 0.5));
  HeadlineImageView->setImage(lineImage);
  BlineImageView->setImage(lineImage);
  content->addSubview(BlineImageView);
  auto picture = UIImage::imageNamed(model.iconName);
  const CGSize is = picture ? picture->size() : CGSizeMake(40, 40);
  icon = std::make_shared<UIImageView>(CGRectMake(15, (height - is.height) / 2, is.width, is.height));
  icon->setImage(picture);
  content->addSubview(icon);
  const double iconRight = 15 + is.width;
  const double y = icon->center().y - 10;
  labelTitle = std::make_shared<UILabel>(CGRectMake(iconRight + 10, y, width - iconRight - (row == 0 ? 70 : 40), 20));
  labelTitle->setBackgroundColor(UIColor::clearColor());
  labelTitle->setFont(UIFont::systemFontOfSize(15));
  labelTitle->setTextColor(rgb(114, 114, 114));
  labelTitle->adjustsFontSizeToFitWidth = true;
  labelTitle->setText(L(model.titleName));
  content->addSubview(labelTitle);
  double m = 30;
  if (pixelMode(640, 960) || pixelMode(640, 1136) || UIDevice::currentDevice().model() == "iPad")
    m = 40;
  else if (pixelMode(750, 1334))
    m = 42;
  else if (pixelMode(1125, 2001) || pixelMode(1125, 2436) || pixelMode(1242, 2208) || pixelMode(1242, 2688) ||
           pixelMode(828, 1792))
    m = 45;
  // The count sits at the right end, before the disclosure mark.
  const double detailW = width - iconRight - 40;
  detailTitle = std::make_shared<UILabel>(CGRectMake(width - (is.height - 20) / 2 - m - detailW, y, detailW, 20));
  detailTitle->setBackgroundColor(UIColor::clearColor());
  detailTitle->setFont(UIFont::systemFontOfSize(14));
  detailTitle->setNumberOfLines(0);
  detailTitle->setTextAlignment(NSTextAlignmentRight);
  detailTitle->setTextColor(rgb(168, 168, 168));
  detailTitle->setText(model.detailName);
  content->addSubview(detailTitle);
  checkBtn.reset();
  if (model.type == 2 || model.type == 3) {
    detailTitle->setHidden(model.type == 2);
    accessoryType = UITableViewCellAccessoryDisclosureIndicator;
  } else {
    accessoryType = UITableViewCellAccessoryNone;
    checkBtn = std::make_shared<UIButton>(CGRectMake(width - 35, 7, 30, 30));
    checkBtn->setBackgroundImage(UIImage::imageNamed("no_select_Icon"), UIControlStateNormal);
    checkBtn->setBackgroundImage(UIImage::imageNamed("select_Icon"), UIControlStateSelected);
    content->addSubview(checkBtn);
  }
}

}  // namespace album

std::shared_ptr<HVShareDeviceTableViewController> HVShareDeviceTableViewController::me() {
  return std::static_pointer_cast<HVShareDeviceTableViewController>(shared_from_this());
}

void HVShareDeviceTableViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  tableView()->separatorStyle = 0;
  shareArr.clear();
  setTitle(album::L("share_device"));
  arrayList = {{"shareDev_control", "", "icon_share_control", 3},
               {"shareDev_toFriend", "", "icon_Invitation_QRcode", 2}};
  view()->setBackgroundColor(UIColor::whiteColor());
}

void HVShareDeviceTableViewController::viewWillAppear(bool animated) {
  BaseTableViewController::viewWillAppear(animated);
  judjeNet();
}

void HVShareDeviceTableViewController::viewWillDisappear(bool animated) {
  BaseTableViewController::viewWillDisappear(animated);
  if (netAlert) netAlert->hide();
}

void HVShareDeviceTableViewController::judjeNet() {
  if (NSUserDefaults::standardUserDefaults().boolForKey(album::kNetCon)) return getShareList(true);
  netAlert = QLAlertView::initWithErrorTitle("", album::L("getShareListErr"),
                                             std::static_pointer_cast<QLAlertViewDelegate>(me()),
                                             album::L("doNextTime"), album::L("add_dev_search_again"));
  netAlert->setTag(101);
  netAlert->show();
}

void HVShareDeviceTableViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                                     int, const std::string&, int) {
  alert.hide();
  if (index == 0) {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
    return;
  }
  judjeNet();
}

void HVShareDeviceTableViewController::getShareList(bool showHUD) {
  if (showHUD) ProgressHUD::show("");
  Json::Value p(Json::objectValue);
  p["deviceGuid"] = deviceGuid;
  p["sid"] = home::sessionId();
  std::weak_ptr<HVShareDeviceTableViewController> weak = me();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(album::kDeviceService, album::kSharedUsersPath), album::kSharedUsersPath, p,
      [weak, showHUD](const Json::Value& data) {
        if (showHUD) ProgressHUD::dismiss();
        auto s = weak.lock();
        std::vector<std::shared_ptr<HVShareModel>> list;
        if (s && HVShareModel::shareesFrom(data, list)) s->takeList(list);
      },
      [showHUD](const HVNetError&) {
        if (showHUD) ProgressHUD::dismiss();
      });
}

void HVShareDeviceTableViewController::takeList(const std::vector<std::shared_ptr<HVShareModel>>& list) {
  shareArr = list;
  goToList = !shareArr.empty();
  creatQR = shareArr.size() < 4;
  // "1 account", "3 accounts": the count with its word, one or many.
  if (!arrayList.empty())
    arrayList[0].detailName = tv::uikit::fillFirst(album::L(shareArr.size() == 1 ? "share_count_one" : "share_count"),
                                                   std::to_string(shareArr.size()));
  tableView()->reloadData();
}

void HVShareDeviceTableViewController::refreshShareNum(long count) {
  getShareList(true);
  goToList = count > 0;
  creatQR = count < 4;
}

long HVShareDeviceTableViewController::tableViewNumberOfRowsInSection(UITableView&, long) {
  return static_cast<long>(arrayList.size());
}

std::shared_ptr<UIView> HVShareDeviceTableViewController::tableViewViewForHeaderInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, 15));
  v->setBackgroundColor(UIColor::whiteColor());
  return v;
}

std::shared_ptr<UITableViewCell> HVShareDeviceTableViewController::tableViewCellForRowAtIndexPath(UITableView& t,
                                                                                                  NSIndexPath path) {
  auto cell =
      std::dynamic_pointer_cast<album::HVSelectAddTypeCell>(t.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) cell = std::make_shared<album::HVSelectAddTypeCell>(UITableViewCellStyleDefault, "cellIndentifiy");
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  cell->setBackgroundColor(UIColor::whiteColor());
  const double w = view()->bounds().size.width;
  if (path.row >= 0 && path.row < static_cast<long>(arrayList.size()))
    cell->initContentCells(arrayList[static_cast<size_t>(path.row)], w, 85, path.row);
  if (cell->BlineImageView) cell->BlineImageView->setFrame(CGRectMake(20, 84.5, w - 40, 0.5));
  return cell;
}

void HVShareDeviceTableViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  auto nav = navigationController();
  if (path.row == 0) {
    if (!goToList) return album::toastKey("DEVICENOTSHARE");
    auto list = std::make_shared<HVShareListControlTableViewController>();
    list->deviceGuid = deviceGuid;
    list->shareArray = shareArr;
    list->deviceModel = deviceModel;
    list->delegate = std::static_pointer_cast<HVListDeleteRefreshShareNumNDelegate>(me());
    if (nav) nav->pushViewController(list, false);
  } else if (path.row == 1) {
    if (!creatQR) return album::toastKey("shareReachTheCeiling");
    auto qr = std::make_shared<HVShareQRViewController>();
    qr->deviceGuid = deviceGuid;
    qr->deviceNickname = deviceNickname;
    if (nav) nav->pushViewController(qr, false);
  }
}
