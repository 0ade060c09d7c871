#include "app/web/HVTucaoViewController.h"

#include "BizAccSDK/AccountSessionStore.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLRegularUtils.h"
#include "app/web/WebServices.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/device_identity.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/screen.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::shared_ptr<UIColor> lineColour() { return web::rgb(232, 231, 231); }
}  // namespace

// --- Tip view -----------------------------------------------------------------------------------------------------

std::shared_ptr<HVTucaoTipView> HVTucaoTipView::initWithFrame(CGRect frame) {
  auto v = std::make_shared<HVTucaoTipView>(frame);
  v->build();
  return v;
}

void HVTucaoTipView::build() {
  const CGSize size = bounds().size;
  shadowView = std::make_shared<UIView>(CGRectMake(0, 0, size.width, size.height));
  shadowView->setBackgroundColor(UIColor::blackColor());
  shadowView->setAlpha(0.5);
  addSubview(shadowView);
  tipBackView = std::make_shared<UIView>(CGRectMake((size.width - 293.5) / 2, (size.height - 164.5) / 2, 293.5, 164.5));
  tipBackView->setBackgroundColor(UIColor::clearColor());
  addSubview(tipBackView);
  auto back = std::make_shared<UIImageView>(CGRectMake(0, 0, 293.5, 164.5));
  back->setImage(UIImage::imageNamed("tip_bg"));
  back->setUserInteractionEnabled(true);
  tipBackView->addSubview(back);
  auto icon = std::make_shared<UIImageView>(CGRectMake(98.5, -30.75, 96.5, 103));
  icon->setImage(UIImage::imageNamed("retip_Icon"));
  back->addSubview(icon);
  tipLabel = std::make_shared<UILabel>(CGRectMake(30, 64.83, 233.5, 40));
  tipLabel->setText(web::L("sureNoInput"));
  tipLabel->setFont(UIFont::systemFontOfSize(15));
  tipLabel->setNumberOfLines(0);
  tipLabel->setTextAlignment(NSTextAlignmentCenter);
  tipLabel->setTextColor(web::rgb(166, 166, 166));
  back->addSubview(tipLabel);
  button = std::make_shared<UIButton>(CGRectMake(93.375, 117.25, 106.75, 30));
  button->setTag(101);
  button->setTitle(web::L("backInput"), UIControlStateNormal);
  button->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  button->setBackgroundImage(UIImage::imageNamed("btn_high_Icon"), UIControlStateNormal);
  button->setBackgroundImage(UIImage::imageNamed("btn_normal_Icon"), UIControlStateHighlighted);
  button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  button->setTitleColor(web::rgb(137, 217, 189), UIControlStateHighlighted);
  button->addTarget(std::static_pointer_cast<HVTucaoTipView>(shared_from_this()), &HVTucaoTipView::btnClick,
                    UIControlEventTouchUpInside);
  back->addSubview(button);
}

void HVTucaoTipView::btnClick(const std::shared_ptr<UIButton>& sender) {
  if (auto d = delegate.lock()) d->sendTucao(sender && sender->tag() == 100);
}

// --- Page ---------------------------------------------------------------------------------------------------------

std::shared_ptr<HVTucaoViewController> HVTucaoViewController::me() {
  return std::static_pointer_cast<HVTucaoViewController>(shared_from_this());
}

void HVTucaoViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  setTitle(web::L("tucao"));
  tableView()->separatorStyle = 0;
  setNavigationBar();
  showUI();
  locatemap();
  const CGSize size = view()->bounds().size;
  tipView = HVTucaoTipView::initWithFrame(CGRectMake(0, 0, size.width, size.height));
  tipView->setHidden(true);
  tipView->delegate = me();
  view()->addSubview(tipView);
}

void HVTucaoViewController::viewWillDisappear(bool animated) {
  BaseTableViewController::viewWillDisappear(animated);
  ProgressHUD::dismiss();
}

