// A cloud alarm's video: the object-storage token call signed with the cloud signing salt, the clip's folder and
// name handed to the cloud player with the token's credentials, and no second opening while one is under way.
#include "app/alarm/tests/alarm_fixture.h"
#include "app/devices/HVAlarmModel.h"

namespace alarmtest {

namespace {

constexpr const char* kTokenPath = "/csManage/csManage/csGetObjTokenInfo.do";
constexpr const char* kSalt = "Sa1t-Cl0ud7";  // 11 printable characters, as the service's salt

class CloudToken : public AlarmTest {
 protected:
  CloudToken() {
    saltBefore = app->settings().cloudSignSalt;
    app->settings().cloudSignSalt = kSalt;
    web.route("GET", kTokenPath, [](const tk::HttpServer::Request&) {
      Json::Value data(Json::objectValue);
      data["endpoint"] = "store.test";
      data["keyId"] = "id-1";
      data["keySecret"] = "secret-1";
      data["bucketName"] = "bucket-1";
      data["token"] = "token-1";
      return tk::webOk(json(data));
    });
    serveList(Json::Value(Json::arrayValue));
    show();
  }
  ~CloudToken() override { app->settings().cloudSignSalt = saltBefore; }

  // Opens the video of a cloud alarm as the prompt's read-video button does.
  void readVideo(const std::string& dguid, const std::string& atype, const std::string& avd) {
    Json::Value a = alarmItem("c1", "2024-02-29 10:00:00", 1, atype, avd, "key-1");
    a["dguid"] = dguid;
    list->selectModel = HVAlarmModel::fromDictionary(a);
    list->playAlarmVideo();
  }
  std::shared_ptr<ShellNamedScreen> player() {
    return std::dynamic_pointer_cast<ShellNamedScreen>(nav->topViewController());
  }

  std::string saltBefore;
};

TEST_F(CloudToken, TheCallIsSignedAndThePlayerGetsTheClipsFolderAndNameWithTheCredentials) {
  const struct {
    const char* dguid;
    const char* atype;
    const char* avd;
    const char* sign;  // MD5 of kSalt, dguid and atype joined, in lower-case hex
    const char* url;
    const char* filename;
  } cases[] = {
      {"A123", "101", "a/b/c.m3u8", "ac9af71d165606c4ebc99c20d7125d60", "a/b", "c"},
      {"A123", "130", "c.m3u8", "49ea44d8319a11daaa94b709f599918f", "", "c"},
      {"B9", "102", "records/B9/clip1.m3u8", "3a6808791d11a8cab91bc206956b44f4", "records/B9", "clip1"},
      {"A123", "199", "x/y/clip.part.m3u8", "2ed0787a8f83cfde50640337a06e702a", "x/y", "clip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.avd);
    app->isPlay = false;
    const size_t before = asked(kTokenPath).size();
    readVideo(c.dguid, c.atype, c.avd);
    EXPECT_TRUE(app->isPlay);
    ASSERT_TRUE(runUntil([&] { return player() != nullptr; }));
    const auto calls = asked(kTokenPath);
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().at("sign"), c.sign);
    EXPECT_EQ(calls.back().at("deviceGuid"), c.dguid);
    EXPECT_EQ(calls.back().at("type"), c.atype);
    EXPECT_EQ(calls.back().at("sid"), "sid-1");
    const Json::Value& p = player()->params;
    EXPECT_EQ(player()->name, "QLKHLSPlayerViewController");
    EXPECT_EQ(p["url"].asString(), c.url);
    EXPECT_EQ(p["filename"].asString(), c.filename);
    EXPECT_EQ(p["nbrNum"].asString(), c.dguid);
    EXPECT_EQ(p["flowType"].asInt64(), std::atol(c.atype));
    EXPECT_EQ(p["access_host"].asString(), "store.test");
    EXPECT_EQ(p["access_id"].asString(), "id-1");
    EXPECT_EQ(p["access_key"].asString(), "secret-1");
    EXPECT_EQ(p["access_bucket"].asString(), "bucket-1");
    EXPECT_EQ(p["token"].asString(), "token-1");
    nav->popViewControllerAnimated(false);
    settle();
  }
}

TEST_F(CloudToken, ASecondReadVideoWhileOneOpensOrPlaysDoesNothingAndAFailureFreesIt) {
  readVideo("A123", "101", "a/b/c.m3u8");
  readVideo("A123", "101", "a/b/c.m3u8");  // while the token call is out
  ASSERT_TRUE(runUntil([&] { return player() != nullptr; }));
  readVideo("A123", "102", "a/b/d.m3u8");  // while the first clip plays
  settle();
  EXPECT_EQ(asked(kTokenPath).size(), 1u);
  EXPECT_EQ(player()->params["filename"].asString(), "c");
  nav->popViewControllerAnimated(false);
  settle();

  // A refused call frees the play flag, so the next read-video asks again.
  web.route("GET", kTokenPath, tk::webRaw(200, "application/json", R"({"root":{"result":"false"}})"));
  app->isPlay = false;  // the cloud player clears it when it leaves
  readVideo("A123", "101", "a/b/c.m3u8");
  settle();
  EXPECT_FALSE(app->isPlay);
  readVideo("A123", "101", "a/b/c.m3u8");
  settle();
  EXPECT_EQ(asked(kTokenPath).size(), 3u);
  EXPECT_FALSE(player()) << "no player without a token";
}

TEST_F(CloudToken, WithoutASaltNoCallGoesOutAndThePlayFlagIsFree) {
  app->settings().cloudSignSalt.clear();
  readVideo("A123", "101", "a/b/c.m3u8");
  settle();
  runForMs(500);
  EXPECT_TRUE(asked(kTokenPath).empty());
  EXPECT_FALSE(app->isPlay);
  EXPECT_FALSE(player());
}

}  // namespace

}  // namespace alarmtest
