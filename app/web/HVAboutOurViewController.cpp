#include "app/web/HVAboutOurViewController.h"

#include "app/uikit/QLKCreatImage.h"
#include "app/web/HVWebViewController.h"
#include "app/web/QLKLogListViewController.h"
#include "app/web/WebServices.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/screen.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
double unit() { return web::shortSide() / 720; }
double screenWidth() { return UIScreen::mainScreen().bounds().size.width; }
double screenHeight() { return UIScreen::mainScreen().bounds().size.height; }
bool smallOrPad() { return UIDevice::currentDevice().model() == "iPad" || web::pixelMode(640, 960); }
std::shared_ptr<UIColor> grey114() { return web::rgb(114, 114, 114); }
}  // namespace

// --- Cell -----------------------------------------------------------------------------------------------------------

void HVAboutOurCell::initCenterCell() {
  for (const auto& v : std::vector<std::shared_ptr<UIView>>(contentView()->subviews())) v->removeFromSuperview();
  const double u = unit(), W = screenWidth();
  titleLabel = std::make_shared<UILabel>(CGRectMake(40 * u, 0, 0, 0));
  titleLabel->setFont(UIFont::systemFontOfSize(14));
  titleLabel->setTextColor(web::rgb(50, 54, 58));
  titleLabel->setTextAlignment(NSTextAlignmentLeft);
  contentView()->addSubview(titleLabel);
  auto arrow = UIImage::imageNamed("device_group_cell_indicator");
  const CGSize a = arrow ? arrow->size() : CGSizeMake(8, 14);
  const double w = 2 * a.width * u, h = 2 * a.height * u;
  indicatorImv = std::make_shared<UIImageView>(CGRectMake(W - 40 * u - w, (112 * u - h) / 2, w, h));
  indicatorImv->setImage(arrow);
  contentView()->addSubview(indicatorImv);
  const CGRect line = CGRectMake(40 * u, 112 * u - 0.5, W - 80 * u, 0.5);
  bottomLine = std::make_shared<UIImageView>(line);
  bottomLine->setImage(QLKCreatImage::creatImageFromColors({web::rgb(236, 238, 240), web::rgb(236, 238, 240)}, 1,
                                                           CGRectMake(0, 0, line.size.width, 1)));
  addSubview(bottomLine);
  contentView()->setBackgroundColor(UIColor::clearColor());
}

void HVAboutOurCell::updateCellWithTitle(const std::string& title, double height, double, bool, bool) {
  const double u = unit(), W = screenWidth();
  if (!titleLabel) initCenterCell();
  titleLabel->setBackgroundColor(UIColor::clearColor());
  titleLabel->setText(title);
  titleLabel->sizeToFit();
  CGRect f = titleLabel->frame();
  f.origin = CGPointMake(40 * u, (height - f.size.height) / 2);
  titleLabel->setFrame(f);
  bottomLine->setFrame(CGRectMake(40 * u, height - 2 * u, W - 80 * u, 0.5));
  setBackgroundColor(UIColor::clearColor());
}

// --- Page -----------------------------------------------------------------------------------------------------------

const std::vector<std::string>& HVAboutOurViewController::rowKeys() {
  static const std::vector<std::string> keys = {"recommend", "safety_one_agreement", "safety_second_agreement"};
  return keys;
}

std::shared_ptr<HVAboutOurViewController> HVAboutOurViewController::me() {
  return std::static_pointer_cast<HVAboutOurViewController>(shared_from_this());
}

void HVAboutOurViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  setTitle(web::L("aboutOur"));
  setNavigationBar();
}

void HVAboutOurViewController::viewDidAppear(bool animated) {
  BaseTableViewController::viewDidAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void HVAboutOurViewController::viewWillDisappear(bool animated) {
  BaseTableViewController::viewWillDisappear(animated);
  if (alertView) alertView->hide();
  if (eqAlert) eqAlert->hide();
}

void HVAboutOurViewController::setNavigationBar() {
  auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 25, 25));
  button->setBackgroundImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  button->setAccessibilityIdentifier("back");
  button->addTarget(me(), &HVAboutOurViewController::back, UIControlEventTouchUpInside);
  auto space = UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFixedSpace, nullptr);
  space->width = -5;
  navigationItem().leftBarButtonItems = {space, UIBarButtonItem::itemWithCustomView(button)};
}

void HVAboutOurViewController::back() {
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(false);
}

const std::vector<HVNMoreSettingPtr>& HVAboutOurViewController::arrayList() {
  if (items_.empty())
    for (const auto& key : rowKeys()) {
      auto row = std::make_shared<HVNMoreSetting>();
      row->itemName = key;
      row->type = 2;
      items_.push_back(row);
    }
  return items_;
}

