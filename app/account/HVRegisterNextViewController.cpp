#include "app/account/HVRegisterNextViewController.h"

#include <algorithm>

#include "app/account/AccountLayout.h"
#include "app/account/AccountServices.h"
#include "app/account/AccountText.h"
#include "app/account/HVLoginViewController.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string T(const std::string& key) { return NSLocalizedString(key); }
bool goodLength(const std::string& text) {
  const size_t n = acc::length16(text);
  return n >= 6 && n <= 20;
}
}  // namespace

std::shared_ptr<HVRegisterNextViewController> HVRegisterNextViewController::self() {
  return std::static_pointer_cast<HVRegisterNextViewController>(shared_from_this());
}

void HVRegisterNextViewController::layoutDidLoaded(UIViewController&) { lodeUI(); }

void HVRegisterNextViewController::lodeUI() {
  view()->setBackgroundColor(UIColor::whiteColor());
  setTitle(T("Register"));
  setUI();
}

void HVRegisterNextViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  acc::setBarHidden(*this, true);
}

void HVRegisterNextViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  acc::setBarHidden(*this, false);
}

void HVRegisterNextViewController::touchesBegan(const UITouchSet&, const UIEvent&) {
  if (isViewLoaded()) view()->endEditing(true);
}

void HVRegisterNextViewController::setUI() {
  const double u = acc::unit();
  auto v = view();
  const double W = v->bounds().size.width;
  const double width = W - 120 * u;
  auto back = acc::makeBackButton(W);
  back->addTarget(self(), &HVRegisterNextViewController::backBtnClick, UIControlEventTouchUpInside);
  v->addSubview(back);

  auto title =
      acc::makePageTitle(CGRectMake(60 * u, acc::topBand() + 30 * u, width, 0), T("setting_login_password"), true);
  v->addSubview(title);
  const double titleBottom = title->frame().origin.y + title->frame().size.height;

  passWord = std::make_shared<UITextField>(CGRectMake(60 * u, titleBottom + 80 * u, width, 104 * u));
  passWord->placeholder = T("inputPassword");
  passWord->secureTextEntry = true;
  passWord->keyboardType = UIKeyboardTypeASCIICapable;
  passWord->returnKeyType = UIReturnKeyNext;
  passWord->font = UIFont::systemFontOfSize(15);
  passWord->textColor = acc::rgb(50, 54, 58);
  passWord->delegate = self();
  passWord->setAccessibilityIdentifier("passWord");
  v->addSubview(passWord);
  const CGRect pf = passWord->frame();

  lookPassWord = std::make_shared<UIButton>(CGRectMake(W - 60 * u - 60 * u, pf.origin.y, 60 * u, pf.size.height));
  lookPassWord->setImage(UIImage::imageNamed("lookPassWord_normal"), UIControlStateNormal);
  lookPassWord->setImage(UIImage::imageNamed("lookPassWord_selected"), UIControlStateSelected);
  lookPassWord->setAccessibilityIdentifier("lookPassWord");
  lookPassWord->addTarget(self(), &HVRegisterNextViewController::lookPassWordClick, UIControlEventTouchUpInside);
  v->addSubview(lookPassWord);
  delPassWord = std::make_shared<UIButton>(CGRectMake(W - 180 * u, pf.origin.y, 60 * u, pf.size.height));
  delPassWord->setImage(UIImage::imageNamed("btn_del_n_new"), UIControlStateNormal);
  delPassWord->setHidden(true);
  delPassWord->setAccessibilityIdentifier("delPassWord");
  delPassWord->addTarget(self(), &HVRegisterNextViewController::delPassWordClick, UIControlEventTouchUpInside);
  v->addSubview(delPassWord);

  auto line = std::make_shared<UIView>(CGRectMake(60 * u, pf.origin.y + pf.size.height, width, 0.5));
  line->setBackgroundColor(acc::rgb(236, 238, 240));
  v->addSubview(line);

  tipBackView = std::make_shared<UIView>(CGRectMake(60 * u, pf.origin.y + pf.size.height + 0.5, width, 20));
  auto icon = std::make_shared<UIImageView>(CGRectMake(0, 0, 20, 20));
  icon->setImage(UIImage::imageNamed("tip_Icon.png"));
  tipBackView->addSubview(icon);
  tipLabel = std::make_shared<UILabel>(CGRectMake(20, 0, width - 20, 20));
  tipLabel->setFont(UIFont::systemFontOfSize(14));
  tipLabel->setTextColor(acc::rgb(140, 144, 148));
  tipBackView->addSubview(tipLabel);
  tipBackView->setHidden(true);
  v->addSubview(tipBackView);

  registerBtn = std::make_shared<UIButton>(CGRectMake(60 * u, pf.origin.y + pf.size.height + 110 * u, width, 80 * u));
  registerBtn->setTitle(T("register_commit"), UIControlStateNormal);
  registerBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  registerBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  registerBtn->layer()->cornerRadius = 40 * u;
  registerBtn->setClipsToBounds(true);
  acc::setArmed(*registerBtn, false);
  std::weak_ptr<HVRegisterNextViewController> weakSelf = self();
  registerBtn->addAction(
      [weakSelf](UIControl&) {
        if (auto me = weakSelf.lock()) me->registerBtnClicked();
      },
      UIControlEventTouchUpInside);
  v->addSubview(registerBtn);
}

