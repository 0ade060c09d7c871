/*
 * Binds a phone number or e-mail address over two pages derived from the registration and code
 * pages. The first retitles the registration form and, in gotoNext, pushes the second with the
 * address and the kind. When a code is accepted there, codeAccepted passes it to binding, which
 * posts it with the address and session, stores the new contact locally and returns to the root of
 * the stack.
 */
#include "app/account/HVBindNewViewController.h"

#include "BizAccSDK/AccountSessionStore.h"
#include "app/account/AccountLayout.h"
#include "app/account/AccountServices.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"

namespace {
std::string T(const std::string& key) { return NSLocalizedString(key); }
// Strips blanks at both ends and keeps inner ones: " a b\n" gives "a b". An all-blank string
// returns early, so the second search below always finds a character.
std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}
}  // namespace

// The registration page's arrangement, titled for binding, without its agreement line.
void HVBindNewViewController::viewDidLoad() {
  // The base page makes the label, field and agreement view changed below, so it has to run first.
  HVRegisterViewController::viewDidLoad();
  titleLabel->setText(T(isBindingPhone ? "bindingPhone" : "bindingEmail"));
  CGRect tf = titleLabel->frame();
  tf.size.width = view()->bounds().size.width - 120 * acc::unit();
  titleLabel->setFrame(tf);
  userNameWithFiled->placeholder = T(isBindingPhone ? "pleaseInputPhone" : "pleaseInputEmail");
  userNameWithFiled->attributedPlaceholder.reset();
  agreementTextView->setHidden(true);
  userNameWithFiled->becomeFirstResponder();
}

void HVBindNewViewController::gotoNext() {
  Json::Value p(Json::objectValue);
  p["userName"] = userNameWithFiled->text();
  p["isBindingPhone"] = isBindingPhone;
  if (auto nav = navigationController())
    nav->pushViewController(acc::Services::shared().makeScreen("HVBindNewTwoViewController", p), true);
}

void HVBindNewTwoViewController::codeAccepted(const std::string& code) { binding(code); }

void HVBindNewTwoViewController::binding(const std::string& code) {
  auto& s = acc::Services::shared();
  auto& d = NSUserDefaults::standardUserDefaults();
  const std::string user = d.stringForKey(acc::kUser);
  // The kind is read from the address itself, not from isBindingPhone, and decides both the type
  // sent and the key written on success.
  const bool mobile = QLRegularUtils::isValidateMobile(userName, false);
  Json::Value property(Json::objectValue);
  property["userName"] = user;
  if (mobile) s.track("bandPhoneNumber", property);
  s.track("bandEmail", property);
  ProgressHUD::show("", true);
  Json::Value params(Json::objectValue);
  params["sid"] = AccountSessionStore::userSession();
  params["account"] = trimmed(userName);
  params["type"] = mobile ? "0" : "1";
  params["validateCode"] = code;
  params["accinfo"] = user;
  const std::string path = "/accountManage/accountbindPhoneOrEmail.do";
  auto me = std::static_pointer_cast<HVBindNewTwoViewController>(self());
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(acc::kAccountService, path), path, params,
      [me, mobile, user](const Json::Value&) {
        ProgressHUD::dismiss();
        acc::Services::shared().toast(T("bindingSuccess"));
        // user was read before the request, so the address is stored for the account that asked,
        // even if the default has changed since.
        HVDatabaseHelper::sqliteEngine().setUserInfo(user, mobile ? "phone" : "mail", trimmed(me->userName));
        if (auto nav = me->navigationController()) nav->popToRootViewControllerAnimated(true);
      },
      [me](const HVNetError& e) {
        ProgressHUD::dismiss();
        acc::Services::shared().toast(e.errormsg);
        if (auto nav = me->navigationController()) nav->popViewControllerAnimated(true);
      });
}
