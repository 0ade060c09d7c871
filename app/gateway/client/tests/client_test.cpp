// The gateway client against the fake gateway server over loopback: the login, the commands on the wire, the
// gateway's messages as events, keep-alive, reconnecting and giving up, and hostile peers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "app/gateway/client/GatewayClient.h"
#include "platform/foundation/run_loop.h"
#include "testkit/core/fake_clock.h"
#include "testkit/gateway/fake_gateway.h"

namespace {

using namespace gwclient;
using tk::gw::FakeGatewayServer;
using tk::gw::FakeSubDevice;
using Bytes = std::vector<uint8_t>;

std::string hex(const std::vector<uint8_t>& b) {
  std::string out;
  char two[3];
  for (uint8_t c : b) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

// Every event as text, from whatever thread delivers it.
class Recorder : public GatewayClientDelegate {
 public:
  void gatewayInfoEvent(const GatewayInfoRecord& info) override { add("info " + std::to_string(info.deviceCount)); }
  void newDeviceEvent(const GatewayDeviceRecord& d) override { add("device " + d.ieeeText() + " " + d.type); }
  void sensorDataUpdatedEvent(uint32_t uid, const GatewaySensorValue& v, uint16_t cluster, uint16_t attr) override {
    add("sensor " + std::to_string(uid) + " " + std::to_string(cluster) + "/" + std::to_string(attr) + " " +
        (v.hasData ? "data" + hex(v.data) : std::to_string(v.number)));
  }
  void lostConnectionEvent() override { add("lost"); }

  std::vector<std::thread::id> threads() {
    std::lock_guard lock(mu_);
    return threads_;
  }

  std::vector<std::string> events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  bool waitFor(size_t n, int ms = 5000) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return events_.size() >= n; });
  }

 private:
  void add(const std::string& e) {
    {
      std::lock_guard lock(mu_);
      events_.push_back(e);
      threads_.push_back(std::this_thread::get_id());
    }
    cv_.notify_all();
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> events_;       // guarded by mu_
  std::vector<std::thread::id> threads_;  // guarded by mu_
};

ClientSettings quick() {
  ClientSettings s;
  s.ioTimeoutMs = 400;
  s.lossDelayMs = 100;
  return s;
}

class GatewayClientTest : public ::testing::Test {
 protected:
  std::shared_ptr<GatewayClient> client(ClientSettings s = quick()) {
    auto c =
        std::make_shared<GatewayClient>(server.host(), server.port(), s, [](std::function<void()> task) { task(); });
    c->setDelegate(recorder);
    return c;
  }
  FakeSubDevice lock() {
    FakeSubDevice d;
    d.address = 0x0304;
    d.endpoint = 2;
    d.deviceId = 0x000A;
    d.ieee = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    d.serial = {'S', 'N', '1'};
    return d;
  }

