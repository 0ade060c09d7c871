// A fixture for the account screens: the UI kit's fixture, a fresh database, the account screens' outside
// services recorded into a log (screens opened by name are named stand-ins unless the test registers the real
// ones), and a loopback web service the hosts point at, whose routes each test scripts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/account/AccountLayout.h"
#include "app/account/AccountServices.h"
#include "app/account/HVLoginViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/shell/tests/fresh_state.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/core/call_log.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace acctest {

using tk::countOf;
using tk::has;
using tk::Log;

class AccountTest : public tk::UIKitTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shelltest::freshRequestsAndDatabase());
    acc::Services::reset();
    // The application's bar look, which its navigation controller sets once for the process: every test starts
    // with it, whichever ran first.
    auto& look = UINavigationBar::appearance();
    look.barTintColor = UIColor::whiteColor();
    look.titleColor = UIColor::colorWithRed(50 / 255.0, 54 / 255.0, 58 / 255.0, 1);
    look.titleFont = UIFont::systemFontOfSize(18);
    auto& s = acc::Services::shared();
    s.setLoginDelegate = [this](std::shared_ptr<QLKAccountloginDelegate> d) {
      loginDelegate = d;
      log.push_back("acc.setLogin");
    };
    s.online = [this](const std::string& u, const std::string& p, const std::string& t) {
      log.push_back("acc.online " + u + "|" + p + "|" + t);
      return onlineResult;
    };
    s.logout = [this] {
      log.push_back("acc.exit");
      return 0;
    };
    s.mediaResetUsername = [this](const std::string& u) {
      std::lock_guard<std::mutex> lock(mediaLock);
      mediaUser = u;
    };
    s.downLoadDNS = [this] { log.push_back("app.downLoadDNS"); };
    s.initAccountSDK = [this] { log.push_back("app.initAccountSDK"); };
    s.getBoolShowBannerAd = [this] { log.push_back("app.bannerAd"); };
    s.gotoMainViewController = [this] { log.push_back("app.main"); };
    s.loadCodeTimer = [this](const std::string& sec, const std::string& user, bool reg) {
      log.push_back("app.codeTimer " + sec + " " + user + " " + (reg ? "1" : "0"));
    };
    s.releaseCodeTimer = [this] { log.push_back("app.releaseCodeTimer"); };
    s.reloadHosts = [this] { log.push_back("xml.reload"); };
    s.toast = [this](const std::string& t) { log.push_back("toast " + t); };
    s.track = [this](const std::string& e, const Json::Value&) { log.push_back("track " + e); };
    s.makeScreen = [this](const std::string& name, const Json::Value& params) -> std::shared_ptr<UIViewController> {
      if (factory)
        if (auto vc = factory(name, params)) return vc;
      return std::make_shared<ShellNamedScreen>(name, params);
    };
    s.exitProcess = [this](int status) { log.push_back("exit " + std::to_string(status)); };
    s.random32 = [this] { return nextRandom++; };
    s.signing.multiplier = 131;
    s.signing.modulus = 97;
    s.signing.mask = 0x5a3c96;
    s.signing.salt = "tvTest-010";
    auto& d = NSUserDefaults::standardUserDefaults();
    std::string host = web.url("").substr(7);
    if (!host.empty() && host.back() == '/') host.pop_back();
    d.setObject(host, "accountService");
    d.setObject(host, "deviceService");
    d.setBool(true, "netCon");
    d.setBool(true, "downloadDNS");
    d.setObject("en", "languages");
    notes_ = NSNotificationCenter::defaultCenter().addObserverForName(
        "", NotificationObject(), [this](const NSNotification& n) {
          if (n.name.rfind("UI", 0) != 0 && n.name.rfind("QL", 0) != 0) log.push_back("post " + n.name);
        });
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter().removeObserver(notes_);
    ProgressHUD::dismiss();
    HVLoginViewController::resetShared();
    acc::Services::reset();
    window()->setRootViewController(nullptr);
    runUntilIdle();
    HVDatabaseHelper::sqliteEngine().closeDB();
  }

  // The login page at the root of a navigation controller in the window.
  std::shared_ptr<HVLoginViewController> showLogin() {
    auto login = HVLoginViewController::shareLoginVC();
    nav = DEMONavigationController::withRoot(login);
    window()->setRootViewController(nav);
    runUntilIdle();
    window()->layoutIfNeeded();
    return login;
  }
  void show(const std::shared_ptr<UIViewController>& vc) {
    nav = DEMONavigationController::withRoot(vc);
    window()->setRootViewController(nav);
    runUntilIdle();
    window()->layoutIfNeeded();
  }
  // Waits (bounded) until the web service has read `count` requests and their replies have run.
  void settle(size_t count) {
    ASSERT_TRUE(web.waitForRequests(count));
    foundation().runUntil([] { return HVAFNetWorkingHelp::sharedAFNetWorking().requestDict().empty(); });
    runUntilIdle();
  }
  // The page on top of the stack, when it is the shell's stand-in of screen `name`; null (and a failure) otherwise.
  std::shared_ptr<ShellNamedScreen> topScreen(const std::string& name) {
    auto named = std::dynamic_pointer_cast<ShellNamedScreen>(nav->topViewController());
    const bool right = named && named->name == name;
    EXPECT_TRUE(right) << "the top page is not " << name;
    return right ? named : nullptr;
  }
  std::vector<tk::HttpServer::Request> requestsTo(const std::string& path) {
    std::vector<tk::HttpServer::Request> out;
    for (auto& r : web.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  void type(const std::string& text) {
    tk::TouchInjector touch(window());
    for (char c : text) touch.type(std::string(1, c));
  }

  Log log;
  tk::HttpServer web;
  std::shared_ptr<UINavigationController> nav;
  std::shared_ptr<QLKAccountloginDelegate> loginDelegate;
  std::function<std::shared_ptr<UIViewController>(const std::string&, const Json::Value&)> factory;
  int onlineResult = 0;
  std::mutex mediaLock;
  std::string mediaUser;  // guarded by mediaLock (set on a global queue)
  uint32_t nextRandom = 4242;

 private:
  std::shared_ptr<NSNotificationObserver> notes_;
};

}  // namespace acctest
