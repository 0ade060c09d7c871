// The peer-to-peer route of a connect by number against the fake server farm: the servers answer the NAT
// probe with the device's public and local addresses, the client tries the local address, then the public
// one, then the relay.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "qlmsdk/QLMC/CChannel.h"
#include "qlmsdk/QLMC/CChannelUdt.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/servers/server_farm.h"

namespace {

using tk::Bytes;
const int16_t kSame[4] = {2, 0, 0, 22};

tk::DeviceScript goodDevice(bool answersPassword = true) {
  tk::DeviceScript s;
  s.recheckReplies = {tk::RecheckAnswer(1, kSame, 1, 1, 25, 1, 0, 20170518, {})};
  s.checkPassword = answersPassword;
  s.user = "admin";
  s.password = "pw";
  return s;
}

// A 135 or 256 answer to the NAT probe: type, number, public address, local address (16 bytes each).
UDP_PACKAGE AddrAnswer(uint32_t type, int nbr, const sockaddr_in& from, const sockaddr_in& pub,
                       const sockaddr_in& local) {
  UDP_PACKAGE p;
  p.len = 40;
  p.from = from;
  for (int i = 0; i < 4; ++i) p.data[i] = uint8_t(type >> (8 * i));
  for (int i = 0; i < 4; ++i) p.data[4 + i] = uint8_t(uint32_t(nbr) >> (8 * i));
  std::memcpy(p.data + 8, &pub, 16);
  std::memcpy(p.data + 24, &local, 16);
  p.data[8] = p.data[24] = 0x55;  // the family as the server wrote it: the client puts its own in
  return p;
}

// Device "AB123" on its own loopback address; the online servers say it is behind a NAT (type 3, route
// code 1) and answer the NAT probe with `pub` and `local`.
struct P2PFarm {
  std::string devHost = tk::NextLoopbackHost();
  tk::FakeUdtDevice dev;
  tk::FakeEngine eng;
  tk::IndexServer idx;
  std::vector<std::unique_ptr<tk::OnlineServer>> online;
  tk::SilentServer nobody;  // an address where nothing answers
  std::unique_ptr<CCChannel> chan;

