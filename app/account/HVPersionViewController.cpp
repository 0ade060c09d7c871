#include "app/account/HVPersionViewController.h"

#include <algorithm>

#include "app/account/AccountLayout.h"
#include "app/account/AccountServices.h"
#include "app/account/HVUserOperationCell.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string T(const std::string& key) { return NSLocalizedString(key); }
CGSize pictureSize(const std::string& name, CGSize fallback) {
  auto image = UIImage::imageNamed(name);
  const CGSize s = image ? image->size() : CGSizeMake(0, 0);
  return s.width > 0 && s.height > 0 ? s : fallback;
}
// A stored switch read as a truth value: a number is true when not 0; a text when, after leading spaces,
// signs and zeros, it begins with Y, y, T, t or a digit 1 to 9.
bool truthOf(const Json::Value& v) { return safe::boolean(v).value_or(false); }
}  // namespace

void HVCenterTableViewCell::initCenterCell() {
  for (const auto& v : std::vector<std::shared_ptr<UIView>>(contentView()->subviews())) v->removeFromSuperview();
  imageIcon = std::make_shared<UIImageView>(CGRectZero);
  imageIcon->setImage(UIImage::imageNamed("center_new_Icon_0"));
  titleLabel = std::make_shared<UILabel>(CGRectZero);
  indicatorImv = std::make_shared<UIImageView>(CGRectZero);
  indicatorImv->setImage(UIImage::imageNamed("device_group_cell_indicator"));
  bottomLine = std::make_shared<UIImageView>(CGRectZero);
  contentView()->addSubview(imageIcon);
  contentView()->addSubview(titleLabel);
  contentView()->addSubview(indicatorImv);
  contentView()->addSubview(bottomLine);
}

void HVCenterTableViewCell::updateCellWithImage(const std::string& image, const std::string& title, double h, double w,
                                                bool, bool) {
  const double u = acc::unit();
  const CGSize is = pictureSize(image, CGSizeMake(20, 20));
  imageIcon->setImage(UIImage::imageNamed(image));
  imageIcon->setFrame(CGRectMake(40 * u, (h - 2 * is.height * u) / 2, 2 * is.width * u, 2 * is.height * u));
  titleLabel->setText(title);
  titleLabel->setFont(UIFont::systemFontOfSize(14));
  titleLabel->setTextColor(acc::rgb(50, 54, 58));
  titleLabel->sizeToFit();
  const CGRect tf = titleLabel->frame();
  const CGRect icon = imageIcon->frame();
  titleLabel->setFrame(
      CGRectMake(icon.origin.x + icon.size.width + 20 * u, (h - tf.size.height) / 2, tf.size.width, tf.size.height));
  const CGSize a = pictureSize("device_group_cell_indicator", CGSizeMake(8, 14));
  indicatorImv->setFrame(
      CGRectMake(w - 40 * u - 2 * a.width * u, (h - 2 * a.height * u) / 2, 2 * a.width * u, 2 * a.height * u));
  bottomLine->setFrame(CGRectMake(40 * u, h - 2 * u, w - 80 * u, 0.5));
  bottomLine->setImage(QLRegularUtils::imageWithColor(acc::rgb(236, 238, 240)));
  setBackgroundColor(UIColor::clearColor());
  contentView()->setBackgroundColor(UIColor::clearColor());
}

std::shared_ptr<HVPersionViewController> HVPersionViewController::self() {
  return std::static_pointer_cast<HVPersionViewController>(shared_from_this());
}

HVPersionViewController::~HVPersionViewController() {
  for (auto& o : observers_) NSNotificationCenter::defaultCenter().removeObserver(o);
}

std::string HVPersionViewController::maskedAccount(const std::string& account) {
  const size_t n = acc::length16(account);
  if (n <= 12) return account;
  return acc::prefix16(account, 3) + "******" + account.substr(acc::prefix16(account, n - 3).size());
}

void HVPersionViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  const double u = acc::unit();
  for (const char* k : {"my_picture", "my_order", "my_memeber", "my_help", "aboutOur", "setting_center"})
    titleArray.push_back(T(k));
  ImageArray = {"0", "1", "6", "2", "3", "4", "5"};
  auto v = view();
  const double W = v->bounds().size.width;
  tableView = std::make_shared<UITableView>(CGRectMake(0, 0, W, v->bounds().size.height - 49), UITableViewStylePlain);
  tableView->separatorStyle = 0;
  tableView->setAutoresizingMask(UIViewAutoresizingFlexibleHeight | UIViewAutoresizingFlexibleWidth);
  tableView->setBackgroundColor(UIColor::whiteColor());
  tableView->dataSource = self();
  tableView->delegate = self();
  v->setBackgroundColor(UIColor::whiteColor());
  if (defaults().stringForKey(acc::kLanguages) != "zh-Hans") {
    titleArray.erase(titleArray.begin() + 1);
    ImageArray.erase(ImageArray.begin() + 1);
  }
  acc::setBarHidden(*this, true);
  v->addSubview(tableView);

  auto header = std::make_shared<UIView>(CGRectMake(0, 0, W, 330 * u));
  header->setBackgroundColor(UIColor::whiteColor());
  header->setAccessibilityIdentifier("userHeader");
  const CGSize hs = pictureSize("icon-center-headImage_large", CGSizeMake(60, 60));
  const double side = 2 * hs.width * u;
  headImageView = std::make_shared<UIImageView>(CGRectMake(24 * u, 50 * u + (280 * u - side) / 2, side, side));
  headImageView->layer()->cornerRadius = side / 2;
  headImageView->setClipsToBounds(true);
  header->addSubview(headImageView);
  nickName = std::make_shared<UILabel>(CGRectZero);
  nickName->setFont(UIFont::systemFontOfSize(32 * u));
  nickName->setTextColor(acc::rgb(50, 54, 58));
  nickName->adjustsFontSizeToFitWidth = true;
  header->addSubview(nickName);
  const CGSize a = pictureSize("device_group_cell_indicator", CGSizeMake(8, 14));
  indicatorImv = std::make_shared<UIImageView>(CGRectMake(
      W - 40 * u - 2 * a.width * u, 50 * u + (280 * u - 2 * a.height * u) / 2, 2 * a.width * u, 2 * a.height * u));
  indicatorImv->setImage(UIImage::imageNamed("device_group_cell_indicator"));
  header->addSubview(indicatorImv);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &HVPersionViewController::userClick);
  header->addGestureRecognizer(tap);
  tableView->setTableHeaderView(header);
  changeHeadIcon();

  std::weak_ptr<HVPersionViewController> weak = self();
  auto& nc = NSNotificationCenter::defaultCenter();
  observers_.push_back(nc.addObserverForName(acc::kReloadData, NotificationObject(), [weak](const NSNotification&) {
    if (auto me = weak.lock()) me->ReloadData();
  }));
  observers_.push_back(nc.addObserverForName(acc::kChangeHeadIcon, NotificationObject(), [weak](const NSNotification&) {
    if (auto me = weak.lock()) me->changeHeadIcon();
  }));
}

void HVPersionViewController::removeExperienceRow() {
  if (!titleArray.empty() && titleArray.back() == T("device_experience")) {
    titleArray.pop_back();
    tableView->reloadData();
  }
}

void HVPersionViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(false);
  if (defaults().boolForKey(acc::kIsDirect)) removeExperienceRow();
  if (truthOf(defaults().objectForKey(acc::kHvVisit))) {
    const auto devices = acc::Services::shared().deviceNumbers();
    if (devices.empty()) {
      if (titleArray.empty() || titleArray.back() != T("device_experience")) {
        titleArray.push_back(T("device_experience"));
        tableView->reloadData();
      }
    } else if (std::any_of(devices.begin(), devices.end(),
                           [](const std::string& n) { return !n.empty() && (n[0] == 'H' || n[0] == 'C'); })) {
      removeExperienceRow();
    }
  } else {
    removeExperienceRow();
  }
  changeHeadIcon();
  checkUseInfo();
}

void HVPersionViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(false);
  acc::setBarHidden(*this, true);
}

void HVPersionViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  acc::setBarHidden(*this, false);
}

