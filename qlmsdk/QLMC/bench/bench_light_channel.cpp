// Throughput and memory of the light channel against the bare transport in the same run: a fake device
// streams video frames over loopback to (a) a plain transport receiver and (b) a light channel that parses,
// acknowledges and hands each frame to the engine; then resident memory per connected link of each kind.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qlmsdk/QLMC/CChannelUdt.h"
#include "qlmsdk/QLMC/MobileChannel.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/channel/counting_engine.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_light_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/core/process_stats.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 1000;
constexpr int kRuns = 5;
constexpr int kFrameBytes = 8192;
constexpr int kLinks = 8;

std::vector<std::vector<uint8_t>> Stream() {
  std::vector<std::vector<uint8_t>> out;
  std::vector<uint8_t> data(kFrameBytes, 0x5A);
  for (int i = 0; i < kFrames; ++i)
    out.push_back(tk::light::VideoFrame(i % 50 == 0 ? 0x01 : 0x02, 7, uint16_t(i), data));
  return out;
}

int RawConnect(tk::FakeEngine& eng, int port) {
  int u = QlmcUdtSocket();
  const int mss = 1400, rcv = 1536000, snd = 1024000;
  QlmcUdtSetOpt(u, QLMC_UDT_MSS, &mss, sizeof mss);
  QlmcUdtSetOpt(u, QLMC_UDP_RCVBUF, &rcv, sizeof rcv);
  QlmcUdtSetOpt(u, QLMC_UDP_SNDBUF, &snd, sizeof snd);
  QlmcUdtBind2(u, eng.udpSocket);
  const uint8_t off = 0;
  QlmcUdtSetOpt(u, QLMC_UDT_SNDSYN, &off, 1);
  QlmcUdtSetOpt(u, QLMC_UDT_RCVSYN, &off, 1);
  sockaddr_in to = tk::light::Addr("127.0.0.1", port);
  QlmcUdtConnect p;
  p.u = u;
  p.name = reinterpret_cast<const sockaddr*>(&to);
  p.namelen = 16;
  p.nChannel = 1;
  p.nOldVersion = 20130116;
  p.nNewVersion = 20170518;
  p.nTimeoutMs = 3000;
  return QlmcUdtConnectTo(p) < 0 ? -1 : u;
}

STMOBILECONNPARAM IpParam(int port, int loch) {
  STMOBILECONNPARAM p;
  p.nConnectKind = 0;
  p.nLocalChannel = loch;
  p.nChannel = 1;
  std::snprintf(p.chServerIP, sizeof p.chServerIP, "127.0.0.1");
  p.nServerPort = port;
  return p;
}

// Engines whose UDP socket a run's transport link was bound to. A closed transport link lets go of its
// socket only some time after the close, so the engines (and their sockets) live until the bench ends: a
// socket closed right away hands its descriptor number to the next run's engine while the old link's
// receive worker still reads it, and that worker then swallows part of the next run's packets.
std::vector<std::unique_ptr<tk::FakeEngine>>& Engines() {
  static std::vector<std::unique_ptr<tk::FakeEngine>> engines;
  return engines;
}

template <class E>
E& KeptEngine() {
  auto e = std::make_unique<E>();
  E& ref = *e;
  Engines().push_back(std::move(e));
  ref.openUdpSocket();
  return ref;
}

// MB/s of one stream from the device to a plain transport receiver.
double TransportRate(const std::vector<std::vector<uint8_t>>& stream) {
  tk::FakeLightDevice dev;
  tk::FakeEngine& eng = KeptEngine<tk::FakeEngine>();
  const int u = RawConnect(eng, dev.port());
  if (u < 0 || !tk::WaitTrue([&] { return dev.accepted() == 1; })) return 0;
  int unsent = 0;
  std::atomic<int64_t> got{0};
  int64_t total = 0;
  for (auto& f : stream) total += int64_t(f.size());
  std::thread reader([&] {
    std::vector<uint8_t> buf(CMobileChannel::kRecvBufSize);
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (got < total && Clock::now() < end) {
      int n = QlmcUdtRecvMsg(u, buf.data(), int(buf.size()));
      if (n < 0) break;
      if (n == 0) std::this_thread::yield();
      got += n;
    }
  });
  const auto t0 = Clock::now();
  for (auto& f : stream) unsent += dev.send(f) ? 0 : 1;
  if (unsent > 0) std::printf("device could not send %d frames\n", unsent);
  reader.join();
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  QlmcUdtClose(u);
  return double(got.load()) / 1e6 / s;
}

