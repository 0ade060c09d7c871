// Hostile peers on the engine's shared port: handshake answers and ACK words with values no sound peer sends.
// Each must leave the process running and the other connection of the port moving.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qlmsdk/QLUDT/api.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/net/udp.h"
#include "testkit/udt/data_path_peer.h"
#include "testkit/udt/udt_connect_fixture.h"
#include "testkit/udt/udt_responder.h"
#include "testkit/udt/virtual_time.h"

namespace {

using tk::DataPathPeer;
using tk::seqPlus;
using tk::udtwire::Handshake;

// One engine port shared by a well-behaved connection (to the test kit's responder) and the hostile ones.
class SharedPort : public ::testing::Test {
 protected:
  // The good connection is made before any hostile one, so each test starts from a port known to
  // work. A failed ASSERT here skips the test body, but TearDown still runs and closes whatever
  // opened_ holds by then.
  void SetUp() override {
    UDT::startup();
    ASSERT_TRUE(engine_.ok());
    good_ = connect(resp_.address());
    ASSERT_GT(good_, 0) << UDT::getlasterror().getErrorMessage();
    goodConn_ = resp_.accept(3000);
    ASSERT_NE(goodConn_, nullptr);
  }
  void TearDown() override {
    // Sockets that a test closed itself are still listed, so they are closed a second time here
    // and the result is ignored. All of this happens before the fixture's members go, so engine_'s
    // descriptor is still open during cleanup.
    for (UDTSOCKET u : opened_) UDT::close(u);
    UDT::cleanup();
  }

  // Passing engine_'s descriptor is what puts each connection on the one shared port. A failed
  // connect is returned as it came and not recorded, with the library's last error left for the
  // caller to read.
  UDTSOCKET connect(const sockaddr_in& to, int timeoutMs = 3000) {
    tk::UdtConnectOptions o;
    o.fd = engine_.fd();
    o.timeoutMs = timeoutMs;
    UDTSOCKET u = tk::udtConnect(to, o);
    if (u > 0) {
      opened_.push_back(u);
      // A hostile peer never acknowledges: close at once instead of lingering on unsent data.
      UDT_LINGER_VALUE l{0, 0};
      UDT::setsockopt(u, 0, UDT_LINGER, &l, sizeof l);
    }
    return u;
  }

  // A round trip on the well-behaved connection.
  void expectGoodMoves(const std::string& after) {
    SCOPED_TRACE("good connection after " + after);
    std::string m = "still here after " + after;
    // An ASSERT that fails here leaves only this helper, not the calling test, so the loops over
    // cases go on to their next row.
    ASSERT_EQ(UDT::sendmsg(good_, m.data(), int(m.size()), -1, true), int(m.size()));
    char buf[256];
    int n = goodConn_->recvMsg(buf, sizeof buf, 5000);
    ASSERT_EQ(n, int(m.size()));
    ASSERT_TRUE(goodConn_->sendMsg(buf, n));
    int back = 0;
    ASSERT_TRUE(tk::pollUntil([&] { return (back = UDT::recvmsg(good_, buf, sizeof buf)) != 0; }, 5000));
    // The poll above stops at any non-zero result, so an error ends the wait early. A negative
    // count is turned into an empty string, which fails the comparison instead of becoming a huge
    // length.
    EXPECT_EQ(std::string(buf, size_t(back > 0 ? back : 0)), m);
    EXPECT_EQ(UDT::getsockstate(good_), CONNECTED);
  }