  FakeGatewayServer server;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(GatewayClientTest, TheLoginAnswersTheServersRequestAndReadsTheStatus) {
  struct Case {
    std::vector<std::string> texts;
    int result;
  };
  const Case cases[] = {
      {{"OK, Control Mode"}, 1}, {{"Welcome", "OK Control Mode"}, 1},  // texts that settle nothing are read past
      {{"OK View Mode"}, -1},    {{"OK Update Mode"}, -1},
      {{"Pass Error"}, -2},      {{}, -3},  // silence until the answer time-out
  };
  for (const auto& c : cases) {
    FakeGatewayServer::Behaviour b;
    b.statusTexts = c.texts;
    server.setBehaviour(b);
    auto gw = client();
    EXPECT_EQ(gw->remoteLogin("user", "pass"), c.result) << (c.texts.empty() ? "silence" : c.texts.back());
    EXPECT_EQ(gw->state(), c.result == 1 ? ConnectionState::Connected : ConnectionState::Disconnected);
    gw->release();
  }
  const auto logins = server.logins();
  ASSERT_EQ(logins.size(), std::size(cases));
  for (const auto& l : logins) EXPECT_EQ(l, "user pass");
}

TEST_F(GatewayClientTest, AServerThatClosesOrNeverAsksEndsTheLoginWithinItsBound) {
  FakeGatewayServer::Behaviour b;
  b.closeAfterLoginAnswer = true;  // reads of zero bytes: the login ends
  server.setBehaviour(b);
  EXPECT_EQ(client()->remoteLogin("user", "pass"), -1);
  b = {};
  b.askLogin = false;  // a peer that stalls
  server.setBehaviour(b);
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(client()->remoteLogin("user", "pass"), -3);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
  EXPECT_EQ(client()->remoteLogin(std::string(60, 'u'), std::string(40, 'p')), -1);  // no wire form
  // Nobody listening there: the connection is refused.
  auto gone = std::make_shared<GatewayClient>("127.0.0.4", server.port(), quick());
  EXPECT_EQ(gone->remoteLogin("user", "pass"), -1);
}

TEST_F(GatewayClientTest, ARecordSplitAcrossReadsIsReadWhole) {
  FakeGatewayServer::Behaviour b;
  b.splitBytes = 1;
  b.splitDelayMs = 2;
  b.model = true;
  server.setBehaviour(b);
  server.setDevices({lock()});
  auto gw = client();
  ASSERT_EQ(gw->remoteLogin("user", "pass"), 1);
  gw->requestAllDevices();
  ASSERT_TRUE(recorder->waitFor(1));
  EXPECT_EQ(recorder->events()[0], "device a0a1a2a3a4a5a6a7 门锁");
}

TEST_F(GatewayClientTest, AUserBeginningWithELogsInAtTheSecondServerEvenAfterSetServer) {
  FakeGatewayServer second("127.0.0.3");
  ASSERT_TRUE(second.ok());
  ClientSettings s = quick();
  s.secondHost = second.host();
  s.secondPort = second.port();
  auto gw = client(s);
  ASSERT_EQ(gw->remoteLogin("example", "pw"), 1);
  EXPECT_EQ(gw->currentHost(), "127.0.0.3");
  EXPECT_EQ(second.logins(), std::vector<std::string>{"example pw"});
  EXPECT_TRUE(server.logins().empty());
  ASSERT_EQ(gw->remoteLogin("Example", "pw"), 1);  // only the lower-case letter
  EXPECT_EQ(server.logins(), std::vector<std::string>{"Example pw"});
}

TEST_F(GatewayClientTest, CommandsGoOutOnlyWhileConnectedAndAsTheLayoutSays) {
  auto gw = client();
  EXPECT_EQ(gw->permitJoining(), -1);
  EXPECT_EQ(gw->renameDevice(1, 1, "x"), -1);
  EXPECT_EQ(gw->deleteDevice({}, 1, 1), -1);
  EXPECT_EQ(gw->setDoorLockState(1, 1, {1, 2, 3, 4, 5, 6}, ""), -1);
  gw->requestAllDevices();
  gw->requestGatewayInfo();
  ASSERT_EQ(gw->remoteLogin("user", "pass"), 1);
  gw->requestAllDevices();
  gw->requestGatewayInfo();
  EXPECT_EQ(gw->permitJoining(), 41);
  EXPECT_EQ(gw->renameDevice(0x0304, 2, "Front"), 41);
  EXPECT_EQ(gw->deleteDevice({1, 2, 3, 4, 5, 6, 7, 8}, 0x0304, 2), 41);
  EXPECT_EQ(gw->setDoorLockState(0x00020304, 1, {1, 2, 3, 4, 5, 6}, "464235362d444f5230324146312e31"), 1);
  EXPECT_EQ(gw->setDoorLockState(0x00020304, 1, {1, 2, 3, 4, 5}, "SN1"), 0);  // no wire form: refused
  EXPECT_EQ(gw->renameDevice(1, 1, std::string(237, 'n')), 0);                // 243 bytes: no record holds it
  ASSERT_TRUE(server.waitUntil([&] { return server.commands().size() >= 6; }));
  const auto c = server.commands();
  ASSERT_EQ(c.size(), 6u);
  for (const auto& cmd : c) EXPECT_TRUE(cmd.unitOk);
  EXPECT_EQ(c[0].record, (Bytes{15, 0, 12, 0, 9, 0, 9, 0, 255, 255, 255, 255, 254, 129, 0}));
  EXPECT_EQ(c[1].bytes, (Bytes{0x9D, 0x00}));
  EXPECT_EQ(c[2].bytes, (Bytes{0x9F, 0x00}));
  EXPECT_EQ(c[3].bytes, (Bytes{0x94, 9, 0x04, 0x03, 2, 5, 'F', 'r', 'o', 'n', 't'}));
  EXPECT_EQ(c[4].bytes, (Bytes{0x95, 0x0C, 0x02, 0x04, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 2, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(c[5].bytes, (Bytes{0x82, 20, 0x02, 0x04, 0x03, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 1, 6, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(c[5].record.size(), 22u + 13u);
}

TEST_F(GatewayClientTest, APinOfDigitsLeavesTheWireScrambled) {
  FakeGatewayServer::Behaviour b;
  b.model = true;
  server.setBehaviour(b);
  FakeSubDevice l = lock();
  l.pin = {1, 2, 3, 4, 5, 6};
  server.setDevices({l});
  auto gw = client();
  ASSERT_EQ(gw->remoteLogin("user", "pass"), 1);
  ASSERT_EQ(gw->setDoorLockState(0x00020304, 1, {1, 2, 3, 4, 5, 6}, "SN1"), 1);
  ASSERT_TRUE(recorder->waitFor(1));
  const auto k = tk::gw::buildPinScramble();
  const Bytes sent = server.commands().back().bytes;
  ASSERT_EQ(sent.size(), 22u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(sent[16 + i], uint8_t((i + 1) ^ k[i]));
  // The lock took it: operation 1, status 0 (the character string, length byte first).
  EXPECT_EQ(recorder->events()[0], "sensor " + std::to_string(0x00020304) + " 257/61685 data020100");
}

TEST_F(GatewayClientTest, TheGatewaysMessagesBecomeEventsInOrder) {
  auto gw = client();
  ASSERT_EQ(gw->remoteLogin("user", "pass"), 1);
  FakeSubDevice contact;
  contact.address = 0x0011;
  contact.deviceId = 0x0402;
  contact.zone = 0x0015;
  contact.ieee = {1, 1, 1, 1, 1, 1, 1, 1};
  FakeSubDevice coordinator;
  coordinator.address = 0x0402;
  coordinator.endpoint = 0;
  coordinator.deviceId = 0x0402;
  Bytes two = tk::gw::newDeviceMessage(coordinator);  // dropped
  const Bytes info = tk::gw::gatewayInfoMessage(1);
  two.insert(two.end(), info.begin(), info.end());
  ASSERT_TRUE(server.sendMessage(tk::gw::newDeviceMessage(contact)));
  ASSERT_TRUE(server.sendMessage(two));
  ASSERT_TRUE(server.sendRecord(99, {1, 2, 3}));  // a kind of no meaning here
  ASSERT_TRUE(server.sendMessage(tk::gw::sensorReport(
      0x0011, 1, 0x0500, {{0x00, 0x00, 0x30, 0x01}, {0x01, 0x00, 0x21, 0x15, 0x00}, {0x02, 0x00, 0x29, 0x3C, 0xF6}})));
  ASSERT_TRUE(recorder->waitFor(5));
  const auto e = recorder->events();
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0], "device 0101010101010101 门磁");
  EXPECT_EQ(e[1], "info 1");
  const std::string uid = std::to_string(65536 + 0x11);
  EXPECT_EQ(e[2], "sensor " + uid + " 1280/0 1");
  EXPECT_EQ(e[3], "sensor " + uid + " 1280/1 21");
  EXPECT_EQ(e[4], "sensor " + uid + " 1280/2 30268");
}

TEST_F(GatewayClientTest, EventsReachTheListenerOnTheMainThread) {
  auto gw = std::make_shared<GatewayClient>(server.host(), server.port(), quick());
  gw->setDelegate(recorder);
  ASSERT_EQ(gw->remoteLogin("user", "pass"), 1);
  ASSERT_TRUE(server.sendMessage(tk::gw::gatewayInfoMessage(3)));
  auto& loop = tv::RunLoop::main();
  EXPECT_TRUE(loop.runUntil([&] { return !recorder->events().empty(); }, 5000000));
  EXPECT_EQ(recorder->events(), std::vector<std::string>{"info 3"});
  EXPECT_EQ(recorder->threads(), std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(GatewayClientTest, AnEventStillOnItsWayWhenTheClientIsReleasedGoesNowhere) {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::function<void()>> held;
  auto gw = std::make_shared<GatewayClient>(server.host(), server.port(), quick(), [&](std::function<void()> task) {
    std::lock_guard lock(mu);
    held.push_back(std::move(task));
    cv.notify_all();
  });
  gw->setDelegate(recorder);
  ASSERT_EQ(gw->remoteLogin("user", "pass"), 1);
  ASSERT_TRUE(server.sendMessage(tk::gw::gatewayInfoMessage(3)));
  ASSERT_TRUE(server.sendMessage(tk::gw::gatewayInfoMessage(4)));
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return held.size() == 2; }));
  }
  held[0]();
  gw->release();
  held[1]();
  EXPECT_EQ(recorder->events(), std::vector<std::string>{"info 3"});
  // Without a listener an event is dropped.
  gw->setDelegate({});
  ASSERT_EQ(gw->remoteLogin("user", "pass"), 1);
  ASSERT_TRUE(server.sendMessage(tk::gw::gatewayInfoMessage(5)));
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return held.size() == 3; }));
  }
  held[2]();
  EXPECT_EQ(recorder->events().size(), 1u);
}

