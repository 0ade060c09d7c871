#include "app/account/HVLoginViewController.h"

#include <mutex>

#include "app/account/AccountLayout.h"
#include "app/account/AccountServices.h"
#include "app/account/AccountText.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/shell/ShellSettings.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/web_view.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/window.h"

namespace {
std::mutex gLoginLock;
// The page lives as long as the process and is never destroyed at exit, when the notification centre and
// the other singletons it leaves on the way out may already be gone.
std::shared_ptr<HVLoginViewController>& gLogin =
    *new std::shared_ptr<HVLoginViewController>();  // guarded by gLoginLock

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string T(const std::string& key) { return NSLocalizedString(key); }

Json::Value userProperty(const std::string& user) {
  Json::Value p(Json::objectValue);
  p["UserName"] = user;
  return p;
}

}  // namespace

std::shared_ptr<HVLoginViewController> HVLoginViewController::shareLoginVC() {
  std::lock_guard<std::mutex> lock(gLoginLock);
  if (!gLogin) gLogin = std::make_shared<HVLoginViewController>();
  return gLogin;
}

void HVLoginViewController::resetShared() {
  std::shared_ptr<HVLoginViewController> old;
  {
    std::lock_guard<std::mutex> lock(gLoginLock);
    old.swap(gLogin);
  }
  if (old && old->timer) old->timer->invalidate();
}

HVLoginViewController::HVLoginViewController() = default;

HVLoginViewController::~HVLoginViewController() {
  if (timer) timer->invalidate();
  if (visitObserver_) NSNotificationCenter::defaultCenter().removeObserver(visitObserver_);
}

std::shared_ptr<HVLoginViewController> HVLoginViewController::self() {
  return std::static_pointer_cast<HVLoginViewController>(shared_from_this());
}

// --- Building ------------------------------------------------------------------------------------------------

void HVLoginViewController::layoutDidLoaded(UIViewController&) {
  setNeedsStatusBarAppearanceUpdate();
  isFirstComein = true;
  isPushAgreement = false;
  if (auto nav = navigationController()) nav->navigationBar()->barTintColor = acc::rgb(40, 205, 167);
  buildViews();

  std::weak_ptr<HVLoginViewController> weak = self();
  // Whether the experience entry is offered. Before the service addresses are known the request could go
  // nowhere, so it waits for them.
  if (defaults().stringForKey(acc::kDeviceService).empty())
    visitObserver_ = NSNotificationCenter::defaultCenter().addObserverForName(
        "getUrl", NotificationObject(), [weak](const NSNotification&) {
          auto me = weak.lock();
          if (!me || !me->visitObserver_ || defaults().stringForKey(acc::kDeviceService).empty()) return;
          NSNotificationCenter::defaultCenter().removeObserver(me->visitObserver_);
          me->visitObserver_.reset();
          me->sendVisit();
        });
  else
    sendVisit();

  buildAgreementLine();

  // The saved-accounts drop-down, under the account field.
  const double u = acc::unit();
  const double W = view()->bounds().size.width;
  const CGRect uf = userTextField->frame();
  userListView = HVUserListView::make(CGRectMake(60 * u, uf.origin.y + uf.size.height, W - 120 * u, 270 * u));
  userListView->delegate = self();
  userListView->hide();
  view()->addSubview(userListView);

  timer = NSTimer::scheduledTimerWithTimeInterval(30, true, [weak](const std::shared_ptr<NSTimer>& t) {
    if (auto me = weak.lock())
      me->showLoginError();
    else
      t->invalidate();
  });
  timer->setFireDate(NSDate::distantFuture());

  NSNotificationCenter::defaultCenter().addObserver(self(), &HVLoginViewController::setUser, acc::kSetUser);

  // A probe of the outside network, when one is configured; nothing reads its result.
  const std::string probe = acc::Services::shared().probeAddress;
  if (!probe.empty()) {
    auto web = std::make_shared<WKWebView>(CGRectMake(-20, -20, 10, 10));
    view()->addSubview(web);
    web->loadRequest(NSURLRequest::requestWithURL(probe));
    probeWebView = web;
  }
}

