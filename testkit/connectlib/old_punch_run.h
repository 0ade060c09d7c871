// One hole-punching attempt of the old engine inside a NAT lab: the engine runs on a thread inside the
// phone's home (so every socket it opens, the shared KCP socket and a symmetric phone's own, is there), the
// 29 exchange goes over an in-process relay link, and the device end in its own home learns its outside
// address(es) from the play server's address service, probes the phone, answers form 0 with form 1 and
// probes again whenever a probe of the phone's gets through. The engine's clock moves with real time.
// Header-only: it drives the engine itself.
#pragma once

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "connectlib/hvplayer/hv_device.h"
#include "connectlib/hvplayer/hv_player.h"
#include "connectlib/hvplayer/nat_punch.h"
#include "connectlib/hvplayer/net_engine.h"
#include "connectlib/hvplayer/router_nat_test.h"
#include "testkit/connectlib/nat_lab.h"
#include "testkit/connectlib/nat_test_server.h"
#include "testkit/connectlib/rig.h"
#include "testkit/connectlib/udp_peers.h"

namespace tk::hv {

// The engine on the virtual clock with the player routing its datagrams; its sockets are made where the
// calling thread is (made again when the engine already ran in this process).
inline int startDirectPathEngine() {
  rig::clock();
  hvcore_player()->pauseForTests();          // an earlier test's library thread must not drive the engine too
  hvcore_player()->forgetDevicesForTests();  // nor its devices answer for this test's numbers
  hv_set_settings(rig::loopback());
  if (ne_init() != 0) return -1;
  ne_reopen_sockets();
  ne_udp_handlers h;
  h.externalAddr = [](const std::string& s, uint32_t ip, uint16_t port, uint32_t fromIp, uint16_t fromPort) {
    return hvcore_player()->onExternalAddr(s, ip, port, fromIp, fromPort);
  };
  h.punchProbe = [](const std::string& s, const std::string&, uint32_t kind, uint32_t value, uint32_t fromIp,
                    uint16_t fromPort) { return hvcore_player()->onPunchProbe(s, kind, value, fromIp, fromPort); };
  ne_set_udp_handlers(h);
  ne_run_once(0);
  hvcore_player()->setUserId("user42");
  return 0;
}

// Form 1 of the 29 exchange, as the device writes it.
inline Bytes form1(const std::string& session, uint32_t natType, uint32_t netIp, uint16_t p1, uint16_t p2,
                   uint32_t conv, const std::string& number) {
  Out o;
  o.u32(1).u32(natType);
  o.put(&netIp, 4);
  o.u16(p1).u16(p2).u32(conv).text(number).text(session);
  return msg(29, o.b, 1);
}

// A device known to the player with a relay link that carries nothing over the network: what the engine
// queues on it is read here, what the device says is handed to it.
struct RelayLink {
  CHvDevice* device = nullptr;
  CTcpConnection* relay = nullptr;
  CConnectionData* data = nullptr;