void HVAboutOurViewController::layoutDidLoaded(UIViewController&) {
  auto table = tableView();
  table->separatorStyle = 0;
  const double SW = screenWidth(), SH = screenHeight();
  auto header = std::make_shared<UIView>(CGRectMake(0, 0, SW, 180));
  header->setBackgroundColor(UIColor::whiteColor());
  iconView = std::make_shared<UIImageView>(CGRectMake((SW - 85.5) / 2, 30, 85.5, 85.5));
  iconView->setImage(UIImage::imageNamed("appIcon_QR_Icon"));
  iconView->layer()->cornerRadius = 5;
  iconView->setClipsToBounds(true);
  iconView->setUserInteractionEnabled(true);
  iconView->setAccessibilityIdentifier("longPressToDo:");
  auto press = std::make_shared<UILongPressGestureRecognizer>();
  press->minimumPressDuration = 1;
  press->addTarget(me(), &HVAboutOurViewController::longPressToDo);
  iconView->addGestureRecognizer(press);
  header->addSubview(iconView);
  nameLabel = std::make_shared<UILabel>(CGRectMake(0, 115.5, SW, 30));
  nameLabel->setText(web::L("appName"));
  nameLabel->setTextColor(grey114());
  nameLabel->setTextAlignment(NSTextAlignmentCenter);
  header->addSubview(nameLabel);
  versionLabel = std::make_shared<UILabel>(CGRectMake((SW - 120) / 2, nameLabel->frame().origin.y + 20, 120, 30));
  versionLabel->setFont(UIFont::systemFontOfSize(13));
  versionLabel->setTextColor(grey114());
  versionLabel->setTextAlignment(NSTextAlignmentCenter);
  auto& bundle = NSBundle::mainBundle();
  std::string version =
      web::L("appInfo") + web::textValue(bundle.objectForInfoDictionaryKey("CFBundleShortVersionString"));
  if (defaults().boolForKey(web::kLogDebug))
    version.append(".").append(web::textValue(bundle.objectForInfoDictionaryKey("CFBundleVersion")));
  versionLabel->setText(version);
  header->addSubview(versionLabel);
  table->setTableHeaderView(header);
  arrayList();

  const double y = SH - (smallOrPad() ? 164 : 168);
  auto self = me();
  websiteLabel = std::make_shared<UILabel>(CGRectMake(SW / 2 - 100, y, 80, 20));
  websiteLabel->setText(web::L("website"));
  websiteLabel->setTextAlignment(NSTextAlignmentRight);
  websiteLabel->setFont(UIFont::systemFontOfSize(9));
  websiteLabel->setTextColor(grey114());
  auto linkTap = [&](const std::shared_ptr<UILabel>& label, void (HVAboutOurViewController::*action)()) {
    label->setUserInteractionEnabled(true);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->numberOfTapsRequired = 1;
    tap->numberOfTouchesRequired = 1;
    tap->addTarget(self, action);
    label->addGestureRecognizer(tap);
    table->addSubview(label);
  };
  linkTap(websiteLabel, &HVAboutOurViewController::officialWebsiteClick);
  auto separator = std::make_shared<UIView>(CGRectMake(SW / 2 - 0.5, y + 5, 1, 10));
  separator->setBackgroundColor(web::rgb(19, 206, 167));
  table->addSubview(separator);
  serviceLabel = std::make_shared<UILabel>(CGRectMake(SW / 2 + 20, y, 100, 20));
  serviceLabel->setText(web::L("customer_service"));
  serviceLabel->setFont(UIFont::systemFontOfSize(9));
  serviceLabel->setTextColor(grey114());
  linkTap(serviceLabel, &HVAboutOurViewController::customServiceClick);
  const double y2 = SH - (smallOrPad() ? 144 : 148);
  copyrightLabel = std::make_shared<UILabel>(CGRectMake(20, y2, SW - 40, 20));
  copyrightLabel->setNumberOfLines(0);
  copyrightLabel->setTextAlignment(NSTextAlignmentCenter);
  copyrightLabel->setFont(UIFont::systemFontOfSize(9));
  copyrightLabel->setTextColor(web::rgb(130, 130, 130));
  copyrightLabel->setText(web::L("copyright"));
  const CGSize need = copyrightLabel->sizeThatFits(CGSizeMake(SW - 40, 100000));
  if (need.height > 20) copyrightLabel->setFrame(CGRectMake(20, y2, SW - 40, need.height));
  table->addSubview(copyrightLabel);
}

long HVAboutOurViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return long(arrayList().size()); }

double HVAboutOurViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return unit() * 112; }

std::shared_ptr<UITableViewCell> HVAboutOurViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                          NSIndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<HVAboutOurCell>(table.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) cell = std::make_shared<HVAboutOurCell>(UITableViewCellStyleDefault, "cellIndentifiy");
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  cell->accessoryType = UITableViewCellAccessoryNone;
  cell->initCenterCell();
  const auto& rows = arrayList();
  const size_t r = size_t(std::max(0L, indexPath.row));
  cell->updateCellWithTitle(r < rows.size() ? web::L(rows[r]->itemName) : "", unit() * 112, screenWidth(), false,
                            false);
  return cell;
}