void HVLoginViewController::sendVisit() {
  Json::Value params(Json::objectValue);
  params["appType"] = "1";
  const std::string path = "/otherManage/hvVisit.do";
  std::weak_ptr<HVLoginViewController> weak = self();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(acc::kDeviceService, path), path, params,
      [weak](const Json::Value& data) {
        auto me = weak.lock();
        if (!me || !data.isObject()) return;
        const Json::Value& open = safe::objectForKey(data, "open");
        const bool on =
            (open.isIntegral() && safe::integer<int64_t>(open) == 1) || (open.isString() && safe::text(open) == "1");
        if (on) me->noDeviceLogin->setHidden(false);
      },
      [](const HVNetError&) {});
}

void HVLoginViewController::buildViews() {
  const double u = acc::unit();
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const double W = v->bounds().size.width;
  const double fieldW = W - 120 * u;
  std::weak_ptr<HVLoginViewController> weak = self();

  titleLabel = std::make_shared<UILabel>(CGRectMake(60 * u, acc::topBand() + 30 * u, fieldW, 0));
  titleLabel->setText(T("loginVC_topLable_text"));
  titleLabel->setFont(UIFont::systemFontOfSize(24));
  titleLabel->setTextColor(acc::rgb(50, 54, 58));
  titleLabel->setNumberOfLines(0);
  titleLabel->sizeToFit();
  titleLabel->setUserInteractionEnabled(true);
  auto press = std::make_shared<UILongPressGestureRecognizer>();
  press->minimumPressDuration = 1;
  press->addTarget(self(), &HVLoginViewController::longPressToDo);
  titleLabel->addGestureRecognizer(press);
  v->addSubview(titleLabel);

  auto makeField = [&](const std::string& placeholderKey, CGRect frame) {
    auto f = std::make_shared<UITextField>(frame);
    f->placeholder = T(placeholderKey);
    f->font = UIFont::systemFontOfSize(15);
    f->textColor = acc::rgb(50, 54, 58);
    f->keyboardType = UIKeyboardTypeASCIICapable;
    f->delegate = self();
    v->addSubview(f);
    return f;
  };
  const double titleBottom = titleLabel->frame().origin.y + titleLabel->frame().size.height;
  userTextField = makeField("Login_userNamePlaceHolder", CGRectMake(60 * u, titleBottom + 60 * u, fieldW, 104 * u));
  userTextField->returnKeyType = UIReturnKeyNext;
  userTextField->setText(defaults().stringForKey(acc::kLoginUser));
  userTextField->setAccessibilityIdentifier("userTextField");
  const CGRect uf = userTextField->frame();
  userTextFieldLine = std::make_shared<UIImageView>(CGRectMake(60 * u, uf.origin.y + uf.size.height, fieldW, 0.5));
  userTextFieldLine->setImage(QLRegularUtils::imageWithColor(acc::rgb(236, 238, 240)));
  v->addSubview(userTextFieldLine);

  passwordTextField = makeField("Login_userPasswordPlaceHolder",
                                CGRectMake(60 * u, uf.origin.y + uf.size.height + 20 * u, fieldW, 104 * u));
  passwordTextField->returnKeyType = UIReturnKeyDone;
  passwordTextField->secureTextEntry = true;
  passwordTextField->setAccessibilityIdentifier("passwordTextField");
  passwordTextFieldLine = std::make_shared<UIImageView>(CGRectZero);
  passwordTextFieldLine->setImage(QLRegularUtils::imageWithColor(acc::rgb(236, 238, 240)));
  v->addSubview(passwordTextFieldLine);

  auto sideButton = [&](const std::string& image, const std::string& selected, const std::string& id) {
    auto b = std::make_shared<UIButton>(CGRectMake(0, 0, 60 * u, 104 * u));
    b->setImage(UIImage::imageNamed(image), UIControlStateNormal);
    if (!selected.empty()) b->setImage(UIImage::imageNamed(selected), UIControlStateSelected);
    b->setAccessibilityIdentifier(id);
    v->addSubview(b);
    return b;
  };
  showUserList = sideButton("btn_pull_new", "btn_up_new", "showUserList");
  showUserList->addTarget(self(), &HVLoginViewController::showUserListClick, UIControlEventTouchUpInside);
  delUser = sideButton("btn_del_n_new", "", "delUser");
  delUser->setHidden(true);
  delUser->addTarget(self(), &HVLoginViewController::delUserClick, UIControlEventTouchUpInside);
  lookPassWord = sideButton("lookPassWord_normal", "lookPassWord_selected", "lookPassWord");
  lookPassWord->addTarget(self(), &HVLoginViewController::lookPassWordClick, UIControlEventTouchUpInside);
  delPassWord = sideButton("btn_del_n_new", "", "delPassWord");
  delPassWord->setHidden(true);
  delPassWord->addTarget(self(), &HVLoginViewController::delPassWordClick, UIControlEventTouchUpInside);
  showUserList->setFrame(CGRectMake(W - 60 * u - 60 * u, uf.origin.y, 60 * u, uf.size.height));

  auto entry = [&](const std::string& key, NSTextAlignment align, void (HVLoginViewController::*action)()) {
    auto l = std::make_shared<UILabel>(CGRectMake(0, 0, fieldW / 2, 40 * u));
    l->setText(T(key));
    l->setFont(UIFont::systemFontOfSize(13));
    l->setTextColor(acc::rgb(140, 144, 148));
    l->setTextAlignment(align);
    l->setUserInteractionEnabled(true);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(self(), action);
    l->addGestureRecognizer(tap);
    v->addSubview(l);
    return l;
  };
  forgetPassWordLable = entry("ForgotPassWord?", NSTextAlignmentLeft, &HVLoginViewController::handleSingleFingerEvent);
  registLable = entry("Register_quick", NSTextAlignmentRight, &HVLoginViewController::registerClick);

  loginBtn = std::make_shared<UIButton>(CGRectMake(60 * u, 0, fieldW, 80 * u));
  loginBtn->setTitle(T("Login"), UIControlStateNormal);
  loginBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  loginBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  loginBtn->layer()->cornerRadius = 40 * u;
  loginBtn->setClipsToBounds(true);
  acc::setArmed(*loginBtn, false);
  loginBtn->addTarget(self(), &HVLoginViewController::loginClicked, UIControlEventTouchUpInside);
  v->addSubview(loginBtn);

  noDeviceLogin = std::make_shared<UILabel>(CGRectZero);
  noDeviceLogin->setText(T("loginVC_no_device_login"));
  noDeviceLogin->setFont(UIFont::systemFontOfSize(13));
  noDeviceLogin->setTextColor(acc::teal());
  noDeviceLogin->sizeToFit();
  const CGSize ns = noDeviceLogin->frame().size;
  noDeviceLogin->setFrame(CGRectMake((W - ns.width) / 2, v->bounds().size.height - 40 * u - ns.height - 20 * u,
                                     ns.width, ns.height + 20 * u));
  noDeviceLogin->setUserInteractionEnabled(true);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &HVLoginViewController::noDeviceLoginClick);
  noDeviceLogin->addGestureRecognizer(tap);
  noDeviceLogin->setHidden(true);
  v->addSubview(noDeviceLogin);

  placeLowerPart(0);
}

