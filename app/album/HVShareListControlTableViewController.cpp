#include "app/album/HVShareListControlTableViewController.h"

#include "app/album/AlbumUi.h"
#include "app/album/HVSharePowerControlViewController.h"
#include "app/devices/HomeKeys.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"

namespace {
// The confirmation text: the format's two "%@" take the device number, then the account.
std::string confirmation(const std::string& format, const std::string& device, const std::string& account) {
  std::string out = format;
  for (const std::string* arg : {&device, &account}) {
    const auto at = out.find("%@");
    if (at == std::string::npos) break;
    out.replace(at, 2, *arg);
  }
  return out;
}
}  // namespace

HVshareListCell::HVshareListCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier) {
  setClassName("HVshareListCell");
}

void HVshareListCell::build() {
  auto content = contentView();
  for (const auto& v : std::vector<std::shared_ptr<UIView>>(content->subviews())) v->removeFromSuperview();
  setClipsToBounds(true);
  setBackgroundColor(UIColor::clearColor());
  auto self = std::static_pointer_cast<HVshareListCell>(shared_from_this());
  icon = std::make_shared<UIImageView>(UIImage::imageNamed("icon-center-headImage_large"));
  deviceLabel = std::make_shared<UILabel>(CGRectZero);
  deviceLabel->setFont(UIFont::systemFontOfSize(15));
  deviceLabel->setTextColor(album::rgb(104, 104, 104));
  accountLabel = std::make_shared<UILabel>(CGRectZero);
  accountLabel->setFont(UIFont::systemFontOfSize(12));
  accountLabel->setTextColor(album::rgb(165, 165, 165));
  cancelButton = std::make_shared<UIButton>(CGRectZero);
  cancelButton->setTitle(album::L("share_del"), UIControlStateNormal);
  cancelButton->titleLabel()->setFont(UIFont::systemFontOfSize(14));
  cancelButton->titleLabel()->setNumberOfLines(0);
  cancelButton->setTitleColor(album::rgb(250, 101, 103), UIControlStateNormal);
  cancelButton->setTag(100);
  cancelButton->addTarget(self, &HVshareListCell::cancleClick, UIControlEventTouchUpInside);
  powerButton = std::make_shared<UIButton>(CGRectZero);
  powerButton->setTitle(album::L("share_power"), UIControlStateNormal);
  const bool en = NSUserDefaults::standardUserDefaults().stringForKey(album::kLanguages) == "en";
  powerButton->titleLabel()->setFont(UIFont::systemFontOfSize(en ? 12 : 15));
  powerButton->titleLabel()->setNumberOfLines(0);
  powerButton->setTitleColor(album::rgb(19, 206, 167), UIControlStateNormal);
  powerButton->setTag(101);
  powerButton->addTarget(self, &HVshareListCell::cancleClick, UIControlEventTouchUpInside);
  auto line = UIImage::imageNamed("tag_line_Icon");
  HeadlineImageView = std::make_shared<UIImageView>(line);
  BlineImageView = std::make_shared<UIImageView>(line);
  for (const auto& v :
       std::vector<std::shared_ptr<UIView>>{icon, deviceLabel, accountLabel, cancelButton, powerButton, BlineImageView})
    content->addSubview(v);
}

void HVshareListCell::updateCellWithUsername(const std::string& account, const std::string& deviceGuid, double H,
                                             double W, long) {
  const double f = W * 30 / 720;
  const double s = icon->image() ? icon->image()->size().width : 50;
  icon->setFrame(CGRectMake(f, (H - s) / 2, s, s));
  cancelButton->setFrame(CGRectMake(W - 40 - f, (H - 50) / 2, 40, 50));
  powerButton->setFrame(CGRectMake(W - 40 - f - f - 40, (H - 50) / 2, 40, 50));
  const double textW = powerButton->frame().origin.x - (f + s) - 20;
  deviceLabel->setFrame(CGRectMake(f + s + 10, icon->frame().origin.y + 5, textW, 20));
  deviceLabel->setText(deviceGuid);
  accountLabel->setFrame(CGRectMake(f + s + 10, CGRectGetMaxY(icon->frame()) - 25, textW, 20));
  accountLabel->setText(account);
}

void HVshareListCell::cancleClick(const std::shared_ptr<UIButton>& button) {
  auto d = deleteDelegate.lock();
  if (!d) return;
  const std::string account = accountLabel->text();
  if (button->tag() == 100)
    d->deleteShareUser(account);
  else
    d->powerControlUser(account);
}

std::shared_ptr<HVShareListControlTableViewController> HVShareListControlTableViewController::me() {
  return std::static_pointer_cast<HVShareListControlTableViewController>(shared_from_this());
}

void HVShareListControlTableViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  setTitle(album::L("sharePage_title"));
  shareArr = shareArray;
  tableView()->separatorStyle = 0;
  view()->setBackgroundColor(UIColor::whiteColor());
}

void HVShareListControlTableViewController::viewWillDisappear(bool animated) {
  BaseTableViewController::viewWillDisappear(animated);
  if (confirmAlert) confirmAlert->hide();
}

void HVShareListControlTableViewController::viewDidDisappear(bool animated) {
  BaseTableViewController::viewDidDisappear(animated);
  if (auto d = delegate.lock()) d->refreshShareNum(static_cast<long>(shareArr.size()));
}