std::string HVAboutOurViewController::privacyAddress(const std::string& language) {
  const char* path = language == "zh-Hans"   ? "/privacy/PrivacyProtocol.html"
                     : language == "zh-Hant" ? "/privacy/PrivacyProtocol_tw.html"
                                             : "/privacy/PrivacyProtocol_en.html";
  return "http://" + web::Services::shared().accountSettings().privacyHost + path;
}

void HVAboutOurViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
  auto nav = navigationController();
  if (indexPath.row == 0) {
    showEQView();
  } else if (indexPath.row == 1 || indexPath.row == 2) {
    auto page = std::make_shared<HVWebViewController>();
    page->noChangeTitle = true;
    if (indexPath.row == 1) {
      page->setTitle(web::L("safety_one_agreement"));
      const std::string path = NSBundle::mainBundle().pathForResource("UserResign_" + web::L("LocalLanguage"), "html");
      page->link = NSURLRequest(path.empty() ? "" : "file://" + path);
    } else {
      page->setTitle(web::L("safety_second_agreement"));
      page->link = NSURLRequest(privacyAddress(defaults().stringForKey(web::kLanguages)));
    }
    if (nav) nav->pushViewController(page, true);
  }
}

void HVAboutOurViewController::officialWebsiteClick() {
  auto page = std::make_shared<HVWebViewController>();
  page->setTitle(web::L("Website"));
  page->indexUrl = defaults().stringForKey(web::kQuenlar);
  page->link = NSURLRequest(page->indexUrl);
  if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void HVAboutOurViewController::customServiceClick() {
  const std::string phone = web::settings().servicePhone;
  if (phone.empty()) return;
  if (auto& open = web::Services::shared().openURL) open("telprompt://" + phone);
}

void HVAboutOurViewController::showEQView() {
  const double H = view()->bounds().size.height;
  auto custom = std::make_shared<UIView>(CGRectMake(0, (H - 320) / 2, 280, 140));
  auto qr = std::make_shared<UIImageView>(CGRectMake((280 - 100) / 2.0, 10, 100, 100));
  qr->setImage(UIImage::imageNamed("qr_helvane.jpg"));
  custom->addSubview(qr);
  auto text = std::make_shared<UILabel>(CGRectMake(10, qr->frame().origin.y + 100 + 10, 260, 20));
  text->setText(web::L("eq_descripe"));
  text->setFont(UIFont::systemFontOfSize(12));
  text->adjustsFontSizeToFitWidth = true;
  text->setTextColor(grey114());
  text->setTextAlignment(NSTextAlignmentCenter);
  custom->addSubview(text);
  eqAlert = QLAlertView::initWithCustomStyle(4, web::L("eq_share"), custom, me(), "", web::L("confirm"));
  eqAlert->setTag(102);
  eqAlert->show();
}

void HVAboutOurViewController::longPressToDo(UILongPressGestureRecognizer& gesture) {
  if (gesture.state() == UIGestureRecognizerStateBegan) showpassword();
}

void HVAboutOurViewController::showpassword() {
  auto custom = std::make_shared<UIView>(CGRectMake(0, 0, 280, 60));
  auto field = std::make_shared<UITextField>(CGRectMake(20, 15, 240, 30));
  field->setBackgroundColor(web::rgb(248, 248, 250));
  field->setTag(712);
  field->secureTextEntry = true;
  auto left = std::make_shared<UILabel>(CGRectMake(0, 0, 60, 30));
  left->setText(web::L("password"));
  left->setTextColor(web::rgb(112, 112, 130));
  field->setLeftView(left);
  field->setLeftViewMode(UITextFieldViewModeAlways);
  custom->addSubview(field);
  if (alertView) alertView->hide();
  alertView =
      QLAlertView::initWithCustomStyle(4, web::L("inputPassword"), custom, me(), web::L("cancel"), web::L("confirm"));
  alertView->setTag(101);
  alertView->show();
}

bool HVAboutOurViewController::acceptsCode(const std::string& code) {
  for (const auto& accepted : web::Services::shared().accountSettings().logViewerCodes)
    if (!accepted.empty() && code == accepted) return true;
  return false;
}

void HVAboutOurViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&, int,
                                                             const std::string&, int) {
  if (alert.tag() == 102) {
    alert.hide();
    return;
  }
  if (alert.tag() != 101) return;
  std::string code;
  if (auto field = std::dynamic_pointer_cast<UITextField>(alert.viewWithTag(712))) code = field->text();
  alert.hide();
  if (index != 1) return;
  if (acceptsCode(code)) {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<QLKLogListViewController>(), false);
  } else {
    web::toastKey("connectErr20");
  }
}
