#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/foundation/file_manager.h"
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

// Every place taken by clients that came a moment ago: a push that comes whole is taken all the same, without
// anyone giving way. A new client still sending waits, and is answered "busy" if it is not done in its time, or
// gets the place of the client connected longest once that one has been sending for a while.
TEST_F(PushTest, ClientsInEveryPlaceNeverShutOutAPushThatCameWhole) {
  auto delegate = std::make_shared<Recorder>();
  RemotePush::shared().finishLaunching(delegate);
  std::vector<std::unique_ptr<tk::PushConnection>> slow;
  for (size_t i = 0; i < RemotePush::kMaxClients; ++i) {
    slow.push_back(std::make_unique<tk::PushConnection>(path()));
    ASSERT_TRUE(slow.back()->connected());
    ASSERT_TRUE(slow.back()->send("{"));
  }
  EXPECT_EQ(tk::injectPush(path(), R"({"n":0})"), "ok") << "every place taken just now";

  tk::PushConnection late(path());
  ASSERT_TRUE(late.send("{"));  // read: it waits for a place
  EXPECT_EQ(tk::injectPush(path(), R"({"n":1})"), "ok") << "a waiting client holds no push up";
  EXPECT_FALSE(late.answered());
  clock().advanceMs(RemotePush::kWaitMs);
  EXPECT_EQ(late.answer(), "busy");

  for (auto& s : slow) ASSERT_TRUE(s->send(" "));  // none goes quiet for long enough to be ended
  clock().advanceMs(RemotePush::kContendedMs);
  tk::PushConnection next(path());
  ASSERT_TRUE(next.send("{"));
  EXPECT_EQ(slow.front()->answer(), "timeout") << "the client connected longest gave its place";
  clock().advanceMs(RemotePush::kWaitMs);
  EXPECT_EQ(tk::injectPush(path(), R"({"n":2})"), "ok");
  EXPECT_FALSE(next.answered()) << "it holds a place now";
  // A push taken a moment before its bytes came waits as well, and may have had a place made for it the same way.
  for (size_t i = 1; i < slow.size(); ++i)
    if (slow[i]->answered()) {
      EXPECT_EQ(slow[i]->answer(), "timeout") << i;
    }
  ASSERT_TRUE(runUntil([&] { return delegate->payloads.size() == 3; }));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(delegate->payloads[size_t(i)]["n"].asInt(), i);
}

// New clients are taken whatever the others do: with every place and every waiting room taken, one more client
// still sending takes the waiting room of the one waiting longest, which is answered "busy" then and there, as the
// process clock stands; the others wait on.
TEST_F(PushTest, ANewClientPastTheWaitingRoomsTakesTheRoomOfTheOneWaitingLongest) {
  std::vector<std::unique_ptr<tk::PushConnection>> clients;
  for (size_t i = 0; i < RemotePush::kMaxClients + RemotePush::kMaxWaiting; ++i) {
    clients.push_back(std::make_unique<tk::PushConnection>(path()));
    ASSERT_TRUE(clients.back()->send("{")) << i;  // read: each is taken, placed or waiting
  }
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    clients.push_back(std::make_unique<tk::PushConnection>(path()));
    ASSERT_TRUE(clients.back()->send("{")) << "the new client is taken and read";
    const size_t longest = RemotePush::kMaxClients + size_t(round);
    EXPECT_EQ(clients[longest]->answer(), "busy");
    for (size_t i = longest + 1; i < clients.size(); ++i) EXPECT_FALSE(clients[i]->answered()) << "waiting " << i;
  }
  for (size_t i = 0; i < RemotePush::kMaxClients; ++i) EXPECT_FALSE(clients[i]->answered()) << "placed " << i;
}

// However many clients trickle or stay silent and reconnect the moment they are dropped, more than there are
// places, than places and waiting rooms together, or than those and a queue of 64 connections together, a push that
// comes whole is delivered, every one of them, whether its sender's connect blocks or not, and a connect that does
// not block never finds the socket's queue full (the system's queue, SOMAXCONN deep, holds more than the crowd). A
// sender sends again what the socket took nothing of for up to 10 s while the process clock stands: no client ahead
// of it ends for its time meanwhile, so only the room the socket keeps for a new client lets it in.
TEST_F(PushTest, ClientsThatReconnectAtOnceNeverShutOutAPush) {
  auto delegate = std::make_shared<Recorder>();
  RemotePush::shared().finishLaunching(delegate);
  using Kind = tk::PushFlood::Kind;
  const struct Crowd {
    size_t clients;
    Kind kind;
  } crowds[] = {
      {RemotePush::kMaxClients + 1, Kind::Trickling},
      {2 * RemotePush::kMaxClients, Kind::Trickling},
      {RemotePush::kMaxClients + RemotePush::kMaxWaiting + 16, Kind::Trickling},
      {120, Kind::Trickling},
      {128, Kind::Trickling},
      {200, Kind::Silent},
      {256, Kind::Trickling},
  };
  size_t systemQueue = 4096;
  if (auto text = tv::readFile("/proc/sys/net/core/somaxconn", 64))
    systemQueue = std::strtoul(text->c_str(), nullptr, 10);
  int sent = 0;
  for (const Crowd& crowd : crowds) {
    SCOPED_TRACE(std::to_string(crowd.clients) + (crowd.kind == Kind::Silent ? " silent" : " trickling") + " clients");
    tk::PushFlood flood(path(), crowd.clients, crowd.kind, [] { return tv::defaultClock().steadyUs(); });
    ASSERT_TRUE(flood.settle());
    for (int i = 0; i < 38; ++i, ++sent) {
      const auto how = i % 2 ? tk::PushConnect::Blocking : tk::PushConnect::NonBlocking;
      const std::string payload = R"({"n":)" + std::to_string(sent) + "}";
      const char* const which = how == tk::PushConnect::NonBlocking ? ", its connect not blocking" : "";
      // The process clock moves on while the answer is awaited, so whatever waits for time sees it pass.
      const tk::PushSent push = tk::sendPush(path(), payload, how, 10000, [&] { clock().advanceMs(50); });
      ASSERT_EQ(push.answer, "ok") << "push " << i << which;
      // The system bounds the queue the socket asks for; where it is shallower than the crowd, a full queue is the
      // system's, and the push still gets in through the sender's tries.
      if (systemQueue > crowd.clients + 16) {
        EXPECT_EQ(push.queueFull, 0) << "push " << i << which << ": the socket's queue was full";
      }
    }
    EXPECT_EQ(flood.oks(), 0u);
  }
  ASSERT_TRUE(runUntil([&] { return delegate->payloads.size() == size_t(sent); }));
  for (int i = 0; i < sent; ++i) EXPECT_EQ(delegate->payloads[size_t(i)]["n"].asInt(), i);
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