void HVPersionViewController::placeName() {
  const double u = acc::unit();
  const double x = headImageView->frame().origin.x + headImageView->frame().size.width + 30 * u;
  nickName->setNumberOfLines(1);
  nickName->sizeToFit();
  CGRect f = nickName->frame();
  f.size.width = std::min(f.size.width, indicatorImv->frame().origin.x - 10 * u - x);
  nickName->setFrame(CGRectMake(x, 50 * u + (280 * u - f.size.height) / 2, f.size.width, f.size.height));
}

void HVPersionViewController::checkUseInfo() {
  const std::string account = defaults().stringForKey(acc::kUser);
  const std::string nick = HVDatabaseHelper::sqliteEngine().queryRecords("nickName", account).value_or("");
  nickName->setText(nick.empty() ? maskedAccount(account) : nick);
  placeName();
}

void HVPersionViewController::ReloadData() {
  if (!isViewLoaded()) return;
  const std::string account = defaults().stringForKey(acc::kUser);
  const std::string nick = HVDatabaseHelper::sqliteEngine().queryRecords("nickName", account).value_or("");
  nickName->setText(account + "\n" + nick);
  placeName();
}

void HVPersionViewController::changeHeadIcon() {
  if (!headImageView) return;
  const double side = headImageView->frame().size.width;
  auto photo = HVUserOperationCell::storedHeadPhoto();
  headImageView->setImage(photo ? HVUserOperationCell::imageResize(photo, CGSizeMake(side, side))
                                : UIImage::imageNamed("icon-center-headImage_large"));
}

void HVPersionViewController::userClick() {
  auto vc = acc::Services::shared().makeScreen("UserInfoViewController", Json::Value());
  vc->hidesBottomBarWhenPushed = true;
  if (auto nav = navigationController()) {
    nav->pushViewController(vc, false);
    nav->setNavigationBarHidden(false, false);
  }
}

long HVPersionViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return long(titleArray.size()); }

double HVPersionViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return 112 * acc::unit();
}

std::shared_ptr<UITableViewCell> HVPersionViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                         NSIndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<HVCenterTableViewCell>(table.dequeueReusableCellWithIdentifier("Cell"));
  if (!cell) {
    cell = std::make_shared<HVCenterTableViewCell>(UITableViewCellStyleDefault, "Cell");
    cell->initCenterCell();
    cell->selectionStyle = UITableViewCellSelectionStyleNone;
  }
  const size_t r = size_t(std::max(0L, indexPath.row));
  const std::string icon = r < ImageArray.size() ? ImageArray[r] : "0";
  cell->updateCellWithImage("center_new_Icon_" + std::to_string(std::atoi(icon.c_str())),
                            r < titleArray.size() ? titleArray[r] : "", 112 * acc::unit(), view()->bounds().size.width,
                            r == 0, r + 1 < titleArray.size());
  return cell;
}

void HVPersionViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) {
  table.deselectRowAtIndexPath(indexPath, true);
  const bool chinese = defaults().stringForKey(acc::kLanguages) == "zh-Hans";
  static const char* zh[] = {"HVMyPhotoViewController", "HVBannerWebViewController", "HVLegalRightViewController",
                             "HVMyHelpViewController",  "HVAboutOurViewController",  "HVSetCenterViewController",
                             "HVVideoViewController"};
  static const char* other[] = {"HVMyPhotoViewController",  "HVLegalRightViewController", "HVMyHelpViewController",
                                "HVAboutOurViewController", "HVSetCenterViewController",  "HVVideoViewController"};
  const long count = chinese ? 7 : 6;
  auto nav = navigationController();
  if (indexPath.row >= 0 && indexPath.row < count && size_t(indexPath.row) < titleArray.size() && nav) {
    const std::string name = chinese ? zh[indexPath.row] : other[indexPath.row];
    Json::Value p(Json::objectValue);
    if (name == "HVVideoViewController") p["videoTest"] = true;
    if (name == "HVBannerWebViewController") p["indexUrl"] = acc::Services::shared().storeUserCenterAddress;
    auto vc = acc::Services::shared().makeScreen(name, p);
    vc->hidesBottomBarWhenPushed = true;
    nav->pushViewController(vc, name == "HVVideoViewController");
  }
  if (nav) nav->setNavigationBarHidden(false, false);
}
