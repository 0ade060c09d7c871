/*
 * Leads the user from entering a gateway's account to having it bound, over three pages. The
 * account page passes its values to the prepare page, whose button posts the bind request; on
 * success the values go on to the last page together with a DeviceInfoModel. From there the user
 * returns to the root or goes on to add a device: by a push request when isOneselfGW is set,
 * otherwise by a login through HVLockOperationController. The settings flags kShowAlarm and
 * kDelGusterBack are raised and lowered along the way. Answers come later, so the callbacks that
 * use a page hold it weakly and do nothing once it is gone.
 */
#include "app/gateway/legacy/HVAddGateWayViewController.h"

#include "BizAccSDK/BizAccApi.h"
#include "app/gateway/legacy/GatewayKeys.h"
#include "app/gateway/legacy/HVGatewayAddDeviceSelectDeviceTypeViewController.h"
#include "app/gateway/legacy/LegacyGatewayUi.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/Base64Helper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "sdk/QLKNimbrelSDK.h"

namespace gwlegacy {

namespace {

// Filled gives white text on the accent colour without a border; otherwise accent text and a
// one-point border on white. The radius is half the height, so a button 40 high gets fully round
// ends of radius 20.
std::shared_ptr<UIButton> greenButton(CGRect frame, const std::string& title, bool filled) {
  auto b = std::make_shared<UIButton>(frame);
  b->setTitle(title, UIControlStateNormal);
  b->setTitleColor(filled ? UIColor::whiteColor() : accent(), UIControlStateNormal);
  b->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  b->setBackgroundColor(filled ? accent() : UIColor::whiteColor());
  b->layer()->cornerRadius = frame.size.height / 2;
  b->layer()->borderWidth = filled ? 0 : 1;
  b->layer()->borderColor = accent();
  b->setClipsToBounds(true);
  return b;
}

// The grey text under a heading, as high as its lines.
std::shared_ptr<UILabel> infoLabel(CGRect frame, const std::string& text) {
  auto info = std::make_shared<UILabel>(frame);
  info->setText(text);
  info->setFont(UIFont::systemFontOfSize(14));
  info->setTextColor(rgb(110, 114, 118));
  info->setNumberOfLines(0);
  info->sizeToFit();
  return info;
}

std::shared_ptr<UIImageView> centredPicture(const std::string& name, double W, double y) {
  auto p = std::make_shared<UIImageView>(UIImage::imageNamed(name));
  // A missing picture still takes up 200 x 150, because loadUI places the input box by the bottom
  // of this frame.
  const CGSize s = p->image() ? p->image()->size() : CGSizeMake(200, 150);
  p->setFrame(CGRectMake((W - s.width) / 2, y, s.width, s.height));
  return p;
}

// Code points of a UTF-8 text.
std::vector<std::string> codePoints(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte alone gives the length: 0x41 is one byte, 0xC3 two, 0xE9 three, and whatever
    // is left counts as four. A sequence cut off at the end yields a shorter last piece, since
    // substr stops at the end of the text, and the loop then finishes.
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    out.push_back(s.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace

GatewayAddValues GatewayAddValues::fromJson(const Json::Value& p) {
  GatewayAddValues v;
  // Null or any other non-object leaves the defaults, so both make functions still return a page
  // when they get no parameters.
  if (!p.isObject()) return v;
  v.deviceGuid = textOf(safe::objectForKey(p, "deviceGuid"));
  v.gateWayAcc = textOf(safe::objectForKey(p, "gateWayAcc"));
  v.gateWayPwd = textOf(safe::objectForKey(p, "gateWayPwd"));
  v.isOneselfGW = truthOf(safe::objectForKey(p, "isOneselfGW"));
  v.type = textOf(safe::objectForKey(p, "type"));
  v.configType = textOf(safe::objectForKey(p, "configType"));
  v.webConfigType = textOf(safe::objectForKey(p, "webConfigType"));
  v.passWordString = textOf(safe::objectForKey(p, "passWordString"));
  v.guidString = textOf(safe::objectForKey(p, "guidString"));
  return v;
}

// ---- the account page --------------------------------------------------------------------------------------------

std::shared_ptr<HVAddGateWayViewController> HVAddGateWayViewController::make(const Json::Value& params) {
  // Only the number, account and password are kept from the parameters. The page has no place for
  // isOneselfGW, guidString or passWordString, so a prepare page reached through next() has these
  // at their defaults.
  auto vc = std::make_shared<HVAddGateWayViewController>();
  const GatewayAddValues v = GatewayAddValues::fromJson(params);
  vc->deviceGuid = v.deviceGuid;
  vc->gateWayAcc = v.gateWayAcc;
  vc->gateWayPwd = v.gateWayPwd;
  return vc;
}

// Needs a page already owned by a shared_ptr, as make_shared gives; called from a constructor,
// shared_from_this would throw. That is why targets and observers are attached from viewDidLoad
// onwards.
std::shared_ptr<HVAddGateWayViewController> HVAddGateWayViewController::self() {
  return std::static_pointer_cast<HVAddGateWayViewController>(shared_from_this());
}

HVAddGateWayViewController::~HVAddGateWayViewController() = default;

void HVAddGateWayViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(T("count_test"));
  view()->setBackgroundColor(UIColor::whiteColor());
  loadUI();
  NSNotificationCenter::defaultCenter().addObserver(self(), &HVAddGateWayViewController::applicationDidEnterBackground,
                                                    UIApplicationDidEnterBackgroundNotification);
}

void HVAddGateWayViewController::loadUI() {
  const double u = unit();
  const CGRect b = view()->bounds();
  const double W = b.size.width;
  scrollView = std::make_shared<UIScrollView>(b);
  view()->addSubview(scrollView);
  auto picture = centredPicture("icon_account_gateway", W, 60 * u);
  scrollView->addSubview(picture);
  const double boxTop = picture->frame().origin.y + picture->frame().size.height + 60 * u;
  // Holds two rows of 100 * u, so the second field starts at 100 * u, right where the dividing
  // line is drawn.
  backView = std::make_shared<UIView>(CGRectMake(40 * u, boxTop, W - 80 * u, 200 * u));
  backView->setBackgroundColor(UIColor::whiteColor());
  backView->layer()->borderWidth = 0.5;
  backView->layer()->borderColor = rgb(220, 224, 228);
  backView->layer()->cornerRadius = 5;
  scrollView->addSubview(backView);
  auto field = [&](double y, const std::string& text, const std::string& placeholderKey, bool secure) {
    // The frame is relative to backView. The box is W - 80 * u wide, and 20 * u on each side
    // leaves W - 120 * u for the text.
    auto f = std::make_shared<UITextField>(CGRectMake(20 * u, y, W - 120 * u, 100 * u));
    f->setText(text);
    f->placeholder = T(placeholderKey);
    f->font = UIFont::systemFontOfSize(15);
    f->textColor = rgb(50, 54, 58);
    f->returnKeyType = UIReturnKeyNext;
    f->secureTextEntry = secure;
    f->delegate = std::static_pointer_cast<UITextFieldDelegate>(self());
    backView->addSubview(f);
    return f;
  };
  gateWayUser = field(0, gateWayAcc, "please_input_gateWayAcc", false);
  line = std::make_shared<UIView>(CGRectMake(20 * u, 100 * u, W - 120 * u, 0.5));
  line->setBackgroundColor(rgb(236, 238, 240));
  backView->addSubview(line);
  gateWayPassword = field(100 * u, gateWayPwd, "please_input_gateWayPwd", true);
  const double hintTop = boxTop + 200 * u + 24 * u;
  auto dot = std::make_shared<UIView>(CGRectMake(40 * u, hintTop + 7, 6, 6));
  dot->setBackgroundColor(accent());
  dot->layer()->cornerRadius = 3;
  scrollView->addSubview(dot);
  // Starts 14 to the right of the dot's left edge: 6 for the dot and 8 of space.
  auto hint = std::make_shared<UILabel>(CGRectMake(40 * u + 14, hintTop, W - 80 * u - 14, 40));
  hint->setFont(UIFont::systemFontOfSize(13));
  hint->setTextColor(rgb(140, 144, 148));
  hint->setNumberOfLines(0);
  hint->setText(T("pwdAndACC_referTo_back"));
  hint->sizeToFit();
  scrollView->addSubview(hint);
  NextBtn = greenButton(CGRectMake(40 * u, pageHeight() - 80 * u - 80 * u, W - 80 * u, 80 * u), T("next"), true);
  NextBtn->addTarget(self(), &HVAddGateWayViewController::next, UIControlEventTouchUpInside);
  scrollView->addSubview(NextBtn);
}

bool HVAddGateWayViewController::textFieldShouldReturn(UITextField& field) {
  field.resignFirstResponder();
  return true;
}

void HVAddGateWayViewController::touchesBegan(const UITouchSet&, const UIEvent&) { view()->endEditing(true); }

void HVAddGateWayViewController::applicationDidEnterBackground() {
  QLKNimbrelSDK::shareQLKNimbrelSDK()->disconnect(1);
  // Queued on the main queue because it changes the screen; the tip therefore goes in a later
  // turn, even if the notification was delivered on the main thread.
  dispatch_async(dispatch_get_main_queue(), [] { QLAlertViewHelper::sharedInstance()->hiddenTip(); });
}

// Account and password are read from the fields, so what the user typed replaces the values the
// page was opened with. deviceGuid can't be edited here and may be empty, which nextClick on the
// prepare page allows for.
void HVAddGateWayViewController::next() {
  auto page = std::make_shared<HVPrepareGatewayViewController>();
  page->values.deviceGuid = deviceGuid;
  page->values.gateWayAcc = gateWayUser->text();
  page->values.gateWayPwd = gateWayPassword->text();
  page->hidesBottomBarWhenPushed = true;
  if (auto nav = navigationController()) nav->pushViewController(page, false);
}

// ---- the prepare page --------------------------------------------------------------------------------------------

std::shared_ptr<HVPrepareGatewayViewController> HVPrepareGatewayViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVPrepareGatewayViewController>();
  vc->values = GatewayAddValues::fromJson(params);
  return vc;
}

std::shared_ptr<HVPrepareGatewayViewController> HVPrepareGatewayViewController::self() {
  return std::static_pointer_cast<HVPrepareGatewayViewController>(shared_from_this());
}

// Makes an account fit to show to somebody else, taking the phone if there is one, then the mail
// address, then the user name, which is returned unmasked. Anything but an object gives an empty
// text.
std::string HVPrepareGatewayViewController::maskedAccount(const Json::Value& data) {
  if (!data.isObject()) return "";
  const std::string phone = textOf(safe::objectForKey(data, "phone"));
  // "12345678901" becomes "123****8901". With seven characters or fewer just the first three and
  // the stars are shown; the size test also keeps substr(7) from throwing on a shorter text.
  if (!phone.empty()) return phone.substr(0, 3) + "****" + (phone.size() > 7 ? phone.substr(7) : "");
  const std::string mail = textOf(safe::objectForKey(data, "mail"));
  if (!mail.empty()) {
    const size_t at = mail.find('@');
    const std::string name = mail.substr(0, at);
    // Counted in code points, so that a character of several bytes is neither cut in half nor
    // shown as several stars.
    const auto chars = codePoints(name);
    // The first and last third stay readable: "abcdefg" has n = 7 and t = 2 and becomes "ab***fg".
    // With one or two characters t is 0 and the whole name turns into stars.
    const size_t n = chars.size(), t = n / 3;
    std::string masked;
    for (size_t i = 0; i < t; ++i) masked += chars[i];
    masked += std::string(n - 2 * t, '*');
    for (size_t i = n - t; i < n; ++i) masked += chars[i];
    if (at == std::string::npos) return masked;  // no domain to show
    return masked + "@" + mail.substr(mail.rfind('@') + 1);
  }
  return textOf(safe::objectForKey(data, "username"));
}

void HVPrepareGatewayViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // Weak, so that an action kept along with the page does not keep the page itself alive.
  std::weak_ptr<HVPrepareGatewayViewController> weak = self();
  setBackAction(*this, [weak] {
    if (auto s = weak.lock()) s->BackClick();
  });
  view()->setBackgroundColor(UIColor::whiteColor());
  creatUI();
}

void HVPrepareGatewayViewController::creatUI() {
  const double u = unit();
  const double W = view()->bounds().size.width, H = pageHeight();
  auto heading = std::make_shared<UILabel>(CGRectMake(40 * u, 40 * u, W - 80 * u, 34));
  heading->setText(T("prepare_add"));
  heading->setFont(UIFont::systemFontOfSize(24));
  heading->setTextColor(rgb(50, 54, 58));
  view()->addSubview(heading);
  auto info = infoLabel(CGRectMake(40 * u, 40 * u + 50, W - 80 * u, 0), T("sure_operation_next"));
  view()->addSubview(info);
  view()->addSubview(
      centredPicture("pic_gayeway_prepare", W, info->frame().origin.y + info->frame().size.height + 60 * u));
  auto next = greenButton(CGRectMake(40 * u, H - 160 * u, W - 80 * u, 80 * u), T("next"), true);
  next->addTarget(self(), &HVPrepareGatewayViewController::nextClick, UIControlEventTouchUpInside);
  view()->addSubview(next);
}

// kShowAlarm is raised here but not lowered in viewWillDisappear: it stays on while the success
// page is above, and is cleared when the user goes back or home.
void HVPrepareGatewayViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  defaults().setBool(true, kShowAlarm);
  defaults().setBool(true, kDelGusterBack);
  defaults().synchronize();
}

void HVPrepareGatewayViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  // The success page raises the same key in its viewWillAppear, so after a push the key stays set
  // only if this page's disappearance is handled first.
  defaults().setBool(false, kDelGusterBack);
  defaults().synchronize();
}

void HVPrepareGatewayViewController::BackClick() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
  defaults().setBool(false, kShowAlarm);
  defaults().synchronize();
}

// Binds the gateway to the session's user and opens the success page once the server has accepted
// it. The HUD shown here is dismissed in both callbacks, before anything else appears.
void HVPrepareGatewayViewController::nextClick() {
  // Without a number (the account page opened by hand) the gateway is named by its account.
  const GatewayAddValues& v = values;
  const std::string number = v.deviceGuid.empty() ? v.gateWayAcc : v.deviceGuid;
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  // With isOneselfGW set, guidString serves as both number and user name and passWordString as the
  // password. The model in the success callback repeats this choice, and the two must agree, or
  // the next page would work with other credentials than those that were bound.
  p["deviceGuid"] = v.isOneselfGW ? v.guidString : number;
  p["username"] = v.isOneselfGW ? v.guidString : v.gateWayAcc;
  p["password"] = v.isOneselfGW ? v.passWordString : v.gateWayPwd;
  ProgressHUD::show("");
  std::weak_ptr<HVPrepareGatewayViewController> weak = self();
  // It carries the gateway's password.
  auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      thirdServiceURL(kGateWayBindPath, true), kGateWayBindPath, p,
      [weak, number](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::dismiss();
        auto page = std::make_shared<HVAddGatewaySuccessViewController>();
        page->values = s->values;
        // Overwrites the copied, possibly empty, number with the one that was bound, because
        // loginGateWay later builds its model from values.deviceGuid.
        page->values.deviceGuid = number;
        auto m = std::make_shared<DeviceInfoModel>();
        const GatewayAddValues& v = s->values;
        m->deviceGuid = v.isOneselfGW ? v.guidString : number;
        m->setDeviceUsername(v.isOneselfGW ? v.guidString : v.gateWayAcc);
        m->setDevicePassword(v.isOneselfGW ? v.passWordString : v.gateWayPwd);
        page->deviceModel = m;
        page->hidesBottomBarWhenPushed = true;
        if (auto nav = s->navigationController()) nav->pushViewController(page, false);
        // Posted on the success path alone, so observers are not told of a gateway whose binding
        // failed.
        auto& center = NSNotificationCenter::defaultCenter();
        center.postNotificationName(kRefreshTableView);
        center.postNotificationName(kReloadMyDeviceList);
      },
      [weak](const HVNetError& e) {
        if (!weak.lock()) return;
        ProgressHUD::dismiss();
        // Code 203 is reported as bound by another user, and that user's account comes in the
        // "data" member of the error. If it is missing, data is null, maskedAccount returns an
        // empty text and the message is shown without a name.
        if (e.code == 203) {
          const Json::Value& root = e.errorInfo;
          const Json::Value data = root.isObject() ? safe::objectForKey(root, "data") : Json::Value();
          toast(formatText(T("device_bindByOtherUser"), maskedAccount(data)));
          return;
        }
        toast(e.errormsg);
      });
  addSessionDataTask(task);
}

