// The store tab: the storefront login through the gateway (what it sends for each kind of account row), the
// hand-over of its token before the shop page loads, a failed login, the storefront's notices, the back button,
// sharing and the logout when the page goes. The shop page runs in the platform's web view.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "app/cloud/CloudSettings.h"
#include "app/cloud/HVStoreViewController.h"
#include "app/cloud/tests/cloud_fixture.h"
#include "app/shell/DEMOTableBarViewController.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/shell/PELLIXIntModel.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/stand_ins.h"
#include "platform/uikit/window.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/uikit/golden.h"

namespace cloudtest {
namespace {

constexpr const char* kLogin = "/youzan/login";
constexpr const char* kLogout = "/youzan/logout";
constexpr const char* kId = "0123456789abcdef01";
constexpr const char* kSecret = "00112233445566778899aabbccddeeff";

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

class Store : public CloudTest {
 protected:
  Store() {
    auto& s = cloud::settings();
    s.storefrontClientId = kId;
    s.storefrontClientSecret = kSecret;
    s.storefrontGateway = "http://" + host();
    // The shop's pages (white, so a picture does not depend on when the web view draws them); the start page notes
    // whether the token had been handed over when it was asked for.
    for (const char* path : {"/shop/index", "/shop/item"})
      web.route("GET", path, [seen = tokenBeforeShop, path](const tk::HttpServer::Request&) {
        if (std::string(path) == "/shop/index") *seen = long(tv::services::storefront().callCount("syncToken"));
        return tk::webRaw(200, "text/html",
                          std::string("<html><head><title>") + (std::string(path) == "/shop/index" ? "Shop" : "Item") +
                              "</title></head><body></body></html>");
      });
    defaults().setObject("zh-Hans", "languages");
    defaults().setBool(true, "isInChina");
    defaults().setObject("http://" + host() + "/shop/index", "mall");
    PELLIXIntModel::sharedInstance().setShowStore(true);
  }
  ~Store() override { PELLIXIntModel::sharedInstance().setShowStore(false); }

  // The gateway's login reply with the storefront's token and cookie.
  void acceptLogin() {
    Json::Value token;
    token["access_token"] = "tok-1";
    token["cookie_key"] = "shop_cookie";
    token["cookie_value"] = "v-1";
    reply(kLogin, token);
  }

  void account(const char* phone, const char* mail, const char* userId) {
    auto& db = HVDatabaseHelper::sqliteEngine();
    db.addRecordToUserInfoTable("demo");
    for (const auto& [column, value] : {std::pair{"phone", phone}, {"mail", mail}, {"userId", userId}})
      if (value) db.setUserInfo("demo", column, value);
  }
  // The main tab bar as the shell builds it: the store page is its second tab, loaded while the bar is built.
  void buildTabs() {
    tabs = std::make_shared<DEMOTableBarViewController>(
        [this](const std::string& name, const Json::Value& p) -> std::shared_ptr<UIViewController> {
          auto vc = ui->makeScreen(name, p);
          return vc ? vc : std::make_shared<ShellNamedScreen>(name, p);
        });
    window()->setRootViewController(tabs);
    tabs->view();
    runUntilIdle();
    store = HVStoreViewController::shareStoreVC();
  }
  void selectTab(long i) {
    tabs->setSelectedIndex(i);
    tabs->tabBarControllerDidSelectViewController(*tabs, tabs->selectedViewController());
    runUntilIdle();
  }
  bool shopLoaded(int64_t limitMs = 20000) {
    return runUntil([&] { return store->loadSuccess && foundation().loop().externalWork() == 0; }, limitMs);
  }
  std::shared_ptr<DEMOTableBarViewController> tabs;
  std::shared_ptr<HVStoreViewController> store;
  // Shared with the server's threads, which may answer the web view after the test has ended.
  std::shared_ptr<std::atomic<long>> tokenBeforeShop = std::make_shared<std::atomic<long>>(-1);
};

TEST_F(Store, LogsInThenLoadsTheShopWithTheTokenHandedOver) {
  acceptLogin();
  account("13800000000", "a@b.example", "U-1");
  buildTabs();
  ASSERT_TRUE(waitForQueries(kLogin, 1));
  EXPECT_EQ(queries(kLogin)[0], (Query{{"client_id", kId},
                                       {"client_secret", kSecret},
                                       {"open_user_id", "U-1"},
                                       {"nick_name", "HVI_13800000000"},
                                       {"telephone", "13800000000"}}));
  selectTab(1);
  ASSERT_TRUE(shopLoaded());
  EXPECT_GE(tokenBeforeShop->load(), 1);
  auto calls = tv::services::storefront().calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].method, "syncToken");
  EXPECT_EQ(calls[0].args["accessToken"].asString(), "tok-1");
  EXPECT_EQ(calls[0].args["cookieKey"].asString(), "shop_cookie");
  EXPECT_EQ(calls[0].args["cookieValue"].asString(), "v-1");
  ASSERT_TRUE(runUntil([&] { return store->title() == "Shop"; }));
  EXPECT_TRUE(store->isShow);
  EXPECT_TRUE(tabs->tabBar()->isHidden());
  EXPECT_FALSE(defaults().boolForKey("isHomeViewController"));
  EXPECT_EQ(events().back(), "tab_store_click userName=demo");
  ASSERT_TRUE(runUntil([&] { return hudGone(); }));
  runForMs(300);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cloud_store"));
}

