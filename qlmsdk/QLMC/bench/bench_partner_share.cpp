// Partner sharing: which source supplies the chunks of a live stream (the device or two direct partners,
// on a virtual clock), and how long a chunk request takes to be answered by a direct partner over TCP and
// by the relay partner (a transport link through a relay forwarder to the device), in real time.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/base/byteorder.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "qlmsdk/QLMC/CPartner.h"
#include "qlmsdk/QLMC/CPartnerCtrl.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/channel/partner_peer.h"
#include "testkit/channel/stream_builder.h"
#include "testkit/channel/stream_device.h"
#include "testkit/channel/stream_partner_peer.h"
#include "testkit/core/fake_clock.h"
#include "testkit/servers/server_farm.h"

namespace {

using Clock = std::chrono::steady_clock;

void Share() {
  static auto* clock = new tk::FakeClock;
  tv::ScopedDefaultClock use(*clock);
  tk::FakeDevice dev(tk::PartnerModeDevice("admin", "pw"));
  tk::FakeEngine eng;
  eng.openUdpSocket();
  const int seconds = 30;
  auto frames = tk::makeStream(seconds, 25, 50, 40000, 60000, 11);
  auto chunks = tk::buildChunks(frames, 1);
  auto ch = std::make_unique<CCChannel>(tk::LoopbackParam(3, dev.port(), 5, 1, "admin", "pw"), &eng);
  if (!dev.waitForType(0x70)) {
    printf("share: the channel did not connect\n");
    return;
  }
  tk::StreamDevice sd(dev, chunks, *clock);
  sd.begin();
  tk::StreamPartnerPeer a(101, chunks, *clock, clock->nowMs()), b(102, chunks, *clock, clock->nowMs());
  tk::DriveOptions o;
  o.slice = std::chrono::microseconds(250);
  o.passes = {&ch->m_nRecvPasses, &ch->m_nPtPasses};
  tk::DriveClock(*clock, &sd, 100, o);
  dev.send(tk::DirectPartnerList({{a.id(), a.port()}, {b.id(), b.port()}}));
  tk::DriveClock(*clock, &sd, (seconds + 6) * 1000, o);
  double total = double(chunks.size());
  printf("share of %zu chunks over %d s (anchor: all chunks of the stream)\n", chunks.size(), seconds);
  printf("  device     %5zu  %.3f\n", sd.asked().size(), double(sd.asked().size()) / total);
  printf("  partner A  %5zu  %.3f\n", a.served().size(), double(a.served().size()) / total);
  printf("  partner B  %5zu  %.3f\n", b.served().size(), double(b.served().size()) / total);
  ch->DisConnect();
  ch.reset();
}

struct Ring : CCMultiBufferCtrl {
  Ring() : CCMultiBufferCtrl(false, true) {}
  std::atomic<int> written{0};
  bool WriteChunk(const uint8_t*, const uint8_t*, size_t) override {
    ++written;
    return true;
  }
};

struct Host : tk::PartnerLinkHostFake {
  Ring ringOf;
  Host() { ring = &ringOf; }
};
using NoHost = tk::PartnerHostStub;

template <class F>
bool Pump(CCPartner& p, CCPartnerCtrl& ctrl, F done, int limitMs = 5000) {
  auto end = Clock::now() + std::chrono::milliseconds(limitMs);
  while (!done() && Clock::now() < end) {
    std::lock_guard<std::mutex> g(ctrl.ListLock());
    p.CheckState();
    p.Recv(&ctrl);
  }
  return done();
}

// Median microseconds from a chunk request to the chunk written into the ring, over `n` requests.
double Latency(CCPartner& p, CCPartnerCtrl& ctrl, Ring& ring, uint32_t first, int n) {
  std::vector<double> us;
  for (int i = 0; i < n; ++i) {
    int before = ring.written;
    auto t0 = Clock::now();
    {
      std::lock_guard<std::mutex> g(ctrl.ListLock());
      p.RequestChunk(first + uint32_t(i % 50), &ctrl);
      p.Flush(&ctrl);
    }
    if (!Pump(p, ctrl, [&] { return ring.written > before; })) {
      fprintf(stderr, "no answer to request %d (state %d, received %llu bytes, queued %d/%d, pending %zu)\n", i,
              p.m_nState.load(), (unsigned long long)p.m_nRecvBytes, p.m_nSendOff, p.m_nSendLen, p.m_pendingReq.size());
      break;
    }
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  if (us.empty()) return 0;
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

void Latencies() {
  UDT::startup();
  auto frames = tk::makeStream(8, 25, 50, 40000, 60000, 11);
  auto chunks = tk::buildChunks(frames, 1);
  tv::Clock& sys = tv::defaultClock();
  const int n = 300;

  // A direct partner over TCP that holds every chunk.
  double direct = 0;
  {
    Host host;
    NoHost nh;
    CCPartnerCtrl ctrl(&nh);
    tk::StreamPartnerPeer peer(9, chunks, sys, sys.nowMs() - 1000000);
    STPTLI e;
    e.nID = 9;
    e.bDirect = true;
    e.addr.sin_family = AF_INET;
    e.addr.sin_port = htons(uint16_t(peer.port()));
    e.addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    CCPartner p(e, &host);
    p.m_stepInfo = e;
    int c = p.Connect(&ctrl);
    bool up = c == 0 && Pump(p, ctrl, [&] { return p.m_nState == PTS_CONNECTED; });
    if (up)
      direct = Latency(p, ctrl, host.ringOf, chunks.front().number, n);
    else
      fprintf(stderr, "direct partner: connect %d state %d\n", c, p.m_nState.load());
  }

  // The relay partner: probe, relayed transport link, recheck and password, then chunks from the device.
  double relayed = 0;
  {
    Host host;
    NoHost nh;
    CCPartnerCtrl ctrl(&nh);
    tk::DeviceScript script;
    std::vector<uint8_t> rc = {1, 2, 0, 0, 0, 0, 0, 22, 0, 77, 0, 0, 0, 1, 0};
    script.recheckReplies = {tk::Frame(0x14, rc)};
    script.passReply = tk::Frame(0x72, {1});
    tk::FakeUdtDevice dev(script);
    tk::StreamDevice sd(dev, chunks, sys);
    sd.begin();
    tk::RelayForwarder fwd;
    fwd.registerDevice(1234, tk::LoopbackAddr("127.0.0.1", dev.port()));
    tk::RelayProbeServer server;
    server.grant(fwd.addr());
    host.udpSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(host.udpSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
    STCSERVER s;
    s.addr = server.addr();
    s.bUsable = 1;
    host.servers.push_back(s);
    std::atomic<bool> stop{false};
    std::thread stepper([&] {
      while (!stop) {
        sd.step();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    });
    STPTLI e;
    e.bRelay = true;
    {
      CCPartner p(e, &host);
      // The device holds a chunk once the live stream reached it: every chunk asked is complete first.
      auto until = Clock::now() + std::chrono::seconds(8);
      while (sd.newestAnnounced() < chunks.front().number + 50 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (p.Connect(&ctrl) == 0 && Pump(p, ctrl, [&] { return p.m_nState == PTS_CONNECTED; }))
        relayed = Latency(p, ctrl, host.ringOf, chunks.front().number, n);
    }
    stop = true;
    stepper.join();
  }
  printf("request-to-chunk latency, median of %d requests (anchor: direct partner over TCP)\n", n);
  printf("  direct partner (TCP)           %8.1f us  1.00\n", direct);
  printf("  relay partner (transport+relay) %8.1f us  %.2f\n", relayed, direct > 0 ? relayed / direct : 0.0);
}

}  // namespace

int main() {
  Share();
  Latencies();
  return 0;
}
