// The address route's choices against fake devices: the recheck form by the version the transport peer
// announces, the fall-backs between TCP and the transport, and the flag the legacy channel gets after a
// recheck that never came back.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/base/clock.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "qlmsdk/QLMC/CChannelUdt.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/channel/stream_device.h"
#include "testkit/core/fake_clock.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// The transport's threads outlive a test and may still wait on the clock they last read: the virtual
// clock is never destroyed, and the transport starts before it is installed.
tk::FakeClock& TestClock() {
  static auto* clock = new tk::FakeClock;
  UDT::startup();
  return *clock;
}

size_t recheckSize(tk::FakeUdtDevice& dev) {
  for (const auto& m : dev.raw())
    if (!m.empty() && m[0] == 0x13) return m.size();
  return 0;
}

// The request's form follows the version the device announced in the transport's handshake: 12 bytes up
// to 20140319, 15 up to 20170214, the whole request (23 bytes without user connect data) after it.
TEST(ChannelRoute, RecheckFormFollowsThePeerVersionThresholds) {
  UDT::startup();
  struct Case {
    int version;
    size_t size;
  } cases[] = {{20140319, 12}, {20140320, 15}, {20170214, 15}, {20170215, 23}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    tk::FakeUdtDevice dev(tk::DeviceScript{}, c.version);
    tk::FakeEngine eng;
    eng.openUdpSocket();
    auto ch = std::make_unique<CCChannel>(tk::LoopbackParam(0, dev.port(), 2, 1, "admin", "pw"), &eng);
    ASSERT_TRUE(tk::WaitTrue([&] { return recheckSize(dev) > 0; }));
    EXPECT_EQ(ch->m_nFNBRVER.load(), c.version);
    EXPECT_EQ(recheckSize(dev), c.size);
    ch->DisConnect();
  }
}

// A channel whose connect ended at once, pointed at `port` on loopback, to run one TCP step by hand.
std::unique_ptr<CCChannel> idleChannel(tk::FakeEngine& eng, int port, int linkType, int state) {
  STCONNECTPARAM p = tk::LoopbackParam(5, port, 4, 1, "admin", "pw");
  auto ch = std::make_unique<CCChannel>(p, &eng);
  EXPECT_TRUE(tk::WaitTrue([&] { return ch->m_bConnThreadEnded.load(); }));
  std::strcpy(ch->m_param.chServerIP, "127.0.0.1");
  ch->m_param.nServerPort = port;
  ch->m_nProtocolType = linkType;
  ch->m_nStatus = state;
  // The unknown connect mode reported its failure: this step may report its own.
  ch->m_bFailReported = false;
  ch->m_bEndReported = false;
  return ch;
}

// A TCP port on 127.0.0.1 where nothing listens, and none can while this lives: it stays bound and never
// listens. A port merely closed again could be taken by a listener of a test program run side by side (the
// engines listen on their transport's port number on every address).
struct RefusingTcpPort {
  RefusingTcpPort() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
  }
  ~RefusingTcpPort() {
    if (fd >= 0) ::close(fd);
  }
  RefusingTcpPort(const RefusingTcpPort&) = delete;
  RefusingTcpPort& operator=(const RefusingTcpPort&) = delete;
  int fd = -1;
  int port = 0;
};