  void attach(const std::string& nbrno, const char* host, uint16_t port) {
    device = new CHvDevice(nbrno);
    hvcore_player()->devices[nbrno] = device;
    relay = new CTcpConnection(nextConnectionId());
    relay->owner = device;
    data = new CConnectionData(device, relay, host, port, {"a"});
    device->connections[relay] = data;
  }
  Msg next() const {
    static uint8_t buf[kSendBuf];
    int len = 0;
    data->nextMessage(buf, &len);
    Bytes b(buf, buf + len);
    auto ms = cutMessages(b);
    return ms.empty() ? Msg{} : ms[0];
  }
  int deliver(const Bytes& m) const { return data->handleMessage(m[0], 100, m.data(), static_cast<int>(m.size())); }
};

// The NAT test server the router NAT test asks (its reply layout), in the lab's internet.
inline std::unique_ptr<NatTestServer> routerTestServer(const NatLab& lab) {
  std::unique_ptr<NatTestServer> nts;
  lab.internet().run([&] {
    NatScript s;
    s.routerLayout = true;
    nts = std::make_unique<NatTestServer>(NatLab::kServer[0], NatLab::kServer[1], NatLab::kServer[2], s);
  });
  return nts;
}

// The engine started inside the phone's home, so its shared KCP socket is there.
inline bool startEngineIn(const NatLab& lab) {
  bool started = false;
  lab.phone().run([&] { started = startDirectPathEngine() == 0; });
  return started;
}

// The router NAT test's result for the phone's router, its thread started inside the phone's home.
inline uint32_t routerNatCode(const NatLab& lab, const NatTestServer& server) {
  std::mutex mu;
  std::condition_variable cv;
  bool got = false;
  uint32_t code = 0;
  nat_test_hooks saved = nat_test_hooks_ref();
  nat_test_hooks_ref().hops = [](const char*) { return 9; };
  nat_test_hooks_ref().deliver = [&](uint32_t, uint32_t c, uint32_t) {
    std::lock_guard<std::mutex> g(mu);
    code = c;
    got = true;
    cv.notify_all();
  };
  lab.phone().run([] { nat_test_start(); });
  nat_test_request(NatLab::kServer[0], server.port(), 1);
  {
    std::unique_lock<std::mutex> lk(mu);
    cv.wait_for(lk, std::chrono::seconds(15), [&] { return got; });
  }
  nat_test_stop();
  nat_test_hooks_ref() = saved;
  return code;
}

struct OldPunchRun {
  bool linked = false;    // the device got a KCP link from the connector
  bool loggedIn = false;  // and the phone's login arrived over it
  double ms = 0;          // real time from the connector's start to the link (or to the end of the attempt)
  long datagrams = 0;     // UDP datagrams both homes sent for the attempt, as the routers counted them
  bool ended = false;     // the connector had ended (made the link or gave up) within the bound
};

// The play server's address service on a port and the one above it (a symmetric NAT's two mappings).
struct AddrServers {
  std::unique_ptr<AddrServer> lower, upper;
  bool ok() const { return lower && lower->ok() && upper && upper->ok(); }
  static AddrServers in(const NatLab& lab) {
    AddrServers s;
    lab.internet().run([&] {
      for (int i = 0; i < 20 && !s.ok(); ++i) {
        s.lower = std::make_unique<AddrServer>(NatLab::kServer[0], 0);
        if (s.lower->ok() && s.lower->port() < 65535)
          s.upper = std::make_unique<AddrServer>(NatLab::kServer[0], uint16_t(s.lower->port() + 1));
      }
    });
    return s;
  }
};

// One attempt with the phone's router NAT code `phoneNat`; `deviceSymmetric` makes the device announce a
// symmetric NAT with the two mappings it saw. Bounded by `limitMs` of real time.
inline OldPunchRun runOldPunch(const NatLab& lab, const AddrServers& servers, RelayLink& link, uint32_t phoneNat,
                               bool deviceSymmetric, const std::string& nbrno, int limitMs = 12000) {
  OldPunchRun r;
  std::unique_ptr<KcpDevice> end;
  lab.device().run([&] { end = std::make_unique<KcpDevice>("0.0.0.0"); });
  sockaddr_in lower{}, upper{};
  lower.sin_family = upper.sin_family = AF_INET;
  inet_pton(AF_INET, NatLab::kServer[0], &lower.sin_addr);
  upper.sin_addr = lower.sin_addr;
  lower.sin_port = htons(servers.lower->port());
  upper.sin_port = htons(servers.upper->port());
  sockaddr_in ext1{}, ext2{};
  if (!end->learnExternal(lower, "device-a", &ext1) || !end->learnExternal(upper, "device-b", &ext2)) return r;
  lab.resetCounters();
  lab.phone().run([&] {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    auto last = t0;
    auto* k = new CKcpNatConnector(phoneNat, nbrno, link.relay->connectId);
    if (k->ConnectOne(NatLab::kServer[0], servers.lower->port(), "P", nullptr) != 0) {
      delete k;
      return;
    }
    const std::string session = k->session();
    const uint32_t conv = 77;
    end->conv = conv;
    bool answered = false;
    int probesSeen = 0;
    auto running = [&] { return hvcore_player()->natConnectors.count(k) != 0; };
    while (Clock::now() - t0 < std::chrono::milliseconds(limitMs)) {
      ne_run_once(2);
      const auto now = Clock::now();
      const auto step = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
      if (step >= 20) {
        rig::clock().advanceMs(step);
        last = now;
        ne_run_once(0);
        hvcore_player()->checkConnectors(ne_now_ms());
      }
      if (!answered) {
        const Msg m = link.next();
        if (m.type == 29) {
          In f(m.body);
          f.u32();
          f.u32();
          sockaddr_in phone{};
          phone.sin_family = AF_INET;
          phone.sin_addr.s_addr = f.u32();
          phone.sin_port = htons(f.u16());
          end->setPhone(phone);
          if (phone.sin_port != 0) end->sendProbe(session, nbrno, conv);
          const uint32_t devNat = deviceSymmetric ? 0x07 : 0x46;
          link.deliver(form1(session, devNat, ext1.sin_addr.s_addr, ntohs(ext1.sin_port),
                             deviceSymmetric ? ntohs(ext2.sin_port) : 0, conv, nbrno));
          answered = true;
        }
      }
      end->serve(0);
      if (end->probesReceived() > probesSeen) {
        // Answered where it came from: a symmetric phone probes from a mapping form 0 could not name.
        probesSeen = end->probesReceived();
        end->setPhone(end->lastProbeFrom());
        end->sendProbe(session, nbrno, conv);
      }
      if (link.device->hasP2pConnection()) {
        r.linked = true;
        break;
      }
      if (!running()) break;
    }
    r.ended = !running();
    r.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    r.datagrams = lab.phoneDatagramsOut() + lab.deviceDatagramsOut();
    for (int i = 0; r.linked && i < 500 && !r.loggedIn; ++i) {
      link.device->flushConnections();
      rig::clock().advanceMs(20);
      ne_run_once(2);
      end->serve(1);
      r.loggedIn = end->count(103) == 1;
    }
    // What is left of the attempt ends on the engine's clock.
    for (int i = 0; i < 100 && running(); ++i) {
      rig::clock().advanceMs(200);
      ne_run_once(0);
      hvcore_player()->checkConnectors(ne_now_ms());
    }
  });
  return r;
}

}  // namespace tk::hv
