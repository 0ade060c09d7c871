// What the cloud screens share: the page address of a purchase or my-cloud page, the status record read from
// replies of any shape, the recording switch call and the membership cards' kinds and dialogs.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <fstream>

#include "app/cloud/CloudCommon.h"
#include "app/cloud/CloudSettings.h"
#include "app/cloud/tests/cloud_fixture.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"

namespace cloudtest {
namespace {

using Common = CloudTest;

TEST_F(Common, PageAddressAddsTheEncodedSessionOnlyForConfiguredHosts) {
  const std::string h = host();
  cloud::settings().ownPageHost = "pages.example";
  const std::string sid = "sid-1%20%26x";
  const struct {
    std::string url, want;
  } cases[] = {
      {"http://" + h + "/b?a=1", "http://" + h + "/b?a=1&sid=" + sid + "&version=new"},
      // No query: one is started instead of an "&" that would join the path.
      {"http://" + h + "/b", "http://" + h + "/b?sid=" + sid + "&version=new"},
      {"http://" + h + "/b?", "http://" + h + "/b?sid=" + sid + "&version=new"},
      {"http://" + h + "/b?a=1#top", "http://" + h + "/b?a=1&sid=" + sid + "&version=new#top"},
      {"https://pages.example/pay?x=2", "https://pages.example/pay?x=2&sid=" + sid + "&version=new"},
      {"HTTP://PAGES.EXAMPLE:80/pay", "HTTP://PAGES.EXAMPLE:80/pay?sid=" + sid + "&version=new"},
      // Any other host gets no session: not a look-alike, a user part or another port.
      {"http://evil.example/b?a=1", "http://evil.example/b?a=1&version=new"},
      {"http://" + h + ".evil.example/b", "http://" + h + ".evil.example/b?version=new"},
      {"http://" + h + "@evil.example/b", "http://" + h + "@evil.example/b?version=new"},
      {"http://pages.example:8080/b", "http://pages.example:8080/b?version=new"},
      {"javascript:alert(1)", "javascript:alert(1)?version=new"},
  };
  for (const auto& c : cases) EXPECT_EQ(cloud::pageAddress(c.url), c.want) << c.url;
}

TEST_F(Common, StatusRecordReadsValuesOfAnyShape) {
  Json::Value d;
  d["status"] = "3";
  d["csPay"] = true;
  d["deadLineDate"] = "forever";
  d["timeInterval"] = 7;
  d["saveDuration"] = Json::Value(Json::arrayValue);
  auto s = cloud::readCloudStatus(d);
  EXPECT_EQ(s.status, 3);
  EXPECT_EQ(s.csPay, 1);
  EXPECT_EQ(s.timeInterval, "7");
  EXPECT_EQ(s.saveDuration, "");
  EXPECT_EQ(cloud::dueLineText(s.deadLineDate), NSLocalizedString("cloud_free"));
  EXPECT_EQ(cloud::dueLineText(""), "");
  EXPECT_EQ(cloud::dueLineText("2030-01-01"), "Service ends on 2030-01-01");
  // Not a record at all: everything empty, status 0.
  auto none = cloud::readCloudStatus(Json::Value("oops"));
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.deadLineDate, "");
  EXPECT_EQ(cloud::statusTextKey(4), "");
}

// Hostile numbers: a status or kind beyond a long or a real beyond any integer is the missing value, and the
// days of protection are a whole count from 0 up (anything else shows as none).
TEST_F(Common, StatusRecordKeepsHostileNumbersInTheirDomain) {
  const struct {
    const char* reply;
    long status;
    std::string days;
  } cases[] = {
      {R"({"status":18446744073709551615,"timeInterval":18446744073709551615})", 0, ""},
      {R"({"status":9223372036854775808,"timeInterval":1e300})", 0, ""},
      {R"({"status":1e300,"timeInterval":-3})", 0, ""},
      {R"({"status":"2","timeInterval":"30"})", 2, "30"},
      {R"({"status":1,"timeInterval":[7]})", 1, ""},
  };
  for (const auto& c : cases) {
    Json::Value d;
    Json::Reader().parse(c.reply, d);
    const auto s = cloud::readCloudStatus(d);
    EXPECT_EQ(s.status, c.status) << c.reply;
    EXPECT_EQ(s.timeInterval, c.days) << c.reply;
  }
  EXPECT_EQ(cloud::intOf(Json::Value(Json::UInt64(18446744073709551615ull)), -1), -1);
  EXPECT_EQ(cloud::intOf(Json::Value(-1e300), -1), -1);
  EXPECT_EQ(cloud::intOf(Json::Value("12"), -1), 12);
}

TEST_F(Common, CardKindsNameTheirSitesAndIcons) {
  const struct {
    long kind;
    const char *site, *icon;
  } cases[] = {{1, "videoCard_aiqiyi", "icon_aiqiyi"},
               {4, "videoCard_aiqiyi", "icon_aiqiyi"},
               {7, "videoCard_aiqiyi", "icon_aiqiyi"},
               {2, "videoCard_youku", "icon_youku"},
               {6, "videoCard_youku", "icon_youku"},
               {8, "videoCard_youku", "icon_youku"},
               {3, "videoCard_mgtv", "icon_MTV"},
               {5, "videoCard_tencent", "icon_tencentVideo"},
               {9, "videoCard_tencent", "icon_tencentVideo"},
               {0, "", ""},
               {10, "", ""},
               {-1, "", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(cloud::siteNameKey(c.kind), c.site) << c.kind;
    EXPECT_EQ(cloud::siteIcon(c.kind), c.icon) << c.kind;
  }
}

TEST_F(Common, SwitchCallSendsTheDeviceAndTheWantedState) {
  reply("/csManage/csManage/csSwitch.do", Json::Value(Json::objectValue));
  bool done = false, went = true;
  cloud::sendCloudSwitch(
      *camera, 1,
      [&](bool goToUrl, const std::string&) {
        done = true;
        went = goToUrl;
      },
      [] { FAIL() << "the call failed"; });
  ASSERT_TRUE(runUntil([&] { return done; }));
  // No goToUrl in the reply reads as NO.
  EXPECT_FALSE(went);
  auto q = queries("/csManage/csManage/csSwitch.do");
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0], (Query{{"sid", kSession}, {"deviceGuid", kCamera}, {"status", "1"}, {"deviceType", "ipc"}}));
  EXPECT_TRUE(hudGone());
  // A goToUrl of another type than a boolean is read as the platform reads it.
  Json::Value r;
  r["goToUrl"] = "YES";
  r["url"] = 5;
  reply("/csManage/csManage/csSwitch.do", r);
  done = false;
  std::string url;
  cloud::sendCloudSwitch(
      *camera, 0,
      [&](bool goToUrl, const std::string& u) {
        done = true;
        went = goToUrl;
        url = u;
      },
      [] {});
  ASSERT_TRUE(runUntil([&] { return done; }));
  EXPECT_TRUE(went);
  EXPECT_EQ(url, "5");
  EXPECT_EQ(queries("/csManage/csManage/csSwitch.do").back().at("status"), "0");
}

