#include "app/account/AccountServices.h"

#include <json/reader.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "BizAccSDK/Account.h"
#include "BizAccSDK/HVXMLHelp.h"
#include "app/account/HVChangeNicknameViewController.h"
#include "app/account/HVLoginViewController.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/Base64Helper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/settings_file.h"
#include "platform/foundation/http.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/view_controller.h"
#include "sdk/QLKNimbrelSDK.h"

namespace acc {

void askAccountExists(const std::string& account, std::function<void(bool exists)> answered,
                      std::function<void(const HVNetError&)> failed) {
  Json::Value params(Json::objectValue);
  params["account"] = account;
  const std::string path = "/accountManage/accountisExist.do";
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kAccountService, path), path, params,
      [answered = std::move(answered)](const Json::Value& data) {
        answered(safe::objectForKey(data, "isExist").isString() && safe::text(data, "isExist") == "true");
      },
      std::move(failed));
}

int32_t Signing::mix(int32_t nonce) const {
  if (modulus == 0) return 0;
  const uint32_t product = uint32_t(nonce) * uint32_t(multiplier);
  return int32_t((product + uint32_t(nonce % modulus)) ^ uint32_t(mask));
}

std::string Signing::sign(const std::string& account, const std::string& code, int32_t nonce) const {
  return Base64Helper::md5HexDigest(account + code + std::to_string(mix(nonce)) + salt);
}

bool Signing::read(const Json::Value& v) {
  for (const char* k : {"multiplier", "modulus", "mask"})
    if (!safe::objectForKey(v, k).isInt()) return false;
  if (!safe::objectForKey(v, "salt").isString() || safe::integer<int>(v, "modulus") == 0) return false;
  multiplier = safe::integer<int>(v, "multiplier").value_or(0);
  modulus = safe::integer<int>(v, "modulus").value_or(0);
  mask = safe::integer<int>(v, "mask").value_or(0);
  salt = safe::text(v, "salt").value_or("");
  return true;
}

namespace {
Services defaults() {
  Services s;
  s.setLoginDelegate = [](std::shared_ptr<QLKAccountloginDelegate> d) {
    Account::sharedAccountHelper().setAccLoginDelegate(std::move(d));
  };
  s.online = [](const std::string& u, const std::string& p, const std::string& t) {
    return Account::sharedAccountHelper().BizAccOnline(u, p, t);
  };
  s.logout = [] { return Account::sharedAccountHelper().BizAccExit(); };
  s.mediaResetUsername = [](const std::string& u) { QLKNimbrelSDK::shareQLKNimbrelSDK()->deviceMediaResetUsername(u); };
  s.stopHelp = [] { QLKNimbrelSDK::shareQLKNimbrelSDK()->stopHelp(); };
  s.setMTU = [](int mtu) { return QLKNimbrelSDK::shareQLKNimbrelSDK()->setMTUWithValue(mtu); };
  s.enableHelp = [] { QLKNimbrelSDK::shareQLKNimbrelSDK()->enableHelp(); };
  s.downLoadDNS = [] {
    if (auto app = AppDelegate::shared()) app->downLoadDNS();
  };
  s.initAccountSDK = [] {
    if (auto app = AppDelegate::shared()) app->initAccountSDK();
  };
  s.getBoolShowBannerAd = [] {
    if (auto app = AppDelegate::shared()) app->getBoolShowBannerAd();
  };
  s.gotoMainViewController = [] {
    if (auto app = AppDelegate::shared()) app->gotoMainViewController();
  };
  s.loadCodeTimer = [](const std::string& seconds, const std::string& user, bool isRegister) {
    if (auto app = AppDelegate::shared()) app->loadVerificationCodeTimerWithSeconds(seconds, user, isRegister);
  };
  s.releaseCodeTimer = [] {
    if (auto app = AppDelegate::shared()) app->releaseVerificationCodeTimer();
  };
  s.reloadHosts = [] { HVXMLHelp::sharedInstance().GetXMLData(); };
  s.showLoginRoot = [] {
    auto app = AppDelegate::shared();
    if (app && app->window)
      app->window->setRootViewController(DEMONavigationController::withRoot(HVLoginViewController::shareLoginVC()));
  };
  s.storefrontLogout = [] {
    if (auto app = AppDelegate::shared()) app->ui().storefrontLogout();
  };
  s.deviceNumbers = [] {
    std::vector<std::string> numbers;
    for (const auto& [number, device] : HVDeviceManager::sharedInstance()->devDict)
      numbers.push_back(device ? device->deviceGuid : number);
    return numbers;
  };
  s.setNicknameDelegate = [](const std::shared_ptr<UIViewController>&, const std::shared_ptr<changeNicknameDelegte>&) {
  };
  s.toast = [](const std::string& text) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text); };
  s.track = [](const std::string& event, const Json::Value& properties) {
    if (auto app = AppDelegate::shared()) app->ui().track(event, properties);
  };
  s.makeScreen = [](const std::string& name, const Json::Value& params) -> std::shared_ptr<UIViewController> {
    auto app = AppDelegate::shared();
    auto vc = app ? app->ui().makeScreen(name, params) : nullptr;
    return vc ? vc : std::make_shared<ShellNamedScreen>(name, params);
  };
  s.exitProcess = [](int status) { std::exit(status); };
  s.random32 = [] {
    static std::random_device device;
    return uint32_t(device());
  };
  return s;
}
}  // namespace

