#include "app/account/HVVerificationCodeViewController.h"

#include <algorithm>

#include "app/account/AccountLayout.h"
#include "app/account/AccountServices.h"
#include "app/account/AccountText.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/layer.h"

using acc::fill;

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string T(const std::string& key) { return NSLocalizedString(key); }

}  // namespace

std::shared_ptr<HVVerificationCodeViewController> HVVerificationCodeViewController::self() {
  return std::static_pointer_cast<HVVerificationCodeViewController>(shared_from_this());
}

std::string HVVerificationCodeViewController::secondsKey() const {
  return std::string(isRegister ? acc::kCodeSecondsRegister : acc::kCodeSecondsFindPassword) + "_" + userName;
}

std::string HVVerificationCodeViewController::getTextFieldText(const std::string& text) {
  return acc::withoutSpaces(text);
}

bool HVVerificationCodeViewController::isValiadateVerifyCode(const std::string& text) {
  return text.size() == 4 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void HVVerificationCodeViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  seconds = 0;
  loadUI();
}

void HVVerificationCodeViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  acc::setBarHidden(*this, true);
  acc::Services::shared().releaseCodeTimer();
  loadData();
}

void HVVerificationCodeViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  acc::setBarHidden(*this, false);
  if (timer) {
    timer->setFireDate(NSDate::distantFuture());
    timer->invalidate();
    timer.reset();
  }
  seconds = 0;
  const std::string stored = defaults().stringForKey(secondsKey());
  if (!stored.empty()) acc::Services::shared().loadCodeTimer(stored, userName, isRegister);
}

void HVVerificationCodeViewController::loadData() {
  const std::string stored = defaults().stringForKey(secondsKey());
  if (!stored.empty()) seconds = int32_t(std::strtol(stored.c_str(), nullptr, 10));
  if (timer) timer->invalidate();
  std::weak_ptr<HVVerificationCodeViewController> weak = self();
  timer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [weak](const std::shared_ptr<NSTimer>& t) {
    if (auto me = weak.lock())
      me->secondCount();
    else
      t->invalidate();
  });
  if (seconds <= 0) {
    seconds = 0;
    timer->setFireDate(NSDate::distantFuture());
    middleLable->setHidden(true);
  } else {
    bottomLable->setUserInteractionEnabled(false);
    timer->setFireDate(NSDate::distantPast());
  }
}

void HVVerificationCodeViewController::setBottom(const std::string& text, bool underline, bool isTeal) {
  const double u = acc::unit();
  NSStringAttributes a;
  a[NSFontAttributeName] = UIFont::systemFontOfSize(13);
  a[NSForegroundColorAttributeName] = isTeal ? acc::teal() : acc::rgb(190, 194, 198);
  if (underline) a[NSUnderlineStyleAttributeName] = long(NSUnderlineStyleSingle);
  bottomLable->setAttributedText(std::make_shared<NSAttributedString>(text, a));
  bottomLable->setTextColor(isTeal ? acc::teal() : acc::rgb(190, 194, 198));
  bottomLable->sizeToFit();
  CGRect f = bottomLable->frame();
  f.size.width = view()->bounds().size.width - 120 * u;
  bottomLable->setFrame(f);
}

void HVVerificationCodeViewController::secondCount() {
  if (seconds <= 0) {
    bottomLable->setUserInteractionEnabled(true);
    setBottom(T("addDeviceAgainSendSoundWaveTitle"), false, true);
    if (timer) timer->setFireDate(NSDate::distantFuture());
    middleLable->setHidden(true);
  } else {
    bottomLable->setUserInteractionEnabled(false);
    setBottom(fill(T("verifying_SMS_bottomLable_text"), std::to_string(seconds)), false, false);
    middleLable->setHidden(false);
    --seconds;
  }
  defaults().setObject(std::to_string(seconds), secondsKey());
  defaults().synchronize();
}

void HVVerificationCodeViewController::loadUI() {
  const double u = acc::unit();
  auto v = view();
  const double W = v->bounds().size.width;
  const double width = W - 120 * u;

  auto back = acc::makeBackButton(W);
  back->addTarget(self(), &HVVerificationCodeViewController::backBtnClick, UIControlEventTouchUpInside);
  v->addSubview(back);

  titleLable = std::make_shared<UILabel>(CGRectMake(60 * u, acc::topBand() + 30 * u, width, 0));
  titleLable->setText(T("verifying_SMS_com"));
  titleLable->setFont(UIFont::systemFontOfSize(24));
  titleLable->setTextColor(acc::rgb(50, 54, 58));
  titleLable->setNumberOfLines(0);
  titleLable->sizeToFit();
  v->addSubview(titleLable);
  const CGRect tf = titleLable->frame();

  middleLable = std::make_shared<UILabel>(CGRectMake(60 * u, tf.origin.y + tf.size.height + 10 * u, width, 0));
  middleLable->setText(fill(T("verifying_SMS_commit"), userName));
  middleLable->setFont(UIFont::systemFontOfSize(13));
  middleLable->setTextColor(acc::rgb(140, 144, 148));
  middleLable->setNumberOfLines(0);
  const CGSize ms = middleLable->sizeThatFits(CGSizeMake(width, 10000));
  middleLable->setFrame(CGRectMake(60 * u, tf.origin.y + tf.size.height + 10 * u, width, ms.height));
  middleLable->setHidden(true);
  v->addSubview(middleLable);
  const CGRect mf = middleLable->frame();

  const double box = 90 * u, gap = 24 * u;
  const double top = mf.origin.y + mf.size.height + 100 * u;
  std::shared_ptr<UITextField>* boxes[] = {&oneTF, &twoTF, &threeTF, &fourTF};
  const char* ids[] = {"oneTF", "twoTF", "threeTF", "fourTF"};
  for (int i = 0; i < 4; ++i) {
    auto f = std::make_shared<UITextField>(CGRectMake(60 * u + i * (box + gap), top, box, box));
    f->setBackgroundColor(UIColor::whiteColor());
    f->layer()->borderWidth = u;
    f->layer()->borderColor = acc::rgb(220, 224, 228);
    f->layer()->cornerRadius = 6 * u;
    f->font = UIFont::systemFontOfSize(20);
    f->textColor = acc::rgb(50, 54, 58);
    f->setTintColor(acc::teal());
    f->keyboardType = UIKeyboardTypeNumberPad;
    f->returnKeyType = UIReturnKeyGo;
    const double inset = i == 0 ? (box - 20 * u) / 2 : (box - 40 * u) / 2;
    f->setLeftView(std::make_shared<UIView>(CGRectMake(0, 0, inset, box)));
    f->setLeftViewMode(UITextFieldViewModeAlways);
    f->delegate = self();
    f->setAccessibilityIdentifier(ids[i]);
    v->addSubview(f);
    *boxes[i] = f;
  }

  bottomLable = std::make_shared<UILabel>(CGRectMake(60 * u, top + box + 30 * u, width, 0));
  bottomLable->setUserInteractionEnabled(true);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &HVVerificationCodeViewController::sendVerificationCode);
  bottomLable->addGestureRecognizer(tap);
  v->addSubview(bottomLable);
  setBottom(T("getVerificationcode"), true, true);
}