  explicit P2PFarm(int servers = 2, const tk::DeviceScript& script = goodDevice())
      : dev(script, 20170518, 0, devHost.c_str()) {
    eng.openUdpSocket();
    eng.listFiles["index.dat"] = {tk::FakeEngine::Server(idx.addr())};
    for (int i = 0; i < servers; ++i) {
      online.push_back(std::make_unique<tk::OnlineServer>());
      online.back()->natType = 3;
      online.back()->routeCode = 1;
      idx.online.push_back(online.back()->addr());
    }
  }
  ~P2PFarm() {
    if (chan) chan->DisConnect();
  }
  sockaddr_in devAddr() const { return tk::LoopbackAddr(devHost, dev.port()); }
  void open(int pathMode, const char* password = "pw") {
    STCONNECTPARAM p = tk::LoopbackParam(1, 0, 3, 1, "admin", password);
    std::memcpy(p.chGroup, "AB", 2);
    p.nNbrNo = 123;
    p.nPathMode = pathMode;
    p.bLocalTry = 1;
    std::memset(p.chServerIP, 0, sizeof p.chServerIP);
    tk::UdpServer::SyncScripts();
    chan = std::make_unique<CCChannel>(p, &eng);
  }
};

std::string text(const sockaddr_in& a) {
  char t[16] = {};
  inet_ntop(AF_INET, &a.sin_addr, t, sizeof t);
  return std::string(t) + ":" + std::to_string(ntohs(a.sin_port));
}

TEST(ChannelP2P, LocalTryThenNetConnectThenRelay) {
  // Real time: a linked channel's partner threads end on the transport's own clock.
  UDT::startup();
  enum Answers { kLocal, kPublic, kNone };
  struct Case {
    const char* name;
    Answers answers;
    int pathMode;
    int change;
    const char* text;
    bool first120 = false;        // the first probe is answered "punched" (120) instead of with addresses
    const char* password = "pw";  // the device takes "pw"
    bool answersPassword = true;
  } cases[] = {
      {"local address answers", kLocal, 1, 1, "(P2P)"},
      {"public address answers", kPublic, 1, 1, "(P2P)"},
      {"nothing answers, relay allowed", kNone, 1, 1, "(TURN)"},
      {"nothing answers, no relay", kNone, 0, 4, "Connect Timeout"},
      {"a punched answer first, then the addresses", kLocal, 0, 1, "(P2P)", true},
      {"the device refuses the password", kLocal, 0, 4, "Passwords is wrong", false, "bad"},
      {"the device never answers the password", kLocal, 0, 4, "check Passwords timeout", false, "pw", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    P2PFarm f(2, goodDevice(c.answersPassword));
    tk::RelayForwarder fwd;
    const sockaddr_in silent = f.nobody.addr();
    sockaddr_in devLocal = silent, devPublic = silent;
    bool punched = c.first120;
    f.eng.natServer = [&](const sockaddr_in& server, int nbr, const std::vector<uint8_t>&) {
      if (punched) {
        punched = false;
        UDP_PACKAGE p;
        p.len = 8;
        p.from = server;
        p.data[0] = 120;
        for (int i = 0; i < 4; ++i) p.data[4 + i] = uint8_t(uint32_t(nbr) >> (8 * i));
        return std::vector<UDP_PACKAGE>{p};
      }
      // A spoofed answer from an address that was not asked, naming an address nobody answers on, comes
      // first: it must change nothing.
      sockaddr_in spoof = tk::LoopbackAddr("127.0.0.1", 9);
      return std::vector<UDP_PACKAGE>{AddrAnswer(256, nbr, spoof, silent, silent),
                                      AddrAnswer(135, nbr, server, devPublic, devLocal)};
    };
    const sockaddr_in devAddr = f.devAddr();
    if (c.answers == kLocal) devLocal = devAddr;
    if (c.answers == kPublic) devPublic = devAddr;
    fwd.registerDevice(123, devAddr);
    for (auto& on : f.online) on->relayAddr = fwd.addr();
    f.open(c.pathMode, c.password);
    ASSERT_TRUE(f.eng.waitForConnectChange(std::chrono::milliseconds(30000)));
    auto ch = f.eng.events("connect");
    ASSERT_EQ(ch.size(), 1u);
    EXPECT_EQ(ch[0].type, c.change);
    EXPECT_EQ(ch[0].text, c.text);
    // The engine learns the device's address the link reached (never the spoofed one).
    auto remotes = f.eng.events("add-remote");
    if (c.change != 1) {
      // A link the device refused, or left waiting, is not reported as connected.
      EXPECT_FALSE(f.chan->m_bWorking.load());
    } else if (c.answers == kNone) {
      EXPECT_TRUE(remotes.empty());
    } else {
      ASSERT_EQ(remotes.size(), 1u);
      EXPECT_EQ(remotes[0].text, "AB 123 " + text(devAddr));
    }
    // The NAT probe asked the servers for device 123.
    auto probes = f.eng.events("nat-probe");
    ASSERT_FALSE(probes.empty());
    EXPECT_EQ(probes[0].type, 123);
    // Opening probes reached the public address: 20 bytes, type 0x78, zeros.
    if (c.answers != kPublic) {
      auto got = f.nobody.received();
      ASSERT_FALSE(got.empty());
      Bytes want(20, 0);
      want[0] = 0x78;
      EXPECT_EQ(got[0].bytes, want);
    }
  }
}

// Opening probes go only to a unicast public address, and one connect sends a few rounds at most however
// many servers name the device.
TEST(ChannelP2P, OpeningProbesAreCappedAndNeverBroadcast) {
  UDT::startup();
  struct Case {
    const char* name;
    int servers;
    std::vector<std::string> publics;  // "" : the silent server
  } cases[] = {
      {"five servers name a silent public address", 5, {""}},
      {"broadcast and multicast public addresses", 2, {"255.255.255.255", "224.0.0.1", "0.0.0.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    P2PFarm f(c.servers);
    const sockaddr_in silent = f.nobody.addr();
    size_t calls = 0;
    f.eng.natServer = [&](const sockaddr_in& server, int nbr, const std::vector<uint8_t>&) {
      const std::string& host = c.publics[calls++ % c.publics.size()];
      sockaddr_in pub = host.empty() ? silent : tk::LoopbackAddr(host, ntohs(silent.sin_port));
      return std::vector<UDP_PACKAGE>{AddrAnswer(135, nbr, server, pub, silent)};
    };
    STCONNECTPARAM p = tk::LoopbackParam(1, 0, 3, 1, "admin", "pw");
    std::memcpy(p.chGroup, "AB", 2);
    p.nNbrNo = 123;
    p.nPathMode = 0;
    std::memset(p.chServerIP, 0, sizeof p.chServerIP);
    tk::UdpServer::SyncScripts();
    f.chan = std::make_unique<CCChannel>(p, &f.eng);
    ASSERT_TRUE(f.eng.waitForConnectChange(std::chrono::milliseconds(60000)));
    auto ch = f.eng.events("connect");
    ASSERT_EQ(ch.size(), 1u);
    EXPECT_EQ(ch[0].text, "Connect Timeout");
    size_t probes = 0;
    for (const auto& d : f.nobody.received()) probes += d.bytes.size() == 20 && d.bytes[0] == 0x78;
    // Each round reaches the silent server's own port twice (the target, then within the port range).
    // Five rounds were asked for; four go out.
    EXPECT_LE(probes, 8u);
    if (c.publics[0].empty()) {
      EXPECT_GE(probes, 2u);
    }
    // The application is told only of unicast addresses the client sends to.
    for (const auto& e : f.eng.events("normal")) {
      if (e.type != 0x20 || e.data.size() != 16) continue;
      sockaddr_in a{};
      std::memcpy(&a, e.data.data(), 16);
      EXPECT_EQ(a.sin_addr.s_addr, silent.sin_addr.s_addr);
    }
  }
}

// A port on 127.0.0.1 where nothing is (the socket that held it is closed), or, with `listening`, a
// wildcard listener that keeps a port taken; the descriptor is returned in `fd` (-1 when closed).
int loopbackPort(bool listening, int* fd) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = listening ? htonl(INADDR_ANY) : htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  if (listening) {
    ::listen(s, 1);
    *fd = s;
  } else {
    ::close(s);
    *fd = -1;
  }
  return ntohs(a.sin_port);
}

// On the TCP link types the local try and the net connect open a TCP link to the addresses the servers
// gave and send the link opening; the net connect leaves from the channel's own port. A socket that cannot
// bind or connect is closed and leaves no link behind.
TEST(ChannelP2P, TcpLinkTypesLinkOverTcp) {
  tk::FakeEngine eng;
  STCONNECTPARAM p = tk::LoopbackParam(7, 0, 3, 1, "admin", "pw");  // mode 7 ends at once: steps run by hand
  CCChannel ch(p, &eng);
  ASSERT_TRUE(tk::WaitTrue([&] { return ch.m_bConnThreadEnded.load(); }));
  ch.m_nProtocolType = 2;
  tk::FakeDevice dev(tk::DeviceScript{});
  int busyFd = -1, goneFd = -1;
  const int busyPort = loopbackPort(true, &busyFd);
  const int gonePort = loopbackPort(false, &goneFd);
  int freeFd = -1;
  const int freePort = loopbackPort(false, &freeFd);
  struct Case {
    const char* name;
    bool net;
    int devicePort, localPort;
    bool linked;
  } cases[] = {
      {"local try reaches the device", false, dev.port(), 0, true},
      {"net connect reaches the device from our port", true, dev.port(), freePort, true},
      {"local try to a closed port", false, gonePort, 0, false},
      {"net connect whose port is taken", true, dev.port(), busyPort, false},
  };
  size_t openings = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const sockaddr_in to = tk::LoopbackAddr("127.0.0.1", c.devicePort);
    (c.net ? ch.m_addrPublic : ch.m_addrDevice) = to;
    ch.m_nLocalPort = c.localPort;
    std::string detail;
    EXPECT_EQ(c.net ? ch.ConnectNet(0, detail) : ch.ConnectLocalTry(0, detail), c.linked);
    if (!c.linked) {
      EXPECT_EQ(ch.m_nSocket.load(), 0);
      continue;
    }
    ASSERT_GT(ch.m_nSocket.load(), 0);
    if (c.localPort != 0) {
      sockaddr_in mine{};
      socklen_t len = sizeof mine;
      ASSERT_EQ(::getsockname(ch.m_nSocket.load(), reinterpret_cast<sockaddr*>(&mine), &len), 0);
      EXPECT_EQ(ntohs(mine.sin_port), c.localPort);
    }
    ++openings;
    ASSERT_TRUE(tk::WaitTrue([&] { return dev.openings().size() == openings; }));
    // The opening: our channel, then the link type, each 4 bytes little-endian.
    EXPECT_EQ(dev.openings().back(), (Bytes{1, 0, 0, 0, 2, 0, 0, 0}));
  }
  ::close(busyFd);
}

// A local try whose transport link says the device takes TCP on that route goes over to TCP: the link
// opening names link type 2 and the recheck goes out; a device that cannot be reached puts the link type
// back and the route goes on to the net connect; a refusal ends the connect with its text.
TEST(ChannelP2P, LocalTryMovesToTcp) {
  int goneFd = -1;
  const int gonePort = loopbackPort(false, &goneFd);
  struct Case {
    const char* name;
    std::vector<uint8_t> firstAnswer;
    bool reachable;
    int state, linkType;
    const char* report;  // "": none
  } cases[] = {
      {"device takes the TCP link", {}, true, WAIT_TCPIPRECHECK, 2, ""},
      {"device unreachable over TCP", {}, false, NEW_P2P_N, 1, ""},
      {"device has no channel service", {0x74}, true, FAILD, 2, "No Channel service"},
      {"device is at its client limit", {0x7B}, true, FAILD, 2, "client count limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::FakeEngine eng;
    CCChannel ch(tk::LoopbackParam(7, 0, 3, 1, "admin", "pw"), &eng);
    ASSERT_TRUE(tk::WaitTrue([&] { return ch.m_bConnThreadEnded.load(); }));
    tk::DeviceScript script;
    script.firstAnswer = c.firstAnswer;
    tk::FakeDevice dev(script);
    ch.m_nProtocolType = 1;
    ch.m_addrDevice = tk::LoopbackAddr("127.0.0.1", c.reachable ? dev.port() : gonePort);
    // The invalid mode that stopped the connect thread was reported; this step reports on its own.
    const size_t before = eng.events("connect").size();
    ch.m_bEndReported = false;
    ch.m_bFailReported = false;
    STCONNQUERY q{};
    ch.DealNEWTCPP2PL(q);
    EXPECT_EQ(ch.m_nStatus.load(), c.state);
    EXPECT_EQ(ch.m_nProtocolType.load(), c.linkType);
    auto changes = eng.events("connect");
    changes.erase(changes.begin(), changes.begin() + long(before));
    if (*c.report) {
      ASSERT_EQ(changes.size(), 1u);
      EXPECT_EQ(changes[0].text, c.report);
    } else {
      EXPECT_TRUE(changes.empty());
    }
    if (!c.reachable) continue;
    ASSERT_TRUE(tk::WaitTrue([&] { return dev.openings().size() == 1; }));
    EXPECT_EQ(dev.openings()[0], (Bytes{1, 0, 0, 0, 2, 0, 0, 0}));
    if (c.firstAnswer.empty()) {
      // The recheck request is the first message the device reads after the opening.
      ASSERT_TRUE(tk::WaitTrue([&] { return !dev.messages().empty(); }));
    }
  }
}

// A device that takes the local link but never answers the recheck: after the recheck wait the client
// says goodbye, links again and hands the new link to the legacy channel.
TEST(ChannelP2P, UnansweredRecheckRelinksForTheLegacyChannel) {
  UDT::startup();
  tk::DeviceScript silent = goodDevice();
  silent.recheckReplies.clear();
  P2PFarm f(1, silent);
  f.eng.makeOldChannel = true;
  const sockaddr_in devAddr = f.devAddr();
  const sockaddr_in nobody = f.nobody.addr();
  f.eng.natServer = [&](const sockaddr_in& server, int nbr, const std::vector<uint8_t>&) {
    return std::vector<UDP_PACKAGE>{AddrAnswer(135, nbr, server, nobody, devAddr)};
  };
  f.open(0);
  ASSERT_TRUE(tk::WaitTrue([&] { return !f.eng.events("new-old-channel").empty(); }, std::chrono::milliseconds(20000)));
  auto made = f.eng.events("new-old-channel");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].type, WAIT_LW_CONNECTOLD);
  // The device counts the second link once its own side of the handshake is done, which may be a little
  // after the client's.
  EXPECT_TRUE(tk::WaitTrue([&] { return f.dev.connections() == 2; }));
  EXPECT_EQ(f.dev.connections(), 2);
}

}  // namespace