  tk::UdpSocket engine_{"127.0.0.1"};  // outlives the transport, which only borrows it
  tk::UdtResponder resp_;
  UDTSOCKET good_ = -1;
  tk::UdtResponder::Conn* goodConn_ = nullptr;
  std::vector<UDTSOCKET> opened_;
};

// One row of the handshake test: edit changes the peer's final answer before it goes out, and
// connects tells whether the engine must accept the result.
struct AnswerCase {
  const char* name;
  std::function<void(Handshake&)> edit;
  bool connects;
};

TEST_F(SharedPort, HostileHandshakeAnswersAreRefusedAndSaneOnesTakenOver) {
  const uint32_t elsewhere = tk::udtwire::ipv4Word(tk::loopbackAddr("127.0.0.9"));
  const std::vector<AnswerCase> cases = {
      {"segment size 40 (no payload)", [](Handshake& h) { h.mss = 40; }, false},
      {"segment size 0", [](Handshake& h) { h.mss = 0; }, false},
      {"negative segment size", [](Handshake& h) { h.mss = -1; }, false},
      {"segment size 167", [](Handshake& h) { h.mss = 167; }, false},
      {"segment size above ours", [](Handshake& h) { h.mss = 1281; }, false},
      {"segment size 2^31-1", [](Handshake& h) { h.mss = 0x7FFFFFFF; }, false},
      {"flow window 0", [](Handshake& h) { h.flowWindow = 0; }, false},
      {"negative flow window", [](Handshake& h) { h.flowWindow = int32_t(0x80000000u); }, false},
      {"socket id 0", [](Handshake& h) { h.socketId = 0; }, false},
      {"negative socket id", [](Handshake& h) { h.socketId = -7; }, false},
      {"forwarding port 70000",
       [&](Handshake& h) {
         h.addrA[0] = elsewhere;
         h.portA = 70000;
       },
       false},
      {"negative forwarding port",
       [&](Handshake& h) {
         h.addrA[0] = elsewhere;
         h.portA = -1;
       },
       false},
      {"segment size 168 (smallest)", [](Handshake& h) { h.mss = 168; }, true},
      {"flow window 2^31-1", [](Handshake& h) { h.flowWindow = 0x7FFFFFFF; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataPathPeer::Script s;
    s.editFinal = c.edit;
    DataPathPeer peer(s);
    ASSERT_TRUE(peer.start());
    UDTSOCKET u = connect(peer.address());
    if (!c.connects) {
      EXPECT_LT(u, 0);
      // The twelve refused rows must all end in this same code. It is read at once, before the
      // calls in expectGoodMoves can replace the last error.
      EXPECT_EQ(UDT::getlasterror().getErrorCode(), 1004) << UDT::getlasterror().getErrorMessage();
    } else {
      ASSERT_GT(u, 0) << UDT::getlasterror().getErrorMessage();
      // The answer's segment size is the one the data packets keep to.
      std::vector<char> msg(1000, 'x');
      // At segment size 168 a packet has room for 168 - 40 = 128 payload bytes, so these 1000
      // bytes need at least eight packets. That makes the size check below meaningful.
      ASSERT_EQ(UDT::sendmsg(u, msg.data(), int(msg.size()), -1, true), 1000);
      ASSERT_TRUE(peer.waitData([](const std::vector<DataPathPeer::Data>& all) {
        size_t sum = 0;
        for (const auto& d : all) sum += d.payload.size();
        return sum >= 1000;
      }));
      Handshake final;
      // The limit is read from the peer's own last answer and not from the row, because the flow
      // window row leaves the segment size at whatever the peer chose.
      ASSERT_TRUE(tk::udtwire::parseHandshake(peer.answers().back().data() + 12, 140, final));
      for (const auto& d : peer.dataSeen()) EXPECT_LE(d.payload.size(), size_t(final.mss - 40));
      UDT::close(u);
    }
    expectGoodMoves(c.name);
  }
}

struct AckCase {
  const char* name;
  // Sends the hostile packet; `isn` is the transport's first sequence number, three packets were sent.
  std::function<void(DataPathPeer&, int32_t isn)> send;
  // True if the packet must end its own connection; false if that connection must stay CONNECTED
  // and still deliver a new message.
  bool breaks;
};

TEST_F(SharedPort, HostileAckWordsAndLossReportsBreakOrAreBoundedWithoutHarm) {
  // kNeg has two uses: as a word it is the most negative 32-bit value, and in loss reports its
  // single top bit marks a number as the start of a range.
  const uint32_t kBig = 0x7FFFFFFF, kNeg = 0x80000000u;
  // The three packets carry isn, isn+1 and isn+2, so isn+3 acknowledges all of them and is the
  // highest acknowledgement that is still valid. Rows using it are wrong only in their other
  // words.
  auto ack3 = [](int32_t isn) { return uint32_t(seqPlus(isn, 3)); };
  const std::vector<AckCase> cases = {
      {"RTT and variance near 2^31",
       [&](DataPathPeer& p, int32_t isn) {
         for (uint32_t n = 1; n <= 4; ++n) p.sendAck(n, ack3(isn), kBig, kBig, 8192);
       },
       false},
      {"negative RTT", [&](DataPathPeer& p, int32_t isn) { p.sendAck(1, ack3(isn), 0xFFFFFFFFu, kNeg, 8192); }, false},
      {"flow window 0", [&](DataPathPeer& p, int32_t isn) { p.sendAck(1, ack3(isn), 1000, 500, 0); }, false},
      {"negative flow window", [&](DataPathPeer& p, int32_t isn) { p.sendAck(1, ack3(isn), 1000, 500, kNeg); }, false},
      {"flow window 2^31-1", [&](DataPathPeer& p, int32_t isn) { p.sendAck(1, ack3(isn), 1000, 500, kBig); }, false},
      {"speed and capacity near 2^31",
       [&](DataPathPeer& p, int32_t isn) { p.sendAck(1, ack3(isn), 1000, 500, 8192, kBig, kBig); }, false},
      {"negative speed and capacity",
       [&](DataPathPeer& p, int32_t isn) { p.sendAck(1, ack3(isn), 1000, 500, 8192, kNeg, kNeg); }, false},
      {"ACK number 2^31-1", [&](DataPathPeer& p, int32_t isn) { p.sendAck(kBig, ack3(isn), 1000, 500, 8192); }, false},
      {"ACK of 8 bytes",
       [&](DataPathPeer& p, int32_t isn) {
         // Two words only, the sequence number and an RTT. The variance and flow window that the
         // sendAck rows pass are absent, so a reader of this packet must go by its length.
         p.sendControl(2, 1, {ack3(isn), 1000});
       },
       false},
      {"light ACK beyond what was sent",
       [&](DataPathPeer& p, int32_t isn) { p.sendLightAck(uint32_t(seqPlus(isn, 100000))); }, false},
      {"light ACK far behind", [&](DataPathPeer& p, int32_t isn) { p.sendLightAck(uint32_t(seqPlus(isn, -5000))); },
       false},
      {"drop request over the whole number space", [&](DataPathPeer& p, int32_t) { p.sendDropRequest(kNeg, 0, kBig); },
       false},
      {"ACK beyond what was sent",
       [&](DataPathPeer& p, int32_t isn) { p.sendAck(1, uint32_t(seqPlus(isn, 1000)), 1000, 500, 8192); }, true},
      {"backward loss range",
       [&](DataPathPeer& p, int32_t isn) {
         // Both ends name packets that were really sent, so only their order is wrong: the range
         // starts at isn+2 and ends at isn.
         p.sendLossReport({uint32_t(seqPlus(isn, 2)) | kNeg, uint32_t(isn)});
       },
       true},
      {"loss report beyond what was sent",
       [&](DataPathPeer& p, int32_t isn) { p.sendLossReport({uint32_t(seqPlus(isn, 50))}); }, true},
      {"loss range without its end", [&](DataPathPeer& p, int32_t isn) { p.sendLossReport({uint32_t(isn) | kNeg}); },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a new peer and connection, since some rows end theirs.
    DataPathPeer peer(DataPathPeer::Script{});
    ASSERT_TRUE(peer.start());
    UDTSOCKET u = connect(peer.address());
    ASSERT_GT(u, 0) << UDT::getlasterror().getErrorMessage();
    ASSERT_TRUE(peer.probeServed());
    const int32_t isn = peer.requesterIsn();
    for (const char* m : {"m0", "m1", "m2"}) ASSERT_EQ(UDT::sendmsg(u, m, 2, -1, true), 2);
    // The hostile packet must wait until all three packets are out. Sent earlier, an ACK of isn+3
    // would itself reach beyond what was sent, and rows meant to survive could break.
    ASSERT_TRUE(peer.waitData([](const std::vector<DataPathPeer::Data>& all) { return all.size() >= 3; }));
    c.send(peer, isn);
    if (c.breaks) {
      EXPECT_TRUE(tk::pollUntil([&] { return UDT::getsockstate(u) != CONNECTED; }, 5000));
    } else {
      // The link still carries data: a message sent now reaches the peer.
      ASSERT_EQ(UDT::sendmsg(u, "after", 5, -1, true), 5);
      // The payload is searched for by content, because a repeat of m0, m1 or m2 would raise a
      // plain packet count too.
      EXPECT_TRUE(peer.waitData([](const std::vector<DataPathPeer::Data>& all) {
        for (const auto& d : all)
          if (std::string(d.payload.begin(), d.payload.end()) == "after") return true;
        return false;
      }));
      EXPECT_EQ(UDT::getsockstate(u), CONNECTED);
    }
    UDT::close(u);
    expectGoodMoves(c.name);
  }
}

}  // namespace
