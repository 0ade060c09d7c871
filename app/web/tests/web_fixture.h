// What the web, help, about, log and cache tests share: a signed-in user "13900000001" with English texts and a
// stored session, the web services on loopback (the other and account services, the web-page host), recorded
// screens made by class name, a navigation controller above a plain root page on the virtual main loop, the
// toasts shown, and a waiter for the web engine, which runs on its own thread.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertView.h"
#include "app/web/OutsidePackages.h"
#include "app/web/WebServices.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/stand_ins.h"
#include "platform/uikit/alert.h"
#include "platform/uikit/progress_hud.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace webtest {

inline constexpr const char* kUser = "13900000001";
inline const std::vector<std::pair<std::string, std::string>> kHtml = {{"Content-Type", "text/html; charset=utf-8"}};

class WebTest : public tk::UIKitTest {
 protected:
  WebTest() {
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject(kUser, web::kUser);
    d.setObject("en", web::kLanguages);
    d.setBool(true, web::kNetCon);
    for (const char* key : {web::kOtherService, web::kAccountService}) d.setObject(host(), key);
    AccountSessionStore::setUserSession("sid 1/2");
    web::Services::reset();
    web::settings() = web::Settings();
    web::chat::Client::shared().reset();
    tv::services::resetStandIns();
    auto& s = web::Services::shared();
    account.ownPageHost = host();
    s.accountSettings = [this] { return account; };
    s.makeScreen = [this](const std::string& name, const Json::Value& params) -> std::shared_ptr<UIViewController> {
      made.push_back(name);
      return std::make_shared<ShellNamedScreen>(name, params);
    };
    s.toast = [this](const std::string& text) { toasts.push_back(text); };
    s.random32 = [this] { return ++randoms; };
    root = std::make_shared<UIViewController>();
    nav = DEMONavigationController::withRoot(root);
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
  }
  ~WebTest() override {
    for (const auto& user : users) HVDatabaseHelper::sqliteEngine().delRecordFromUserInfo(user);
    for (auto& a : tk::findAll<QLAlertView>(window())) a->hide();
    for (auto& a : UIAlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(0, false);
    nav.reset();
    root.reset();
    ProgressHUD::dismiss();
    runUntilIdle();
    web::Services::reset();
    web::settings() = web::Settings();
    tv::services::resetStandIns();
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(server.port()); }
  std::string url(const std::string& path) const { return server.url(path); }

  void push(const std::shared_ptr<UIViewController>& vc) {
    nav->pushViewController(vc, false);
    runUntilIdle();
  }
  // Runs the main loop until `done` (bounded); the web engine may take seconds of real time to start.
  bool waitFor(const std::function<bool()>& done, int rounds = 12) {
    for (int i = 0; i < rounds && !done(); ++i) foundation().runUntil(done, 5000);
    runUntilIdle();
    return done();
  }
  bool toasted(const std::string& text) const { return std::find(toasts.begin(), toasts.end(), text) != toasts.end(); }
  long requestsTo(const std::string& path) {
    long n = 0;
    for (const auto& r : server.requests()) n += r.path == path;
    return n;
  }
  std::vector<tk::HttpServer::Request> requestsOf(const std::string& path) {
    std::vector<tk::HttpServer::Request> out;
    for (const auto& r : server.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  // A file below Documents with `bytes` bytes.
  std::string writeDocument(const std::string& relative, size_t bytes, char fill = 'x') {
    const std::string path = tv::sandbox::documents() + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, fill);
    return path;
  }
  // A column of the user-information row of `user` (the row is made when missing).
  void userInfo(const std::string& user, const std::string& column, const std::string& value) {
    auto& db = HVDatabaseHelper::sqliteEngine();
    if (!db.queryNameFromUserInfo(user)) {
      db.addRecordToUserInfoTable(user);
      users.push_back(user);
    }
    db.setUserInfo(user, column, value);
  }
  std::vector<std::string> stack() const {
    std::vector<std::string> names;
    for (const auto& vc : nav->viewControllers()) names.push_back(web::screenName(vc));
    return names;
  }

  tk::HttpServer server;
  std::shared_ptr<UIViewController> root;
  std::shared_ptr<DEMONavigationController> nav;
  std::vector<std::string> made;
  std::vector<std::string> users;  // user rows made by the test, deleted after it
  std::vector<std::string> toasts;
  uint32_t randoms = 1000;
  // The account screens' settings the pages read, here the test's own.
  web::Services::AccountSettings account;
};

}  // namespace webtest
