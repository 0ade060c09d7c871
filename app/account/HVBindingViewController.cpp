/*
 * Checks an address, requests a code for it and binds it, all on one page. Leaving the address
 * field or tapping the get-code button leads to judgeAccount, which tests the format and asks the
 * service whether the address is taken. Outside a wait, a free address shows nameRightView, and
 * sendCheckCode follows if getCheck is set. Sending starts a 120 s countdown on a repeating timer
 * that is parked, not destroyed, between waits. binding goes ahead only while nameRightView is
 * visible and the code has four digits.
 */
#include "app/account/HVBindingViewController.h"

#include <cmath>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/account/AccountLayout.h"
#include "app/account/AccountServices.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLRegularUtils.h"
#include "app/uikit/text_utils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string T(const std::string& key) { return NSLocalizedString(key); }
constexpr const char* kBindDate = "bindDate";
constexpr int64_t kWaitSeconds = 120;
std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}
std::shared_ptr<UIView> hairline(double x, double y, double w) {
  auto l = std::make_shared<UIView>(CGRectMake(x, y, w, 0.5));
  l->setBackgroundColor(acc::rgb(236, 238, 240));
  return l;
}
// A 640 x 960 screen mode or an iPad gets the fixed height. Elsewhere it scales with the screen: a
// height of 667 gives 667 * 76 / 1280, about 39.6.
double buttonHeight() {
  const CGSize m = UIScreen::mainScreen().currentMode().size;
  const bool small = (std::lround(m.width) == 640 && std::lround(m.height) == 960) ||
                     UIDevice::currentDevice().model().find("iPad") != std::string::npos;
  return small ? 33.725 : UIScreen::mainScreen().bounds().size.height * 76 / 1280;
}

}  // namespace

// Works only while a shared_ptr owns the page, so neither a constructor nor the destructor may
// call it.
std::shared_ptr<HVBindingViewController> HVBindingViewController::self() {
  return std::static_pointer_cast<HVBindingViewController>(shared_from_this());
}

// The timer and the observers could outlive the page, so both are cancelled here.
HVBindingViewController::~HVBindingViewController() {
  if (timer) timer->invalidate();
  for (auto& o : observers_) NSNotificationCenter::defaultCenter().removeObserver(o);
}

// isBindingPhone must be set before the view loads, since the title and placeholder are chosen
// only once.
void HVBindingViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(T(isBindingPhone ? "bindingPhone" : "bindingEmail"));
  view()->setBackgroundColor(UIColor::whiteColor());
  showUI();
  // With a strong capture the repeating timer would keep the page alive, and the destructor that
  // stops it would never run.
  std::weak_ptr<HVBindingViewController> weak = self();
  timer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [weak](const std::shared_ptr<NSTimer>& t) {
    if (auto me = weak.lock()) {
      me->secondCount();
    } else {
      t->invalidate();
    }
  });
  // Parks the timer: with a fire date in the distant future it stays scheduled but doesn't tick
  // until startCountdown moves the date back.
  timer->setFireDate(NSDate::distantFuture());
}