TEST_F(GatewayClientTest, AnIdleConnectionAsksForTheGatewayInformationAsKeepAlive) {
  EXPECT_EQ(ClientSettings().keepAliveWaits, 3001);
  EXPECT_EQ(ClientSettings().pollMs, 10);
  ClientSettings s = quick();
  s.keepAliveWaits = 20;
  auto gw = client(s);
  ASSERT_EQ(gw->remoteLogin("user", "pass"), 1);
  ASSERT_TRUE(server.waitUntil([&] { return server.count(0x9D) >= 2; }));
  for (const auto& c : server.commands()) EXPECT_EQ(c.bytes, (Bytes{0x9D, 0x00}));
}

TEST_F(GatewayClientTest, ALostConnectionLogsInAgainWithTheKeptText) {
  auto gw = client();
  ASSERT_EQ(gw->remoteLogin("user", "pass"), 1);
  server.closeConnection();
  ASSERT_TRUE(server.waitUntil([&] { return server.logins().size() == 2; }));
  ASSERT_TRUE(server.waitUntil([&] { return gw->state() == ConnectionState::Connected && server.connected(); }));
  EXPECT_EQ(server.logins()[1], "user pass");
  gw->requestAllDevices();
  EXPECT_TRUE(server.waitUntil([&] { return server.count(0x81) == 1; }));
  EXPECT_EQ(gw->reconnectAttempts(), 1);
}

