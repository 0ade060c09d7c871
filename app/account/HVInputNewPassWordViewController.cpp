#include "app/account/HVInputNewPassWordViewController.h"

#include "app/account/AccountLayout.h"
#include "app/account/AccountServices.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/run_loop.h"

void HVInputNewPassWordViewController::layoutDidLoaded(UIViewController& vc) {
  HVRegisterNextViewController::layoutDidLoaded(vc);
  registerBtn->setTitle(NSLocalizedString("loginVC_complete_fix"), UIControlStateNormal);
  registerBtn->setAccessibilityIdentifier("findBtn");
}

bool HVInputNewPassWordViewController::checkoutPassword() {
  const std::string text = passWord->text();
  const size_t n = acc::length16(text);
  if (text.empty()) {
    showTipWithTip(NSLocalizedString("inputNewPwd"));
    return false;
  }
  if (n < 6 || n > 20) {
    showTipWithTip(NSLocalizedString("PWDType"));
    return false;
  }
  return true;
}

void HVInputNewPassWordViewController::textFieldDidEndEditing(UITextField&) {
  delPassWord->setHidden(true);
  checkoutPassword();
}

void HVInputNewPassWordViewController::registerBtnClicked() {
  if (!checkoutPassword()) return;
  if (verificationCode.empty()) {
    showTipWithTip(NSLocalizedString("checkCodeError"));
    return;
  }
  ProgressHUD::show("", true);
  registerBtn->setUserInteractionEnabled(false);
  Json::Value params(Json::objectValue);
  params["account"] = userName;
  params["newPwd"] = passWord->text();
  params["confirmPwd"] = passWord->text();
  params["validateCode"] = verificationCode;
  const std::string path = "/accountManage/accountforgetPwd.do";
  auto me = self();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(acc::kAccountService, path), path, params,
      [me](const Json::Value&) {
        ProgressHUD::showSuccess(NSLocalizedString("findSuccess"));
        tv::RunLoop::main().performSelector(
            std::shared_ptr<void>(me, me.get()), "back", [me] { me->back(); }, 1.0);
      },
      [me](const HVNetError& e) {
        me->registerBtn->setUserInteractionEnabled(true);
        ProgressHUD::dismiss();
        acc::Services::shared().toast(e.errormsg);
      });
}
