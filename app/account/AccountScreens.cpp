#include "app/account/AccountScreens.h"

#include "app/account/GestureSettingViewController.h"
#include "app/account/GestureViewController.h"
#include "app/account/HVBindNewViewController.h"
#include "app/account/HVBindingViewController.h"
#include "app/account/HVChangeNicknameViewController.h"
#include "app/account/HVChangePassWordViewController.h"
#include "app/account/HVFindPassWordInputUserViewController.h"
#include "app/account/HVInputNewPassWordViewController.h"
#include "app/account/HVLoginViewController.h"
#include "app/account/HVPersionViewController.h"
#include "app/account/HVRegisterNextViewController.h"
#include "app/account/HVRegisterViewController.h"
#include "app/account/HVSetCenterViewController.h"
#include "app/account/HVUserCell.h"
#include "app/account/HVVerificationCodeViewController.h"
#include "app/account/PasswordAccount.h"
#include "app/account/UserInfoViewController.h"
#include "app/shell/ShellUiPortImpl.h"
#include "platform/foundation/safe_json.h"

namespace {
std::string text(const Json::Value& params, const char* key) {
  return safe::objectForKey(params, key).isString() ? safe::text(params, key).value_or("") : "";
}
bool flag(const Json::Value& params, const char* key) {
  return safe::objectForKey(params, key).isBool() && safe::boolean(params, key).value_or(false);
}
}  // namespace

void registerAccountScreens(ShellUiPortImpl& ui) {
  // The shell asks at start, on return to the foreground, after a network change and on a push whether the
  // lock is on, and puts the unlock page in front while it is.
  ui.setGestureLock([] { return PasswordAccount::isOnWithNeedPassword(); },
                    [](bool on) { PasswordAccount::needPasswordIsOn(on); });
  ui.registerScreen("HVLoginViewController", [](const Json::Value&) { return HVLoginViewController::shareLoginVC(); });
  ui.registerScreen("HVRegisterViewController",
                    [](const Json::Value&) { return std::make_shared<HVRegisterViewController>(); });
  ui.registerScreen("HVVerificationCodeViewController", [](const Json::Value& p) {
    auto vc = std::make_shared<HVVerificationCodeViewController>();
    vc->userName = text(p, "userName");
    vc->isRegister = flag(p, "isRegister");
    return vc;
  });
  ui.registerScreen("HVRegisterNextViewController", [](const Json::Value& p) {
    auto vc = std::make_shared<HVRegisterNextViewController>();
    vc->userName = text(p, "userName");
    vc->verificationCode = text(p, "verificationCode");
    return vc;
  });
  ui.registerScreen("HVPersionViewController",
                    [](const Json::Value&) { return std::make_shared<HVPersionViewController>(); });
  ui.registerScreen("GestureViewController", [](const Json::Value& p) {
    auto vc = GestureViewController::initWithCaseMode(
        safe::objectForKey(p, "caseMode").isIntegral() ? safe::integer<int>(p, "caseMode").value_or(0) : 0);
    vc->isFormer = flag(p, "isFormer");
    vc->resetPasswordFlag = flag(p, "resetPassword");
    vc->isChangePwd = flag(p, "isChangePwd");
    vc->isClosePwd = flag(p, "isClosePwd");
    vc->isShowAgin = flag(p, "isShowAgin");
    return vc;
  });
  ui.registerScreen("HVChangePassWordViewController",
                    [](const Json::Value&) { return std::make_shared<HVChangePassWordViewController>(); });
  ui.registerScreen("HVSetCenterViewController",
                    [](const Json::Value&) { return std::make_shared<HVSetCenterViewController>(); });
  ui.registerScreen("HVChangeNicknameViewController", [](const Json::Value& p) {
    auto vc = std::make_shared<HVChangeNicknameViewController>();
    vc->nickName = text(p, "nickName");
    return vc;
  });
  ui.registerScreen("GestureSettingViewController", [](const Json::Value& p) {
    auto vc = std::make_shared<GestureSettingViewController>();
    vc->isSetting = flag(p, "isSetting");
    return vc;
  });
  ui.registerScreen("HVFindPassWordInputUserViewController", [](const Json::Value& p) {
    auto vc = std::make_shared<HVFindPassWordInputUserViewController>();
    vc->strAccount = text(p, "strAccount");
    return vc;
  });
  ui.registerScreen("HVInputNewPassWordViewController", [](const Json::Value& p) {
    auto vc = std::make_shared<HVInputNewPassWordViewController>();
    vc->userName = text(p, "userName");
    vc->verificationCode = text(p, "verificationCode");
    return vc;
  });
  ui.registerScreen("HVBindNewViewController", [](const Json::Value& p) {
    auto vc = std::make_shared<HVBindNewViewController>();
    vc->isBindingPhone = flag(p, "isBindingPhone");
    return vc;
  });
  ui.registerScreen("HVBindNewTwoViewController", [](const Json::Value& p) {
    auto vc = std::make_shared<HVBindNewTwoViewController>();
    vc->userName = text(p, "userName");
    vc->isBindingPhone = flag(p, "isBindingPhone");
    return vc;
  });
  ui.registerScreen("HVBindingViewController", [](const Json::Value& p) {
    auto vc = std::make_shared<HVBindingViewController>();
    vc->isBindingPhone = flag(p, "isBindingPhone");
    return vc;
  });
  ui.registerScreen("HVMyServiceViewController",
                    [](const Json::Value&) { return std::make_shared<HVMyServiceViewController>(); });
  ui.registerScreen("UserInfoViewController",
                    [](const Json::Value&) { return std::make_shared<UserInfoViewController>(); });
}