void HVTucaoViewController::setNavigationBar() {
  const double W = view()->bounds().size.width;
  sendButton = std::make_shared<UIButton>(CGRectMake(W - 50, 9.5, 60, 25));
  sendButton->setTitle(web::L("send"), UIControlStateNormal);
  sendButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  sendButton->addTarget(me(), &HVTucaoViewController::submitAdvice, UIControlEventTouchUpInside);
  navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(sendButton)};
}

void HVTucaoViewController::showUI() {
  const double W = view()->bounds().size.width;
  auto header = std::make_shared<UIView>(CGRectMake(0, 0, W, 180));
  textView = std::make_shared<UITextView>(CGRectMake(15, 20, W - 30, 140));
  textView->setFont(UIFont::systemFontOfSize(15));
  textView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  textView->setBackgroundColor(UIColor::whiteColor());
  textView->setTextColor(web::rgb(130, 130, 130));
  textView->setTintColor(web::rgb(19, 206, 167));
  textView->delegate = me();
  textView->setAccessibilityIdentifier("textView");
  header->addSubview(textView);
  placeHolder = std::make_shared<UILabel>(CGRectMake(25, 20, W - 45, 40));
  placeHolder->setText(web::L("tucaoPlaceholder"));
  placeHolder->setFont(UIFont::systemFontOfSize(15));
  placeHolder->setNumberOfLines(0);
  placeHolder->setTextColor(web::rgb(165, 165, 165));
  placeHolder->setUserInteractionEnabled(false);
  placeHolder->setBackgroundColor(UIColor::clearColor());
  header->addSubview(placeHolder);
  numLable = std::make_shared<UILabel>(CGRectMake(W - 120, 160, 100, 20));
  numLable->setText("140");
  numLable->setTextAlignment(NSTextAlignmentRight);
  numLable->setFont(UIFont::systemFontOfSize(15));
  numLable->setTextColor(web::rgb(165, 165, 165));
  header->addSubview(numLable);
  tableView()->setTableHeaderView(header);
}

void HVTucaoViewController::locatemap() {
  if (!CLLocationManager::locationServicesEnabled()) return;
  locationManger = std::make_shared<CLLocationManager>();
  locationManger->delegate = me();
  currentCity = "";
  // The position is needed only while the page is open.
  if (UIDevice::currentDevice().systemMajorVersion() >= 8) locationManger->requestWhenInUseAuthorization();
  locationManger->desiredAccuracy = 0;
  locationManger->distanceFilter = 5;
  locationManger->startUpdatingLocation();
}

void HVTucaoViewController::locationManagerDidUpdateToLocation(CLLocationManager& manager, const CLLocation& location,
                                                               const CLLocation&) {
  manager.stopUpdatingLocation();
  geocoder = std::make_shared<CLGeocoder>();
  std::weak_ptr<HVTucaoViewController> weak = me();
  geocoder->reverseGeocodeLocation(location, [weak](const std::vector<CLPlacemark>& marks, const std::string& error) {
    auto s = weak.lock();
    if (!s || !error.empty() || marks.empty()) return;
    s->currentCity = marks.front().administrativeArea + " " + marks.front().locality;
  });
}

std::string HVTucaoViewController::prefixUnits(const std::string& text, unsigned long units) {
  unsigned long count = 0;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    const unsigned long u = len == 4 ? 2 : 1;
    if (count + u > units || i + len > text.size()) break;
    count += u;
    i += len;
  }
  return text.substr(0, i);
}

