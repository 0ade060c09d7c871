// The banner header of the mainland-China edition, its links (the session id only to this application's own
// hosts over https), the native advert's slot in the advert list, and the pull cycle.
#include <gtest/gtest.h>

#include <atomic>

#include "app/home/tests/home_fixture.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/PELLIXIntModel.h"
#include "app/shell/QLKImageHelper.h"
#include "platform/foundation/bundle.h"

namespace {

using hometest::device;
using hometest::HomeTest;

class BannerTest : public HomeTest {
 protected:
  void SetUp() override {
    Json::Value list(Json::arrayValue);
    list.append(device("AB1", "1", "2023-01-01 00:00:00"));
    serveDevices(list);
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject("zh-Hans", "languages");
    d.setBool(true, "isInChina");
    PELLIXIntModel::sharedInstance().setShowAdScroll(true);
  }
  void TearDown() override { PELLIXIntModel::sharedInstance().setShowAdScroll(false); }
  static Json::Value adverts(int n) {
    Json::Value list(Json::arrayValue);
    for (int i = 0; i < n; ++i) {
      Json::Value e(Json::objectValue);
      e["pic"] = "http://127.0.0.1:9/pic" + std::to_string(i) + ".png";
      e["link"] = "https://ads.example/" + std::to_string(i);
      list.append(e);
    }
    return list;
  }
  std::shared_ptr<ShellNamedScreen> top() {
    return std::dynamic_pointer_cast<ShellNamedScreen>(nav->topViewController());
  }
};

// At 375 points the header is W / 2.57 + 30 high with the banner W / 2.57 high at y 15; with three stored
// adverts the banner shows their addresses online and the stored pictures offline (the second slot is the
// native advert's picture).
TEST_F(BannerTest, TheHeaderShowsTheAdvertsOnlineOrTheStoredPictures) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject(adverts(3), "adObject");
  d.setInteger(3, "adNum");
  d.setBool(true, "netCon");
  showHome();
  auto header = home->tableview->tableHeaderView();
  ASSERT_TRUE(header && home->topAdMapView);
  EXPECT_NEAR(header->frame().size.height, 175.9, 0.05);
  EXPECT_NEAR(home->topAdMapView->frame().size.height, 145.9, 0.05);
  EXPECT_DOUBLE_EQ(home->topAdMapView->frame().origin.y, 15);
  auto entries = [](const HVTopAdMapView& v) {
    std::vector<std::string> out;
    for (const auto& e : *v.imageArray) out.push_back(std::get<std::string>(e));
    return out;
  };
  const auto shown = entries(*home->topAdMapView);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[2], "http://127.0.0.1:9/pic2.png");

  d.setBool(false, "netCon");
  home->setHeadView();
  const auto stored = entries(*home->topAdMapView);
  ASSERT_EQ(stored.size(), 3u);
  auto& images = QLKImageHelper::shareQlkImageHelper();
  EXPECT_EQ(stored[0], images.getImagePahtFromFold("adImage0"));
  EXPECT_EQ(stored[1], images.getImagePahtFromFold("adViewURL"));
  EXPECT_EQ(stored[2], images.getImagePahtFromFold("adImage2"));
}

// A banner link gets the session id only when it is an https page of a host this application uses, after "&"
// when it already has a query; the debug notice never shows the session id.
TEST_F(BannerTest, TheSessionIdGoesOnlyToOwnHostsOverHttps) {
  auto& d = NSUserDefaults::standardUserDefaults();
  const std::string own = d.stringForKey("otherService");
  Json::Value list(Json::arrayValue);
  for (const std::string& link :
       std::vector<std::string>{"https://" + own + "/page?x=1", "http://" + own + "/page", "https://ads.example/p"}) {
    Json::Value e(Json::objectValue);
    e["link"] = link;
    e["sid"] = true;
    list.append(e);
  }
  d.setObject(list, "adObject");
  d.setInteger(3, "adNum");
  d.setBool(true, "logDebug");
  showHome();
  const std::string expected[] = {"https://" + own + "/page?x=1&sid=sid-1", "http://" + own + "/page",
                                  "https://ads.example/p"};
  for (int i = 0; i < 3; ++i) {
    home->hVTopAdMapViewDidSelectItemAtIndex(*home->topAdMapView, i);
    runUntilIdle();
    auto page = top();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->name, "HVBannerWebViewController");
    EXPECT_EQ(page->params["indexUrl"].asString(), expected[i]) << i;
    EXPECT_EQ(page->params["type"].asInt(), 3);
    for (const auto& h : tk::findAll<ProgressHUDView>(window())) {
      const std::string text = h->label() ? h->label()->text() : "";
      EXPECT_EQ(text.find("sid-1"), std::string::npos);
    }
    nav->popViewControllerAnimated(false);
  }
}