void HVBindingViewController::showUI() {
  const double W = view()->bounds().size.width;
  auto panel = std::make_shared<UIView>(CGRectMake(0, 15, W, 100));
  panel->setBackgroundColor(UIColor::whiteColor());
  view()->addSubview(panel);
  auto self = this->self();
  inputTextfield = std::make_shared<UITextField>(CGRectMake(20, 0, W - 40, 50));
  inputTextfield->placeholder = T(isBindingPhone ? "pleaseInputPhone" : "pleaseInputEmail");
  inputTextfield->textColor = acc::rgb(104, 104, 104);
  inputTextfield->returnKeyType = UIReturnKeyNext;
  inputTextfield->delegate = std::static_pointer_cast<UITextFieldDelegate>(self);
  panel->addSubview(inputTextfield);
  nameRightView = std::make_shared<UIImageView>(CGRectMake(W - 20 - 50 - 40, 5, 40, 40));
  nameRightView->setImage(UIImage::imageNamed("right_Icon"));
  nameRightView->setHidden(true);
  nameRightView->setAccessibilityIdentifier("nameRightView");
  panel->addSubview(nameRightView);
  checkCode = std::make_shared<UITextField>(CGRectMake(20, 50, W - 40, 50));
  checkCode->placeholder = T("pleaseInputVerificationcode");
  checkCode->textColor = acc::rgb(104, 104, 104);
  checkCode->returnKeyType = UIReturnKeyGo;
  checkCode->delegate = std::static_pointer_cast<UITextFieldDelegate>(self);
  const double bh = buttonHeight();
  getCheckCode = std::make_shared<UIButton>(CGRectMake(0, 0, 100, bh), UIButtonTypeCustom);
  getCheckCode->setBackgroundImage(UIImage::imageNamed("verifyCode_bg"), UIControlStateNormal);
  getCheckCode->setBackgroundColor(acc::teal());
  getCheckCode->setTitle(T("getVerificationcode"), UIControlStateNormal);
  getCheckCode->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  getCheckCode->titleLabel()->setFont(UIFont::systemFontOfSize(14));
  getCheckCode->setAccessibilityIdentifier("getCheckCode");
  getCheckCode->addTarget(self, &HVBindingViewController::getCheckCodeClick, UIControlEventTouchUpInside);
  countdownLabel = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 50));
  countdownLabel->setTag(1002);
  countdownLabel->setTextColor(UIColor::whiteColor());
  countdownLabel->setTextAlignment(NSTextAlignmentCenter);
  countdownLabel->setFont(UIFont::systemFontOfSize(12));
  countdownLabel->setHidden(true);
  countdownLabel->setUserInteractionEnabled(false);
  getCheckCode->addSubview(countdownLabel);
  checkCode->setRightView(getCheckCode);
  checkCode->setRightViewMode(UITextFieldViewModeAlways);
  panel->addSubview(checkCode);
  panel->addSubview(hairline(0, 0, W));
  panel->addSubview(hairline(20, 50, W - 20));
  panel->addSubview(hairline(0, 99.5, W));

  tipBackView = std::make_shared<UIView>(CGRectMake(20, 114, W - 40, 20));
  auto icon = std::make_shared<UIImageView>(CGRectMake(0, 2.5, 15, 15));
  icon->setImage(UIImage::imageNamed("tip_Icon.png"));
  tipBackView->addSubview(icon);
  tipLabel = std::make_shared<UILabel>(CGRectMake(20, 0, W - 60, 20));
  tipLabel->setFont(UIFont::systemFontOfSize(14));
  tipLabel->setTextColor(UIColor::lightGrayColor());
  tipBackView->addSubview(tipLabel);
  tipBackView->setHidden(true);
  view()->addSubview(tipBackView);

  bindButton = std::make_shared<UIButton>(CGRectMake(24, 114 + 20 + 30, W - 48, bh), UIButtonTypeCustom);
  bindButton->setBackgroundColor(acc::rgb(40, 205, 167));
  bindButton->layer()->cornerRadius = 5;
  bindButton->setTitle(T("immediatelyBinding"), UIControlStateNormal);
  bindButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  bindButton->addTarget(self, &HVBindingViewController::binding, UIControlEventTouchUpInside);
  view()->addSubview(bindButton);
  // Focus comes last because it can call textFieldShouldBeginEditing, which uses nameRightView.
  inputTextfield->becomeFirstResponder();
}

// Before it shows: the wait of a code asked for less than 120 s ago goes on; the application's background time
// counts against the wait.
void HVBindingViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // The page can appear several times. Adding the observers again on each appearance would handle
  // one background switch repeatedly.
  if (observers_.empty()) {
    std::weak_ptr<HVBindingViewController> weak = self();
    auto& nc = NSNotificationCenter::defaultCenter();
    observers_.push_back(nc.addObserverForName(UIApplicationWillEnterForegroundNotification, NotificationObject(),
                                               [weak](const NSNotification&) {
                                                 if (auto me = weak.lock()) me->applicationDidEnterForeground();
                                               }));
    observers_.push_back(nc.addObserverForName(UIApplicationDidEnterBackgroundNotification, NotificationObject(),
                                               [weak](const NSNotification&) {
                                                 if (auto me = weak.lock()) me->applicationDidEnterBackground();
                                               }));
  }
  const Json::Value stored = defaults().objectForKey(kBindDate);
  if (!stored.isNumeric()) return;
  const double elapsed = NSDate::date().timeIntervalSince1970() - safe::number(stored).value_or(0);
  // The date is kept in the user defaults, so a new instance of the page picks up the wait too. At
  // 45.7 s elapsed the cast drops the fraction and the count resumes at 120 - 45 = 75. A negative
  // value, as after the clock was set back, is ignored.
  if (elapsed < 0 || elapsed >= double(kWaitSeconds)) return;
  startCountdown(kWaitSeconds - int64_t(elapsed));
}

// Needs the views and the timer made in viewDidLoad. The title is blanked because the countdown
// label lies over it, and a fire date in the past makes the timer tick at once, then every second.
void HVBindingViewController::startCountdown(int64_t from) {
  countdownLabel->setHidden(false);
  getCheckCode->setEnabled(false);
  getCheckCode->setTitle("", UIControlStateNormal);
  seconds = from;
  timer->setFireDate(NSDate::distantPast());
}

