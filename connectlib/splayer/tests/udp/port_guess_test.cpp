// The port-guessing connector against a fake NAT test server and a fake device end, both written from the
// datagram and route-body layouts with their own encoders (so a mistake made on both sides cannot pass).
// Everything runs on loopback; the test plays the engine loop: it reads sockets, ticks and runs deferred work.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "connectlib/splayer/skcpconn.h"
#include "connectlib/splayer/snattest.h"
#include "connectlib/splayer/srudpa.h"
#include "testkit/net/udp.h"

namespace {

using Bytes = std::vector<uint8_t>;

void le16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void le32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void le64(Bytes& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
uint32_t rd32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// ---- the fake device's own view of the layouts ----

struct Body0 {
  std::string pid;
  uint32_t ip = 0;  // network order
  uint16_t port = 0;
  uint8_t kind = 0, net = 0;
  uint64_t nat = 0;
  uint16_t connKind = 0;
  std::vector<uint32_t> handles;
  size_t size = 0;
};

// A '~' message: head (letter, u32 100, u32 body length), then route type, u32 count and the body.
bool splitRoute(const Bytes& m, uint8_t* type, Bytes* body) {
  if (m.size() < 14 || m[0] != '~' || rd32(&m[1]) != 100 || rd32(&m[5]) != m.size() - 9) return false;
  *type = m[9];
  const uint32_t n = rd32(&m[10]);
  if (14 + size_t(n) != m.size()) return false;
  body->assign(m.begin() + 14, m.end());
  return true;
}

bool parseBody0(const Bytes& b, Body0* o) {
  if (b.size() < 2) return false;
  const uint16_t len = rd16(&b[0]);
  size_t at = 2 + len;
  if (b.size() < at + 8 + 8 + 2 + 1) return false;
  o->pid.assign(reinterpret_cast<const char*>(&b[2]), len);
  std::memcpy(&o->ip, &b[at], 4);
  o->port = rd16(&b[at + 4]);
  o->kind = b[at + 6];
  o->net = b[at + 7];
  at += 8;
  o->nat = uint64_t(rd32(&b[at])) | uint64_t(rd32(&b[at + 4])) << 32;
  at += 8;
  o->connKind = rd16(&b[at]);
  at += 2;
  const uint8_t count = b[at++];
  if (b.size() < at + 4 * size_t(count)) return false;
  for (int i = 0; i < count; ++i, at += 4) o->handles.push_back(rd32(&b[at]));
  o->size = b.size();
  return true;
}

Bytes body0(const std::string& pid, const sockaddr_in& a, uint64_t nat, std::vector<uint32_t> handles) {
  Bytes b;
  le16(b, uint16_t(pid.size()));
  b.insert(b.end(), pid.begin(), pid.end());
  const uint8_t* ip = reinterpret_cast<const uint8_t*>(&a.sin_addr.s_addr);
  b.insert(b.end(), ip, ip + 4);
  le16(b, ntohs(a.sin_port));
  b.push_back('k');
  b.push_back('b');
  le64(b, nat);
  le16(b, 1);
  b.push_back(uint8_t(handles.size()));
  for (uint32_t h : handles) le32(b, h);
  b.push_back(0);
  b.push_back(0);
  return b;
}

Bytes body2(const std::string& pid) {
  Bytes b;
  le16(b, uint16_t(pid.size()));
  b.insert(b.end(), pid.begin(), pid.end());
  b.push_back(0);
  return b;
}

Bytes pole(uint8_t sub, const std::string& pid, std::vector<uint32_t> values) {
  Bytes b(43, 0);
  b[0] = '<';
  b[1] = sub;
  std::memcpy(&b[2], pid.data(), std::min<size_t>(pid.size(), 39));
  b[42] = uint8_t(values.size());
  for (uint32_t v : values) le32(b, v);
  return b;
}

// The external-address answer: '3', five unread bytes, IPv4, u16 port (little-endian), network letter.
Bytes eipAnswer(const sockaddr_in& seen, uint16_t port, size_t len = 13) {
  Bytes b(len, 0);
  b[0] = '3';
  std::memcpy(&b[6], &seen.sin_addr.s_addr, 4);
  b[10] = uint8_t(port);
  b[11] = uint8_t(port >> 8);
  b[12] = 'a';
  return b;
}

struct Router : sp::SMsgRouteHandler {
  std::vector<Bytes> sent;
  bool fail = false;
  int route(const sp::RouteTarget& t, const Bytes& m) override {
    EXPECT_EQ(t.connId, 10042);
    EXPECT_EQ(t.nbrno, "ABC123");
    if (fail) return -1;
    sent.push_back(m);
    return 0;
  }
};

struct Owner : SNetHandler {
  int results = 0;
  SConnection* conn = nullptr;
  void onConnectResult(SConnector*, SConnection* c) override {
    ++results;
    conn = c;
  }
  ~Owner() override { delete conn; }
};

class PortGuess : public ::testing::Test {
 protected:
  tk::UdpSocket stun;    // the NAT test server
  tk::UdpSocket device;  // the device's end of the punched path
  Router router;
  Owner owner;
  sp::SRudpAConnector* ctor = nullptr;

  sp::SRudpAConnector* make(uint64_t nat) {
    sp::SNatTestEntry e;
    e.nat = nat;
    e.stun = sp::makeAddr(stun.address().sin_addr.s_addr, stun.port(), 's', 'a');
    e.net = 'a';
    ctor = new sp::SRudpAConnector(e, &owner, &router, sp::RouteTarget{10042, "ABC123"});
    return ctor;
  }
  void TearDown() override {
    if (ctor != nullptr && owner.results == 0) ctor->cancel();
    snet_run_deferred();
  }
  // Reads every process socket that has something (the engine loop's part) and runs deferred work.
  void pump(int ms = 200) {
    for (auto* p : ctor->processes()) {
      pollfd f{p->fd(), POLLIN, 0};
      if (p->fd() >= 0 && poll(&f, 1, ms) > 0) p->handleRead();
    }
    snet_run_deferred();
  }
  // The STUN server answers one request with the address it saw.
  sockaddr_in answerEip(size_t len = 13) {
    Bytes req;
    sockaddr_in from{};
    EXPECT_TRUE(stun.recvFrom(req, &from, 2000));
    EXPECT_EQ(req, (Bytes{'2', 0, 0, 0, 0, 0}));
    stun.sendTo(from, eipAnswer(from, ntohs(from.sin_port), len));
    return from;
  }
  bool lastRoute(uint8_t* type, Bytes* body) {
    return !router.sent.empty() && splitRoute(router.sent.back(), type, body);
  }
};

TEST_F(PortGuess, ConeNatPunchesThroughAndHandsTheSocketToKcp) {
  make(sp::kNatFullCone);
  ctor->connect(51200, 51200);
  ASSERT_EQ(ctor->processCount(), 1u);
  const sockaddr_in phone = answerEip();
  pump();

  // Route 0 announces what the server saw, with a handle whose low half is ours to fill.
  uint8_t type = 0;
  Bytes b;
  ASSERT_TRUE(lastRoute(&type, &b));
  EXPECT_EQ(type, 0);
  Body0 r;
  ASSERT_TRUE(parseBody0(b, &r));
  EXPECT_EQ(r.size, 23 + r.pid.size() + 4);  // two zero bytes follow the handles
  EXPECT_EQ(b[b.size() - 1], 0);
  EXPECT_EQ(r.pid.size(), 36u);
  EXPECT_EQ(r.port, ntohs(phone.sin_port));
  EXPECT_EQ(r.kind, 'k');
  EXPECT_EQ(r.net, 'a');
  EXPECT_EQ(r.nat, uint64_t(sp::kNatFullCone));
  EXPECT_EQ(r.connKind, 1);
  ASSERT_EQ(r.handles.size(), 1u);
  const uint32_t ours = r.handles[0];
  ASSERT_NE(ours >> 16, 0u);
  EXPECT_EQ(ours & 0xFFFF, 0u);

  // The device answers with its own address and the handle completed; the phone poles it and sends route 2.
  const uint32_t full = ours | 0x0007;
  Bytes ans = body0(r.pid, device.address(), sp::kNatPortRestricted, {full});
  ASSERT_EQ(ctor->route(1, ans.data(), uint32_t(ans.size())), 0);
  Bytes got;
  sockaddr_in from{};
  ASSERT_TRUE(device.recvFrom(got, &from, 2000));
  ASSERT_EQ(got.size(), 47u);
  EXPECT_EQ(got[0], '<');
  EXPECT_EQ(got[1], 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&got[2])), r.pid);
  EXPECT_EQ(got[42], 1);
  EXPECT_EQ(rd32(&got[43]), full);
  ASSERT_TRUE(lastRoute(&type, &b));
  EXPECT_EQ(type, 2);
  EXPECT_EQ(b.size(), 3 + r.pid.size() + 4);

