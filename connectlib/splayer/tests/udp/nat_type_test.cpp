// The NAT type test against fake NAT test servers on loopback. The test thread plays the engine loop: it
// reads the worker's sockets and gives the 200 ms ticks. Mappings "behind a NAT" are loopback addresses
// the local-address check is told are not ours, so every probe stays on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "connectlib/splayer/snattest.h"
#include "testkit/connectlib/nat_test_server.h"

namespace {

using namespace sp;
using tk::hv::NatScript;
using tk::hv::NatTestServer;

const uint32_t kNatIp = [] {
  in_addr a{};
  inet_pton(AF_INET, "127.0.0.200", &a);
  return a.s_addr;
}();

// Only the NAT's outside address is not ours.
struct LocalCheck {
  LocalCheck() {
    SNatTestWorker::canBindLocally() = [](uint32_t ip) { return ip != kNatIp; };
  }
};

sockaddr_in natAddr(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = kNatIp;
  a.sin_port = htons(port);
  return a;
}

// Delivers what the worker's sockets hold for about `ms` of real time.
void readFor(SNatTestWorker& w, int ms) {
  pollfd pf[4];
  int n = 0;
  for (int i = 0; i < 4; ++i)
    if (w.sockets()[i] > 0) pf[n++] = {w.sockets()[i], POLLIN, 0};
  for (int t = 0; t < ms / 5; ++t) {
    if (::poll(pf, nfds_t(n), 5) <= 0) continue;
    for (int i = 0; i < n; ++i) {
      if (!(pf[i].revents & POLLIN)) continue;
      uint8_t buf[512];
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      const ssize_t got = ::recvfrom(pf[i].fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (got > 0) w.onDatagram(pf[i].fd, buf, size_t(got), from);
    }
  }
}

// Runs one worker to its result: answers are read between ticks, which come 200 ms apart as the engine gives them.
// Shorter, a loaded machine's server answered the changed address after the worker had decided without it (a
// symmetric NAT taken for a port-restricted one).
uint64_t runWorker(SNatTestWorker& w) {
  for (int i = 0; i < 40 && w.running(); ++i) {
    readFor(w, 200);
    w.tick();
  }
  EXPECT_FALSE(w.running());
  return w.result();
}

SAddr serverAddr(const NatTestServer& s) { return makeAddr(s.ip(), s.port(), 's', 'a'); }

std::string host(int n) { return "127.0.0." + std::to_string(n); }

NatScript behindNat(std::set<uint8_t> silent, std::function<sockaddr_in(uint8_t, const sockaddr_in&)> mapping) {
  NatScript s;
  s.silent = std::move(silent);
  s.mapping = std::move(mapping);
  return s;
}

// A symmetric NAT whose probe pairs map to these ports, and I2 to another port than Test I.
NatScript symmetric(const std::array<uint16_t, 6>& probes) {
  return behindNat({2, 3}, [probes](uint8_t id, const sockaddr_in&) {
    if (id >= 20) return natAddr(probes[id - 20]);
    return natAddr(id == 10 ? 40500 : 40000);
  });
}

TEST(NatTypeTest, ClassifiesFromTheAnswers) {
  LocalCheck local;
  auto oneMapping = [](uint8_t, const sockaddr_in&) { return natAddr(40000); };
  // The computed-port NAT needs the server's port, known once the server is bound.
  auto serverPort = std::make_shared<std::atomic<uint32_t>>(0);
  NatScript computed = behindNat({2, 3}, [serverPort](uint8_t id, const sockaddr_in& from) {
    // Our socket is bound to every interface: its own address counts as 0.
    const uint32_t sum = uint32_t(ntohs(from.sin_port)) + serverPort->load();
    return natAddr(id == 10 ? 40500 : uint16_t(sum % 65535));
  });
  NatScript filtered;
  filtered.silent = {2};
  NatScript mute;
  mute.silent = {1, 2, 3, 10, 11};
  NatScript cut;
  cut.shortAnswers = true;
  NatScript stranger;
  stranger.wrongSender = true;
  struct Case {
    const char* name;
    NatScript script;
    uint64_t flags;
    const char* text;
    bool computed = false;
  } cases[] = {
      {"public address, every test answered", {}, kNatOpen | kNatPortPreserved | kNatHairpin, "open"},
      {"public address, Test II filtered", filtered, kNatFirewall | kNatPortPreserved | kNatHairpin, "firewall"},
      {"behind a NAT, one mapping, Test II answered", behindNat({}, oneMapping), kNatFullCone, "full cone"},
      {"behind a NAT, one mapping, Test I and III answered", behindNat({2}, oneMapping), kNatAddressRestricted,
       "ip restricted"},
      {"behind a NAT, one mapping, only Test I answered", behindNat({2, 3}, oneMapping), kNatPortRestricted,
       "port restricted"},
      {"symmetric, probe pairs two ports apart", symmetric({41000, 41002, 41010, 41012, 41020, 41022}),
       kNatSymmetric | kNatPortIncrement | (uint64_t(2) << kNatStepShift), "symm, inc_dec=2"},
      {"symmetric, uneven probe steps", symmetric({41000, 41002, 41010, 41013, 41020, 41022}), kNatSymmetric, "symm"},
      {"symmetric, mapping computed from both ends", computed, kNatSymmetric | kNatComputedPort, "symm, calc_1", true},
      {"nothing answers", mute, kNatNoAnswer, "unknown"},
      {"answers cut short", cut, kNatNoAnswer, "unknown"},
      {"Test I answered by an address nobody asked", stranger, kNatNoAnswer, "unknown"},
  };
  int n = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    n += 3;
    NatTestServer srv(host(n), host(n + 1), host(n + 2), c.script);
    // Test I's address in host order plus the port, as the NAT sums them.
    if (c.computed) serverPort->store(ntohl(srv.ip()) + srv.port());
    SNatTestWorker w;
    ASSERT_TRUE(w.start(serverAddr(srv)));
    const uint64_t flags = runWorker(w);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(nat_type_name(flags), c.text);
    EXPECT_EQ(nat_type_known(flags), (c.flags & kNatTypeMask) != kNatNoAnswer);
    if ((c.flags & kNatTypeMask) != kNatNoAnswer) {
      EXPECT_EQ(w.mapped().kind, 'k');
      EXPECT_EQ(w.mapped().net, 'a');
    }
  }
}

// The first port comes from the random source; the second socket takes the next port.
TEST(NatTypeTest, SocketPairTakesTheNextPort) {
  auto keep = SNatTestWorker::randomSource();
  // Values the worker's next tries take, should a pair of ports be in use on this machine.
  uint32_t next = 29999, last = 0;
  SNatTestWorker::randomSource() = [&] {
    last = next;
    next += 7919;
    return last;
  };
  NatTestServer srv(host(120), host(121), host(122));
  SNatTestWorker w;
  const bool started = w.start(serverAddr(srv));
  SNatTestWorker::randomSource() = keep;
  ASSERT_TRUE(started) << "no pair of free ports in the worker's tries";
  EXPECT_EQ(w.localPort(), int(2000 + last % 30000));
  sockaddr_in a{};
  socklen_t l = sizeof a;
  ASSERT_EQ(getsockname(w.sockets()[1], reinterpret_cast<sockaddr*>(&a), &l), 0);
  EXPECT_EQ(ntohs(a.sin_port), w.localPort() + 1);
  // The probes have the probe form: the server counted them and found none malformed.
  readFor(w, 50);
  EXPECT_GE(srv.received(1), 1);
  EXPECT_EQ(srv.malformed(), 0);
}

// The manager runs one worker at a time: a silent server of a group gives way to the group's next one,
// a result is kept per network letter and a letter with a result adds no group; a group whose servers all
// stay silent is retired, and comes back once nothing else waits.
TEST(NatTypeTest, ManagerTriesTheGroupsServersAndKeepsOneResultPerNetwork) {
  LocalCheck local;
  SNatTestManager m;
  NatScript mute;
  mute.silent = {1, 2, 3, 10, 11};
  NatTestServer silent(host(130), host(131), host(132), mute);
  NatTestServer good(host(133), host(134), host(135));
  auto tickUntilIdle = [&] {
    for (int i = 0; i < 80 && m.worker() != nullptr; ++i) {
      readFor(*m.worker(), 20);
      m.tick();
    }
  };
  m.addServers('x', {serverAddr(silent), serverAddr(good)});
  m.addServers('x', {serverAddr(good)});  // the letter already waits
  ASSERT_EQ(m.waiting().size(), 1u);
  m.kick();
  ASSERT_NE(m.worker(), nullptr);
  tickUntilIdle();
  ASSERT_NE(m.resultFor('x'), nullptr);
  EXPECT_EQ(m.resultFor('x')->flags & kNatTypeMask, kNatOpen);
  EXPECT_GE(silent.received(1), 1);
  EXPECT_TRUE(m.waiting().empty());
  m.addServers('x', {serverAddr(good)});  // a result exists
  EXPECT_TRUE(m.waiting().empty());

  m.addServers('y', {serverAddr(silent)});
  m.kick();
  tickUntilIdle();
  // Its only server failed: retired, then back in the waiting list since nothing else waits.
  EXPECT_EQ(m.resultFor('y'), nullptr);
  ASSERT_EQ(m.waiting().size(), 1u);
  EXPECT_EQ(m.waiting()[0].net, 'y');
  EXPECT_EQ(m.waiting()[0].next, 0u);
  EXPECT_TRUE(m.retired().empty());
  EXPECT_EQ(m.worker(), nullptr);
}

}  // namespace
