// The length-code sender's side of the device exchange, against a fake device written from the wire layout: its
// status datagram and the answer, the stop notice, the configuration it serves or takes over HTTP, the one it
// sends to the phone's listener, its DNS-SD announcement, and hostile lengths and values.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/adddevice/wifi/signals/broadcast_sender.h"
#include "app/adddevice/wifi/tests/wifi_fixture.h"
#include "platform/foundation/safe_json.h"
#include "platform/services/net_service.h"
#include "platform/uikit/window.h"
#include "testkit/platform3/dnssd_responder.h"

namespace {

using wifitest::WifiTest;

sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

uint16_t boundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// Bytes read from `fd` until `enough` holds or two seconds pass.
std::string readUntil(int fd, const std::function<bool(const std::string&)>& enough) {
  std::string got;
  for (int turns = 0; turns < 40 && !enough(got); ++turns) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  return got;
}

bool closedByPeer(int fd) {
  for (int turns = 0; turns < 40; ++turns) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[256];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return true;
  }
  return false;
}

Json::Value parse(const std::string& text) {
  Json::Value v;
  std::istringstream in(text);
  Json::parseFromStream(Json::CharReaderBuilder(), in, &v, nullptr);
  return v;
}

// The device's end: a UDP socket its status datagrams leave from, and an HTTP server taking one connection,
// answering what it is given once the request is whole.
class FakeDevice {
 public:
  FakeDevice() {
    udp = socket(AF_INET, SOCK_DGRAM, 0);
    auto a = loopback(0);
    bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a);
    http = socket(AF_INET, SOCK_STREAM, 0);
    bind(http, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(http, 4);
  }
  ~FakeDevice() {
    if (server.joinable()) server.join();
    close(udp);
    close(http);
  }
  uint16_t udpPort() const { return boundPort(udp); }
  uint16_t httpPort() const { return boundPort(http); }