TEST_F(Common, CopyTipTellsTheSiteOrAPlainNameOutsideTheKinds) {
  auto tip = cloud::copyTipContent(4, true);
  EXPECT_TRUE(tk::findByText(tip, "Open iQIYI to use it"));
  EXPECT_TRUE(tk::findByText(tip, NSLocalizedString("videoCard_copy_success3")));
  auto unknown = cloud::copyTipContent(0, false);
  EXPECT_TRUE(tk::findByText(unknown, "Open the video site to use it"));
  EXPECT_FALSE(tk::findByText(unknown, NSLocalizedString("videoCard_copy_success3")));
}

TEST_F(Common, StorefrontSettingsComeFromTheServersFileAndTheGatewayIsHttps) {
  const std::string path = foundation().scratch("settings") + "/servers.json";
  auto write = [&](const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
    std::string error;
    return cloud::applySettingsFile(path, error);
  };
  ASSERT_TRUE(write(R"({"storefrontClientId":"0123456789abcdef01","storefrontClientSecret":"s3cret",)"
                    R"("storefrontGateway":"https://gw.example:8443","rewardVideoPlacementId":"77"})"));
  EXPECT_EQ(cloud::settings().storefrontClientId, "0123456789abcdef01");
  EXPECT_EQ(cloud::settings().storefrontClientSecret, "s3cret");
  EXPECT_EQ(cloud::settings().storefrontGateway, "https://gw.example:8443");
  EXPECT_EQ(cloud::settings().rewardVideoPlacementId, "77");
  // The secret never goes over plain HTTP, except to the machine itself; a refused file changes nothing.
  EXPECT_FALSE(write(R"({"storefrontGateway":"http://gw.example"})"));
  EXPECT_FALSE(write(R"({"storefrontGateway":"https://gw.example/path"})"));
  EXPECT_FALSE(write(R"({"storefrontClientSecret":7})"));
  EXPECT_EQ(cloud::settings().storefrontGateway, "https://gw.example:8443");
  EXPECT_TRUE(write(R"({"storefrontGateway":"http://127.0.0.1:9000"})"));
  std::string error;
  EXPECT_FALSE(cloud::applySettingsFile(foundation().scratch("settings"), error));  // a folder, not a file
  // The web services' addresses follow the HTTPS setting the shipped application turns on.
  NSUserDefaults::standardUserDefaults().setBool(true, "webServiceHTTPS");
  EXPECT_EQ(cloud::serviceURL("deviceService", "/csManage/csDetail.do"), "https://" + host() + "/csManage/csDetail.do");
}

}  // namespace
}  // namespace cloudtest
