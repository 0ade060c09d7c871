// The world's fake gateway from the phone's side of the wire: requests sent as raw account-session pushes, its
// answers read back byte by byte; and its hostile replies delivered through the account session facade to a
// device list, which keeps what it shows.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "BizAccSDK/Account.h"
#include "app/gateway/HVOneSelfGatewayListViewController.h"
#include "app/gateway/HVSwitchProductManagerTableViewController.h"
#include "app/gateway/tests/gateway_fixture.h"
#include "testkit/account/fake_account_server.h"

namespace gwtest {
namespace {

using tk::world::GatewaySide;
using tk::world::WireField;

// A client of the fake account server that speaks its packets by hand: pushes out, pushes of type 7 in.
class RawSession {
 public:
  explicit RawSession(const tk::FakeAccountServer& server) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(server.port());
    inet_pton(AF_INET, server.host().c_str(), &a.sin_addr);
    ok_ = fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawSession() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return ok_; }
  void push(int type, const std::string& text) {
    std::vector<uint8_t> body(3 + text.size());
    body[0] = uint8_t(type);
    body[1] = uint8_t(text.size() >> 8);
    body[2] = uint8_t(text.size());
    std::copy(text.begin(), text.end(), body.begin() + 3);
    const auto f = tk::FakeAccountServer::frame(3, ++sid_, body);
    ASSERT_EQ(send(fd_, f.data(), f.size(), 0), ssize_t(f.size()));
  }
  // The texts of the next type-7 pushes, as they came, until `count` came or 5 s passed.
  std::vector<std::string> texts(size_t count) {
    std::vector<std::string> out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (out.size() < count && std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      uint8_t buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      in_.insert(in_.end(), buf, buf + n);
      while (in_.size() >= 8) {
        const size_t len = size_t(in_[0]) << 24 | size_t(in_[1]) << 16 | size_t(in_[2]) << 8 | in_[3];
        if (in_.size() < len) break;
        const int rid = in_[4] << 8 | in_[5];
        if (rid == 3 && len >= 11 && in_[8] == 7) out.emplace_back(in_.begin() + 11, in_.begin() + long(len));
        in_.erase(in_.begin(), in_.begin() + long(len));
      }
    }
    return out;
  }
  // The same, decoded into frames.
  std::vector<std::string> replies(size_t count) {
    std::vector<std::string> out;
    for (const auto& text : texts(count)) {
      auto frame = tk::world::unbase64(text);
      EXPECT_TRUE(frame) << text;
      if (frame) out.push_back(*frame);
    }
    return out;
  }
  void request(int subsystem, int command, const std::string& payload) {
    push(5, tk::world::base64(tk::world::requestFrame(GatewaySide::kNumber, subsystem, command, payload)));
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
  uint16_t sid_ = 0;
  std::vector<uint8_t> in_;
};

std::vector<WireField> fieldsOf(const std::string& frame, int subsystem, int command) {
  EXPECT_GE(frame.size(), 4u);
  if (frame.size() < 4) return {};
  EXPECT_EQ(uint8_t(frame[2]), subsystem);
  EXPECT_EQ(uint8_t(frame[3]), command);
  return tk::world::readWire(frame.substr(4)).value_or(std::vector<WireField>{});
}

class WorldGateway : public ::testing::Test {
 protected:
  tk::FakeAccountServer server{"127.0.0.2"};
  GatewaySide gateway{server};
};

TEST_F(WorldGateway, ItAnswersThePhonesRequestsFromTheOtherSideOfTheWire) {
  RawSession phone(server);
  ASSERT_TRUE(phone.ok());
  phone.request(18, 32, Wire().varint(1, 32).str());
  auto info = phone.replies(1);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(bytesOf(fieldsOf(info[0], 18, 33), 3), GatewaySide::kVersion);

  phone.request(18, 28, Wire().varint(1, 28).str());
  auto list = phone.replies(1);
  ASSERT_EQ(list.size(), 1u);
  const auto cnf = fieldsOf(list[0], 18, 29);
  size_t devices = 0;
  for (const auto& f : cnf) devices += f.number == 3;
  EXPECT_EQ(devices, 4u);

  // The right PIN opens the lock; a wrong one is refused.
  auto unlock = [&](const std::string& pin) {
    std::string scrambled;
    const std::string key = tk::world::kGatewayPinKey;
    for (size_t i = 0; i < pin.size(); ++i)
      scrambled += char((pin[i] - '0') ^ (i < 6 ? std::stoi(key.substr(2 * i, 2), nullptr, 16) : 0));
    phone.request(19, 54, Wire().varint(1, 54).message(2, address(kLock, 1)).varint(3, 1).bytes(4, scrambled).str());
    auto r = phone.replies(1);
    EXPECT_EQ(r.size(), 1u);
    if (r.empty()) return -1;
    const auto ind = fieldsOf(r[0], 19, 24);
    EXPECT_EQ(varintOf(ind, 6), 257u);
    EXPECT_EQ(varintOf(ind, 12), 1u);
    const std::string status = bytesOf(ind, 13);
    return status.empty() ? -1 : int(uint8_t(status[0]));
  };
  EXPECT_EQ(unlock("123456"), 0);
  EXPECT_EQ(unlock("654321"), 1);

  // Permit joining brings the motion sensor's zone report; removing a device, its departure.
  phone.request(18, 12, Wire().varint(1, 12).varint(2, 0).varint(3, 30).str());
  auto join = phone.replies(1);
  ASSERT_EQ(join.size(), 1u);
  const auto report = fieldsOf(join[0], 19, 61);
  EXPECT_EQ(varintOf(report, 3), 1280u);
  EXPECT_EQ(varintOf(inner(report, 2), 2), kMotion);
  phone.request(18, 25, Wire().varint(1, 25).message(2, address(kSocket, 1)).varint(3, 0).str());
  auto gone = phone.replies(1);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(varintOf(inner(fieldsOf(gone[0], 18, 21), 2), 2), kSocket);
  EXPECT_EQ(gateway.devices().size(), 3u);
  EXPECT_EQ(gateway.requests().size(), 6u);
}

// A device list that hears the world's hostile replies through the session facade the application runs.
class HostileReplies : public GatewayTest {
 protected:
  void deliver(const std::string& text) {
    std::thread t([&] {
      Account::sharedAccountHelper().onServerPush(7, reinterpret_cast<const uint8_t*>(text.c_str()),
                                                  uint32_t(text.size() + 1));
    });
    t.join();
    runUntilIdle();
  }
};

TEST_F(HostileReplies, BrokenRepliesChangeNothingThePagesShow) {
  gateway::GatewayAccount::install(nullptr);  // the real facade
  Json::Value p(Json::objectValue);
  p["gateWayModel"] = gatewayRecord->dictionary();
  auto list = HVOneSelfGatewayListViewController::make(p);
  show(list);
  deliver(tk::world::base64(tk::world::replyFrame(18, 29, deviceList(worldDevices()))));
  ASSERT_EQ(list->deviceArr.size(), 4u);
  auto switches = std::make_shared<HVSwitchProductManagerTableViewController>();
  switches->deviceModel = gatewayRecord;
  switches->swtichArr = list->swtichDict["1"];
  show(switches);
  deliver(tk::world::base64(tk::world::replyFrame(
      19, 44, Wire().varint(1, 44).varint(2, 1).varint(3, 0).message(4, address(kSwitch, 1)).varint(5, 1).str())));
  ASSERT_EQ(switches->swtichArr[0]->deviceState, 1);

  // The texts the fake gateway sends when told to be hostile, read off the wire and handed to the facade.
  tk::FakeAccountServer server("127.0.0.2");
  GatewaySide gateway(server);
  RawSession phone(server);
  ASSERT_TRUE(phone.ok());
  ASSERT_TRUE(server.waitForConnections(1));
  const GatewaySide::Hostile kinds[] = {GatewaySide::Hostile::ShortFrame,  GatewaySide::Hostile::LineBreak,
                                        GatewaySide::Hostile::BadBase64,   GatewaySide::Hostile::UnknownEnum,
                                        GatewaySide::Hostile::WrongLength, GatewaySide::Hostile::UnknownSubsystem};
  for (auto kind : kinds) ASSERT_TRUE(gateway.sendHostile(kind));
  const auto texts = phone.texts(std::size(kinds));
  ASSERT_EQ(texts.size(), std::size(kinds));
  EXPECT_NE(texts[1].find('\n'), std::string::npos);
  for (const auto& text : texts) {
    deliver(text);
    EXPECT_EQ(list->deviceArr.size(), 4u) << text;
    EXPECT_EQ(switches->swtichArr[0]->deviceState, 1) << text;  // state value 5 is not taken
  }
  // The list changes with a list that parses.
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  deliver(tk::world::base64(tk::world::replyFrame(18, 29, deviceList({}))));
  EXPECT_TRUE(list->deviceArr.empty());
}

}  // namespace
}  // namespace gwtest