Services& Services::shared() {
  static Services s = defaults();
  return s;
}

void Services::reset() { shared() = defaults(); }

bool applySettingsFile(const std::string& path, std::string& error) {
  Json::Value root;
  if (!tv::uikit::readSettingsFile(path, root, error)) return false;
  if (root.isNull()) return true;
  Services next = Services::shared();
  if (safe::hasKey(root, "accountSigning") && !next.signing.read(safe::objectForKey(root, "accountSigning"))) {
    error = path + ": \"accountSigning\" wants integers multiplier, modulus (not 0) and mask, and a text salt";
    return false;
  }
  for (const auto& [key, slot] : {std::pair<const char*, std::string*>{"privacyHost", &next.privacyHost},
                                  {"loginProbeAddress", &next.probeAddress}}) {
    if (!safe::hasKey(root, key)) continue;
    if (!safe::objectForKey(root, key).isString()) {
      error = path + ": \"" + key + "\" wants a text";
      return false;
    }
    *slot = safe::text(root, key).value_or("");
  }
  for (const auto& [key, slot] : {std::pair<const char*, std::string*>{"storefrontClientId", &next.storefrontClientId},
                                  {"storefrontClientSecret", &next.storefrontClientSecret},
                                  {"ownPageHost", &next.ownPageHost}}) {
    if (!safe::hasKey(root, key)) continue;
    if (!safe::objectForKey(root, key).isString()) {
      error = path + ": \"" + key + "\" wants a text";
      return false;
    }
    *slot = safe::text(root, key).value_or("");
  }
  // The store's user-centre page: the storefront's page host and the shop's alias, both of the web pages' section.
  if (const Json::Value& w = safe::objectForKey(root, "webPages"); w.isObject()) {
    for (const char* key : {"storefrontPageHost", "storeUserCenterAlias"})
      if (safe::hasKey(w, key) && !safe::objectForKey(w, key).isString()) {
        error = path + ": \"webPages\" member \"" + key + "\" wants a text";
        return false;
      }
    const std::string host = safe::text(w, "storefrontPageHost").value_or("");
    const std::string alias = safe::text(w, "storeUserCenterAlias").value_or("");
    if (!host.empty() && !alias.empty()) {
      Json::Value query(Json::objectValue);
      query["alias"] = alias;
      next.storeUserCenterAddress = tv::http::URLWithQuery("https://" + host + "/v2/showcase/usercenter", query);
    }
  }
  if (safe::hasKey(root, "logViewerCodes")) {
    const Json::Value& list = safe::objectForKey(root, "logViewerCodes");
    next.logViewerCodes.clear();
    for (const auto& code : safe::elements(list))
      if (code.isString()) next.logViewerCodes.push_back(safe::text(code).value_or(""));
    if (!list.isArray() || next.logViewerCodes.size() != list.size()) {
      error = path + ": \"logViewerCodes\" wants a list of texts";
      return false;
    }
  }
  Services::shared() = std::move(next);
  return true;
}

int randomBetween(int a, int b) {
  const uint32_t span = uint32_t(int64_t(b) - a + 1);
  return span == 0 ? a : int(int64_t(a) + Services::shared().random32() % span);
}

}  // namespace acc