  // Poles: sub-type 0 moves to the MTU exchange; an MTU below 700 is not taken; 1400 finishes.
  device.sendTo(from, pole(0, r.pid, {full}));
  pump();
  ASSERT_TRUE(device.recvFrom(got, nullptr, 2000));
  EXPECT_EQ(got[1], 0);
  EXPECT_EQ(ctor->processes()[0]->state(), uint32_t(sp::SABasePort::kMtu));
  device.sendTo(from, pole(2, r.pid, {full, 699}));
  pump();
  EXPECT_EQ(owner.results, 0);
  device.sendTo(from, pole(2, r.pid, {full, 1400}));
  pump();
  ASSERT_TRUE(device.recvFrom(got, nullptr, 2000));
  ASSERT_EQ(got.size(), 51u);
  EXPECT_EQ(got[1], 2);
  EXPECT_EQ(rd32(&got[47]), 1400u);
  ASSERT_EQ(owner.results, 1);
  ASSERT_NE(owner.conn, nullptr);
  auto* kcp = dynamic_cast<SKcpConnection*>(owner.conn);
  ASSERT_NE(kcp, nullptr);
  EXPECT_EQ(kcp->conv(), full);
  EXPECT_EQ(kcp->remote.port, device.port());
  EXPECT_EQ(kcp->remote.kind, 'k');
  EXPECT_EQ(kcp->localPort(), ntohs(phone.sin_port));  // the punched socket itself
  ctor = nullptr;                                      // it deleted itself after reporting
}