void HVLoginViewController::buildAgreementLine() {
  const double u = acc::unit();
  agreementTextView = acc::makeAgreementLine(T("safety_login_agree_agreement"), self());
  const CGRect lb = loginBtn->frame();
  const CGSize fit = acc::fittingSize(*agreementTextView, lb.size.width);
  agreementTextView->setFrame(CGRectMake(lb.origin.x + (lb.size.width - fit.width) / 2,
                                         lb.origin.y + lb.size.height + 30 * u, fit.width, fit.height));
  view()->addSubview(agreementTextView);
}

// The password field, its line, the two entries, the login button and the agreement line, `shift` points
// below their resting place.
void HVLoginViewController::placeLowerPart(double shift) {
  const double u = acc::unit();
  const double W = view()->bounds().size.width;
  const CGRect uf = userTextField->frame();
  passwordTextField->setFrame(CGRectMake(60 * u, uf.origin.y + uf.size.height + 20 * u + shift, W - 120 * u, 104 * u));
  const CGRect pf = passwordTextField->frame();
  passwordTextFieldLine->setFrame(CGRectMake(60 * u, pf.origin.y + pf.size.height, W - 120 * u, 0.5));
  lookPassWord->setFrame(CGRectMake(W - 60 * u - 60 * u, pf.origin.y, 60 * u, pf.size.height));
  delPassWord->setFrame(CGRectMake(W - 60 * u - 60 * u - 60 * u, pf.origin.y, 60 * u, pf.size.height));
  const double entriesTop = pf.origin.y + pf.size.height + 0.5 + 30 * u;
  CGRect ff = forgetPassWordLable->frame();
  forgetPassWordLable->setFrame(CGRectMake(60 * u, entriesTop, (W - 120 * u) / 2, ff.size.height));
  registLable->setFrame(CGRectMake(W / 2, entriesTop, (W - 120 * u) / 2, ff.size.height));
  loginBtn->setFrame(CGRectMake(60 * u, entriesTop + ff.size.height + 80 * u, W - 120 * u, 80 * u));
  if (agreementTextView) {
    const CGRect lb = loginBtn->frame();
    CGRect af = agreementTextView->frame();
    af.origin.x = lb.origin.x + (lb.size.width - af.size.width) / 2;
    af.origin.y = lb.origin.y + lb.size.height + 30 * u;
    agreementTextView->setFrame(af);
  }
}