void HVRegisterNextViewController::backBtnClick() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVRegisterNextViewController::lookPassWordClick() {
  lookPassWord->setSelected(!lookPassWord->isSelected());
  passWord->secureTextEntry = !lookPassWord->isSelected();
  passWord->setNeedsLayout();
  if (lookPassWord->isSelected()) passWord->resignFirstResponder();
  passWord->keyboardType = UIKeyboardTypeASCIICapable;
}

void HVRegisterNextViewController::delPassWordClick() {
  passWord->setText("");
  delPassWord->setHidden(true);
  acc::setArmed(*registerBtn, false);
}

void HVRegisterNextViewController::textFieldDidBeginEditing(UITextField& field) {
  if (&field != passWord.get()) return;
  passWord->secureTextEntry = true;
  passWord->keyboardType = UIKeyboardTypeASCIICapable;
  lookPassWord->setSelected(false);
  delPassWord->setHidden(field.text().empty());
}

void HVRegisterNextViewController::textFieldDidEndEditing(UITextField& field) {
  if (goodLength(field.text()))
    delPassWord->setHidden(true);
  else
    showTipWithTip(T("PWDType"));
}

bool HVRegisterNextViewController::textFieldShouldReturn(UITextField& field) {
  view()->endEditing(true);
  if (&field == passWord.get()) delPassWord->setHidden(true);
  return true;
}

bool HVRegisterNextViewController::textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field,
                                                                                           NSRange range,
                                                                                           const std::string& string) {
  if (&field != passWord.get()) return true;
  if (string == " ") return false;
  const std::string next = acc::replaced(field.text(), range, string);
  if (range.length != 1 && acc::length16(next) >= 21) {
    field.setText(acc::prefix16(next, 20));
    return false;
  }
  delPassWord->setHidden(next.empty());
  acc::setArmed(*registerBtn, goodLength(next));
  if (field.secureTextEntry) {
    field.setText(next);
    return false;
  }
  return true;
}

bool HVRegisterNextViewController::isValiadateVerifyCode(const std::string& text) {
  return text.size() == 4 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool HVRegisterNextViewController::judgePassword() {
  if (goodLength(passWord->text())) return true;
  showTipWithTip(T("inputPasswordLength"));
  return false;
}

bool HVRegisterNextViewController::judgeCheckCode() {
  if (verificationCode.empty()) {
    showTipWithTip(T("pleaseInputVerificationcode"));
    return false;
  }
  if (!isValiadateVerifyCode(verificationCode)) {
    showTipWithTip(T("checkCodeError"));
    return false;
  }
  return true;
}

void HVRegisterNextViewController::showTipWithTip(const std::string& text) {
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this, "hiddenTipView");
  tipLabel->setText(text);
  tipBackView->setHidden(false);
  acc::hideTipLater(self());
}

void HVRegisterNextViewController::hiddenTipView() { tipBackView->setHidden(true); }

void HVRegisterNextViewController::registerBtnClicked() {
  if (!judgePassword() || !judgeCheckCode()) return;
  auto& s = acc::Services::shared();
  Json::Value property(Json::objectValue);
  property["account"] = userName;
  s.track("register", property);
  Json::Value params(Json::objectValue);
  params["account"] = userName;
  params["password"] = passWord->text();
  params["validateCode"] = verificationCode;
  registerBtn->setUserInteractionEnabled(false);
  ProgressHUD::show("", true);
  const std::string path = "/accountManage/accountregister.do";
  std::weak_ptr<HVRegisterNextViewController> weak = self();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(acc::kAccountService, path), path, params,
      [weak, property](const Json::Value&) {
        auto me = weak.lock();
        if (!me) return;
        me->registerBtn->setUserInteractionEnabled(true);
        ProgressHUD::showSuccess(T("RegisterSuccess"));
        acc::Services::shared().track("registerSuccess", property);
        tv::RunLoop::main().performSelector(
            std::shared_ptr<void>(me, me.get()), "back", [me] { me->back(); }, 1.0);
      },
      [weak, property](const HVNetError& e) {
        ProgressHUD::dismiss();
        auto me = weak.lock();
        if (!me) return;
        me->registerBtn->setUserInteractionEnabled(true);
        acc::Services::shared().track("registerFailed", property);
        me->showTipWithTip(e.errormsg);
      });
}

void HVRegisterNextViewController::back() {
  defaults().setObject(userName, acc::kLoginUser);
  defaults().synchronize();
  if (auto nav = navigationController()) {
    for (const auto& vc : nav->viewControllers())
      if (std::dynamic_pointer_cast<HVLoginViewController>(vc)) {
        nav->popToViewController(vc, true);
        break;
      }
  }
  NSNotificationCenter::defaultCenter().postNotificationName(acc::kSetUser);
}
