// Throughput and memory of the stream connection against the bare transport in the same run: a fake stream
// server sends messages over loopback to (a) a plain transport receiver and (b) a stream connection that
// checks, delivers and hands each message to the engine; then resident memory per connected link of each kind.
#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "qlmsdk/QLMC/CChannelUdt.h"
#include "qlmsdk/QLMC/CStream.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/channel/counting_engine.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_stream_server.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/core/process_stats.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMsgs = 1000;
constexpr int kRuns = 5;
constexpr int kMsgBytes = 8192;
constexpr int kLinks = 8;

// Audio messages: delivered as they arrive (video would measure the frame pacing, not the link).
std::vector<std::vector<uint8_t>> Stream() {
  std::vector<std::vector<uint8_t>> out;
  for (int i = 0; i < kMsgs; ++i) {
    std::vector<uint8_t> m = {0x04, uint8_t(kMsgBytes), uint8_t(kMsgBytes >> 8), 0, 0};
    m.resize(5 + kMsgBytes, uint8_t(i));
    out.push_back(std::move(m));
  }
  return out;
}

int RawConnect(int port) {
  int u = QlmcUdtSocket();
  const uint8_t off = 0;
  QlmcUdtSetOpt(u, QLMC_UDT_SNDSYN, &off, 1);
  QlmcUdtSetOpt(u, QLMC_UDT_RCVSYN, &off, 1);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(uint16_t(port));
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

std::unique_ptr<CCStream> NewStream(tk::CountingEngine& eng, int port, int loch) {
  auto st = std::make_unique<CCStream>(1, loch, 1, &eng, nullptr);
  st->m_nServerIP = htonl(INADDR_LOOPBACK);
  st->m_nServerPort = port;
  st->m_nPassA = 1;
  st->m_nPassB = 2;
  return st;
}

// MB/s of one stream from the server to a plain transport receiver.
double TransportRate(const std::vector<std::vector<uint8_t>>& stream) {
  tk::FakeStreamServer srv({true});
  const int u = RawConnect(srv.port());
  if (u < 0 || !tk::WaitTrue([&] { return srv.linked(); })) return 0;
  std::atomic<int64_t> got{0};
  int64_t total = 0;
  for (auto& m : stream) total += int64_t(m.size());
  std::thread reader([&] {
    std::vector<uint8_t> buf(CCStream::kRecvBufBytes);
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (got < total && Clock::now() < end) {
      const int n = QlmcUdtRecvMsg(u, buf.data(), int(buf.size()));
      if (n < 0) break;
      if (n == 0) std::this_thread::yield();
      got += n;
    }
  });
  const auto t0 = Clock::now();
  for (auto& m : stream) srv.send(m);
  reader.join();
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  QlmcUdtClose(u);
  return double(got.load()) / 1e6 / s;
}

// MB/s of messages (with their 5-byte headers) the stream connection handed to the engine.
double StreamRate(const std::vector<std::vector<uint8_t>>& stream, int* delivered) {
  tk::FakeStreamServer srv({true});
  tk::CountingEngine eng;
  auto st = NewStream(eng, srv.port(), 1);
  if (!st->LocalConnect() || !tk::WaitTrue([&] { return st->Accepted(); })) return 0;
  const auto t0 = Clock::now();
  for (auto& m : stream) srv.send(m);
  tk::WaitTrue([&] { return eng.count.load() >= kMsgs; }, std::chrono::seconds(20));
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  *delivered = eng.count.load();
  const double mb = double(eng.bytes.load() + int64_t(eng.count.load()) * 5) / 1e6;
  st->DisConnect();
  return mb / s;
}

// Resident kB per connected link: kLinks plain transport sockets, then kLinks stream connections.
void Memory(long* transportKb, long* streamKb) {
  std::vector<std::unique_ptr<tk::FakeStreamServer>> srvs;
  for (int i = 0; i < 2 * kLinks; ++i)
    srvs.push_back(std::make_unique<tk::FakeStreamServer>(tk::FakeStreamServer::Script{true}));
  const long base = tk::rssKb();
  std::vector<int> raws;
  for (int i = 0; i < kLinks; ++i) raws.push_back(RawConnect(srvs[size_t(i)]->port()));
  const long afterRaw = tk::rssKb();
  tk::CountingEngine eng;
  std::vector<std::unique_ptr<CCStream>> streams;
  for (int i = 0; i < kLinks; ++i) {
    streams.push_back(NewStream(eng, srvs[size_t(kLinks + i)]->port(), i + 1));
    streams.back()->LocalConnect();
  }
  for (auto& s : streams) tk::WaitTrue([&] { return s->Accepted(); });
  const long afterStream = tk::rssKb();
  *transportKb = (afterRaw - base) / kLinks;
  *streamKb = (afterStream - afterRaw) / kLinks;
  for (auto& s : streams) s->DisConnect();
  for (int u : raws)
    if (u > 0) QlmcUdtClose(u);
}

}  // namespace

int main() {
  UDT::startup();
  const auto stream = Stream();
  // Loopback transfers vary from run to run: the median of several runs of each, taken alternately.
  std::vector<double> raws, streams;
  int delivered = 0, least = kMsgs;
  for (int i = 0; i < kRuns; ++i) {
    raws.push_back(TransportRate(stream));
    streams.push_back(StreamRate(stream, &delivered));
    least = std::min(least, delivered);
    if (std::getenv("BENCH_VERBOSE"))
      std::printf("run %d: %.1f %.1f delivered %d\n", i, raws.back(), streams.back(), delivered);
  }
  std::sort(raws.begin(), raws.end());
  std::sort(streams.begin(), streams.end());
  const double raw = raws[kRuns / 2], str = streams[kRuns / 2];
  std::printf("%d messages of %d bytes from a stream server over loopback, median of %d runs\n", kMsgs, kMsgBytes,
              kRuns);
  std::printf("  bare transport receiver      %8.1f MB/s\n", raw);
  std::printf("  stream connection            %8.1f MB/s (fewest messages delivered in a run: %d)\n", str, least);
  std::printf("  ratio stream / transport     %8.2f\n", raw > 0 ? str / raw : 0.0);
  long tKb = 0, sKb = 0;
  Memory(&tKb, &sKb);
  std::printf("resident memory per connected link (%d links each)\n", kLinks);
  std::printf("  bare transport socket     %8ld kB\n", tKb);
  std::printf("  stream connection         %8ld kB\n", sKb);
  std::printf("  ratio stream / transport  %8.2f\n", tKb > 0 ? double(sKb) / double(tKb) : 0.0);
  return 0;
}
