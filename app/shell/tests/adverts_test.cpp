// Switch list and advert descriptions against a loopback "other" web service.
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/QLKImageHelper.h"
#include "app/shell/tests/shell_fixture.h"
#include "testkit/account/fake_web_services.h"

using namespace shelltest;

namespace {

// Drives the app delegate's fetch methods against a loopback HTTP server and checks what each
// reply leaves in the user defaults, the delegate's fields and the fixture's log. A test sets a
// route, calls one delegate method, then calls settle() before it looks at results, because
// replies are handled asynchronously. The defaults are the meeting point: fetches write advert
// data there, and the start advert view reads it back from there. The last test feeds seven
// handlers replies of the wrong JSON types and passes as long as nothing throws and each request
// finishes.
class AdvertsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    pointServiceAt(server, "otherService");
    make();
  }
  // Runs until the helper has no request in flight (the reply has been handled).
  void settle() {
    // Call this after the delegate method, not before: with no request pending the condition
    // already holds and it returns at once. A timeout fails the test, but ASSERT_TRUE returns from
    // this helper alone, so the calling test carries on with its next line.
    ASSERT_TRUE(foundation().runUntil([] { return HVAFNetWorkingHelp::sharedAFNetWorking().requestDict().empty(); }));
  }
  // GoogleTest builds a new fixture for each test, so routes and the recorded requests start empty
  // every time.
  tk::HttpServer server;
};

TEST_F(AdvertsTest, SwitchList) {
  struct Case {
    const char* data;
    // Expected openHiSiConnect: a non-zero hs_link gives true, a reply without the key also gives
    // true, and a zero gives false even when it arrives as the string "0".
    bool hisi;
  } cases[] = {{R"([{"hs_link":2}])", true}, {R"([{"other":1}])", true}, {R"([{"hs_link":"0"}])", false}};
  for (const auto& c : cases) {
    server.route("GET", "/otherManage/getAllSwitch.do", tk::webOk(c.data));
    delegate->getAllSwitch();
    settle();
    EXPECT_EQ(delegate->openHiSiConnect, c.hisi) << c.data;
  }
  // Setting the same path again replaces the reply used by the loop above. The settings are spread
  // over separate array entries, so the handler has to look through the whole array instead of
  // reading one object.
  server.route("GET", "/otherManage/getAllSwitch.do",
               tk::webOk(R"([{"getAllAdPower":{"splashPlatform":2}},{"get_tf":{"ts":"http://t/f"}},)"
                         R"({"pellix_ads_ids":{"adPlaceSplash":"1234567890123456"}}])"));
  auto& d = NSUserDefaults::standardUserDefaults();
  // A leftover from an earlier reply. The new pellix_ads_ids names adPlaceSplash but not
  // adPlaceLive, so the old id must be removed, not kept.
  d.setObject("old", "adPlaceLive");
  delegate->getAllSwitch();
  settle();
  EXPECT_EQ(d.integerForKey("splashPlatform"), 2);
  EXPECT_EQ(d.stringForKey("get_tfUrl"), "http://t/f");
  EXPECT_EQ(d.stringForKey("adPlaceSplash"), "1234567890123456");
  EXPECT_TRUE(d.objectForKey("adPlaceLive").isNull());
  // The latest recorded request is the one just settled; its query must carry the app type and a
  // ran parameter.
  const auto r = server.requests().back();
  EXPECT_NE(r.query.find("appType=1"), std::string::npos);
  EXPECT_NE(r.query.find("ran="), std::string::npos);
}