TEST_F(PortGuess, PolesThatDoNotFitAreIgnored) {
  make(sp::kNatFullCone);
  ctor->connect(51200, 51200);
  answerEip();
  pump();
  uint8_t type = 0;
  Bytes b;
  ASSERT_TRUE(lastRoute(&type, &b));
  Body0 r;
  ASSERT_TRUE(parseBody0(b, &r));
  const uint32_t ours = r.handles[0];
  Bytes ans = body0(r.pid, device.address(), sp::kNatFullCone, {ours | 1});
  ASSERT_EQ(ctor->route(1, ans.data(), uint32_t(ans.size())), 0);
  Bytes got;
  sockaddr_in from{};
  ASSERT_TRUE(device.recvFrom(got, &from, 2000));
  sp::SABasePort* p = ctor->processes()[0];

  Bytes shortPole = pole(0, r.pid, {ours | 1});
  shortPole.resize(42);
  Bytes overCount = pole(0, r.pid, {ours | 1});
  overCount[42] = 5;
  const Bytes hostile[] = {
      shortPole,
      overCount,
      pole(0, "another-process", {ours | 1}),
      pole(0, r.pid, {(ours ^ 0x10000) | 1}),  // upper half not ours
      pole(0, r.pid, {}),                      // no handle at all
      Bytes{'X', 1, 2, 3},
  };
  for (const Bytes& h : hostile) {
    device.sendTo(from, h);
    pump();
    EXPECT_EQ(p->state(), uint32_t(sp::SABasePort::kPoling)) << h.size();
  }
  // A handle that differs only in its low half is taken.
  device.sendTo(from, pole(0, r.pid, {ours | 0x0042}));
  pump();
  EXPECT_EQ(p->state(), uint32_t(sp::SABasePort::kMtu));
  EXPECT_EQ(p->handle(), ours | 0x0042);
}