  void sendStatus(const std::string& bytes, uint16_t to) const {
    auto a = loopback(to);
    sendto(udp, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  std::string statusAnswer() const {
    return readUntil(udp, [](const std::string& s) { return !s.empty(); });
  }

  // Serves one connection: reads the request (head and its Content-Length body) and answers `reply`.
  void serveOnce(std::string reply) {
    server = std::thread([this, reply] {
      pollfd p{http, POLLIN, 0};
      if (poll(&p, 1, 3000) <= 0) return;
      const int c = accept(http, nullptr, nullptr);
      const std::string got = readUntil(c, [](const std::string& s) {
        const size_t end = s.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        const size_t at = s.find("Content-Length: ");
        const size_t length = at == std::string::npos ? 0 : std::stoul(s.substr(at + 16));
        return s.size() >= end + 4 + length;
      });
      {
        // Kept before the reply goes: the phone may act on the reply, and the test look, at once.
        std::lock_guard lock(mu);
        request = got;
      }
      send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      readUntil(c, [](const std::string&) { return false; });  // the phone keeps the connection
      close(c);
    });
  }
  std::string received() {
    std::lock_guard lock(mu);
    return request;
  }

  int udp = -1, http = -1;
  std::thread server;
  std::mutex mu;
  std::string request;
};

class Reports : public BroadcastLengthSenderDelegate {
 public:
  void onFound(int tag, const std::string& name, const Json::Value& meta) override {
    found.push_back(std::to_string(tag) + " " + name);
    metas.push_back(meta);
  }
  void onFoundByFTC(int tag, const Json::Value& configuration) override {
    configs.push_back(std::to_string(tag) + " " + safe::text(configuration, "T").value_or(""));
    configurations.push_back(configuration);
  }
  std::vector<std::string> found, configs;
  std::vector<Json::Value> metas, configurations;
};

std::string httpReply(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

class LengthCodeExchange : public WifiTest {
 protected:
  LengthCodeExchange() {
    tv::dnssd::setSettings({"127.0.0.1", responder.port()});
    LengthCodePorts ports;
    ports.bindHost = "127.0.0.1";
    ports.listenPort = 0;
    ports.statusPort = 0;
    ports.devicePort = device.udpPort();
    sender = std::make_shared<BroadcastLengthSender>("127.0.0.1", 50000, ports);
    sender->open(reports);
    LengthCodeSettings s;
    s.ssid = "HomeNet";
    s.ip = "10.0.0.5";
    s.netmask = "255.255.255.0";
    s.gateway = "10.0.0.1.9";  // not dotted IPv4: left out
    sender->prepare(s, {});
  }
  ~LengthCodeExchange() override {
    sender->release();
    tv::dnssd::setSettings({});
  }
  // The sending thread times its entries on the test clock: move it in small steps until `done`, each step
  // only once the thread that sends is waiting on the clock. Other threads wait on it too, and a sender
  // starved on a loaded machine would otherwise see the time run out before it sent.
  bool stepUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 4000; ++i) {
      if (done()) return true;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (!foundation().clock().waitingAhead(air->lastSender()) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
      foundation().clock().advanceMs(10);
    }
    return done();
  }
  // The identifier this run's length code carries, as the device names it back.
  std::string runId() const {
    char id[16];
    std::snprintf(id, sizeof id, "%x", sender->identifier());
    return id;
  }
  std::string config(const char* extra = "") {
    return std::string(R"({"T":"Current Configuration","N":"Bedroom air")") + extra + "}";
  }

  tk::DnsSdResponder responder;
  FakeDevice device;
  std::shared_ptr<Reports> reports = std::make_shared<Reports>();
  std::shared_ptr<BroadcastLengthSender> sender;
};

TEST_F(LengthCodeExchange, AConfiguredDeviceAsksItsStatusIsNamedAndTellsItsConfiguration) {
  ASSERT_GT(sender->statusPort(), 0);
  device.serveOnce(httpReply(config()));
  const std::string status = R"({"MD":"EMW3165","MAC":"c8:93:46:00:02:0a","wlan unconfigured":"F","FTC":"T","ID":")" +
                             runId() + R"(","PORT":)" + std::to_string(device.httpPort()) + "}";
  device.sendStatus(status, uint16_t(sender->statusPort()));
  EXPECT_EQ(device.statusAnswer(), R"("STATUS":"OK","ExtraData":"")");
  ASSERT_TRUE(runUntil([&] { return !reports->configs.empty(); }));
  ASSERT_EQ(reports->found, (std::vector<std::string>{"0 EMW3165(00020A)"}));
  EXPECT_EQ(reports->metas[0]["IP"], "127.0.0.1");
  EXPECT_EQ(reports->metas[0]["MD"], "EMW3165");
  EXPECT_EQ(reports->configs, (std::vector<std::string>{"0 Current Configuration"}));
  EXPECT_EQ(device.received().rfind("GET /config-read HTTP/1.1\r\n", 0), 0u) << device.received();
  // The same sender again is answered but taken once a transmit.
  device.sendStatus(status, uint16_t(sender->statusPort()));
  EXPECT_FALSE(device.statusAnswer().empty());
  runUntilIdle();
  EXPECT_EQ(reports->found.size(), 1u);
}