TEST_F(AdvertsTest, SplashAdvertVersion) {
  auto& d = NSUserDefaults::standardUserDefaults();
  // The language setting zh-Hans becomes "ch", both as the prefix of the stored keys and as the
  // language parameter of the query.
  d.setObject("zh-Hans", "languages");
  // Stored as the integer 7 while the reply sends the string "7"; the two must compare as equal.
  // With the version unchanged, the refresh flag is cleared although the reply says refresh 1, and
  // the URL is still stored.
  d.setInteger(7, "ch_adVersion");
  d.setBool(true, "ch_adRefresh");
  server.route("GET", "/otherManage/getAdsURL.do", tk::webOk(R"({"url":"http://a/p.png","version":"7","refresh":1})"));
  delegate->getADUrl();
  settle();
  EXPECT_EQ(d.stringForKey("ch_adUrl"), "http://a/p.png");
  EXPECT_TRUE(d.objectForKey("ch_adRefresh").isNull());
  // Version 8 differs from the stored 7, so this time the version is replaced and the refresh flag
  // is set.
  server.route("GET", "/otherManage/getAdsURL.do", tk::webOk(R"({"url":"http://a/q.png","version":"8","refresh":1})"));
  delegate->getADUrl();
  settle();
  EXPECT_EQ(d.stringForKey("ch_adVersion"), "8");
  EXPECT_TRUE(d.boolForKey("ch_adRefresh"));
  EXPECT_NE(server.requests().back().query.find("language=ch"), std::string::npos);
}

TEST_F(AdvertsTest, BannersAreSortedAndTheirPicturesStoredByIndex) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setBool(true, "UserLoginStatus");
  // Three pictures of different widths tell the stored files apart.
  for (int w : {3, 1, 2}) {
    tk::HttpServer::Response png;
    const auto bytes = tv::renderViewToPNG(std::make_shared<UIView>(CGRectMake(0, 0, w, 1)), 1);
    png.body.assign(bytes.begin(), bytes.end());
    png.headers = {{"Content-Type", "image/png"}};
    server.route("GET", "/pic" + std::to_string(w) + ".png", png);
  }
  auto pic = [&](int w) { return server.url("/pic" + std::to_string(w) + ".png"); };
  // The entries arrive as c (adNo 3), a (adNo "1") and b (adNo 1). Sorting must treat the string
  // and the number as the same value and keep tied entries in reply order, which gives a, b, c.
  const std::string list = R"({"AdsList":[{"adNo":3,"pic":")" + pic(3) + R"(","id":"c"},)" + R"({"adNo":"1","pic":")" +
                           pic(1) + R"(","id":"a"},)" + R"({"adNo":1,"pic":")" + pic(2) +
                           R"(","id":"b"}],"version":"1"})";
  server.route("GET", "/otherManage/getAdsList.do", tk::webOk(list));
  delegate->getListADUrl();
  settle();
  const Json::Value stored = d.arrayForKey("adObject");
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0]["id"].asString(), "a");
  EXPECT_EQ(stored[1]["id"].asString(), "b");
  EXPECT_EQ(stored[2]["id"].asString(), "c");
  EXPECT_EQ(d.integerForKey("adNum"), 3);
  EXPECT_TRUE(has(log, "home.refreshHeadView"));
  auto& images = QLKImageHelper::shareQlkImageHelper();
  // settle() covers the list request; the pictures get a wait of their own because they may be
  // stored later.
  ASSERT_TRUE(foundation().runUntil([&] { return images.getSaveDefaultImage("adImage2").has_value(); }));
  // Index i follows the sorted list, not the reply: adImage0 is a's picture, 1 wide, adImage1 is
  // b's, 2 wide, and adImage2 is c's, 3 wide.
  const int widths[] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(
        foundation().runUntil([&] { return images.getSaveDefaultImage("adImage" + std::to_string(i)).has_value(); }));
    auto picture = UIImage::imageWithData(*images.getSaveDefaultImage("adImage" + std::to_string(i)));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size().width, widths[i]) << i;
  }

  // An empty list is a valid answer that clears the banners: the stored array becomes empty and
  // the count 0.
  server.route("GET", "/otherManage/getAdsList.do", tk::webOk(R"({"AdsList":[],"version":"2"})"));
  delegate->getListADUrl();
  settle();
  EXPECT_EQ(d.arrayForKey("adObject").size(), 0u);
  EXPECT_EQ(d.integerForKey("adNum"), 0);
}