// Shows the value first and lowers it afterwards: from 120, the ticks show 120 down to 1, and the
// tick that finds 0 ends the wait, enables the button and parks the timer. That last tick still
// leaves seconds at -1, which the <= test allows for.
void HVBindingViewController::secondCount() {
  if (seconds <= 0) {
    countdownLabel->setHidden(true);
    getCheckCode->setTitle(T("retrieve3"), UIControlStateNormal);
    getCheckCode->setEnabled(true);
    changeBtnStatus = true;
    timer->setFireDate(NSDate::distantFuture());
  } else {
    countdownLabel->setText(tv::uikit::fillFirst(T("retrieve2"), std::to_string(seconds)));
    countdownLabel->setHidden(false);
  }
  --seconds;
}

// Freezes the countdown and notes the time and the seconds left, as the timer can't be relied on
// while the application is suspended.
void HVBindingViewController::applicationDidEnterBackground() {
  if (timer) timer->setFireDate(NSDate::distantFuture());
  backGroudDate = NSDate::date().timeIntervalSince1970();
  backGroundTime = seconds;
}

// Takes the time away off the frozen value: 80 s left and 30.6 s away give 50. If the result is
// zero or less, the immediate tick set off below ends the wait.
void HVBindingViewController::applicationDidEnterForeground() {
  const double away = NSDate::date().timeIntervalSince1970() - backGroudDate;
  seconds = backGroundTime - int64_t(away);
  if (timer) timer->setFireDate(NSDate::distantPast());
}

// --- The address ------------------------------------------------------------------------------------------------

void HVBindingViewController::judgePhone() { judgeAccount(); }
void HVBindingViewController::judgeEmail() { judgeAccount(); }

void HVBindingViewController::judgeAccount() {
  if (checking_) return;
  // Giving up the focus calls textFieldShouldEndEditing at once. The raised flag stops it from
  // queuing a second check for the same trigger.
  checking_ = true;
  if (inputTextfield->isFirstResponder()) inputTextfield->resignFirstResponder();
  checking_ = false;
  const std::string text = inputTextfield->text();
  const bool valid =
      isBindingPhone ? QLRegularUtils::isValidateMobile(text, false) : QLRegularUtils::isValidateEmail(text);
  if (!valid) {
    nameRightView->setHidden(true);
    showTip(T(isBindingPhone ? "PleaseInputRightPhone" : "PleaseInputRightEmail"));
    return;
  }
  judgeIsValiadate();
}

// Only the string "true" under isExist counts as taken; a missing field or another type counts as
// free. A failed request changes nothing on the page.
void HVBindingViewController::judgeIsValiadate() {
  Json::Value params(Json::objectValue);
  params["account"] = inputTextfield->text();
  const std::string path = "/accountManage/accountisExist.do";
  std::weak_ptr<HVBindingViewController> weak = self();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(acc::kAccountService, path), path, params,
      [weak](const Json::Value& data) {
        auto me = weak.lock();
        if (!me) return;
        const bool exists = safe::objectForKey(data, "isExist").isString() && safe::text(data, "isExist") == "true";
        if (exists) {
          me->nameRightView->setHidden(true);
          me->showTip(T(me->isBindingPhone ? "had_bound_phone" : "had_bound_email"));
          return;
        }
        // During a wait the button has to stay disabled, so the answer is dropped before it can
        // enable it.
        if (!me->changeBtnStatus) return;
        me->getCheckCode->setEnabled(true);
        me->nameRightView->setHidden(false);
        if (me->getCheck) me->sendCheckCode();
      },
      [](const HVNetError&) {});
}

void HVBindingViewController::getCheckCodeClick() {
  if (isBindingPhone) {
    judgePhone();
  } else {
    judgeEmail();
  }
  // The success callback of the address check reads this flag to decide whether to send a code. It
  // holds until sendCheckCode clears it, so a check already queued by the field losing its focus
  // serves the tap as well.
  getCheck = true;
}

void HVBindingViewController::sendCheckCode() {
  // Clearing getCheck keeps a later address check from sending another code unasked. Clearing
  // changeBtnStatus keeps its answer from enabling the button before the wait is over.
  getCheck = false;
  changeBtnStatus = false;
  auto& s = acc::Services::shared();
  const std::string address = inputTextfield->text();
  const int nonce = acc::randomBetween(1000000, 9999999);
  Json::Value params(Json::objectValue);
  params["account"] = address;
  // The number that goes into the signature travels along as type, so both have to come from the
  // same draw.
  params["type"] = std::to_string(nonce);
  params["sig"] = s.signing.sign(address, "", nonce);
  // The date is stored and the countdown started before the request goes out, and neither callback
  // touches them, so the wait doesn't depend on the answer.
  defaults().setObject(NSDate::date().timeIntervalSince1970(), kBindDate);
  startCountdown(kWaitSeconds);
  const std::string path = "/accountManage/accountsendValidateCode4APP.do";
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(acc::kAccountService, path), path, params, [](const Json::Value&) {},
      [](const HVNetError&) {});
}