// --- Appearing -----------------------------------------------------------------------------------------------

void HVLoginViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  setControllerOrientation(0);
  if (!defaults().boolForKey(acc::kDownloadDNS)) acc::Services::shared().downLoadDNS();
  arrangeArrowByAccounts();
  showLoginSuccess = true;
  acc::setBarHidden(*this, true);
}

void HVLoginViewController::layoutWillAppear(UIViewController&) { acc::setBarHidden(*this, true); }

void HVLoginViewController::arrangeArrowByAccounts() {
  const double u = acc::unit();
  const double W = view()->bounds().size.width;
  const CGRect uf = userTextField->frame();
  const bool any = !HVDatabaseHelper::sqliteEngine().queryRecordsFromUserInfo().empty();
  showUserList->setHidden(!any);
  const double right = any ? showUserList->frame().origin.x - 40 * u : W - 60 * u;
  delUser->setFrame(CGRectMake(right - 60 * u, uf.origin.y, 60 * u, uf.size.height));
}

void HVLoginViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  if (isFirstComein) {
    isFirstComein = false;
    if (!defaults().boolForKey(acc::kAgreementStatus)) creatAlertView();
  } else if (isPushAgreement) {
    creatAlertView();
    isPushAgreement = false;
  }
}

void HVLoginViewController::touchesBegan(const UITouchSet&, const UIEvent&) {
  if (isViewLoaded()) view()->endEditing(true);
}

// --- Fields --------------------------------------------------------------------------------------------------

void HVLoginViewController::textFieldDidBeginEditing(UITextField& field) {
  if (&field == userTextField.get()) {
    userListView->hide();
    showUserList->setSelected(false);
    delUser->setHidden(field.text().empty());
  } else if (&field == passwordTextField.get()) {
    reEdit = true;
    delPassWord->setHidden(field.text().empty());
  }
}

void HVLoginViewController::textFieldDidEndEditing(UITextField& field) {
  if (&field == userTextField.get()) delUser->setHidden(true);
  if (&field == passwordTextField.get()) delPassWord->setHidden(true);
}