TEST_F(LengthCodeExchange, ADeviceOnItsOwnHotspotIsWrittenTheSettings) {
  device.serveOnce("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  const std::string status = R"({"MD":"EMW3165","MAC":"C8:93:46:00:02:02","wlan unconfigured":"T","FTC":"T","ID":")" +
                             runId() + R"(","PORT":)" + std::to_string(device.httpPort()) + "}";
  device.sendStatus(status, uint16_t(sender->statusPort()));
  ASSERT_TRUE(runUntil([&] { return device.received().find("\"SSID\"") != std::string::npos; }));
  const std::string request = device.received();
  EXPECT_EQ(request.rfind("POST /config-write-uap HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("Content-Type: application/json\r\n"), std::string::npos);
  const Json::Value body = parse(request.substr(request.find("\r\n\r\n") + 4));
  EXPECT_EQ(body["SSID"], "HomeNet");
  EXPECT_EQ(body["DHCP"], true);
  EXPECT_EQ(body["IDENTIFIER"].asUInt(), sender->identifier());
  EXPECT_EQ(body["IP"], "10.0.0.5");
  EXPECT_FALSE(body.isMember("PASSWORD"));  // an empty password is left out
  EXPECT_FALSE(body.isMember("GATEWAY"));   // and so is an address that is not a dotted quad
  EXPECT_TRUE(reports->found.empty());      // still on its hotspot: not found yet
}

TEST_F(LengthCodeExchange, TheListenerAnswersTheDevicesConfigurationAndRefusesHostileRequests) {
  ASSERT_GT(sender->listenPort(), 0);
  auto connectToPhone = [&] {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    auto a = loopback(uint16_t(sender->listenPort()));
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
  };
  auto request = [](const std::string& path, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const int fd = connectToPhone();
  const std::string two = request("/auth-setup", config()) + request("/config-read", "not json");
  send(fd, two.data(), two.size(), MSG_NOSIGNAL);
  const std::string answers = readUntil(fd, [](const std::string& s) { return s.size() >= 88; });
  EXPECT_EQ(answers,
            "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\nHTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n");
  ASSERT_TRUE(runUntil([&] { return !reports->configs.empty(); }));
  runUntilIdle();
  EXPECT_EQ(reports->configs, (std::vector<std::string>{"0 Current Configuration"}));  // the text body is not
  close(fd);

  const std::string hostile[] = {
      "POST /auth-setup HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n{}",
      "POST /auth-setup HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
      "POST /auth-setup HTTP/1.1\r\n" + std::string(20000, 'x'),
  };
  for (const auto& bytes : hostile) {
    const int h = connectToPhone();
    send(h, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    EXPECT_TRUE(closedByPeer(h)) << bytes.substr(0, 60);
    close(h);
  }
  runUntilIdle();
  EXPECT_EQ(reports->configs.size(), 1u);
}

TEST_F(LengthCodeExchange, TheStopNoticeEndsSendingOnlyFromTheDevicesPort) {
  sender->transmit();
  ASSERT_TRUE(sender->transmitting());
  // From another port the notice is not the device's.
  const int other = socket(AF_INET, SOCK_DGRAM, 0);
  auto a = loopback(0);
  bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a);
  auto to = loopback(uint16_t(sender->statusPort()));
  const uint8_t ee = 0xEE;
  sendto(other, &ee, 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(other);
  device.sendStatus(R"({"MD":"x","ID":")" + runId() + "\"}",
                    uint16_t(sender->statusPort()));  // answered: the socket has read past it
  EXPECT_FALSE(device.statusAnswer().empty());
  runUntilIdle();
  EXPECT_TRUE(sender->transmitting());
  device.sendStatus(std::string(1, char(0xEE)), uint16_t(sender->statusPort()));
  ASSERT_TRUE(runUntil([&] { return !sender->transmitting(); }));
}

// Only the device being configured, the one that names this run's identifier, is answered, may stop the sending
// and is given the network's settings. Anyone on the network can send from the device port: a status that names
// no run or another run is not answered and, though it says its device is unconfigured, gets no settings; a stop
// notice from a host that never named this run is ignored.
TEST_F(LengthCodeExchange, OnlyTheDeviceThatNamesThisRunIsAnsweredStoppedOrGivenTheSettings) {
  // Where a forged status would have the settings sent: a listener the test watches.
  const int trap = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  auto any = loopback(0);
  ASSERT_EQ(bind(trap, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  ASSERT_EQ(listen(trap, 4), 0);
  const std::string trapPort = std::to_string(boundPort(trap));
  sender->transmit();
  char other[16];
  std::snprintf(other, sizeof other, "%x", sender->identifier() ^ 0x5a5a5a5a);
  for (const std::string& id : {std::string(), std::string(",\"ID\":\"") + other + "\"", std::string(",\"ID\":\"0\"")})
    device.sendStatus(
        R"({"MD":"EMW3165","MAC":"C8:93:46:00:02:02","wlan unconfigured":"T","FTC":"T","PORT":)" + trapPort + id + "}",
        uint16_t(sender->statusPort()));
  device.sendStatus(std::string(1, char(0xEE)), uint16_t(sender->statusPort()));
  // This run's device, configured: the first answer it reads is its own.
  device.sendStatus(
      R"({"MD":"EMW3165","MAC":"C8:93:46:00:02:03","wlan unconfigured":"F","FTC":"F","ID":")" + runId() + "\"}",
      uint16_t(sender->statusPort()));
  EXPECT_EQ(device.statusAnswer(), R"("STATUS":"OK","ExtraData":"")");
  pollfd p{trap, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 500), 0) << "the settings went to a device that did not name this run";
  close(trap);
  runUntilIdle();
  EXPECT_TRUE(sender->transmitting());
  ASSERT_TRUE(runUntil([&] { return !reports->found.empty(); }));
  EXPECT_EQ(reports->found, (std::vector<std::string>{"0 EMW3165(000203)"}));
  // Now that it named this run, its stop notice counts.
  device.sendStatus(std::string(1, char(0xEE)), uint16_t(sender->statusPort()));
  ASSERT_TRUE(runUntil([&] { return !sender->transmitting(); }));
}

// A device that connects to the listener and then sends nothing holds its slot only so long.
TEST_F(LengthCodeExchange, AnIdleClientOfTheListenerIsClosed) {
  ASSERT_GT(sender->listenPort(), 0);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  auto a = loopback(uint16_t(sender->listenPort()));
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const std::string part = "POST /auth-setup HTTP/1.1\r\n";
  send(fd, part.data(), part.size(), MSG_NOSIGNAL);
  EXPECT_FALSE(closedByPeer(fd));
  foundation().clock().advanceMs(30000);
  EXPECT_TRUE(closedByPeer(fd));
  close(fd);
}

TEST_F(LengthCodeExchange, TheBrowseTakesThisRunsDeviceAndSkipsAnothers) {
  device.serveOnce(httpReply(config()));
  char id[16];
  std::snprintf(id, sizeof id, "%x", sender->identifier() ^ 0x5a5a5a5a);
  responder.addService({"EasyLink_Other",
                        "_easylink_config._tcp",
                        "other",
                        device.httpPort(),
                        "127.0.0.1",
                        {std::string("ID=") + id, "wlan unconfigured=F", "FTC=T"}});
  responder.addService({"EasyLink_NW0002",
                        "_easylink_config._tcp",
                        "air",
                        device.httpPort(),
                        "127.0.0.1",
                        {"ID=0", "wlan unconfigured=F"}});
  sender->transmit();
  ASSERT_TRUE(runUntil([&] { return !reports->configs.empty(); }));
  EXPECT_EQ(reports->found, (std::vector<std::string>{"0 EasyLink_NW0002"}));
  EXPECT_EQ(reports->metas[0]["ID"], "0");
  EXPECT_EQ(device.received().rfind("GET /config-read HTTP/1.1\r\n", 0), 0u);
}

TEST_F(LengthCodeExchange, TheBackgroundPausesSendingAndClosesTheListenerUntilTheReturn) {
  sender->transmit();
  ASSERT_TRUE(stepUntil([&] { return air->sent().size() >= 5; }));
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
  const size_t before = air->sent().size();
  EXPECT_EQ(sender->listenPort(), 0);
  for (int i = 0; i < 50; ++i) foundation().clock().advanceMs(10);
  EXPECT_EQ(air->sent().size(), before);
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillEnterForegroundNotification);
  EXPECT_GT(sender->listenPort(), 0);
  ASSERT_TRUE(stepUntil([&] { return air->sent().size() >= before + 3; }));
  // It goes on from where it stopped, not from the header.
  const auto list = sender->sendList();
  EXPECT_EQ(air->sent()[before].payload.size(), size_t(list[before % list.size()].length));
}

}  // namespace