TEST_F(AdvertsTest, StartAdvertOncePerLaunch) {
  auto& d = NSUserDefaults::standardUserDefaults();
  server.route("GET", "/otherManage/getAdsList.do", tk::webOk(R"({"AdsList":[{"adNo":1,"link":"l"}],"version":"4"})"));
  delegate->getStartADUrl();
  settle();
  EXPECT_EQ(d.dictionaryForKey("startADDict")["link"].asString(), "l");
  EXPECT_EQ(d.stringForKey("startADVersion"), "4");
  // The second call must add nothing to this count, since the start advert is fetched once per
  // launch.
  const size_t sent = server.requests().size();
  delegate->getStartADUrl();
  settle();
  EXPECT_EQ(server.requests().size(), sent);
  // Resetting the flag stands in for a new launch and lets the next call send a request. Its empty
  // list then removes both the stored advert and its version.
  delegate->getADStart = false;
  server.route("GET", "/otherManage/getAdsList.do", tk::webOk(R"({"AdsList":[],"version":"5"})"));
  delegate->getStartADUrl();
  settle();
  EXPECT_TRUE(d.objectForKey("startADDict").isNull());
  EXPECT_TRUE(d.objectForKey("startADVersion").isNull());
}

TEST_F(AdvertsTest, BannerSwitchAndWebPages) {
  auto& d = NSUserDefaults::standardUserDefaults();
  server.route("GET", "/csManage/csShowAds.do", tk::webOk(R"({"show":1})"));
  delegate->getBoolShowBannerAd();
  settle();
  EXPECT_TRUE(d.boolForKey("BoolShowBannerAd"));
  // An error reply dismisses the progress display and leaves the earlier setting as it was, so
  // BoolShowBannerAd stays true.
  server.route("GET", "/csManage/csShowAds.do", tk::webError("\"500\"", "busy"));
  delegate->getBoolShowBannerAd();
  settle();
  EXPECT_TRUE(has(log, "hud.dismiss"));
  EXPECT_TRUE(d.boolForKey("BoolShowBannerAd"));
  // Each webKind becomes a defaults key holding its wz address. The middle entry has no webKind,
  // and the faq entry after it must still be stored.
  server.route("GET", "/otherManage/getwzList.do",
               tk::webOk(R"([{"webKind":"help","wz":"http://h"},{"wz":"x"},{"webKind":"faq","wz":"http://f"}])"));
  delegate->getWeb();
  settle();
  EXPECT_EQ(d.stringForKey("help"), "http://h");
  EXPECT_EQ(d.stringForKey("faq"), "http://f");
}

// These tests put the advert straight into the defaults, so they need no server.
class StartAdvertViewTest : public ShellTest {};

TEST_F(StartAdvertViewTest, ShownOnceClosedOrTapped) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setBool(true, "everLaunched");
  loggedIn();
  launch();
  delegate->gotoMainViewController();
  Json::Value ad;
  ad["pic"] = "";
  ad["link"] = "https://example.org/ad";
  d.setObject(ad, "startADDict");
  d.setObject("9", "startADVersion");
  // Not on a device's access point.
  net->ssid = "IPC-3";
  delegate->showStartAdView();
  EXPECT_FALSE(delegate->StartAdView);
  net->ssid = "home";
  delegate->showStartAdView();
  ASSERT_TRUE(delegate->StartAdView);
  EXPECT_EQ(delegate->window->subviews().back(), delegate->StartAdView);
  // Hiding keeps the view object; the next showStartAdView() must make that same advert visible
  // again. closeStartAD(), by contrast, releases it, and a later show in the same launch brings
  // nothing back.
  delegate->hiddenAdView(true);
  delegate->showStartAdView();
  EXPECT_FALSE(delegate->StartAdView->isHidden());
  delegate->closeStartAD();
  delegate->showStartAdView();
  EXPECT_FALSE(delegate->StartAdView);

  // A new launch shows it again; a tap opens its page and retires that version.
  delegate->showADAlert = false;
  delegate->showStartAdView();
  ASSERT_TRUE(delegate->StartAdView);
  delegate->clickStartAd();
  EXPECT_FALSE(delegate->StartAdView);
  EXPECT_EQ(topName(delegate), "HVWebViewController");
  // The key is "startAD" followed by the stored version, here "9", so an advert with another
  // version would have a key of its own.
  EXPECT_TRUE(d.boolForKey("startAD9"));
  // With the per-launch flag cleared again, what keeps the advert away now is the startAD9 mark.
  delegate->showADAlert = false;
  delegate->showStartAdView();
  EXPECT_FALSE(delegate->StartAdView);
}

}  // namespace

