#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/network_info.h"
#include "platform/foundation/sandbox.h"
#include "platform/services/device_identity.h"
#include "platform/services/location.h"
#include "platform/services/remote_push.h"
#include "platform/services/stand_ins.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/platform3/push_injector.h"

using tv::services::RemotePush;

namespace {

class Recorder : public RemoteNotificationDelegate {
 public:
  std::vector<Json::Value> payloads;
  std::vector<uint8_t> token;
  void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& t) override { token = t; }
  void didReceiveRemoteNotification(const Json::Value& p) override { payloads.push_back(p); }
};

class PushTest : public tk::FoundationTest {
 protected:
  void SetUp() override {
    RemotePush::setSocketPath(tv::sandbox::tmp() + "/push.sock");
    ASSERT_TRUE(RemotePush::shared().start());
  }
  void TearDown() override {
    RemotePush::shared().reset();
    RemotePush::setSocketPath("");
  }
  std::string path() { return RemotePush::socketPath(); }
};

TEST_F(PushTest, SocketIsOwnerOnly) {
  struct stat st {};
  ASSERT_EQ(::stat(path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(PushTest, PayloadBeforeLaunchBecomesLaunchOptionsLaterOnesReachDelegateInOrder) {
  EXPECT_EQ(tk::injectPush(path(), R"({"atype":"1","atime":"2024-01-01 10:00:00"})"), "ok");
  EXPECT_EQ(tk::injectPush(path(), R"({"n":2})"), "ok");
  Json::Value options = RemotePush::shared().launchOptions();
  ASSERT_TRUE(options.isObject());
  EXPECT_EQ(options[UIApplicationLaunchOptionsRemoteNotificationKey]["atype"].asString(), "1");

  auto delegate = std::make_shared<Recorder>();
  RemotePush::shared().finishLaunching(delegate);
  EXPECT_EQ(tk::injectPush(path(), R"({"n":3})"), "ok");
  ASSERT_TRUE(runUntil([&] { return delegate->payloads.size() == 2; }));
  EXPECT_EQ(delegate->payloads[0]["n"].asInt(), 2);
  EXPECT_EQ(delegate->payloads[1]["n"].asInt(), 3);
}

TEST_F(PushTest, HostileInputIsRefusedAndTheListenerGoesOn) {
  auto delegate = std::make_shared<Recorder>();
  RemotePush::shared().finishLaunching(delegate);
  struct Case {
    std::string bytes, answer;
  } cases[] = {
      {std::string(RemotePush::kMaxPayloadBytes + 1, ' '), "too-large"},
      {"{\"a\":\"" + std::string(5000, 'x') + "\"}", "too-large"},
      {"[1,2,3]", "bad-payload"},
      {"{\"a\":", "bad-payload"},
      {"", "bad-payload"},
      {std::string("{\"a\":1}\0junk", 12), "bad-payload"},
      {std::string(300, '[') + std::string(300, ']'), "bad-payload"},
  };
  for (auto& c : cases) EXPECT_EQ(tk::injectPush(path(), c.bytes), c.answer) << c.bytes.substr(0, 40);
  // Exactly at the limit is still taken.
  std::string atLimit = "{\"a\":\"" + std::string(RemotePush::kMaxPayloadBytes - 8, 'y') + "\"}";
  ASSERT_EQ(atLimit.size(), RemotePush::kMaxPayloadBytes);
  EXPECT_EQ(tk::injectPush(path(), atLimit), "ok");
  ASSERT_TRUE(runUntil([&] { return delegate->payloads.size() == 1; }));
  runUntilIdle();
  EXPECT_EQ(delegate->payloads.size(), 1u);
}

// Clients are served side by side: one that sends a byte now and then holds nobody else's push up, and is itself
// answered "timeout" once it has sent for longer than a client may, although it never went quiet for long.
TEST_F(PushTest, ASlowClientNeverHoldsAnotherBack) {
  auto delegate = std::make_shared<Recorder>();
  RemotePush::shared().finishLaunching(delegate);
  tk::PushConnection slow(path());
  ASSERT_TRUE(slow.connected());
  ASSERT_TRUE(slow.send("{"));
  EXPECT_EQ(tk::injectPush(path(), R"({"n":1})"), "ok");
  EXPECT_FALSE(slow.answered());  // still being read, not timed out to make room
  ASSERT_TRUE(runUntil([&] { return delegate->payloads.size() == 1; }));

  // A byte every 1.5 s of the process clock: never idle for the 2 s that end a silent client, but past the
  // 10 s any client has.
  int64_t sent = 0;
  while (!slow.answered() && sent < 12000) {
    ASSERT_TRUE(slow.send(" "));
    clock().advanceMs(1500);
    sent += 1500;
    EXPECT_EQ(tk::injectPush(path(), "{}"), "ok");
  }
  EXPECT_EQ(slow.answer(), "timeout");
  EXPECT_GE(sent, RemotePush::kClientMs);

  // A silent one goes after its idle time.
  tk::PushConnection silent(path());
  ASSERT_TRUE(silent.send("{"));
  clock().advanceMs(RemotePush::kIdleMs);
  EXPECT_EQ(silent.answer(), "timeout");
}

// Every place taken by clients that trickle a byte each 1.5 s (never idle long enough to be ended): a new push is
// still taken, in the place of the client that has been sending longest, which is answered "timeout". Only
// clients that all came a moment ago make a new one "busy".
TEST_F(PushTest, TricklingClientsInEveryPlaceDoNotShutOutANewPush) {
  auto delegate = std::make_shared<Recorder>();
  RemotePush::shared().finishLaunching(delegate);
  std::vector<std::unique_ptr<tk::PushConnection>> slow;
  for (size_t i = 0; i < RemotePush::kMaxClients; ++i) {
    slow.push_back(std::make_unique<tk::PushConnection>(path()));
    ASSERT_TRUE(slow.back()->connected());
    ASSERT_TRUE(slow.back()->send("{"));
  }
  EXPECT_EQ(tk::injectPush(path(), "{}"), "busy") << "all of them came just now";
  size_t taken = 0;
  for (int round = 0; round < 6; ++round) {
    for (auto& s : slow)
      if (!s->answered()) s->send(" ");
    clock().advanceMs(1500);
    EXPECT_EQ(tk::injectPush(path(), R"({"round":)" + std::to_string(round) + "}"), "ok") << "round " << round;
    ++taken;
  }
  ASSERT_TRUE(runUntil([&] { return delegate->payloads.size() == taken; }));
  size_t gaveWay = 0;
  for (auto& s : slow)
    if (s->answered()) {
      EXPECT_EQ(s->answer(), "timeout");
      ++gaveWay;
    }
  EXPECT_EQ(gaveWay, 1u) << "the longest-sending client made room once, and the room stayed for the pushes after";
}

TEST_F(PushTest, ReleasedDelegateIsNotCalledAndRestartKeepsTheSocketUsable) {
  auto delegate = std::make_shared<Recorder>();
  RemotePush::shared().finishLaunching(delegate);
  EXPECT_EQ(tk::injectPush(path(), "{}"), "ok");
  delegate.reset();
  runUntilIdle();
  RemotePush::shared().stop();
  EXPECT_EQ(tk::injectPush(path(), "{}"), "connect-failed");
  ASSERT_TRUE(RemotePush::shared().start());
  EXPECT_EQ(tk::injectPush(path(), "{}"), "ok");
}

TEST_F(PushTest, StartRefusesToReplaceAFileThatIsNotASocket) {
  RemotePush::shared().stop();
  { std::ofstream(path()) << "keep me"; }
  EXPECT_FALSE(RemotePush::shared().start());
  std::ifstream in(path());
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");
}

TEST_F(PushTest, TokenIs32BytesStableAcrossStartsAndOwnerOnly) {
  auto delegate = std::make_shared<Recorder>();
  RemotePush::shared().finishLaunching(delegate);
  RemotePush::shared().registerForRemoteNotifications();
  ASSERT_TRUE(runUntil([&] { return !delegate->token.empty(); }));
  EXPECT_EQ(delegate->token.size(), 32u);
  EXPECT_EQ(RemotePush::shared().deviceToken(), delegate->token);
  struct stat st {};
  ASSERT_EQ(::stat((tv::sandbox::applicationSupport() + "/push-token").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
  // A damaged token file is replaced by a fresh token.
  { std::ofstream(tv::sandbox::applicationSupport() + "/push-token") << "short"; }
  auto fresh = RemotePush::shared().deviceToken();
  EXPECT_EQ(fresh.size(), 32u);
  EXPECT_NE(fresh, delegate->token);
  EXPECT_EQ(RemotePush::shared().deviceToken(), fresh);
}

class StandInTest : public tk::FoundationTest {
 protected:
  void TearDown() override { tv::services::resetStandIns(); }
};

TEST_F(StandInTest, EveryRequestFailsAsNotAvailableByDefaultAndIsRecorded) {
  std::vector<std::string> seen;
  auto listener = [&](const std::string& e, const std::string& err) { seen.push_back(e + ":" + err); };
  tv::services::firstAdvertising().loadAd("splash", listener);
  tv::services::secondAdvertising().loadAd("banner", listener);
  tv::services::payment().payOrder(Json::Value("order-1"), listener);
  tv::services::storefront().openItem("item", listener);
  tv::services::customerChat().openChat(Json::Value("user"), listener);
  runUntilIdle();
  EXPECT_EQ(seen, std::vector<std::string>(5, "failed:not available"));
  auto calls = tv::services::firstAdvertising().calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "loadAd");
  EXPECT_EQ(calls[0].args.asString(), "splash");
  tv::services::analytics().event("open", Json::Value("x"));
  tv::services::crashReporter().reportException("E", "why");
  EXPECT_EQ(tv::services::analytics().callCount("event"), 1u);
  EXPECT_EQ(tv::services::crashReporter().calls()[0].args["reason"].asString(), "why");
}

TEST_F(StandInTest, ScriptedAdvertPlaysItsSequenceOneEventPerPassThenFailsAgain) {
  auto& ad = tv::services::firstAdvertising();
  ad.script({"loaded", "shown", "clicked", "closed", "reward"});
  std::vector<std::string> seen;
  ad.loadAd("reward", [&](const std::string& e, const std::string&) { seen.push_back(e); });
  EXPECT_TRUE(seen.empty());  // never inside the call
  ASSERT_TRUE(runUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, std::vector<std::string>{"loaded"});
  runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"loaded", "shown", "clicked", "closed", "reward"}));
  seen.clear();
  ad.loadAd("reward", [&](const std::string& e, const std::string&) { seen.push_back(e); });
  runUntilIdle();
  EXPECT_EQ(seen, std::vector<std::string>{"failed"});
}

TEST(DeviceIdentityTest, SettingsAndPhoneInterfaceNames) {
  EXPECT_FALSE(tv::services::deviceModelIdentifier().empty());
  tv::services::setDeviceModelIdentifier("iPhone12,1");
  EXPECT_EQ(tv::services::deviceModelIdentifier(), "iPhone12,1");
  tv::services::setDeviceModelIdentifier("");
  EXPECT_EQ(tv::services::carrierName(), "");
  tv::services::setCarrierName("Carrier");
  EXPECT_EQ(tv::services::carrierName(), "Carrier");
  tv::services::setCarrierName("");

  tv::NetworkSnapshot s;
  tv::NetworkInterface lo{"lo", 1, true, true, true, false, false, {{"127.0.0.1", "255.0.0.0", ""}}};
  tv::NetworkInterface eth{"eth0", 2, true, true, false, false, false, {{"10.0.0.2", "255.255.255.0", ""}}};
  tv::NetworkInterface wl{"wlan0", 3, true, true, false, true, false, {{"192.168.1.5", "255.255.255.0", ""}}};
  s.interfaces = {lo, eth};
  s.gatewayInterface = "eth0";
  tv::NetworkInfo::pin(s);
  EXPECT_EQ(tv::services::linuxInterfaceName("en0"), "eth0");  // no Wi-Fi: the default route's
  EXPECT_EQ(tv::services::phoneInterfaceName("eth0"), "en0");
  s.interfaces.push_back(wl);
  tv::NetworkInfo::pin(s);
  EXPECT_EQ(tv::services::linuxInterfaceName("en0"), "wlan0");  // Wi-Fi wins
  EXPECT_EQ(tv::services::phoneInterfaceName("eth0"), "eth0");
  EXPECT_EQ(tv::services::linuxInterfaceName("lo"), "lo");
  s.interfaces = {lo};
  s.gatewayInterface.clear();
  tv::NetworkInfo::pin(s);
  EXPECT_EQ(tv::services::linuxInterfaceName("en0"), "en0");  // nothing to map to
  tv::NetworkInfo::unpin();
}

class Locator : public CLLocationManagerDelegate {
 public:
  std::vector<std::string> events;
  void locationManagerDidUpdateToLocation(CLLocationManager& m, const CLLocation& l, const CLLocation&) override {
    events.push_back("at " + std::to_string(int(l.latitude)));
    m.stopUpdatingLocation();
  }
  void locationManagerDidFailWithError(CLLocationManager&, const std::string& e) override { events.push_back(e); }
};

class LocationTest : public tk::FoundationTest {
 protected:
  void TearDown() override { tv::services::setLocationSettings({}); }
};

TEST_F(LocationTest, OneShotLocationFollowsPermissionAndGeocoderAnswersSetPlacemarks) {
  struct Case {
    bool grant;
    bool hasPosition;
    std::string expected;
  } cases[] = {{true, true, "at 31"}, {false, true, "location denied"}, {true, false, "location unknown"}};
  for (auto& c : cases) {
    tv::services::LocationSettings s;
    s.grantOnRequest = c.grant;
    s.hasPosition = c.hasPosition;
    s.position = {31.2, 121.4};
    tv::services::setLocationSettings(s);
    auto manager = std::make_shared<CLLocationManager>();
    auto locator = std::make_shared<Locator>();
    manager->delegate = locator;
    manager->requestWhenInUseAuthorization();
    manager->startUpdatingLocation();
    runUntilIdle();
    EXPECT_EQ(locator->events, std::vector<std::string>{c.expected});
  }
  // Stopping before the report cancels it.
  tv::services::LocationSettings s;
  s.status = kCLAuthorizationStatusAuthorizedAlways;
  s.hasPosition = true;
  s.placemarks = {{"Guangdong", "Shenzhen"}};
  tv::services::setLocationSettings(s);
  auto manager = std::make_shared<CLLocationManager>();
  auto locator = std::make_shared<Locator>();
  manager->delegate = locator;
  manager->startUpdatingLocation();
  manager->stopUpdatingLocation();
  runUntilIdle();
  EXPECT_TRUE(locator->events.empty());

  std::string region;
  CLGeocoder().reverseGeocodeLocation({}, [&](const std::vector<CLPlacemark>& marks, const std::string&) {
    region = marks.at(0).administrativeArea + " " + marks.at(0).locality;
  });
  runUntilIdle();
  EXPECT_EQ(region, "Guangdong Shenzhen");
  s.placemarks.clear();
  tv::services::setLocationSettings(s);
  std::string error;
  CLGeocoder().reverseGeocodeLocation({}, [&](const std::vector<CLPlacemark>&, const std::string& e) { error = e; });
  runUntilIdle();
  EXPECT_FALSE(error.empty());
}

}  // namespace