// --- The code and the binding -----------------------------------------------------------------------------------

bool HVBindingViewController::isValiadateVerifyCode(const std::string& code) {
  // Exactly four ASCII digits: "0042" passes, "123" and "12a4" don't.
  if (code.size() != 4) return false;
  for (char c : code)
    if (c < '0' || c > '9') return false;
  return true;
}

bool HVBindingViewController::judgeCheckCode() {
  if (!isValiadateVerifyCode(checkCode->text())) {
    showTip(T("checkCodeError"));
    return false;
  }
  if (getCheck) sendCheckCode();
  return true;
}

void HVBindingViewController::binding() {
  view()->endEditing(true);
  // The order decides which tip shows: an empty code first, then an address that hasn't been
  // accepted, then a malformed code. The visibility of nameRightView doubles as the record that
  // the address passed, so hiding it blocks the binding.
  if (checkCode->text().empty()) return showTip(T("PleaseGetCheckCode"));
  if (nameRightView->isHidden()) return showTip(T(isBindingPhone ? "PleaseInputRightPhone" : "PleaseInputRightEmail"));
  if (!judgeCheckCode()) return;
  auto& s = acc::Services::shared();
  const std::string user = defaults().stringForKey(acc::kUser);
  Json::Value property(Json::objectValue);
  property["userName"] = user;
  if (isBindingPhone) s.track("bandPhoneNumber", property);
  s.track("bandEmail", property);
  ProgressHUD::show("", true);
  const std::string address = trimmed(inputTextfield->text());
  Json::Value params(Json::objectValue);
  params["sid"] = AccountSessionStore::userSession();
  params["account"] = address;
  params["type"] = isBindingPhone ? "0" : "1";
  params["validateCode"] = checkCode->text();
  params["accinfo"] = user;
  const std::string path = "/accountManage/accountbindPhoneOrEmail.do";
  // The database write uses copied values, so a binding that succeeds after the page has gone is
  // still stored; only the navigation needs the page.
  std::weak_ptr<HVBindingViewController> weak = self();
  const bool phone = isBindingPhone;
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(acc::kAccountService, path), path, params,
      [weak, phone, user, address](const Json::Value&) {
        ProgressHUD::showSuccess(T("bindingSuccess"));
        HVDatabaseHelper::sqliteEngine().setUserInfo(user, phone ? "phone" : "mail", address);
        if (auto me = weak.lock())
          if (auto nav = me->navigationController()) nav->popToRootViewControllerAnimated(true);
      },
      [weak](const HVNetError& e) {
        ProgressHUD::dismiss();
        if (auto me = weak.lock()) me->showTip(e.errormsg);
      });
}

// --- Fields and the tip row -------------------------------------------------------------------------------------

bool HVBindingViewController::textFieldShouldBeginEditing(UITextField& field) {
  // The address may change from here on, so its earlier acceptance is withdrawn until the next
  // check.
  if (&field == inputTextfield.get()) nameRightView->setHidden(true);
  return true;
}

bool HVBindingViewController::textFieldShouldEndEditing(UITextField& field) {
  if (&field == inputTextfield.get()) {
    if (!checking_) {
      // The flag stays up until the posted block runs. judgeAccount returns early meanwhile, so
      // triggers in between fold into this one check.
      checking_ = true;
      // The field is giving up the focus already: the check runs without asking it again.
      std::weak_ptr<HVBindingViewController> weak = self();
      tv::RunLoop::main().post([weak] {
        auto me = weak.lock();
        if (!me) return;
        me->checking_ = false;
        me->judgeAccount();
      });
    }
  } else if (&field == checkCode.get()) {
    // The result is ignored: a malformed code shows the tip but doesn't hold the focus in the
    // field.
    judgeCheckCode();
  }
  return true;
}

bool HVBindingViewController::textFieldShouldReturn(UITextField& field) {
  if (&field == inputTextfield.get()) {
    field.resignFirstResponder();
    checkCode->becomeFirstResponder();
  } else {
    binding();
  }
  return true;
}

void HVBindingViewController::touchesBegan(const UITouchSet&, const UIEvent&) { view()->endEditing(true); }

void HVBindingViewController::showTip(const std::string& text) {
  tipLabel->setText(text);
  tipBackView->setHidden(false);
  // A hide still pending from an earlier tip would otherwise cut this one short.
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this, "hiddenTipView");
  acc::hideTipLater(self());
}

void HVBindingViewController::hiddenTipView() { tipBackView->setHidden(true); }