// Whatever JSON type a server puts where a handler expects another, the handler reads it as absent and the
// application goes on: no reply value may throw or convert out of range.
TEST_F(AdvertsTest, EveryReplyHandlerTakesValuesOfEveryJsonType) {
  // The numbers include values no integer type can hold, such as 1e300, and 18446744073709551615,
  // which fits an unsigned 64-bit integer but not a signed one.
  const char* values[] = {"null",
                          "true",
                          "0",
                          "-7",
                          "1e300",
                          "-1e300",
                          "18446744073709551615",
                          "\"text\"",
                          "\"\"",
                          "[]",
                          "{}",
                          R"([null,true,1e300,"s",[],{}])"};
  const char* keys[] = {
      "hvVisit",     "getAllAdPower", "get_tf",  "pellix_ads_ids", "hs_link", "open", "platform", "splashPlatform",
      "ts",          "url",           "version", "refresh",        "AdsList", "adNo", "pic",      "webKind",
      "wz",          "show",          "mail",    "nickName",       "phone",   "push", "userId",   "ringOffTime",
      "access_token"};
  // Each value yields five replies: bare, under all keys of one object, in an array, nested one
  // level down, and inside AdsList. Twelve values make 60 replies, and seven handlers make 420
  // requests.
  std::vector<std::string> replies;
  for (const char* v : values) {
    std::string object = "{";
    // The string starts as "{", so a size above 1 means a key is already there and a comma is
    // needed.
    for (const char* k : keys) object += std::string(object.size() > 1 ? "," : "") + "\"" + k + "\":" + v;
    object += "}";
    replies.push_back(v);
    replies.push_back(object);
    replies.push_back("[" + object + "," + v + "]");
    // Nested one level: the objects a handler opens inside an entry.
    replies.push_back("[{\"hvVisit\":" + object + ",\"getAllAdPower\":" + object + "},{\"AdsList\":[" + object + "," +
                      v + "]}]");
    // Several entries in one list make a handler that sorts by adNo compare the odd values with
    // each other.
    replies.push_back("{\"AdsList\":[" + object + "," + v + "," + object + "]}");
  }
  struct Handler {
    const char* path;
    void (AppDelegate::*call)();
  } handlers[] = {
      {"/otherManage/getAllSwitch.do", &AppDelegate::getAllSwitch},
      {"/otherManage/getAdsURL.do", &AppDelegate::getADUrl},
      {"/otherManage/hvAdPower.do", &AppDelegate::getAdViewUrl},
      {"/otherManage/getAdsList.do", &AppDelegate::getListADUrl},
      {"/otherManage/getwzList.do", &AppDelegate::getWeb},
      {"/csManage/csShowAds.do", &AppDelegate::getBoolShowBannerAd},
      {"/accountManage/accountrequireInfo.do", &AppDelegate::getUserInfo},
  };
  // SetUp() redirects otherService; the account information request needs accountService pointed
  // at the same server.
  pointServiceAt(server, "accountService");
  NSUserDefaults::standardUserDefaults().setBool(true, "UserLoginStatus");
  for (const Handler& h : handlers) {
    for (const std::string& reply : replies) {
      // A failure inside the loop is reported with the path and the reply that caused it.
      SCOPED_TRACE(std::string(h.path) + " " + reply);
      server.route("GET", h.path, tk::webOk(reply));
      ((*delegate).*h.call)();
      // Waiting here makes sure the reply is handled before the next round replaces the route.
      settle();
    }
  }
}