TEST_F(Store, LoginSendsWhatTheAccountRowHas) {
  // Mail only: the nickname from the mail, no telephone.
  account(nullptr, "a@b.example", "U-1");
  EXPECT_EQ(HVStoreViewController::loginParameters(), [] {
    Json::Value p;
    p["client_id"] = kId;
    p["client_secret"] = kSecret;
    p["open_user_id"] = "U-1";
    p["nick_name"] = "HVI_a@b.example";
    return p;
  }());
  // No user id: the list ends after the client's id and secret.
  HVDatabaseHelper::sqliteEngine().delRecordFromUserInfo("demo");
  account("13800000000", nullptr, nullptr);
  const Json::Value p = HVStoreViewController::loginParameters();
  EXPECT_EQ(p.getMemberNames(), (std::vector<std::string>{"client_id", "client_secret"}));
}

TEST_F(Store, AnAccountWithoutPhoneOrMailLoadsNothing) {
  account(nullptr, nullptr, "U-1");
  buildTabs();
  selectTab(1);
  runForMs(2000);
  EXPECT_TRUE(queries(kLogin).empty());
  EXPECT_LT(tokenBeforeShop->load(), 0);  // the shop was never asked for
  EXPECT_FALSE(store->loadSuccess);
}

TEST_F(Store, FailedLoginStillLoadsTheShopAndToastsOnlyWhileShown) {
  account("13800000000", nullptr, "U-1");
  refuse(kLogin);
  // The first login runs while the bar is built, with the store hidden: no toast.
  buildTabs();
  ASSERT_TRUE(waitForQueries(kLogin, 1));
  runUntil([&] { return foundation().loop().externalWork() == 0; });
  runUntilIdle();
  EXPECT_FALSE(shows("登陆超时，请重试"));
  // The shop opens without the storefront login.
  ASSERT_TRUE(shopLoaded());
  EXPECT_EQ(tv::services::storefront().callCount("syncToken"), 0u);
  // A login that fails while the store is shown is told.
  selectTab(1);
  store->loginAndloadUrl(store->indexUrl);
  ASSERT_TRUE(waitForQueries(kLogin, 2));
  ASSERT_TRUE(runUntil([&] { return showsText(NSLocalizedString("登陆超时，请重试")); }));
}

TEST_F(Store, LoginNoticeLogsInAgainAndReloadsThePageThatAsked) {
  acceptLogin();
  account("13800000000", nullptr, "U-1");
  tv::services::storefront().script({"login"});
  buildTabs();
  selectTab(1);
  ASSERT_TRUE(shopLoaded());
  ASSERT_TRUE(waitForQueries(kLogin, 3));  // at build, at the appearance, and for the notice
  ASSERT_TRUE(runUntil([&] { return tv::services::storefront().callCount("syncToken") >= 3; }));
  EXPECT_EQ(store->linkStr, "http://" + host() + "/shop/index");
}

TEST_F(Store, BackOnTheFirstPageReturnsToThePreviousTabWhichGetsItsBarBack) {
  account("13800000000", nullptr, "U-1");
  buildTabs();
  selectTab(2);
  selectTab(1);
  ASSERT_TRUE(shopLoaded());
  EXPECT_TRUE(tabs->tabBar()->isHidden());
  store->BackClicked();
  runUntilIdle();
  EXPECT_EQ(tabs->selectedIndex(), 2);
  EXPECT_FALSE(store->isShow);
  EXPECT_FALSE(tabs->tabBar()->isHidden());
}

TEST_F(Store, ShareWaitsForATitle) {
  account(nullptr, nullptr, nullptr);
  buildTabs();
  selectTab(1);
  store->gotoShare();
  ASSERT_TRUE(runUntil([&] { return showsText("请等待页面加载完成后分享"); }, 10000));
  EXPECT_TRUE(hudShowing());
  // A ready notice hides the indicator and enables the share button.
  store->storefrontDidReceiveNotice(*store->webView, HVStorefrontWebView::kNoticeReady);
  EXPECT_TRUE(hudGone());
  EXPECT_TRUE(store->shareBtn && store->shareBtn->isEnabled());
}

TEST_F(Store, DroppingThePageLogsOutOfTheStorefront) {
  account("13800000000", nullptr, "U-1");
  buildTabs();
  ASSERT_TRUE(waitForQueries(kLogin, 1));
  window()->setRootViewController(nullptr);
  tabs.reset();
  store.reset();
  HVStoreViewController::storeVCDealloc();
  ASSERT_TRUE(waitForQueries(kLogout, 1));
  EXPECT_EQ(queries(kLogout)[0], (Query{{"client_id", kId}, {"client_secret", kSecret}, {"open_user_id", "U-1"}}));
  // The client secret is never part of an address (servers and proxies log those): the gateway's login and
  // logout carry it in a form body.
  size_t seen = 0;
  for (const auto& r : web.requests()) {
    EXPECT_EQ(r.target.find(kSecret), std::string::npos) << r.target;
    if (r.path != kLogin && r.path != kLogout) continue;
    ++seen;
    EXPECT_EQ(r.method, "POST") << r.path;
    EXPECT_EQ(r.header("content-type").rfind("application/x-www-form-urlencoded", 0), 0u) << r.path;
  }
  EXPECT_EQ(seen, 2u);
}

}  // namespace
}  // namespace cloudtest
