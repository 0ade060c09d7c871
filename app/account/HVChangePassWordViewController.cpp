#include "app/account/HVChangePassWordViewController.h"

#include "BizAccSDK/AccountSessionStore.h"
#include "app/account/AccountLayout.h"
#include "app/account/AccountServices.h"
#include "app/account/AccountText.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/ShellSettings.h"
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
std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}
}  // namespace

std::shared_ptr<HVChangePassWordViewController> HVChangePassWordViewController::self() {
  return std::static_pointer_cast<HVChangePassWordViewController>(shared_from_this());
}

std::string HVChangePassWordViewController::storedPassword() const {
  return ShellCredentials::password(defaults().stringForKey(acc::kUser));
}

void HVChangePassWordViewController::toast(const std::string& key) { acc::Services::shared().toast(T(key)); }

void HVChangePassWordViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setRegisterUI();
  view()->setBackgroundColor(UIColor::whiteColor());
}

void HVChangePassWordViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (!defaults().boolForKey(acc::kDownloadDNS)) acc::Services::shared().downLoadDNS();
  showTip = true;
  acc::setBarHidden(*this, true);
}

void HVChangePassWordViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  showTip = false;
  acc::setBarHidden(*this, false);
}

void HVChangePassWordViewController::touchesBegan(const UITouchSet&, const UIEvent&) {
  if (isViewLoaded()) view()->endEditing(true);
}

void HVChangePassWordViewController::setRegisterUI() {
  const double u = acc::unit();
  auto v = view();
  const double W = v->bounds().size.width;
  const double width = W - 120 * u;
  auto back = acc::makeBackButton(W);
  back->addTarget(self(), &HVChangePassWordViewController::backBtnClick, UIControlEventTouchUpInside);
  v->addSubview(back);
  auto title = acc::makePageTitle(CGRectMake(60 * u, acc::topBand() + 30 * u, width, 0), T("changePwd"), false);
  v->addSubview(title);
  double y = title->frame().origin.y + title->frame().size.height + 80 * u;
  struct Spec {
    std::shared_ptr<UITextField>* field;
    std::shared_ptr<UIButton>* del;
    std::shared_ptr<UIImageView>* tick;
    const char* placeholder;
    UIReturnKeyType key;
    long tag;
  } specs[] = {{&oldPwdFiled, &delOldPwd, &oldTextfieldRightView, "login_pw_default", UIReturnKeyNext, 1},
               {&PwdFiled, &delNewPwd, &textfieldPwdRightView, "login_pw_new", UIReturnKeyNext, 2},
               {&PwdSureFiled, &delNewPwdSure, &textfieldConfirmRightView, "login_pw_new_sure", UIReturnKeyGo, 3}};
  for (const auto& s : specs) {
    auto f = std::make_shared<UITextField>(CGRectMake(60 * u, y, width, 104 * u));
    f->setBackgroundColor(UIColor::whiteColor());
    f->font = UIFont::systemFontOfSize(15);
    f->textColor = acc::rgb(50, 54, 58);
    f->setTintColor(acc::teal());
    f->placeholder = T(s.placeholder);
    NSStringAttributes hint;
    hint[NSFontAttributeName] = UIFont::boldSystemFontOfSize(15);
    hint[NSForegroundColorAttributeName] = acc::rgb(190, 194, 198);
    f->attributedPlaceholder = std::make_shared<NSAttributedString>(f->placeholder, hint);
    f->secureTextEntry = true;
    f->keyboardType = UIKeyboardTypeASCIICapable;
    f->returnKeyType = s.key;
    f->delegate = self();
    v->addSubview(f);
    auto tick = std::make_shared<UIImageView>(CGRectMake(width - 50, 0, 40, 40));
    tick->setImage(UIImage::imageNamed("right_Icon"));
    tick->setHidden(true);
    f->addSubview(tick);
    auto del = std::make_shared<UIButton>(CGRectMake(W - 60 * u - 50 - 40 * u, y + 32 * u, 40 * u, 40 * u));
    del->setImage(UIImage::imageNamed("btn_del_n_new"), UIControlStateNormal);
    del->setHidden(true);
    del->setTag(s.tag);
    std::weak_ptr<HVChangePassWordViewController> weak = self();
    const long tag = s.tag;
    del->addAction(
        [weak, tag](UIControl&) {
          if (auto me = weak.lock()) me->delUser(tag);
        },
        UIControlEventTouchUpInside);
    v->addSubview(del);
    auto line = std::make_shared<UIView>(CGRectMake(60 * u, y + 104 * u, width, u));
    line->setBackgroundColor(acc::rgb(236, 238, 240));
    v->addSubview(line);
    *s.field = f;
    *s.del = del;
    *s.tick = tick;
    y += 104 * u + u;
  }
  nextBtn = std::make_shared<UIButton>(CGRectMake(60 * u, y - u + 110 * u, width, 80 * u));
  nextBtn->setTitle(T("sure"), UIControlStateNormal);
  nextBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  nextBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  nextBtn->setBackgroundImage(QLRegularUtils::imageWithColor(acc::teal()), UIControlStateNormal);
  nextBtn->setBackgroundImage(QLRegularUtils::imageWithColor(acc::rgb(30, 184, 169)), UIControlStateHighlighted);
  nextBtn->layer()->cornerRadius = 40 * u;
  nextBtn->setClipsToBounds(true);
  nextBtn->addTarget(self(), &HVChangePassWordViewController::nextBtnClicked, UIControlEventTouchUpInside);
  v->addSubview(nextBtn);
  oldPwdFiled->becomeFirstResponder();
}