// MB/s of payload the light channel handed to the engine for the same stream.
double LightRate(const std::vector<std::vector<uint8_t>>& stream, int* delivered, uint32_t* passes) {
  tk::FakeLightDevice dev;
  tk::CountingEngine& eng = KeptEngine<tk::CountingEngine>();
  STMOBILECONNPARAM p = IpParam(dev.port(), 1);
  CMobileChannel ch(&p, &eng, nullptr);
  // The channel's side of the handshake completes before the device's serve thread has taken the link; a
  // frame sent before that goes nowhere, so the stream starts only once the device holds the link.
  if (!tk::WaitTrue([&] { return ch.RecvState() == 2 && dev.accepted() == 1; })) {
    for (auto& e : eng.events("connect")) std::printf("light channel did not connect: %d %s\n", e.type, e.text.c_str());
    *delivered = 0;
    return 0;
  }
  const uint32_t passes0 = ch.RecvPasses();
  const auto t0 = Clock::now();
  int unsent = 0;
  for (auto& f : stream) unsent += dev.send(f) ? 0 : 1;
  if (unsent > 0) std::printf("device could not send %d frames\n", unsent);
  tk::WaitTrue([&] { return eng.count.load() >= kFrames; }, std::chrono::seconds(20));
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  *delivered = eng.count.load();
  *passes = ch.RecvPasses() - passes0;
  // Payload plus the 15 bytes of framing and frame header per message, as the transport receiver counts.
  const double mb = double(eng.bytes.load() + int64_t(eng.count.load()) * 15) / 1e6;
  ch.DisConnect();
  return mb / s;
}

// Resident kB per connected link: kLinks plain transport sockets, then kLinks light channels.
void Memory(long* transportKb, long* lightKb) {
  std::vector<std::unique_ptr<tk::FakeLightDevice>> devs;
  for (int i = 0; i < 2 * kLinks; ++i) devs.push_back(std::make_unique<tk::FakeLightDevice>());
  tk::FakeEngine eng;
  eng.openUdpSocket();
  const long base = tk::rssKb();
  std::vector<int> raws;
  for (int i = 0; i < kLinks; ++i) raws.push_back(RawConnect(eng, devs[size_t(i)]->port()));
  const long afterRaw = tk::rssKb();
  tk::CountingEngine leng;
  leng.openUdpSocket();
  std::vector<std::unique_ptr<CMobileChannel>> chans;
  for (int i = 0; i < kLinks; ++i) {
    STMOBILECONNPARAM p = IpParam(devs[size_t(kLinks + i)]->port(), i + 1);
    chans.push_back(std::make_unique<CMobileChannel>(&p, &leng, nullptr));
  }
  for (auto& c : chans) tk::WaitTrue([&] { return c->RecvState() == 2; });
  const long afterLight = tk::rssKb();
  *transportKb = (afterRaw - base) / kLinks;
  *lightKb = (afterLight - afterRaw) / kLinks;
  for (auto& c : chans) c->DisConnect();
  for (int u : raws)
    if (u > 0) QlmcUdtClose(u);
}

}  // namespace

int main() {
  UDT::startup();
  const auto stream = Stream();
  // Loopback transfers of the transport vary from run to run: the median of several runs of each, taken
  // alternately so both see the same machine.
  std::vector<double> raws, lights;
  int delivered = 0, least = kFrames;
  for (int i = 0; i < kRuns; ++i) {
    raws.push_back(TransportRate(stream));
    uint32_t passes = 0;
    lights.push_back(LightRate(stream, &delivered, &passes));
    least = std::min(least, delivered);
    if (std::getenv("BENCH_VERBOSE"))
      std::printf("run %d: transport %.1f MB/s, light %.1f MB/s, delivered %d in %u receive passes\n", i, raws.back(),
                  lights.back(), delivered, passes);
  }
  std::sort(raws.begin(), raws.end());
  std::sort(lights.begin(), lights.end());
  const double raw = raws[kRuns / 2], light = lights[kRuns / 2];
  std::printf("%d video frames of %d bytes from a device over loopback, median of %d runs\n", kFrames, kFrameBytes,
              kRuns);
  std::printf("  bare transport receiver      %8.1f MB/s\n", raw);
  std::printf("  light channel                %8.1f MB/s (fewest frames delivered in a run: %d)\n", light, least);
  std::printf("  ratio light / transport      %8.2f\n", raw > 0 ? light / raw : 0.0);
  long tKb = 0, lKb = 0;
  Memory(&tKb, &lKb);
  std::printf("resident memory per connected link (%d links each)\n", kLinks);
  std::printf("  bare transport socket     %8ld kB\n", tKb);
  std::printf("  light channel             %8ld kB\n", lKb);
  std::printf("  ratio light / transport   %8.2f\n", tKb > 0 ? double(lKb) / double(tKb) : 0.0);
  return 0;
}