bool HVLoginViewController::textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                                                    const std::string& string) {
  if (&field == userTextField.get()) {
    delUser->setHidden(acc::replaced(field.text(), range, string).empty());
    return true;
  }
  if (&field != passwordTextField.get()) return true;
  if (string == " ") return false;
  std::string expected;
  if (!reEdit && isChangeEye) {
    expected = string;
    isChangeEye = false;
  } else {
    expected = acc::replaced(field.text(), range, string);
  }
  if (reEdit) {
    reEdit = false;
    if (!lookPassWord->isSelected()) expected.clear();
  }
  delPassWord->setHidden(expected.empty());
  const size_t n = acc::length16(expected);
  if (n > 20) {
    field.setText(acc::prefix16(expected, 20));
    ProgressHUD::dismiss();
    acc::Services::shared().toast(T("userPwdToLong"));
    return false;
  }
  acc::setArmed(*loginBtn, !userTextField->text().empty() && n >= 6 && n <= 20);
  return true;
}

bool HVLoginViewController::textFieldShouldReturn(UITextField& field) {
  if (&field == userTextField.get()) {
    delUser->setHidden(true);
    passwordTextField->becomeFirstResponder();
  } else if (&field == passwordTextField.get()) {
    delPassWord->setHidden(true);
    view()->endEditing(true);
  }
  return true;
}

void HVLoginViewController::lookPassWordClick() {
  lookPassWord->setSelected(!lookPassWord->isSelected());
  passwordTextField->secureTextEntry = !lookPassWord->isSelected();
  passwordTextField->setNeedsLayout();
  isChangeEye = acc::length16(passwordTextField->text()) >= 5 && !lookPassWord->isSelected();
}

void HVLoginViewController::delUserClick() {
  userTextField->setText("");
  delUser->setHidden(true);
  acc::setArmed(*loginBtn, false);
}

void HVLoginViewController::delPassWordClick() {
  passwordTextField->setText("");
  delPassWord->setHidden(true);
  acc::setArmed(*loginBtn, false);
}

void HVLoginViewController::setUser() {
  if (!isViewLoaded()) return;
  userTextField->setText(defaults().stringForKey(acc::kLoginUser));
  passwordTextField->setText("");
}

// --- Login ---------------------------------------------------------------------------------------------------

void HVLoginViewController::loginClicked() {
  auto& s = acc::Services::shared();
  auto& d = defaults();
  if (!d.boolForKey(acc::kDownloadDNS)) s.downLoadDNS();
  if (d.stringForKey(acc::kAccountService).empty()) {
    if (!d.boolForKey(acc::kDownloadDNS))
      s.downLoadDNS();
    else
      s.reloadHosts();
  }
  if (!d.boolForKey(acc::kNetCon)) {
    ProgressHUD::dismiss();
    s.toast(T("netErr"));
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(2 * NSEC_PER_SEC)), dispatch_get_main_queue(), [] {
      const Json::Value info = NSBundle::mainBundle().infoDictionary();
      const std::string name =
          safe::objectForKey(info, "CFBundleName").isString() ? safe::text(info, "CFBundleName").value_or("") : "";
      std::string message = T("open10NetWorking");
      const size_t at = message.find("%@");
      if (at != std::string::npos) message.replace(at, 2, name);
      QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(T("Tip"), message, T("nextTime"), T("goSoon"));
    });
    return;
  }
  view()->endEditing(true);
  if (!checkoutUserName(userTextField->text())) {
    ProgressHUD::dismiss();
    s.toast(T("inputUser"));
    return;
  }
  if (!checkoutPassword(passwordTextField->text())) {
    ProgressHUD::dismiss();
    s.toast(T("inputPassword"));
    return;
  }
  ProgressHUD::show("", true);
  s.setLoginDelegate(self());
  loginTime = 0;
  attemptOver_ = false;
  timer->setFireDate(NSDate::distantPast());
  showLoginSuccess = true;
  const std::string user = acc::withoutSpaces(userTextField->text());
  const int r = s.online(user, passwordTextField->text(), d.stringForKey(acc::kUserToken));
  s.track("Login", userProperty(user));
  if (r != 0) {
    s.track("LoginFailed", userProperty(user));
    ProgressHUD::dismiss();
    s.toast(T("LoginFaild"));
    attemptOver_ = true;
  } else {
    s.track("LoginSuccess", userProperty(user));
  }
}

