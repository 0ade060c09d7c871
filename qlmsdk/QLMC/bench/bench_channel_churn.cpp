// N cycles (default 1000, first argument) of connect, stream and disconnect against the fake device, over
// TCP and the transport in turn, each ended at a random moment: by the engine's thread while connecting or
// streaming, or by the application from inside the connect-change or the data callback. Prints the
// process's threads, descriptors and resident memory before and after; a channel that leaves anything
// behind shows up as a difference.
#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "qlmsdk/QLMC/CChannelUdt.h"
#include "testkit/bench/bench_args.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/channel/stream_builder.h"
#include "testkit/channel/stream_device.h"

namespace {

using Clock = std::chrono::steady_clock;

int countEntries(const char* dir) {
  int n = 0;
  if (DIR* d = opendir(dir)) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

long rssKb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Snapshot {
  int threads, fds;
  long rss;
};
// Freed memory goes back to the system first, so that the allocator's caches do not read as growth.
Snapshot snap() {
  malloc_trim(0);
  return {countEntries("/proc/self/task"), countEntries("/proc/self/fd"), rssKb()};
}

tk::DeviceScript device() { return tk::PartnerModeDevice("admin", "pw"); }

enum class Ender { kEngineThread, kConnectCallback, kDataCallback };

struct Cycle {
  std::atomic<CCChannel*> ch{nullptr};
  Ender ender = Ender::kEngineThread;
  std::atomic<bool> ended{false};
  // The callback that ended the channel has returned (the engine deletes a channel under its channel
  // lock, which such a callback holds while it disconnects).
  std::atomic<bool> callbackDone{false};
};

// One engine for the run, as in the library: every transport link shares its UDP port.
struct ChurnEngine : tk::FakeEngine {
  std::atomic<Cycle*> cycle{nullptr};
  void NotifyBufRate(int, uint8_t, const uint8_t*, int, int) override {}
};

struct Counts {
  int cycles = 0, connected = 0, byEngine = 0, inConnectCallback = 0, inDataCallback = 0;
  double longestDisconnectMs = 0;
};

void runCycle(ChurnEngine& eng, bool tcp, const std::vector<tk::DeviceChunk>& chunks, std::mt19937& rng,
              Counts& counts) {
  std::unique_ptr<tk::FakeDevice> tdev;
  std::unique_ptr<tk::FakeUdtDevice> udev;
  std::unique_ptr<tk::StreamDevice> sd;
  int port;
  if (tcp) {
    tdev = std::make_unique<tk::FakeDevice>(device());
    port = tdev->port();
    sd = std::make_unique<tk::StreamDevice>(*tdev, chunks, tv::systemClock());
  } else {
    udev = std::make_unique<tk::FakeUdtDevice>(device());
    port = udev->port();
    sd = std::make_unique<tk::StreamDevice>(*udev, chunks, tv::systemClock());
  }
  tk::DeviceLog& log = tcp ? static_cast<tk::DeviceLog&>(*tdev) : *udev;
  Cycle cyc;
  int pick = int(rng() % 4);
  cyc.ender = pick == 2 ? Ender::kConnectCallback : pick == 3 ? Ender::kDataCallback : Ender::kEngineThread;
  const int endAfterMs = int(rng() % 150);
  eng.cycle = &cyc;
  auto ch = std::make_unique<CCChannel>(tk::LoopbackParam(tcp ? 3 : 0, port, 1, 1, "admin", "pw"), &eng);
  cyc.ch = ch.get();
  auto t0 = Clock::now();
  bool begun = false;
  // The device streams once the client asked for video; the engine's thread ends the channel at its
  // moment unless a callback did so first (a callback that never comes gives way after 400 ms).
  while (!cyc.ended) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    if (cyc.ender == Ender::kEngineThread ? ms >= endAfterMs : ms >= 400) break;
    if (!begun) {
      for (auto t : log.types())
        if (t == 0x70) begun = true;
      if (begun) {
        sd->begin();
        // Device information: the data callback on the receive thread, long before the first frame is due.
        const auto info = tk::Frame(0x05, {1, 0, 0, 0, 2, 0, 0, 0});
        if (tcp)
          tdev->send(info);
        else
          udev->send(info);
      }
    }
    if (begun) sd->step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (eng.countConnect(1) > 0) ++counts.connected;
  auto d0 = Clock::now();
  if (!cyc.ended.exchange(true)) {
    ch->DisConnect();
    ++counts.byEngine;
  } else {
    for (int i = 0; i < 20000 && !cyc.callbackDone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ch.reset();
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - d0).count();
  if (ms > counts.longestDisconnectMs) counts.longestDisconnectMs = ms;
  eng.cycle = nullptr;
  eng.clearEvents();
  ++counts.cycles;
}

}  // namespace

TK_BENCH_USAGE("[N]", "  N  cycles of connect, stream and disconnect (default 1000)\n");

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (n <= 0) n = 1000;
  UDT::startup();
  auto frames = tk::makeStream(2, 25, 50, 40000, 60000, 11);
  auto chunks = tk::buildChunks(frames, 1);
  ChurnEngine eng;
  eng.openUdpSocket();
  Counts counts;
  eng.onEvent = [&](const tk::EngineEvent& e) {
    Cycle* c = eng.cycle.load();
    if (!c) return;
    bool mine = (c->ender == Ender::kConnectCallback && e.kind == "connect" && e.type == 1) ||
                (c->ender == Ender::kDataCallback && e.kind == "normal");
    if (!mine || c->ended.exchange(true)) return;
    CCChannel* ch = c->ch.load();
    for (int i = 0; i < 1000 && !ch; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ch = c->ch.load();
    }
    if (ch) {
      ch->DisConnect();
      if (c->ender == Ender::kConnectCallback)
        ++counts.inConnectCallback;
      else
        ++counts.inDataCallback;
    }
    c->callbackDone = true;
  };
  std::mt19937 rng(20170518);
  // One cycle of each link first: the transport's own workers start once per process and stay.
  runCycle(eng, true, chunks, rng, counts);
  runCycle(eng, false, chunks, rng, counts);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Snapshot before = snap();
  counts = Counts{};
  auto t0 = Clock::now();
  // Half-way mark: the allocator and the thread-stack cache fill up early; growth after it would be a leak.
  Snapshot half{};
  for (int i = 0; i < n; ++i) {
    runCycle(eng, i % 2 == 0, chunks, rng, counts);
    if (i + 1 == n / 2) half = snap();
  }
  double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  // Transport sockets closed by the last cycles are collected once a second.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Snapshot after = snap();
  std::printf("channel churn: %d cycles in %.1f s (TCP and transport in turn), %d reached connect change 1\n",
              counts.cycles, secs, counts.connected);
  std::printf("  ended by the engine's thread %d, from the connect-change callback %d, from the data callback %d\n",
              counts.byEngine, counts.inConnectCallback, counts.inDataCallback);
  std::printf("  longest DisConnect + delete %.1f ms\n", counts.longestDisconnectMs);
  std::printf("  threads     before %6d  after %6d  (%+d)\n", before.threads, after.threads,
              after.threads - before.threads);
  std::printf("  descriptors before %6d  after %6d  (%+d)\n", before.fds, after.fds, after.fds - before.fds);
  std::printf("  RSS         before %6ld KB half-way %6ld KB after %6ld KB (second half %+ld KB, %.3f of half-way)\n",
              before.rss, half.rss, after.rss, after.rss - half.rss,
              half.rss ? double(after.rss) / double(half.rss) : 0.0);
  bool clean = after.threads <= before.threads && after.fds <= before.fds;
  std::printf("  %s\n", clean ? "nothing left behind" : "LEFT SOMETHING BEHIND");
  return clean ? 0 : 1;
}