void HVTucaoViewController::textViewDidChange(UITextView& view) {
  const unsigned long n = tv::utf16Length(view.text());
  placeHolder->setText(n > 0 ? "" : web::L("tucaoPlaceholder"));
  auto counter = [&] { numLable->setText(n < kLimit ? std::to_string(kLimit - n) : web::L("reached_the_limit")); };
  auto cut = [&] {
    web::toastKey("morethan140");
    view.setText(prefixUnits(view.text(), kLimit));
  };
  if (tv::keyboardInputLanguage() == "zh-Hans") {
    if (!composing && n > kLimit) cut();
    counter();
  } else {
    counter();
    if (n > kLimit) cut();
  }
  tableView()->setContentOffset(CGPointMake(0, 0));
}

bool HVTucaoViewController::textViewShouldChangeTextInRangeReplacementText(UITextView& view, NSRange,
                                                                           const std::string& text) {
  if (text == "\n") {
    view.resignFirstResponder();
    return false;
  }
  return true;
}

long HVTucaoViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return 2; }

double HVTucaoViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return 44; }

std::shared_ptr<UITableViewCell> HVTucaoViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                       NSIndexPath indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier("cellIndentifiy");
  if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "cellIndentifiy");
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  cell->textLabel()->setTextColor(web::rgb(137, 137, 137));
  for (const auto& v : std::vector<std::shared_ptr<UIView>>(cell->contentView()->subviews()))
    if (v != cell->textLabel()) v->removeFromSuperview();
  const double W = view()->bounds().size.width;
  if (indexPath.row == 0) {
    cell->textLabel()->setText("");
    auto top = std::make_shared<UIView>(CGRectMake(0, 0, W, 1));
    top->setBackgroundColor(lineColour());
    cell->contentView()->addSubview(top);
    if (!textfield) {
      textfield = std::make_shared<UITextField>(CGRectMake(15, 0, W - 30, 44));
      textfield->placeholder = web::L("inputInfo");
      textfield->delegate = me();
      textfield->setTintColor(web::rgb(19, 206, 167));
      textfield->returnKeyType = UIReturnKeyDone;
      textfield->setAccessibilityIdentifier("textfield");
      const bool small = web::pixelMode(640, 960) || web::pixelMode(640, 1136) ||
                         UIDevice::currentDevice().model().find("iPad") != std::string::npos;
      textfield->font = UIFont::systemFontOfSize(small ? 14 : 15);
      NSStringAttributes a;
      a[NSFontAttributeName] = UIFont::boldSystemFontOfSize(15);
      a[NSForegroundColorAttributeName] = web::rgb(191, 191, 191);
      textfield->attributedPlaceholder = std::make_shared<NSAttributedString>(textfield->placeholder, a);
    }
    cell->contentView()->addSubview(textfield);
    auto bottom = std::make_shared<UIView>(CGRectMake(0, 43, W, 1));
    bottom->setBackgroundColor(lineColour());
    cell->contentView()->addSubview(bottom);
  } else {
    cell->textLabel()->setText(web::L("onlyWorkerSee"));
    cell->textLabel()->setFont(UIFont::systemFontOfSize(12));
    cell->textLabel()->setNumberOfLines(0);
    cell->textLabel()->setTextColor(web::rgb(130, 130, 130));
  }
  return cell;
}

void HVTucaoViewController::submitAdvice() {
  textView->resignFirstResponder();
  if (textfield) textfield->resignFirstResponder();
  if (textView->text().empty()) {
    web::toastKey("please_input_tucao");
    return;
  }
  const std::string contact = textfield ? textfield->text() : "";
  if (contact.empty()) {
    tipView->setHidden(false);
    view()->bringSubviewToFront(tipView);
    return;
  }
  if (QLRegularUtils::isValidateQQ(contact) || QLRegularUtils::isValidateMobile(contact, false) ||
      QLRegularUtils::isValidateEmail(contact)) {
    sendTucao();
    return;
  }
  web::toastKey("sendTucaomsg");
}