// ---- the gateway-added page --------------------------------------------------------------------------------------

std::shared_ptr<HVAddGatewaySuccessViewController> HVAddGatewaySuccessViewController::self() {
  return std::static_pointer_cast<HVAddGatewaySuccessViewController>(shared_from_this());
}

// Keeps the low eight bits, so a count has to stay within 255 to be carried whole: 44 gives 44,
// but 300 would also give 44.
std::vector<uint8_t> HVAddGatewaySuccessViewController::dataByOneInt(long value) { return {uint8_t(value & 0xFF)}; }

// Low byte first: 260 becomes {4, 1}.
std::vector<uint8_t> HVAddGatewaySuccessViewController::dataBySecondInt(long value) {
  return {uint8_t(value & 0xFF), uint8_t((value >> 8) & 0xFF)};
}

// The frame is a count byte, the gateway number, the message length in two bytes, subsystem 18,
// command 28 and the message, turned into Base64 text. For the number "AB" the bytes are 02 41 42
// 02 00 12 1C 08 1C: nine, as the reserve computes with 1 + 2 + 4 + 2.
std::string HVAddGatewaySuccessViewController::deviceListRequestText(const std::string& gatewayNumber) {
  // A hand-written protobuf message: 0x08 is the tag of field 1 as a varint, and 28 is below 128,
  // so it fits in a single byte.
  const std::vector<uint8_t> message = {0x08, 28};  // cmdId = 28
  // Sized once for the whole frame, which then grows without a reallocation.
  std::vector<uint8_t> frame;
  frame.reserve(1 + gatewayNumber.size() + 4 + message.size());
  const auto count = dataByOneInt(long(gatewayNumber.size()));
  frame.insert(frame.end(), count.begin(), count.end());
  frame.insert(frame.end(), gatewayNumber.begin(), gatewayNumber.end());
  const auto length = dataBySecondInt(long(message.size()));
  frame.insert(frame.end(), length.begin(), length.end());
  // The command here has to match the message's own 28; the answer to it is command 29, which
  // getDeviceListPushCallBack waits for.
  frame.push_back(18);
  frame.push_back(28);
  frame.insert(frame.end(), message.begin(), message.end());
  return Base64Helper::base64EncodedStringFrom(frame);
}

void HVAddGatewaySuccessViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  creatUI();
}

void HVAddGatewaySuccessViewController::creatUI() {
  const double u = unit();
  // Measured on the whole screen, unlike the other pages, because this one hides the navigation
  // bar and draws its own back button.
  const double W = view()->bounds().size.width, H = UIScreen::mainScreen().bounds().size.height;
  auto back = std::make_shared<UIButton>(CGRectMake(20 * u, 20 + 20 * u, 30, 30));
  back->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  back->setAccessibilityIdentifier("backBtn");
  back->addTarget(self(), &HVAddGatewaySuccessViewController::backBtnClick, UIControlEventTouchUpInside);
  view()->addSubview(back);
  auto heading = std::make_shared<UILabel>(CGRectMake(40 * u, 20 + 20 * u + 50, W - 80 * u, 34));
  heading->setText(T("addSuccess"));
  heading->setFont(UIFont::systemFontOfSize(24));
  heading->setTextColor(rgb(50, 54, 58));
  view()->addSubview(heading);
  auto info = infoLabel(CGRectMake(40 * u, heading->frame().origin.y + 50, W - 80 * u, 0), T("add_gateWay_success"));
  view()->addSubview(info);
  view()->addSubview(
      centredPicture("pic_gateway_addSuccess", W, info->frame().origin.y + info->frame().size.height + 60 * u));
  auto home = greenButton(CGRectMake(40 * u, H - 300 * u, W - 80 * u, 80 * u), T("back_index"), false);
  // The tag is how btnClick tells the two buttons apart. It tests for 100 only, so a further
  // button on the same handler would take the add path.
  home->setTag(100);
  home->addTarget(self(), &HVAddGatewaySuccessViewController::btnClick, UIControlEventTouchUpInside);
  view()->addSubview(home);
  auto add = greenButton(CGRectMake(40 * u, H - 180 * u, W - 80 * u, 80 * u), T("add_lock"), true);
  add->setTag(101);
  add->addTarget(self(), &HVAddGatewaySuccessViewController::btnClick, UIControlEventTouchUpInside);
  view()->addSubview(add);
}

void HVAddGatewaySuccessViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  defaults().setBool(true, kDelGusterBack);
  defaults().synchronize();
}

void HVAddGatewaySuccessViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  // Undoes the hiding from viewWillAppear; without it the next page on the stack would have no
  // navigation bar.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  defaults().setBool(false, kDelGusterBack);
  defaults().synchronize();
}

void HVAddGatewaySuccessViewController::backBtnClick() {
  // Lowered before the pop, since the prepare page underneath raises the flag again when it
  // appears and a later write would undo that.
  defaults().setBool(false, kShowAlarm);
  defaults().synchronize();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

// Home clears the selected group and pops to the root. Adding a device only starts a request here;
// the next page is opened from getDeviceListPushCallBack or loginGateWay when the answer arrives.
void HVAddGatewaySuccessViewController::btnClick(const std::shared_ptr<UIButton>& button) {
  if (button->tag() == 100) {
    defaults().setObject(std::string(), kSelectGroup);
    defaults().setBool(false, kShowAlarm);
    defaults().synchronize();
    if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(false);
    return;
  }
  if (values.isOneselfGW) {
    auto& account = Account::sharedAccountHelper();
    // Both delegates are set before the request is sent, so that even a quick answer finds this
    // page. They are taken back once the device list or a failure status has been handled.
    account.setOnPushRespDelegate(std::static_pointer_cast<QLKOnPushRespDelegate>(self()));
    account.setGatewayDelegate(std::static_pointer_cast<QLKAccountGatewayDelegate>(self()));
    const std::string text = deviceListRequestText(values.guidString);
    ::BizAccSendPush(5, uint32_t(text.size()), text.data());
    return;
  }
  auto gateway = std::make_shared<DeviceInfoModel>();
  gateway->setDeviceUsername(values.gateWayAcc);
  gateway->setDevicePassword(values.gateWayPwd);
  // Raised before the login starts, so a result delivered at once is accepted too.
  getGateWayInfo = true;
  auto op = HVLockOperationController::sharedInstance();
  op->delegate = std::static_pointer_cast<HVGateWayOperationDelegate>(self());
  op->loginGateWay(gateway);
}

// Goes on only for result 1 and only while a login begun by btnClick is open. The flag is lowered
// on either path, so a repeated result cannot push a second page and a failed login needs a new
// tap.
void HVAddGatewaySuccessViewController::loginGateWay(int result) {
  if (result != 1 || !getGateWayInfo) {
    getGateWayInfo = false;
    return;
  }
  getGateWayInfo = false;
  auto page = std::make_shared<HVGatewayAddDeviceSelectDeviceTypeViewController>();
  auto m = std::make_shared<DeviceInfoModel>();
  m->deviceGuid = values.deviceGuid;
  m->setDeviceUsername(values.gateWayAcc);
  m->setDevicePassword(values.gateWayPwd);
  page->gateWayModel = m;
  page->hidesBottomBarWhenPushed = true;
  if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void HVAddGatewaySuccessViewController::getDeviceListPushCallBack(int, const std::vector<uint8_t>& data) {
  // The command is the fourth byte, after the two length bytes and the subsystem, so at least four
  // bytes are needed.
  if (data.size() <= 3) return;
  // Copied out because data is a reference that may be gone by the time the queued block runs.
  const uint8_t command = data[3];
  std::weak_ptr<HVAddGatewaySuccessViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, command] {
    auto s = weak.lock();
    // Another command leaves the delegates in place, so the page goes on waiting for its device
    // list.
    if (!s || command != 29) return;
    ProgressHUD::dismiss();
    auto& account = Account::sharedAccountHelper();
    // Given up before the next screen opens, so later pushes are not delivered to this page and
    // cannot open that screen again.
    account.setOnPushRespDelegate({});
    account.setGatewayDelegate({});
    Json::Value p(Json::objectValue);
    // Without a model the screen gets a JSON null under the same key.
    p["gateWayModel"] = s->deviceModel ? s->deviceModel->dictionary() : Json::Value();
    pushScreen(*s, "HVOneSelfGatewayAddDeviceViewController", p, true);
  });
}

// Status 0 needs no action; any other value ends the wait with a message. The work is queued on
// the main queue because it reads the navigation stack and shows a toast.
void HVAddGatewaySuccessViewController::onPushRespCallBackStatus(int status) {
  if (status == 0) return;
  std::weak_ptr<HVAddGatewaySuccessViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    auto nav = s->navigationController();
    // When another page is on top nothing is touched: that page may have set itself as the
    // delegate, and clearing it here would cut it off from its own answers.
    if (!nav || nav->topViewController().get() != s.get()) return;
    auto& account = Account::sharedAccountHelper();
    account.setOnPushRespDelegate({});
    account.setGatewayDelegate({});
    ProgressHUD::dismiss();
    toast(T("gateLinkOutTime"));
  });
}

}  // namespace gwlegacy