void HVVerificationCodeViewController::backBtnClick() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVVerificationCodeViewController::sendVerificationCode() {
  auto& s = acc::Services::shared();
  oneTF->becomeFirstResponder();
  bottomLable->setUserInteractionEnabled(false);
  const int nonce = acc::randomBetween(1000000, 9999999);
  Json::Value params(Json::objectValue);
  params["account"] = userName;
  params["sig"] = s.signing.sign(userName, "", nonce);
  params["type"] = std::to_string(nonce);
  seconds = 120;
  defaults().setObject(NSDate::date().timeIntervalSince1970(), acc::kRegisterDate);
  if (timer) timer->setFireDate(NSDate::distantPast());
  if (QLRegularUtils::isValidateMobile(userName, false)) {
    Json::Value p(Json::objectValue);
    p["userName"] = userName;
    s.track("getVerificationCodeRegister", p);
  }
  const std::string path = "/accountManage/accountsendValidateCode4APP.do";
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(acc::kAccountService, path), path, params, [](const Json::Value&) {},
      [](const HVNetError& e) {
        ProgressHUD::dismiss();
        acc::Services::shared().toast(e.errormsg);
      });
}

void HVVerificationCodeViewController::textFieldDidBeginEditing(UITextField& field) {
  if (&field != oneTF.get() && field.text().empty()) field.setText(" ");
}

bool HVVerificationCodeViewController::textFieldShouldChangeCharactersInRangeReplacementString(
    UITextField& field, NSRange range, const std::string& string) {
  UITextField* boxes[] = {oneTF.get(), twoTF.get(), threeTF.get(), fourTF.get()};
  int index = -1;
  for (int i = 0; i < 4; ++i)
    if (boxes[i] == &field) index = i;
  if (index < 0) return true;
  const std::string next = acc::replaced(field.text(), range, string);
  const size_t L = acc::length16(next);
  field.setText(acc::prefix16(next, index == 0 ? 1 : 2));
  std::shared_ptr<UITextField> all[] = {oneTF, twoTF, threeTF, fourTF};
  if (index == 0) {
    if (L >= 1) twoTF->becomeFirstResponder();
  } else if (index == 3) {
    if (L >= 2)
      checkCode();
    else
      threeTF->becomeFirstResponder();
  } else {
    all[L >= 2 ? index + 1 : index - 1]->becomeFirstResponder();
  }
  return false;
}

void HVVerificationCodeViewController::codeAccepted(const std::string& code) {
  Json::Value p(Json::objectValue);
  p["userName"] = userName;
  p["verificationCode"] = code;
  auto next = acc::Services::shared().makeScreen(
      isRegister ? "HVRegisterNextViewController" : "HVInputNewPassWordViewController", p);
  if (auto nav = navigationController()) nav->pushViewController(next, false);
}

void HVVerificationCodeViewController::checkCode() {
  const std::string code = getTextFieldText(oneTF->text()) + getTextFieldText(twoTF->text()) +
                           getTextFieldText(threeTF->text()) + getTextFieldText(fourTF->text());
  if (!judgeCheckCode(code)) return;
  auto& s = acc::Services::shared();
  const int nonce = int(s.random32() % 9000000u) + 1000000;
  Json::Value params(Json::objectValue);
  params["account"] = userName;
  params["sig"] = s.signing.sign(userName, code, nonce);
  params["type"] = std::to_string(nonce);
  params["validateCode"] = code;
  ProgressHUD::show("", true);
  const std::string path = "/accountManage/accountCheckcode.do";
  std::weak_ptr<HVVerificationCodeViewController> weak = self();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(acc::kAccountService, path), path, params,
      [weak, code](const Json::Value& data) {
        ProgressHUD::dismiss();
        auto me = weak.lock();
        if (!me) return;
        const Json::Value& v = safe::objectForKey(data, "validate");
        const bool ok = (v.isBool() && safe::boolean(v) == true) || (v.isString() && safe::text(v) == "true") ||
                        (v.isIntegral() && safe::integer<int64_t>(v).value_or(0) != 0);
        if (!ok) {
          acc::Services::shared().toast(T("checkCodeError"));
          return;
        }
        me->codeAccepted(code);
      },
      [](const HVNetError& e) {
        ProgressHUD::dismiss();
        acc::Services::shared().toast(e.errormsg);
      });
}