long HVShareListControlTableViewController::tableViewNumberOfRowsInSection(UITableView&, long) {
  return static_cast<long>(shareArr.size());
}

std::shared_ptr<UIView> HVShareListControlTableViewController::tableViewViewForHeaderInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, 15));
  v->setBackgroundColor(UIColor::whiteColor());
  return v;
}

std::shared_ptr<UITableViewCell> HVShareListControlTableViewController::tableViewCellForRowAtIndexPath(
    UITableView& t, NSIndexPath path) {
  auto cell = std::dynamic_pointer_cast<HVshareListCell>(t.dequeueReusableCellWithIdentifier("cellIndentify"));
  if (!cell) {
    cell = std::make_shared<HVshareListCell>(UITableViewCellStyleDefault, "cellIndentify");
    cell->build();
  }
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  cell->setBackgroundColor(UIColor::whiteColor());
  cell->deleteDelegate = std::static_pointer_cast<HVDeleteShareDelegate>(me());
  const double w = view()->bounds().size.width;
  if (path.row >= 0 && path.row < static_cast<long>(shareArr.size()))
    cell->updateCellWithUsername(shareArr[static_cast<size_t>(path.row)]->accountText(), deviceGuid, 85, w, path.row);
  cell->BlineImageView->setFrame(CGRectMake(20, 84.5, w - 40, 0.5));
  return cell;
}

void HVShareListControlTableViewController::deleteShareUser(const std::string& account) {
  delUser = account;
  confirmAlert = QLAlertView::initWithTitle("", confirmation(album::L("sure_cancel_share"), deviceGuid, account),
                                            std::static_pointer_cast<QLAlertViewDelegate>(me()), album::L("cancel"),
                                            album::L("sure"));
  confirmAlert->setTag(101);
  confirmAlert->show();
}

void HVShareListControlTableViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index,
                                                                          const std::string&, int, const std::string&,
                                                                          int) {
  alert.hide();
  if (index == 0) return;
  Json::Value p(Json::objectValue);
  p["deviceGuid"] = deviceGuid;
  p["sid"] = home::sessionId();
  p["userIdArr"] = delUser;
  std::weak_ptr<HVShareListControlTableViewController> weak = me();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(album::kDeviceService, album::kMultiDelSharePath), album::kMultiDelSharePath, p,
      [weak](const Json::Value&) {
        ProgressHUD::showSuccess(album::L("cancleShareSuccess"));
        if (auto s = weak.lock()) s->getShareList();
      },
      [](const HVNetError& e) { album::toast(e.errormsg); });
}

void HVShareListControlTableViewController::getShareList() {
  Json::Value p(Json::objectValue);
  p["deviceGuid"] = deviceGuid;
  p["sid"] = home::sessionId();
  std::weak_ptr<HVShareListControlTableViewController> weak = me();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(album::kDeviceService, album::kSharedUsersPath), album::kSharedUsersPath, p,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        std::vector<std::shared_ptr<HVShareModel>> list;
        if (!s || !HVShareModel::shareesFrom(data, list)) return;
        s->shareArr = list;
        s->tableView()->reloadData();
      },
      [](const HVNetError&) {});
}

void HVShareListControlTableViewController::tableViewAddRefreshHeaderForAction(
    const std::shared_ptr<UITableView>& table, std::function<void()> action) {
  std::vector<std::shared_ptr<UIImage>> idle, refreshing;
  for (int i = 1; i <= 18; ++i) idle.push_back(UIImage::imageNamed(std::string("p") + std::to_string(i)));
  for (int i = 1; i <= 42; ++i) refreshing.push_back(UIImage::imageNamed(std::string("r") + std::to_string(i)));
  header = std::make_shared<PullRefreshHeader>(std::move(action));
  header->setImagesForState(idle, PullRefreshStateIdle);
  header->setImagesForState(refreshing, PullRefreshStateRefreshing);
  header->setTitleForState(album::L("KavriRefreshHeaderPullingText"), PullRefreshStatePulling);
  header->setTitleForState(album::L("KavriRefreshHeaderRefreshingText"), PullRefreshStateRefreshing);
  header->setBackgroundColor(UIColor::whiteColor());
  header->attachTo(table);
}

void HVShareListControlTableViewController::headerRefreshingData() {
  getShareList();
  if (refreshTimer_) tv::RunLoop::main().cancel(refreshTimer_);
  tableView()->setUserInteractionEnabled(false);
  std::weak_ptr<HVShareListControlTableViewController> weak = me();
  refreshTimer_ = tv::RunLoop::main().postAfter(1000000, [weak] {
    if (auto s = weak.lock()) s->testEndRefreshing();
  });
}

void HVShareListControlTableViewController::testEndRefreshing() {
  refreshTimer_ = 0;
  if (header) header->endRefreshing();
  tableView()->setUserInteractionEnabled(true);
}

void HVShareListControlTableViewController::powerControlUser(const std::string& account) {
  auto page = std::make_shared<HVSharePowerControlViewController>();
  page->shareUser = account;
  page->deviceGuid = deviceGuid;
  page->deviceModel = deviceModel;
  if (auto nav = navigationController()) nav->pushViewController(page, false);
}