void HVLoginViewController::showLoginError() {
  auto& s = acc::Services::shared();
  if (loginTime == 0) {
    if (defaults().boolForKey(acc::kAccountInitWithNotNet)) s.initAccountSDK();
    loginTime = 1;
  } else {
    ProgressHUD::dismiss();
    s.toast(T("loginOutTime"));
    if (!defaults().boolForKey(acc::kDownloadDNS)) s.downLoadDNS();
  }
  if (attemptOver_) pauseTimer();
}

void HVLoginViewController::pauseTimer() {
  if (timer) timer->setFireDate(NSDate::distantFuture());
}

void HVLoginViewController::loginCallBackWithStatus(int status) {
  std::weak_ptr<HVLoginViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, status] {
    auto me = weak.lock();
    if (!me) return;
    auto nav = me->navigationController();
    if (!nav || nav->topViewController() != me) {
      if (defaults().boolForKey(acc::kLogDebug)) {
        ProgressHUD::dismiss();
        acc::Services::shared().toast("不在登录界面");
      }
      me->attemptOver_ = true;
      return;
    }
    me->pauseTimer();
    if (status != 0) {
      me->showLoginErrorInfoWithStatus(status);
      return;
    }
    if (!me->showLoginSuccess) return;
    me->showLoginSuccess = false;
    ProgressHUD::showSuccess(T("LoginSuccess"));
    auto& d = defaults();
    const std::string user = acc::withoutSpaces(me->userTextField->text());
    d.setBool(true, acc::kUserLoginStatus);
    d.setObject(user, acc::kUser);
    ShellCredentials::setPassword(user, me->passwordTextField->text());
    d.synchronize();
    me->saveUserToDB();
    dispatch_async(dispatch_get_global_queue(0, 0), [user] { acc::Services::shared().mediaResetUsername(user); });
    me->gotoMainViewController();
    NSNotificationCenter::defaultCenter().postNotificationName(acc::kGetUserInfo);
  });
}

void HVLoginViewController::showLoginErrorInfoWithStatus(int status) {
  auto& s = acc::Services::shared();
  std::string key;
  if (status == 1) {
    ProgressHUD::showError(T("LoginFaild"));
    return;
  }
  if (status >= 2 && status <= 7) key = "LoginFaild";
  if (status == 8) key = "notFindUser";
  if (status == 9) key = "PWDError";
  if (status == 20) key = "systemError";
  if (key.empty()) return;
  ProgressHUD::dismiss();
  s.toast(T(key));
}

void HVLoginViewController::gotoMainViewController() {
  acc::Services::shared().gotoMainViewController();
  acc::Services::shared().getBoolShowBannerAd();
}

void HVLoginViewController::saveUserToDB() {
  const std::string user = acc::withoutSpaces(userTextField->text());
  auto& db = HVDatabaseHelper::sqliteEngine();
  const auto found = db.queryNameFromUserInfo(user);
  if (!found || found->empty()) db.addRecordToUserInfoTable(user);
}

// --- Navigation ----------------------------------------------------------------------------------------------

void HVLoginViewController::handleSingleFingerEvent() {
  view()->endEditing(true);
  Json::Value p(Json::objectValue);
  p["strAccount"] = acc::withoutSpaces(userTextField->text());
  if (auto nav = navigationController())
    nav->pushViewController(acc::Services::shared().makeScreen("HVFindPassWordInputUserViewController", p), true);
}

void HVLoginViewController::registerClick() {
  if (auto nav = navigationController())
    nav->pushViewController(acc::Services::shared().makeScreen("HVRegisterViewController", Json::Value()), true);
}

void HVLoginViewController::noDeviceLoginClick() {
  Json::Value p(Json::objectValue);
  p["videoTest"] = true;
  if (auto nav = navigationController())
    nav->pushViewController(acc::Services::shared().makeScreen("HVVideoViewController", p), true);
}

