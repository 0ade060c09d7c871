#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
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

// Clients that hold the socket as a slowloris does, written here on raw sockets: each sends "{" and then a byte
// every second of the process clock, never finishing, and connects again the moment it is answered or dropped.
class Flood {
 public:
  Flood(const std::string& path, size_t count) : path_(path), fds_(count, -1), lastUs_(count, 0) {
    thread_ = std::thread([this] { run(); });
  }
  ~Flood() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  // How often its clients were answered, and with "ok" (never: none of them ever finishes).
  size_t answers() const { return answers_; }
  size_t oks() const { return oks_; }

 private:
  int connectNow() const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path_.c_str(), std::min(path_.size(), sizeof(a.sun_path) - 1));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;  // the socket's queue is full: tried again on the next turn
  }
  void send(int fd, const char* byte) { (void)!::send(fd, byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT); }
  void run() {
    while (!stop_) {
      const int64_t now = tv::defaultClock().steadyUs();
      std::vector<pollfd> polled;
      std::vector<size_t> which;
      for (size_t i = 0; i < fds_.size(); ++i) {
        if (fds_[i] < 0) {
          if ((fds_[i] = connectNow()) >= 0) {
            send(fds_[i], "{");
            lastUs_[i] = now;
          }
        } else if (now - lastUs_[i] >= 1000000) {
          send(fds_[i], " ");
          lastUs_[i] = now;
        }
        if (fds_[i] >= 0) {
          polled.push_back({fds_[i], POLLIN, 0});
          which.push_back(i);
        }
      }
      if (::poll(polled.data(), polled.size(), 5) <= 0) continue;
      for (size_t k = 0; k < polled.size(); ++k) {
        if (!polled[k].revents) continue;
        char answer[16] = {};
        if (::recv(polled[k].fd, answer, sizeof(answer) - 1, MSG_DONTWAIT) > 0) {
          ++answers_;
          if (std::string(answer).rfind("ok", 0) == 0) ++oks_;
        }
        ::close(polled[k].fd);
        fds_[which[k]] = -1;  // back at once
      }
    }
  }
  std::string path_;
  std::vector<int> fds_;
  std::vector<int64_t> lastUs_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> answers_{0}, oks_{0};
  std::thread thread_;
};

// A push as a sender makes it: connect, the whole payload, the sending half closed; then the answer line. The
// process clock moves on while it is awaited, so whatever waits for time (the clients ahead of it) sees it pass.
std::string pushWhole(const std::string& path, const std::string& json, tk::FakeClock& clock) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.c_str(), std::min(path.size(), sizeof(a.sun_path) - 1));
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    if (fd >= 0) ::close(fd);
    return "connect-failed";
  }
  const bool sent = ::send(fd, json.data(), json.size(), MSG_NOSIGNAL) == ssize_t(json.size());
  ::shutdown(fd, SHUT_WR);
  std::string line;
  for (int turn = 0; sent && turn < 400; ++turn) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) == 0) {
      clock.advanceMs(50);
      continue;
    }
    char c = 0;
    while (::recv(fd, &c, 1, 0) == 1 && c != '\n') line.push_back(c);
    break;
  }
  ::close(fd);
  return line;
}

// However many clients trickle and reconnect the moment they are dropped, more than there are places, or than
// places and waiting rooms together, a push that comes whole is delivered, every one of them.
TEST_F(PushTest, ClientsThatReconnectAtOnceNeverShutOutAPush) {
  auto delegate = std::make_shared<Recorder>();
  RemotePush::shared().finishLaunching(delegate);
  const size_t crowds[] = {RemotePush::kMaxClients + 1, 2 * RemotePush::kMaxClients,
                           RemotePush::kMaxClients + RemotePush::kMaxWaiting + 16};
  int sent = 0;
  for (const size_t crowd : crowds) {
    SCOPED_TRACE(std::to_string(crowd) + " clients");
    Flood flood(path(), crowd);
    for (int i = 0; i < 38; ++i, ++sent)
      ASSERT_EQ(pushWhole(path(), R"({"n":)" + std::to_string(sent) + "}", clock()), "ok") << "push " << i;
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
