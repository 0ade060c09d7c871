// What the add-device tests share: test check constants and family account, a loopback device service that
// records what it was asked, the scanner in a navigation controller on a fresh key window, on the virtual
// main loop, and finders for what the pages pushed and showed.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/adddevice/code/AddDeviceCode.h"
#include "app/adddevice/code/HVAddDeviceQRCoderViewController.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/HVBackView.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/base/crypto.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/capture.h"
#include "platform/uikit/progress_hud.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace addtest {

inline constexpr const char* kSuffix = "t5Xq9Lw";           // 7 characters
inline constexpr const char* kPrefix = "k2J8vQ0pR7sT4uW1";  // 16 characters
inline constexpr const char* kFamilyUser = "family-user";
inline constexpr const char* kFamilyPassword = "family-pass";

// A product code with a correct check (written here from the layout, not by the parser).
inline std::string product(const std::string& twelve, const std::string& type, char method, char style) {
  const std::string head = twelve + type + method + style;
  return head + "-" + tv::md5Hex(head + kSuffix).substr(0, 6);
}
inline std::string numberCode(const std::string& number) { return number + "-" + tv::md5Hex(kPrefix + number); }

inline std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

inline std::string decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size()) {
      out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

inline std::map<std::string, std::string> queryOf(const std::string& query) {
  std::map<std::string, std::string> out;
  size_t at = 0;
  while (at < query.size()) {
    size_t amp = query.find('&', at);
    if (amp == std::string::npos) amp = query.size();
    const std::string item = query.substr(at, amp - at);
    const size_t eq = item.find('=');
    out[decode(item.substr(0, eq))] = eq == std::string::npos ? "" : decode(item.substr(eq + 1));
    at = amp + 1;
  }
  return out;
}

class SettingsScope {
 public:
  SettingsScope() : saved_(addcode::settings()) {
    addcode::settings() = {kSuffix, kPrefix, kFamilyUser, kFamilyPassword};
  }
  ~SettingsScope() { addcode::settings() = saved_; }

 private:
  addcode::Settings saved_;
};

class AddDevTest : public tk::UIKitTest {
 protected:
  AddDevTest() {
    auto& d = NSUserDefaults::standardUserDefaults();
    const std::string host = "127.0.0.1:" + std::to_string(web.port());
    d.setObject(host, "deviceService");
    d.setObject(host, "otherService");
    d.setBool(true, "netCon");
    d.setObject("en", "languages");
    AccountSessionStore::setUserSession("sid-1");
    app = std::make_shared<AppDelegate>();
    AppDelegate::setShared(app);
    app->currentNetStatus = 0;  // on Wi-Fi with the internet
    HVDeviceManager::sharedInstance()->needAddDevice = false;
    tv::media::setCameraSource(true, true);
  }
  ~AddDevTest() override {
    if (auto back = HVBackView::shareBackView()) back->removeFromSuperview();
    scanner.reset();
    nav.reset();
    root.reset();
    ProgressHUD::dismiss();
    runUntilIdle();
    AppDelegate::setShared(nullptr);
    HVDeviceManager::deviceManagerDealloc();
    tv::media::setCameraSource(false, false);
  }

  // Shows `page` above a plain root in a fresh navigation controller, laid out.
  template <class T>
  std::shared_ptr<T> push(const std::shared_ptr<T>& page) {
    root = std::make_shared<UIViewController>();
    nav = DEMONavigationController::withRoot(root);
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
    nav->pushViewController(page, false);
    runUntilIdle();
    return page;
  }
  std::shared_ptr<HVAddDeviceQRCoderViewController> showScanner(const Json::Value& params = Json::Value()) {
    scanner = HVAddDeviceQRCoderViewController::make(params);
    return push(scanner);
  }
  // A code as the camera hands it over.
  void read(const std::string& code) {
    AVCaptureMetadataOutput out;
    scanner->captureOutputDidOutputMetadataObjects(out, {{AVMetadataObjectTypeQRCode, code}});
    settle();
  }
  // Runs the loop until the requests this test sent to its service are answered and handled.
  void settle() {
    const std::string mine = "127.0.0.1:" + std::to_string(web.port());
    auto idle = [&] {
      for (const auto& [command, url] : HVAFNetWorkingHelp::sharedAFNetWorking().requestDict())
        if (url.find(mine) != std::string::npos) return false;
      return true;
    };
    // Real time passes for the loopback replies; the virtual clock stays where the test put it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      runUntilIdle();
      if (idle() || std::chrono::steady_clock::now() > limit) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    runUntilIdle();
  }
  std::string top() const { return nav ? shellScreenName(nav->topViewController()) : ""; }
  Json::Value topParams() const {
    auto named = nav ? std::dynamic_pointer_cast<ShellNamedScreen>(nav->topViewController()) : nullptr;
    return named ? named->params : Json::Value();
  }
  // Whether a toast (or any shown label) reads the text of `key`.
  bool shows(const std::string& key) const {
    const std::string text = NSLocalizedString(key);
    auto hud = ProgressHUD::shared();
    if (hud && hud->label && hud->label->text() == text && hud->hud && !hud->hud->isHidden() && hud->hud->alpha() > 0)
      return true;
    for (const auto& h : tk::findAll<ProgressHUDView>(window()))
      for (const auto& l : tk::findAll<UILabel>(h))
        if (l->text() == text) return true;
    return tk::findByText(window(), text) != nullptr;
  }
  std::vector<std::map<std::string, std::string>> asked(const std::string& path) {
    std::vector<std::map<std::string, std::string>> out;
    for (const auto& r : web.requests())
      if (r.path == path) out.push_back(queryOf(r.query));
    return out;
  }
  void serve(const std::string& path, tk::HttpServer::Response r) { web.route("GET", path, std::move(r)); }

  SettingsScope checks;
  tk::HttpServer web;
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<UIViewController> root;
  std::shared_ptr<DEMONavigationController> nav;
  std::shared_ptr<HVAddDeviceQRCoderViewController> scanner;
};

}  // namespace addtest