void HVTucaoViewController::sendTucao() {
  auto& d = defaults();
  if (!d.boolForKey(web::kNetCon)) {
    web::toastKey("sendTucaoErr");
    return;
  }
  ProgressHUD::show("");
  const std::string user = d.stringForKey(web::kUser);
  const std::string phone = HVDatabaseHelper::sqliteEngine().queryRecords("phone", user).value_or("");
  const std::string registered = QLRegularUtils::isValidateMobile(user, false) || phone.empty() ? user : phone;
  auto& s = web::Services::shared();
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["message"] = textView->text();
  p["contact"] = textfield ? textfield->text() : "";
  p["registerContact"] = registered;
  p["plat"] = "1";
  p["sysVersion"] = "iOS" + UIDevice::currentDevice().systemVersion();
  p["mobileType"] = LookDeviceName();
  p["appVersion"] = web::textValue(NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString"));
  p["netType"] = (s.currentNetStatus ? s.currentNetStatus() : 2) == 0 ? "1" : "0";
  p["region"] = currentCity;
  std::weak_ptr<HVTucaoViewController> weak = me();
  auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(web::kOtherService, web::kSubmitAdvicePath), web::kSubmitAdvicePath, p,
      [weak](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::showSuccess(web::L("subSuccess"));
        s->placeHolder->setText(web::L("tucaoPlaceholder"));
        s->numLable->setText("140");
        s->textView->setText("");
        if (s->textfield) s->textfield->setText("");
      },
      [weak](const HVNetError& error) {
        if (!weak.lock()) return;
        ProgressHUD::dismiss();
        web::toastKey(error.code == 411 ? "sendTucaomsg" : "sendTucaoErr");
      });
}

void HVTucaoViewController::sendTucao(bool send) {
  tipView->setHidden(true);
  if (send)
    sendTucao();
  else if (textfield)
    textfield->becomeFirstResponder();
}

bool HVTucaoViewController::textFieldShouldReturn(UITextField& field) {
  field.resignFirstResponder();
  return true;
}

void HVTucaoViewController::touchesBegan(const UITouchSet&, const UIEvent&) { view()->endEditing(true); }

std::string HVTucaoViewController::LookDeviceName() { return tv::services::deviceModelIdentifier(); }

std::string HVTucaoViewController::LookCarrier() { return tv::services::carrierName(); }

std::string HVTucaoViewController::getUserInfo(const std::string& text) {
  return text + " && iOS" + UIDevice::currentDevice().systemVersion() + "_" + LookDeviceName() + "_" + LookCarrier();
}

void HVTucaoViewController::creatTipView() {
  const CGSize size = view()->bounds().size;
  groupTip = std::make_shared<UILabel>(CGRectMake(25, size.height - 160, size.width - 50, 100));
  groupTip->setFont(UIFont::systemFontOfSize(12));
  groupTip->setTextColor(web::rgb(33, 201, 184));
  groupTip->setNumberOfLines(0);
  groupTip->setText(web::L("feedback_QQ_group"));
  groupTip->setUserInteractionEnabled(true);
  auto press = std::make_shared<UILongPressGestureRecognizer>();
  press->minimumPressDuration = 1;
  press->addTarget(me(), &HVTucaoViewController::longPressToDo);
  groupTip->addGestureRecognizer(press);
  view()->addSubview(groupTip);
}

void HVTucaoViewController::longPressToDo(UILongPressGestureRecognizer& gesture) {
  if (gesture.state() == UIGestureRecognizerStateBegan) joinGroup(web::settings().feedbackGroup);
}

bool HVTucaoViewController::joinGroup(const std::string& group) {
  const std::string link = "mqqapi://card/show_pslcard?src_type=internal&version=1&uin=" + web::queryEncode(group) +
                           "&key=" + web::queryEncode(web::settings().feedbackGroupKey) +
                           "&card_type=group&source=external";
  auto& s = web::Services::shared();
  if (s.canOpenURL && s.canOpenURL(link)) {
    if (s.openURL) s.openURL(link);
    return true;
  }
  web::toastKey("pleaseInstallQQ");
  return false;
}
