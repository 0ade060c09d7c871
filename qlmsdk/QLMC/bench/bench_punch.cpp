// Hole punching on loopback: time from the punch's start to a punched link, against a plain transport
// connect to the same device (the anchor), and the datagrams the server and the device receive per punch.
// Then the LAN search: time from a search's start to the first device record, against one UDP round trip to
// the same fake device (the anchor).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/CChannelUdt.h"
#include "qlmsdk/QLMC/MakeHoleC.h"
#include "qlmsdk/QLMC/QlClient.h"
#include "testkit/channel/fake_lan_peer.h"
#include "testkit/channel/fake_punch_peers.h"
#include "testkit/channel/qlk_app.h"
#include "testkit/core/temp_dir.h"
#include "testkit/net/udp.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kNbr = 4242;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Waiter : CMakeHoleOwner {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false, ok = false;
  int udt = 0;
  bool OnHoleResult(int, const sockaddr_in&, int, bool failed, int udtSock, bool) override {
    std::lock_guard<std::mutex> lk(mu);
    done = true;
    ok = !failed;
    udt = udtSock;
    cv.notify_all();
    return true;
  }
};

std::atomic<int> g_lanRecords{0};
std::atomic<int64_t> g_firstRecordNs{0};
void OnDevice(const STLANDEVICE* d) {
  if (d->nTimeout == 1) return;
  int64_t expected = 0;
  g_firstRecordNs.compare_exchange_strong(expected, Clock::now().time_since_epoch().count());
  ++g_lanRecords;
}

}  // namespace

int main() {
  tk::TempDir dir;
  tk::LoopbackEngineSettings();
  QlmcWorkerSettings().upnp = false;
  tk::FakeLanPeer lanDevice(tk::nextLoopbackHost());
  QlmcWorkerSettings().lanBroadcastAddr = lanDevice.ip();
  QlmcWorkerSettings().lanDevicePort = lanDevice.port();
  QLK_InitSDK(0, dir.path().c_str(), nullptr, 0);
  CCWorker* engine = QlkEngine();

  tk::FakePunchDevice device(tk::nextLoopbackHost());
  tk::FakePunchServer server(tk::nextLoopbackHost());
  const sockaddr_in dev = device.address();
  server.setOnDevRequest([dev](const tk::LanDatagram&) -> std::vector<std::vector<uint8_t>> {
    return {tk::punchwire::answer256(kNbr, dev, dev)};
  });
  STCSERVER s;
  s.addr = server.address();

  // Anchor: a transport connect to the device over a fresh UDP socket.
  std::vector<double> anchor;
  for (int i = 0; i < 10; ++i) {
    tk::UdpSocket udp("127.0.0.1");
    int u = QlmcUdtSocket();
    QlmcUdtBind2(u, udp.fd());
    QlmcUdtConnect c;
    c.u = u;
    c.name = reinterpret_cast<const sockaddr*>(&dev);
    c.namelen = sizeof dev;
    c.nOldVersion = QLMC_VER_OLD;
    c.nNewVersion = QLMC_VER_OWN;
    c.nTimeoutMs = 1500;
    auto t0 = Clock::now();
    if (QlmcUdtConnectTo(c) == 0) anchor.push_back(Ms(t0, Clock::now()));
    QlmcUdtClose(u);
  }

  std::vector<double> punch;
  size_t datagrams = 0;
  const int runs = 10;
  for (int i = 0; i < runs; ++i) {
    // The server's answer differs per run, so the engine's duplicate filter keeps each.
    const size_t before = server.received().size() + device.received().size();
    server.setOnDevRequest([dev, i](const tk::LanDatagram&) -> std::vector<std::vector<uint8_t>> {
      return {tk::punchwire::answer256(kNbr + i, dev, dev)};
    });
    auto owner = std::make_unique<Waiter>();
    Waiter* w = owner.get();
    auto t0 = Clock::now();
    CMakeHoleC* h = engine->HoleList()->AddHole(std::move(owner), w, "A", kNbr + i, 1, false, {s}, 0, 0, false);
    bool ok = false;
    int udt = 0;
    {
      std::unique_lock<std::mutex> lk(w->mu);
      w->cv.wait_for(lk, std::chrono::seconds(15), [&] { return w->done; });
      ok = w->done && w->ok;
      udt = w->udt;
    }
    if (ok) punch.push_back(Ms(t0, Clock::now()));
    while (h && !h->Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    datagrams += server.received().size() + device.received().size() - before;
    if (udt > 0) QlmcUdtClose(udt);
    engine->HoleList()->DelHole("A", kNbr + i, w);
  }

  // LAN search latency, and a UDP round trip to the same device as its anchor.
  lanDevice.setHandler([](const tk::LanDatagram& d) -> std::vector<std::vector<uint8_t>> {
    if (d.data.size() < 16 || d.data[0] != 1) return {{1, 2, 3, 4}};
    tk::LanReply r;
    r.number = 7;
    r.group = "A";
    return {tk::lanReplyBytes(r)};
  });
  std::vector<double> rtt, search;
  tk::UdpSocket probe("127.0.0.1");
  for (int i = 0; i < 10; ++i) {
    std::vector<uint8_t> got;
    auto t0 = Clock::now();
    probe.sendTo(tk::loopbackAddr(lanDevice.ip(), lanDevice.port()), std::vector<uint8_t>{9, 9, 9, 9});
    if (probe.recvFrom(got, nullptr, 2000)) rtt.push_back(Ms(t0, Clock::now()));
  }
  QLK_StopLANSerchServer();
  QLK_StartLANSerchServer(0, lanDevice.port(), OnDevice, "127.0.0.1", 2);
  for (int i = 0; i < 10; ++i) {
    g_firstRecordNs = 0;
    auto t0 = Clock::now();
    QLK_LANSerchDevice("", 0, 0, 0, "", 2000, 0);
    for (int k = 0; k < 2000 && g_firstRecordNs.load() == 0; ++k)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (g_firstRecordNs.load()) search.push_back(Ms(t0, Clock::time_point(Clock::duration(g_firstRecordNs.load()))));
  }
  QLK_ReleaseSDK();

  const double a = Median(anchor), p = Median(punch), r = Median(rtt), q = Median(search);
  std::printf("%-44s n=%zu p50=%8.2f ms\n", "transport connect (anchor)", anchor.size(), a);
  std::printf("%-44s n=%zu p50=%8.2f ms  ratio to anchor %7.1f  datagrams/punch %.1f\n",
              "punch to a told address (loopback)", punch.size(), p, a > 0 ? p / a : 0.0,
              runs > 0 ? double(datagrams) / runs : 0.0);
  std::printf("%-44s n=%zu p50=%8.3f ms\n", "UDP round trip to the device (anchor)", rtt.size(), r);
  std::printf("%-44s n=%zu p50=%8.3f ms  ratio to anchor %7.1f\n", "search start to first record", search.size(), q,
              r > 0 ? q / r : 0.0);
  return 0;
}
