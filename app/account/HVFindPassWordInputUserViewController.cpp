#include "app/account/HVFindPassWordInputUserViewController.h"

#include "app/account/AccountLayout.h"
#include "app/account/AccountServices.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"

namespace {
std::string T(const std::string& key) { return NSLocalizedString(key); }
void toast(const std::string& text) {
  ProgressHUD::dismiss();
  acc::Services::shared().toast(text);
}
}  // namespace

// The registration page's arrangement, titled for recovery, without its agreement line.
void HVFindPassWordInputUserViewController::viewDidLoad() {
  HVRegisterViewController::viewDidLoad();
  titleLabel->setText(T("ForgotPassWord"));
  CGRect tf = titleLabel->frame();
  tf.size.width = view()->bounds().size.width - 120 * acc::unit();
  titleLabel->setFrame(tf);
  agreementTextView->setHidden(true);
  userNameWithFiled->setText(strAccount);
  acc::setArmed(*nextBtn, validAccount(strAccount));
  nextBtn->setUserInteractionEnabled(true);
  userNameWithFiled->becomeFirstResponder();
}

void HVFindPassWordInputUserViewController::nextBtnClicked() {
  nextBtn->setUserInteractionEnabled(false);
  userNameWithFiled->resignFirstResponder();
  auto& d = NSUserDefaults::standardUserDefaults();
  if (!d.boolForKey(acc::kNetCon)) {
    toast(T("noNetConnect"));
    nextBtn->setUserInteractionEnabled(true);
    return;
  }
  if (userNameWithFiled->text().empty()) {
    nextBtn->setUserInteractionEnabled(true);
    toast(T("Login_userNamePlaceHolder"));
    return;
  }
  indicator->startAnimating();
  using Page = HVFindPassWordInputUserViewController;
  acc::askAccountExists<Page>(
      std::static_pointer_cast<Page>(shared_from_this()), userNameWithFiled->text(),
      [](Page& me, bool exists) {
        acc::endWait(me);
        if (exists)
          me.gotoInputNewPassWordViewController();
        else
          toast(T("notFindUser"));
      },
      [](Page& me, const HVNetError& e) {
        acc::endWait(me);
        if (NSUserDefaults::standardUserDefaults().boolForKey(acc::kNetCon)) toast(e.errormsg);
      });
}

void HVFindPassWordInputUserViewController::gotoInputNewPassWordViewController() {
  const std::string account = acc::withoutSpaces(userNameWithFiled->text());
  Json::Value p(Json::objectValue);
  p["userName"] = account;
  p["isRegister"] = false;
  userNameWithFiled->setText(account);
  if (auto nav = navigationController())
    nav->pushViewController(acc::Services::shared().makeScreen("HVVerificationCodeViewController", p), true);
}