void HVChangePassWordViewController::backBtnClick() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVChangePassWordViewController::delUser(long tag) {
  if (tag < 1 || tag > 3) return;
  std::shared_ptr<UITextField> fields[] = {oldPwdFiled, PwdFiled, PwdSureFiled};
  std::shared_ptr<UIButton> dels[] = {delOldPwd, delNewPwd, delNewPwdSure};
  std::shared_ptr<UIImageView> ticks[] = {oldTextfieldRightView, textfieldPwdRightView, textfieldConfirmRightView};
  fields[tag - 1]->setText("");
  dels[tag - 1]->setHidden(true);
  ticks[tag - 1]->setHidden(true);
}

bool HVChangePassWordViewController::textFieldShouldChangeCharactersInRangeReplacementString(
    UITextField& field, NSRange range, const std::string& string) {
  const std::string next = acc::replaced(field.text(), range, string);
  const bool tooLong = acc::length16(next) > 20;
  if (tooLong) {
    field.setText(acc::prefix16(next, 20));
    toast("userPwdToLong");
  }
  UIButton* del = &field == oldPwdFiled.get() ? delOldPwd.get()
                  : &field == PwdFiled.get()  ? delNewPwd.get()
                                              : delNewPwdSure.get();
  if (!field.text().empty()) del->setHidden(false);
  return !tooLong;
}

void HVChangePassWordViewController::textFieldDidBeginEditing(UITextField& field) {
  UIButton* del = &field == oldPwdFiled.get() ? delOldPwd.get()
                  : &field == PwdFiled.get()  ? delNewPwd.get()
                                              : delNewPwdSure.get();
  if (!field.text().empty()) del->setHidden(false);
}

void HVChangePassWordViewController::textFieldDidEndEditing(UITextField& field) {
  const std::string text = field.text();
  if (acc::length16(text) <= 5) {
    if (showTip) toast("userPwdToShort");
    return;
  }
  if (&field == oldPwdFiled.get()) {
    const bool ok = text == storedPassword();
    oldTextfieldRightView->setHidden(!ok);
    if (!ok) toast("PWDErr");
  } else if (&field == PwdFiled.get()) {
    textfieldPwdRightView->setHidden(false);
  } else if (text == PwdFiled->text()) {
    textfieldConfirmRightView->setHidden(false);
  } else {
    toast("notEqual");
  }
}

bool HVChangePassWordViewController::textFieldShouldReturn(UITextField& field) {
  const std::string text = field.text();
  if (acc::length16(text) <= 5) {
    if (showTip) toast("userPwdToShort");
    return false;
  }
  if (&field == oldPwdFiled.get()) {
    if (text != storedPassword()) {
      toast("PWDErr");
      oldTextfieldRightView->setHidden(true);
      return false;
    }
    oldTextfieldRightView->setHidden(false);
    PwdFiled->becomeFirstResponder();
    return true;
  }
  if (&field == PwdFiled.get()) {
    textfieldPwdRightView->setHidden(false);
    PwdSureFiled->becomeFirstResponder();
    return true;
  }
  if (text != PwdFiled->text()) {
    toast("notEqual");
    return false;
  }
  textfieldConfirmRightView->setHidden(false);
  view()->endEditing(true);
  return true;
}

bool HVChangePassWordViewController::checkoutOldPassword() {
  const std::string old = trimmed(oldPwdFiled->text());
  if (old.empty()) return toast("pleaseInputOld"), false;
  if (acc::length16(old) <= 5) {
    if (showTip) toast("userPwdToShort");
    return false;
  }
  if (old != storedPassword()) return toast("PWDErr"), false;
  return true;
}

bool HVChangePassWordViewController::checkoutInput() {
  const std::string pw = trimmed(PwdFiled->text()), again = trimmed(PwdSureFiled->text());
  if (pw.empty()) return toast("inputNewPwd"), false;
  if (acc::length16(pw) <= 5) {
    if (showTip) toast("userPwdToShort");
    return false;
  }
  textfieldPwdRightView->setHidden(false);
  if (again != pw) return toast(again.empty() ? "inputNewPwdAgain" : "notEqual"), false;
  return true;
}

void HVChangePassWordViewController::nextBtnClicked() {
  if (!checkoutOldPassword()) return;
  oldTextfieldRightView->setHidden(false);
  if (!checkoutInput()) return;
  textfieldConfirmRightView->setHidden(false);
  ProgressHUD::show("");
  Json::Value params(Json::objectValue);
  params["sid"] = AccountSessionStore::userSession();
  params["oldPwd"] = storedPassword();
  params["newPwd"] = trimmed(PwdFiled->text());
  params["confirmPwd"] = trimmed(PwdSureFiled->text());
  params["accinfo"] = defaults().stringForKey(acc::kUser);
  const std::string path = "/accountManage/accountmodifyPwd.do";
  // The page stays alive until the delayed logout has run, even when the user has gone back.
  auto me = self();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(acc::kAccountService, path), path, params,
      [me](const Json::Value&) {
        ProgressHUD::showSuccess(T("pleaseRelogin"));
        defaults().setBool(false, acc::kUserLoginStatus);
        tv::RunLoop::main().performSelector(
            std::shared_ptr<void>(me, me.get()), "quit", [me] { me->quit(); }, 1.0);
      },
      [](const HVNetError&) { ProgressHUD::dismiss(); });
}

void HVChangePassWordViewController::quit() {
  auto& s = acc::Services::shared();
  if (s.logout() != 0) {
    toast("cancelFaild");
    return;
  }
  auto& d = defaults();
  d.setBool(false, acc::kUserLoginStatus);
  d.setObject(d.stringForKey(acc::kUser), acc::kLoginUser);
  d.synchronize();
  NSNotificationCenter::defaultCenter().postNotificationName(acc::kClear);
  s.showLoginRoot();
  NSNotificationCenter::defaultCenter().postNotificationName(acc::kSetUser);
}