// The native advert takes the second slot (the first of an empty list) and later loads replace it; a failed
// load changes nothing.
TEST_F(BannerTest, TheNativeAdvertTakesItsSlotOnce) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject(adverts(3), "adObject");
  d.setInteger(3, "adNum");
  showHome();
  Json::Value one(Json::arrayValue);
  one.append(Json::Value(Json::objectValue));
  home->nativeAdsLoaded(Json::Value(Json::arrayValue), true);
  runUntilIdle();
  EXPECT_EQ(d.objectForKey("adObject").size(), 3u);
  EXPECT_FALSE(home->isAdViewShow);
  for (int load = 0; load < 2; ++load) {
    home->nativeAdsLoaded(one, false);
    runUntilIdle();
    const Json::Value list = d.objectForKey("adObject");
    ASSERT_EQ(list.size(), 4u) << load;
    EXPECT_EQ(list[1]["pic"].asString(), "tupian");
    EXPECT_EQ(list[2]["link"].asString(), "https://ads.example/1");
  }
  EXPECT_TRUE(home->isAdViewShow);
  d.setObject(Json::Value(Json::arrayValue), "adObject");
  d.setInteger(0, "adNum");
  for (int load = 0; load < 2; ++load) {
    home->nativeAdsLoaded(one, false);
    runUntilIdle();
    ASSERT_EQ(d.objectForKey("adObject").size(), 1u);
  }
}

// The first pull ends after 1.9 s, a second one 1.5 s after it started; the list status refresh follows each
// pull by a second (the screen's first one only counts); one advert-list answer rebuilds the header once per pull.
TEST_F(BannerTest, ThePullCycleAndTheHeaderRebuiltOncePerPull) {
  // The second pull's list refresh is held until that pull has ended: a list answered during a pull ends it a
  // second after the answer instead, so an answer that came back at an unknown moment would move the end.
  // The flag is shared with the route, which the service's threads may still answer after this body ends.
  auto holdList = std::make_shared<std::atomic<bool>>(false);
  Json::Value list(Json::arrayValue);
  list.append(device("AB1", "1", "2023-01-01 00:00:00"));
  web.route("GET", "/group/defaultDevices", [holdList, body = hometest::json(list)](const tk::HttpServer::Request&) {
    tk::HttpServer::Response r = tk::webOk(body);
    r.stall = holdList->load();
    return r;
  });
  showHome();
  const auto listRequests = [&] { return queriesTo("/group/defaultDevices").size(); };
  const size_t asked = listRequests();
  home->headerRefreshingData();
  EXPECT_TRUE(home->isPull);
  EXPECT_FALSE(home->tableview->isUserInteractionEnabled());
  runForMs(1850);
  EXPECT_TRUE(home->isPull);
  runForMs(100);
  EXPECT_FALSE(home->isPull);
  EXPECT_TRUE(home->tableview->isUserInteractionEnabled());
  EXPECT_EQ(listRequests(), asked);
  *holdList = true;
  home->headerRefreshingData();
  runForMs(1000);
  // The request is in flight, so the clock stands while it reaches the service.
  EXPECT_TRUE(runUntil([&] { return listRequests() == asked + 1; }));
  runForMs(450);
  EXPECT_TRUE(home->isPull);
  runForMs(100);
  EXPECT_FALSE(home->isPull);
  // The held list, answered after the pull's end, does not start it again.
  web.releaseStalled();
  EXPECT_TRUE(runUntil([&] { return foundation().loop().externalWork() == 0; }));
  runForMs(2000);
  EXPECT_FALSE(home->isPull);

  auto before = home->tableview->tableHeaderView();
  home->refreshHeadView();
  auto rebuilt = home->tableview->tableHeaderView();
  EXPECT_NE(before, rebuilt);
  home->refreshHeadView();
  EXPECT_EQ(rebuilt, home->tableview->tableHeaderView());
}

}  // namespace