TEST_F(PortGuess, ChoosesProcessesByThePhonesNatType) {
  struct Case {
    uint64_t nat;
    size_t processes;
    const char* name;
  };
  const Case cases[] = {
      {sp::kNatFullCone, 1, "stable fport"},
      {sp::kNatAddressRestricted, 1, "stable fport"},
      {sp::kNatPortRestricted, 10, "fport"},
      {sp::kNatSymmetric | sp::kNatPortPreserved, 10, "fport"},
      {sp::kNatSymmetric | sp::kNatComputedPort, 10, "fport"},
      {sp::kNatSymmetric | sp::kNatPortPreserved | sp::kNatPortIncrement, 10, "fport"},  // bit 6 wins
      {sp::kNatSymmetric | sp::kNatPortIncrement | (uint64_t(4) << 56), 1, "IncDec port"},
      {sp::kNatSymmetric, 10, "fport"},
      {sp::kNatOpen, 0, ""},
      {sp::kNatFirewall, 0, ""},
  };
  for (const Case& c : cases) {
    Owner o;
    sp::SNatTestEntry e;
    e.nat = c.nat;
    e.stun = sp::makeAddr(stun.address().sin_addr.s_addr, stun.port(), 's', 'a');
    auto* k = new sp::SRudpAConnector(e, &o, &router, sp::RouteTarget{10042, "ABC123"});
    k->connect(51200, 51200);
    EXPECT_EQ(k->processCount(), c.processes) << c.nat;
    if (c.processes > 0) {
      EXPECT_STREQ(k->processes()[0]->name(), c.name);
      k->cancel();
      snet_run_deferred();
      EXPECT_EQ(o.results, 0);
      continue;
    }
    // Nothing to try: failure at the first check.
    k->checkTimeout(0);
    snet_run_deferred();
    EXPECT_EQ(o.results, 1);
    EXPECT_EQ(o.conn, nullptr);
  }
  Bytes req;
  while (stun.recvFrom(req, nullptr, 0)) {
  }
}

TEST_F(PortGuess, CountingNatGuessesTheNextPortFromTwoAnswers) {
  struct Case {
    uint16_t step, a, b, want;
  };
  const Case cases[] = {{4, 5000, 5002, 5001}, {4, 5000, 5010, 5004}, {4, 5010, 5000, 5004}};
  for (const Case& c : cases) {
    router.sent.clear();
    make(sp::kNatSymmetric | sp::kNatPortIncrement | (uint64_t(c.step) << 56));
    ctor->connect(51200, 51200);
    uint8_t type = 0;
    Bytes b;
    ASSERT_TRUE(lastRoute(&type, &b));  // the address is not known yet: announced empty
    Body0 r;
    ASSERT_TRUE(parseBody0(b, &r));
    EXPECT_EQ(r.ip, 0u);
    EXPECT_EQ(r.port, 0);
    // A port-restricted device: two requests, to the server's port and the next one.
    Bytes ans = body0(r.pid, device.address(), sp::kNatPortRestricted, {r.handles[0] | 3});
    ASSERT_EQ(ctor->route(1, ans.data(), uint32_t(ans.size())), 0);
    sp::SABasePort* p = ctor->processes()[0];
    ASSERT_EQ(p->state(), uint32_t(sp::SABasePort::kWaitEip));
    const sockaddr_in server = stun.address();
    const uint32_t loop = server.sin_addr.s_addr;
    p->onDatagram(eipAnswer(server, c.a).data(), 13, loop, stun.port());
    EXPECT_EQ(router.sent.size(), 1u);                                                      // one answer is not enough
    p->onDatagram(eipAnswer(server, 9999).data(), 13, htonl(0x7F000063), stun.port() + 1);  // not the server
    EXPECT_EQ(router.sent.size(), 1u);
    p->onDatagram(eipAnswer(server, c.b).data(), 13, loop, uint16_t(stun.port() + 1));
    ASSERT_TRUE(lastRoute(&type, &b));
    ASSERT_TRUE(parseBody0(b, &r));
    EXPECT_EQ(r.port, c.want) << c.a << "/" << c.b;
    EXPECT_EQ(p->state(), uint32_t(sp::SABasePort::kPoling));
    ctor->cancel();
    snet_run_deferred();
    ctor = nullptr;
  }
  Bytes req;
  while (stun.recvFrom(req, nullptr, 0)) {
  }
}

