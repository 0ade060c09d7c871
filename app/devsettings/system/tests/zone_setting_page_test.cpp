// The time-zone setting page: the zone row by family, a chosen zone sent by each family's command, the relay
// write read back, the connect-library reply writing the cache, and a 1002 reply replacing it.
#include <gtest/gtest.h>

#include "app/devsettings/system/HVIPCTurnTimeZoneSettingViewController.h"
#include "app/devsettings/system/HVTimeZoneSettingViewController.h"
#include "app/devsettings/system/tests/devsystem_fixture.h"

namespace {

using settingstest::parse;
using settingstest::relayReply;
using systemtest::SystemTest;

class ZoneSettingPage : public SystemTest {
 protected:
  std::shared_ptr<HVTimeZoneSettingViewController> open(const std::string& number, const std::string& constyle) {
    page = std::make_shared<HVTimeZoneSettingViewController>();
    page->deviceModel = camera(number, constyle);
    push(page);
    return page;
  }
  void choose(int position) {
    NSUserDefaults::standardUserDefaults().setInteger(position, "zone");
    NSNotificationCenter::defaultCenter().postNotificationName("changeZone");
  }
  std::shared_ptr<HVTimeZoneSettingViewController> page;
};

TEST_F(ZoneSettingPage, AClassicZoneGoesAsRemoteOperationAndTheParameterSetReplacesTheCache) {
  cache("AB100001", parse(R"({"timezone":8,"other":1})"));
  open("AB100001", "0");
  EXPECT_EQ(page->zoneText(), NSLocalizedString("HomeTimeZone_5"));
  choose(4);
  EXPECT_EQ(sdk->countPrefix("remote"), 0);
  choose(12);
  EXPECT_EQ(sdk->count("remote 1 1018 0"), 1);
  sdk->textData.lock()->nbrNetWorkHelpTextChatCallBack(1, 1002, parse(R"({"timezone":"0"})"));
  runUntilIdle();
  EXPECT_EQ(devsettings::cachedParams("AB100001"), parse(R"({"timezone":"0"})"));
  EXPECT_EQ(page->zoneText(), NSLocalizedString("HomeTimeZone_13"));
}

TEST_F(ZoneSettingPage, ARelayZoneIsWrittenWithTheTimeRecordAndReadBack) {
  open("13435GARAGEW", "3");
  EXPECT_EQ(sys->calls(), std::vector<std::string>{"dev_gtime 1"});
  auto relay = sdk->relay.lock();
  relay->VTLSetDevcieCallBack(relayReply("dev_gtime", parse(R"({"tz":"+08:00","tminfo":{"year":2024}})")), 1);
  runUntilIdle();
  EXPECT_EQ(page->zoneText(), "UTC+08:00");
  sys->clear();
  choose(27);
  EXPECT_TRUE(sys->calls().empty());
  choose(23);
  ASSERT_EQ(sys->count("dev_stime"), 1);
  EXPECT_EQ(parse(sys->last("dev_stime").substr(12)), parse(R"({"tz":"+05:45","tminfo":""})"));
  relay->VTLSetDevcieCallBack(relayReply("dev_stime", Json::Value()), 1);
  runUntilIdle();
  EXPECT_EQ(sys->count("dev_gtime"), 1);
}

TEST_F(ZoneSettingPage, AConnectLibraryReplyStoresTheZoneUnderTheFamilysKey) {
  struct Case {
    const char *number, *key;
  } cases[] = {{"C100005", "nTimeZone"}, {"HV100003", "timezone"}};
  for (const auto& c : cases) {
    cache(c.number, parse(R"({"nTimeZone":5})"));
    open(c.number, "1");
    EXPECT_EQ(page->zoneText(), NSLocalizedString("HomeTimeZone_8"));
    choose(20);
    EXPECT_EQ(sdk->count("op 1 1037 -8"), 1);
    Json::Value ok(Json::objectValue);
    ok["result"] = 1;
    sdk->textData.lock()->turnNetWorkHelpTextChatCallBack(1, 1037, ok);
    runUntilIdle();
    EXPECT_EQ(devsettings::cachedParams(c.number)[c.key], "-8") << c.number;
    nav->popViewControllerAnimated(false);
    sdk->clear();
  }
  // No answer: the indicator closes with the error after the limit.
  cache("HV100003", parse(R"({"nTimeZone":5})"));
  open("HV100003", "1");
  choose(0);
  runForMs(11500);
  EXPECT_TRUE(toasted("error_streamCat"));
}

}  // namespace

namespace {

class TurnZoneSettingPage : public systemtest::SystemTest {};

TEST_F(TurnZoneSettingPage, AChosenZoneGoesByNumberAndARefusalKeepsTheRow) {
  cache("HV100003", settingstest::parse(R"({"timezone":5})"));
  auto page = std::make_shared<HVIPCTurnTimeZoneSettingViewController>();
  page->deviceModel = camera("HV100003", "1");
  push(page);
  EXPECT_EQ(page->zoneText(), NSLocalizedString("HomeTimeZone_8"));
  auto choose = [&](int p) {
    NSUserDefaults::standardUserDefaults().setInteger(p, "zone");
    NSNotificationCenter::defaultCenter().postNotificationName("changeZone");
  };
  choose(7);
  EXPECT_TRUE(sdk->calls().empty());
  choose(0);
  EXPECT_EQ(sdk->count("direct 1 1037 12 0 HV100003"), 1);
  Json::Value refused(Json::objectValue);
  refused["result"] = 0;
  sdk->textData.lock()->turnNetWorkHelpTextChatCallBack(1, 1037, refused);
  runUntilIdle();
  EXPECT_TRUE(toasted("error_streamCat"));
  EXPECT_EQ(page->zoneText(), NSLocalizedString("HomeTimeZone_8"));
  choose(0);
  Json::Value ok(Json::objectValue);
  ok["result"] = 1;
  sdk->textData.lock()->turnNetWorkHelpTextChatCallBack(1, 1037, ok);
  runUntilIdle();
  EXPECT_EQ(page->zoneText(), NSLocalizedString("HomeTimeZone_1"));
  EXPECT_EQ(devsettings::cachedParams("HV100003")["timezone"], "12");
}

}  // namespace