// TCP and the transport fall back on each other once: a TCP connect that fails goes to the transport with
// the link type turned back, a transport link that could not carry the recheck goes to TCP, and a TCP
// retry that fails goes back to the transport.
TEST(ChannelRoute, TcpFallBackStates) {
  struct Case {
    const char* name;
    bool retryStep;  // DealNEWTCPIP (after the transport) rather than DealNewTCP
    bool listener;
    int linkType, state;
    int wantState, wantLinkType;
  } cases[] = {
      {"tcp fails, type 2 back to 1", false, false, 2, NEW_HAVETCP, NEW_HAVEIP, 1},
      {"tcp fails, type 3 back to 4", false, false, 3, NEW_HAVETCP, NEW_HAVEIP, 4},
      {"tcp fails, type 5 kept", false, false, 5, NEW_HAVE_LOCAL, NEW_HAVEIP, 5},
      {"tcp fails outside its states", false, false, 2, NEW_VTCP_IP, NEW_VTCP_IP, 2},
      {"tcp answers, recheck sent", false, true, 1, NEW_HAVETCP, WAIT_TCPIPRECHECK, 2},
      {"retry fails, back to the transport", true, false, 1, NEW_TCP_IP, NEW_HAVEIP, 1},
      {"retry answers, recheck sent", true, true, 4, NEW_TCP_IP, WAIT_TCPIPRECHECK, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<tk::FakeDevice> dev;
    RefusingTcpPort refusing;
    ASSERT_GT(refusing.port, 0);
    int port = refusing.port;
    if (c.listener) {
      dev = std::make_unique<tk::FakeDevice>(tk::DeviceScript{});
      port = dev->port();
    }
    tk::FakeEngine eng;
    auto ch = idleChannel(eng, port, c.linkType, c.state);
    STCONNQUERY q;
    if (c.retryStep)
      ch->DealNEWTCPIP(q);
    else
      ch->DealNewTCP(q);
    EXPECT_EQ(ch->m_nStatus.load(), c.wantState);
    EXPECT_EQ(ch->m_nProtocolType.load(), c.wantLinkType);
    if (c.listener) {
      // The link opening, then the short recheck of a link without a transport version.
      ASSERT_TRUE(dev->waitForType(0x13));
      EXPECT_EQ(dev->openings().size(), 1u);
      EXPECT_EQ(dev->messages()[0].n, 7);
      EXPECT_GT(ch->m_nSocket.load(), 0);
    } else {
      EXPECT_EQ(ch->m_nSocket.load(), 0);
    }
    EXPECT_TRUE(eng.events("connect").size() == 1u && eng.events("connect")[0].text == "connect type invalid");
  }
}

// A recheck that never comes back (3 s) reconnects over the transport and hands the link to the legacy
// channel, whose flag says whether the device knows the newer commands: on link types 4 and 5 the peer
// flag or a version from 20130731; on the other types never.
TEST(ChannelRoute, LegacyChannelFlagAfterASilentRecheck) {
  tk::FakeClock& clock = TestClock();
  tv::ScopedDefaultClock useClock(clock);
  struct Case {
    int linkType, version;
    uint8_t peerFlag;
    int wantFlag;
  } cases[] = {
      {5, 20130731, 0, 1}, {5, 20130730, 0, 0}, {5, 20130730, 1, 1},
      {4, 20140319, 0, 1}, {4, 20130116, 0, 0}, {1, 20170518, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.linkType << " version " << c.version << " flag "
                                    << int(c.peerFlag));
    tk::FakeUdtDevice dev(tk::DeviceScript{}, c.version, c.peerFlag);
    tk::FakeEngine eng;
    eng.openUdpSocket();
    STCONNECTPARAM p = tk::LoopbackParam(0, dev.port(), 6, 1, "admin", "pw");
    p.nConnectType = c.linkType;
    auto ch = std::make_unique<CCChannel>(p, &eng);
    tk::DriveOptions o;
    o.slice = 300us;
    o.until = [&] { return !eng.oldChannels().empty(); };
    ASSERT_TRUE(tk::DriveClock(clock, nullptr, 8000, o));
    auto old = eng.oldChannels()[0];
    EXPECT_EQ(old->flag, c.wantFlag);
    EXPECT_EQ(old->stateAtStart, WAIT_IP_CONNECTOLD);
    // The second link the channel opened (the device's side counts it once its own loop took it up).
    o.until = [&] { return dev.connections() == 2; };
    EXPECT_TRUE(tk::DriveClock(clock, nullptr, 2000, o));
    EXPECT_TRUE(eng.events("connect").empty());
    // The channel's threads may still be inside a wait on the test clock (the second link's handshake):
    // time keeps moving until they are joined, as it would outside a test.
    tk::ClockPump pump(clock);
    ch->m_nStatus = OK_OLD;
    ch->DisConnect();
    ch.reset();
  }
}

}  // namespace