TEST_F(PortGuess, SilentServerMeansFourRequestsThenFailure) {
  make(sp::kNatFullCone);
  ctor->connect(51200, 51200);
  int requests = 0;
  Bytes req;
  auto drain = [&] {
    while (stun.recvFrom(req, nullptr, 20)) ++requests;
  };
  drain();
  EXPECT_EQ(requests, 1);
  for (int v = 0; v < 17; ++v) {
    ctor->checkTimeout(0);
    snet_run_deferred();
  }
  drain();
  EXPECT_EQ(requests, 4);  // at start and at the ticks counted 2, 7 and 12
  EXPECT_EQ(owner.results, 0);
  ctor->checkTimeout(0);  // the 18th tick (counter 17) ends the process, and with it the connector
  snet_run_deferred();
  EXPECT_EQ(owner.results, 1);
  EXPECT_EQ(owner.conn, nullptr);
  ctor = nullptr;
}

TEST_F(PortGuess, AnswersTheFixedPortDoesNotTakeAndRoutesThatFail) {
  // A 14-byte answer: taken by the stable process, not by a fixed one.
  for (uint64_t nat : {uint64_t(sp::kNatFullCone), uint64_t(sp::kNatPortRestricted)}) {
    router.sent.clear();
    make(nat);
    ctor->connect(51200, 51200);
    for (size_t i = 0; i < ctor->processCount(); ++i) answerEip(14);
    pump();
    EXPECT_EQ(router.sent.empty(), nat == sp::kNatPortRestricted) << nat;
    ctor->cancel();
    snet_run_deferred();
    ctor = nullptr;
  }
  // The route cannot be sent: the process ends at once.
  router.fail = true;
  make(sp::kNatFullCone);
  ctor->connect(51200, 51200);
  answerEip();
  pump();
  EXPECT_EQ(ctor->processes()[0]->state(), uint32_t(sp::SABasePort::kDone));
  ctor->checkTimeout(0);
  snet_run_deferred();
  EXPECT_EQ(owner.results, 1);
  ctor = nullptr;
}

TEST_F(PortGuess, RouteMessagesFromThePeerAreCheckedBeforeUse) {
  make(sp::kNatFullCone);
  ctor->connect(51200, 51200);
  const std::string pid = ctor->processes()[0]->pid();
  Bytes unknown = body0("not-a-process", device.address(), 4, {});
  Bytes bad = body0(pid, device.address(), 4, {1, 2});
  bad.resize(bad.size() - 8);  // the handles announced are not there
  Bytes longPid = body0(std::string(40, 'x'), device.address(), 4, {});
  Bytes two = body2(pid);
  EXPECT_EQ(ctor->route(1, unknown.data(), uint32_t(unknown.size())), 1);
  EXPECT_EQ(ctor->route(1, bad.data(), uint32_t(bad.size())), -1);
  EXPECT_EQ(ctor->route(1, longPid.data(), uint32_t(longPid.size())), -1);
  EXPECT_EQ(ctor->route(3, two.data(), uint32_t(two.size())), 0);
  EXPECT_EQ(ctor->route(3, two.data(), 1), -1);
  EXPECT_EQ(ctor->route(7, two.data(), uint32_t(two.size())), -1);
  // A route answer in the wrong state is ignored.
  Bytes early = body0(pid, device.address(), 4, {});
  EXPECT_EQ(ctor->route(1, early.data(), uint32_t(early.size())), 0);
  EXPECT_EQ(ctor->processes()[0]->state(), uint32_t(sp::SABasePort::kWaitEip));
}

TEST(PortGuessDatagrams, OnlyAnExternalAddressAnswerIsNotKcp) {
  const uint8_t answer[13] = {'3'};
  const uint8_t longer[14] = {'3'};
  const uint8_t other[13] = {'<'};
  EXPECT_EQ(sp::is_not_kcping(answer, 13), 0);
  EXPECT_EQ(sp::is_not_kcping(longer, 14), -1);
  EXPECT_EQ(sp::is_not_kcping(other, 13), -1);
  EXPECT_EQ(sp::port_change_kind(sp::kNatFullCone), 1);
  EXPECT_EQ(sp::port_change_kind(sp::kNatAddressRestricted), 1);
  EXPECT_EQ(sp::port_change_kind(sp::kNatSymmetric | sp::kNatPortIncrement), 3);
  EXPECT_EQ(sp::port_change_kind(sp::kNatSymmetric | sp::kNatPortIncrement | sp::kNatPortPreserved), 2);
  EXPECT_EQ(sp::port_change_kind(sp::kNatPortRestricted), 2);
}

}  // namespace