// The hidden log viewer sits behind an access code, as on the about page.
void HVLoginViewController::longPressToDo(UIGestureRecognizer& g) {
  if (g.state() != UIGestureRecognizerStateBegan) return;
  codeAlertView = QLAlertView::initWithEdit(T("inputCode"), "", self(), T("cancel"), T("confirm"));
  codeAlertView->setTag(kLogCodeTag);
  codeAlertView->show();
}

void HVLoginViewController::gotologoVC() {
  if (auto nav = navigationController())
    nav->pushViewController(acc::Services::shared().makeScreen("QLKLogListViewController", Json::Value()), false);
}

// --- Saved accounts ------------------------------------------------------------------------------------------

void HVLoginViewController::showUserListClick() {
  view()->endEditing(true);
  std::weak_ptr<HVLoginViewController> weak = self();
  UIView::animateWithDuration(0.2, [weak] {
    auto me = weak.lock();
    if (!me) return;
    const CGRect f = me->view()->frame();
    me->view()->setCenter(CGPointMake(f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2));
  });
  if (showUserList->isSelected()) {
    showUserList->setSelected(false);
    userListView->hide();
  } else {
    showUserList->setSelected(true);
    userListView->userTextfield = userTextField->text();
    userListView->show();
  }
}

void HVLoginViewController::updateFrame(int count) {
  const double shift = HVUserListView::heightFor(size_t(std::max(count, 0)));
  std::weak_ptr<HVLoginViewController> weak = self();
  UIView::animateWithDuration(0.25, [weak, shift] {
    if (auto me = weak.lock()) me->placeLowerPart(shift);
  });
}

void HVLoginViewController::onHide() {
  std::weak_ptr<HVLoginViewController> weak = self();
  UIView::animateWithDuration(0.25, [weak] {
    if (auto me = weak.lock()) me->placeLowerPart(0);
  });
}

void HVLoginViewController::didSelectItem(const std::string& user) {
  userTextField->setText(user);
  if (!user.empty()) userListView->hide();
  showUserList->setSelected(false);
  acc::setArmed(*loginBtn, !userTextField->text().empty() && !passwordTextField->text().empty());
}

void HVLoginViewController::clearTextfield() {
  userTextField->setText("");
  delUser->setHidden(true);
  acc::setArmed(*loginBtn, false);
}

void HVLoginViewController::hiddenView() {
  const double u = acc::unit();
  userListView->hide();
  showUserList->setSelected(false);
  showUserList->setHidden(true);
  const CGRect uf = userTextField->frame();
  delUser->setFrame(CGRectMake(view()->bounds().size.width - 60 * u - 60 * u, uf.origin.y, 60 * u, uf.size.height));
}

// --- Agreement -----------------------------------------------------------------------------------------------