TEST_F(GatewayClientTest, TheEleventhAttemptReleasesWaitsAndReportsTheLoss) {
  auto gw = client();
  ASSERT_EQ(gw->remoteLogin("user", "pass"), 1);
  FakeGatewayServer::Behaviour b;
  b.closeOnAccept = true;
  server.setBehaviour(b);
  server.closeConnection();
  ASSERT_TRUE(recorder->waitFor(1, 10000));
  EXPECT_EQ(recorder->events(), std::vector<std::string>{"lost"});
  EXPECT_EQ(server.connections(), 1u + 10u);  // the login, then ten attempts
  EXPECT_EQ(gw->state(), ConnectionState::Disconnected);
  EXPECT_EQ(gw->reconnectAttempts(), 0);
  EXPECT_EQ(gw->permitJoining(), -1);
  // The next login starts afresh.
  server.setBehaviour({});
  EXPECT_EQ(gw->remoteLogin("user", "pass"), 1);
}

// A failed attempt is followed at once by the next: on a clock that does not move, all ten attempts reach
// the server, and only the wait before the loss is reported needs time to pass.
TEST_F(GatewayClientTest, ReconnectAttemptsFollowAtOnce) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock scoped(clock);
  auto gw = client();
  ASSERT_EQ(gw->remoteLogin("user", "pass"), 1);
  FakeGatewayServer::Behaviour b;
  b.closeOnAccept = true;
  server.setBehaviour(b);
  server.closeConnection();
  ASSERT_TRUE(server.waitUntil([&] { return server.connections() == 1u + 10u; }, 10000)) << server.connections();
  EXPECT_TRUE(recorder->events().empty());
  // Time moves only now, for the wait before the loss is reported (100 ms in quick()).
  for (int i = 0; i < 100 && !recorder->waitFor(1, 50); ++i) clock.advanceMs(20);
  EXPECT_EQ(recorder->events(), std::vector<std::string>{"lost"});
  EXPECT_EQ(server.connections(), 1u + 10u);
  gw->release();
}

TEST_F(GatewayClientTest, HostileRecordsAreSurvivedAndAStalledPeerLeavesTheClientReleasable) {
  auto gw = client();
  ASSERT_EQ(gw->remoteLogin("user", "pass"), 1);
  // Lengths below the header and beyond any record, a kind of no meaning, messages cut and of unknown codes.
  ASSERT_TRUE(server.sendRaw({0x03, 0x00, 11, 0, 0, 0, 1, 2, 3}));
  ASSERT_TRUE(server.sendRaw({0xFF, 0xFF, 11, 0, 0xFF, 0, 0x01}));
  ASSERT_TRUE(server.sendRecord(77, {1, 2, 3}));
  ASSERT_TRUE(server.sendMessage({0x01, 0xF0, 0x34}));
  ASSERT_TRUE(server.sendMessage({0x33, 0x01, 0x00, 0x15, 0x01}));
  // A record that announces more than ever comes: the client waits for the rest of it.
  ASSERT_TRUE(server.sendRaw({0x00, 0x01, 11, 0, 0xFA, 0, 0x15, 0x36}));
  server.closeConnection();
  // It logs in again, and the new connection reads as it should.
  ASSERT_TRUE(
      server.waitUntil([&] { return server.logins().size() == 2 && gw->state() == ConnectionState::Connected; }));
  ASSERT_TRUE(server.sendMessage(tk::gw::gatewayInfoMessage(2)));
  ASSERT_TRUE(recorder->waitFor(1));
  EXPECT_EQ(recorder->events(), std::vector<std::string>{"info 2"});
  // A peer that says no more: release still ends at once and joins the threads.
  ASSERT_TRUE(server.sendRaw({0x00, 0x01, 11, 0}));
  const auto begin = std::chrono::steady_clock::now();
  gw->release();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
  EXPECT_TRUE(server.waitUntil([&] { return !server.connected(); }));
  EXPECT_EQ(recorder->events().size(), 1u);
}

}  // namespace