void HVLoginViewController::creatAlertView() {
  const double u = acc::unit();
  auto content = std::make_shared<UIView>(CGRectMake(0, 0, 280, 0));
  auto title = std::make_shared<UILabel>(CGRectMake(0, 0, 280, 0));
  title->setText(T("safety_tips"));
  title->setFont(UIFont::fontWithName("Helvetica-Bold", 16));
  title->setTextColor(acc::rgb(50, 54, 58));
  title->setTextAlignment(NSTextAlignmentCenter);
  title->setNumberOfLines(0);
  const CGSize ts = title->sizeThatFits(CGSizeMake(280, 10000));
  title->setFrame(CGRectMake(0, 0, 280, ts.height));
  content->addSubview(title);
  double y = ts.height + 30 * u;
  auto section = [&](const std::string& key, const std::shared_ptr<UIFont>& font, bool links) {
    auto t = std::make_shared<UITextView>(CGRectMake(25, y, 230, 0));
    t->editable = false;
    t->scrollEnabled = false;
    t->textContainerInset = UIEdgeInsetsMake(0, 0, 0, 0);
    if (links) {
      t->linkTextAttributes[NSForegroundColorAttributeName] = acc::teal();
      t->setAttributedText(acc::linkedText(T(key), font, acc::rgb(57, 57, 67),
                                           {{"safety_one_agreement", "firstPerson://"},
                                            {"safety_second_agreement", "secondPerson://"},
                                            {"safety_three_agreement", "threePerson://"}}));
      t->delegate = self();
    } else {
      t->setFont(font);
      t->setTextColor(acc::rgb(57, 57, 67));
      t->setText(T(key));
    }
    const CGSize s = acc::fittingSize(*t, 230);
    t->setFrame(CGRectMake(25, y, 230, s.height));
    content->addSubview(t);
    y += s.height;
    return t;
  };
  section("safety_second_section", UIFont::fontWithName("Helvetica-Bold", 13), false);
  section("safety_three_section", UIFont::fontWithName("Helvetica-Bold", 13), false);
  section("safety_four_section", UIFont::systemFontOfSize(13), false);
  section("safety_five_section", UIFont::systemFontOfSize(13), true);
  const double lastBottom = y;
  y += 14 * u;
  content->setFrame(CGRectMake(0, 0, 280, y));
  std::shared_ptr<UIView> shown = content;
  const double screenH = UIScreen::mainScreen().bounds().size.height;
  if (screenH <= lastBottom + 46) {
    auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 280, screenH - 46));
    scroll->setContentSize(content->frame().size);
    scroll->showsVerticalScrollIndicator = false;
    scroll->addSubview(content);
    shown = scroll;
  }
  userListView->hide();
  showUserList->setSelected(false);
  tipAlertView = QLAlertView::initWithCustomStyle(4, "", shown, self(), T("safety_cancel_btn"), T("safety_sure_btn"));
  tipAlertView->setTag(kAgreementTag);
  showAgreementWhenKey(20);
}

// At launch the page can appear before its window is the key window, where alerts go: the alert then waits
// for it, a few frames at a time.
void HVLoginViewController::showAgreementWhenKey(int triesLeft) {
  if (!tipAlertView || tipAlertView->isOnShowing()) return;
  if (UIApplication::sharedApplication().keyWindow()) {
    tipAlertView->show();
    return;
  }
  if (triesLeft <= 0) return;
  std::weak_ptr<HVLoginViewController> weak = self();
  tv::RunLoop::main().postAfter(50000, [weak, triesLeft] {
    if (auto me = weak.lock()) me->showAgreementWhenKey(triesLeft - 1);
  });
}

void HVLoginViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText,
                                                          int, const std::string&, int) {
  if (alert.tag() == kLogCodeTag) {
    codeAlertView.reset();
    alert.hide();
    if (index != 1) return;
    for (const auto& code : acc::Services::shared().logViewerCodes)
      if (!code.empty() && editText == code) return gotologoVC();
    acc::Services::shared().toast(T("connectErr20"));
    return;
  }
  if (alert.tag() != kAgreementTag) return;
  if (index == 1) {
    alert.hide();
    tipAlertView.reset();
    defaults().setBool(true, acc::kAgreementStatus);
    defaults().synchronize();
    return;
  }
  auto window = UIApplication::sharedApplication().keyWindow();
  if (!window) return acc::Services::shared().exitProcess(0);
  std::weak_ptr<UIWindow> weakWindow = window;
  UIView::animateWithDuration(
      0.5,
      [weakWindow] {
        if (auto w = weakWindow.lock()) w->setAlpha(0);
      },
      [](bool) { acc::Services::shared().exitProcess(0); });
}

void HVLoginViewController::openDocument(const std::string& scheme) {
  if (auto page = acc::agreementPage(scheme))
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

bool HVLoginViewController::textViewShouldInteractWithURLInRange(UITextView&, const std::string& url, NSRange) {
  const std::string scheme = url.substr(0, url.find(':'));
  if (scheme != "firstPerson" && scheme != "secondPerson" && scheme != "threePerson") return false;
  if (tipAlertView) {
    tipAlertView->hide();
    tipAlertView.reset();
    isPushAgreement = true;
  }
  openDocument(scheme);
  return false;
}
