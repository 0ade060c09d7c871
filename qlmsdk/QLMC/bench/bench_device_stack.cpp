// The device stack end to end, as the main job runs it: the simulated device (behind the transport) and
// server farm on loopback, the classic library started through its flat interface, a connect by device
// number, a minute of live H.264 recorded to an MP4 with the packer. Prints the route, the frame count,
// the MP4's path and the figures, each with its anchor measured in the same run:
//  - init-to-ready and release of the library, against starting and stopping the bare transport with one
//    socket bound to a UDP port;
//  - connect time by number, against connect time by address to the same device;
//  - frame latency (the frame's chunk available at the device -> the application's callback), against the
//    stream's frame interval; frames per second against the stream's own rate;
//  - the lag once play has settled (the last half minute of a stream of more than a minute), against what the
//    chunk ring's pacing prescribes (its ring lag and a chunk's span);
//  - idle CPU of the engine's service threads over 5 s, against the same span's wall time.
// Tap to the first picture per device family is bench_tap_to_picture's figure: it times the running application
// from the touch against a bare program with the libraries alone, where the application's own log here could
// only start after the tap and hold the library inside the application as its anchor.
#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Qmp4pkg/qmp4pkg.h"
// The media kit's frame type shares its name with the device kit's frame builder; it is renamed here.
#define Frame MediaFrame
#include "testkit/media/media.h"
#undef Frame
#include "platform/base/clock.h"
#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "qlmsdk/QLMC/QlClient.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/bench/bench_args.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/qlk_app.h"
#include "testkit/channel/stream_builder.h"
#include "testkit/channel/stream_device.h"
#include "testkit/core/temp_dir.h"
#include "testkit/servers/server_farm.h"

namespace {

using Steady = std::chrono::steady_clock;

double MsSince(Steady::time_point t) { return std::chrono::duration<double, std::milli>(Steady::now() - t).count(); }

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Starting and stopping the bare transport with one socket bound onto a UDP port.
double TransportCycleMs() {
  auto t = Steady::now();
  UDT::startup();
  int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int u = UDT::socket(AF_INET, SOCK_STREAM, 0);
  UDT::bind2(u, udp, 0);
  UDT::close(u);
  UDT::cleanup();
  ::close(udp);
  return MsSince(t);
}

bool WaitFor(const std::function<bool()>& f, int ms) {
  auto end = Steady::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (Steady::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// How long the live stream runs, and from when on its lag counts as settled.
constexpr size_t kStreamMs = 64000;
constexpr double kSettledFromMs = 30000;
// The chunk ring's pacing plays faster while the newest chunk is more than this ahead of the play chunk and
// slower below it, so the ring lag settles here.
constexpr double kRingLagMs = 2000;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main() {
  const tk::VideoClip* clip = tk::h264Clip();
  if (!clip) {
    std::fprintf(stderr, "no test clip (ffmpeg with libx264 is needed)\n");
    return 1;
  }
  // The clip played over and over for at least a minute, so the lag is seen once the play-out has settled.
  std::vector<tk::StreamFrame> frames;
  for (size_t i = 0; frames.size() * 40 < kStreamMs || i % clip->frames.size() != 0; ++i) {
    const size_t k = i % clip->frames.size();
    frames.push_back({uint8_t(clip->key[k] ? 1 : 2), uint32_t(1000 + i * 40), clip->frames[k]});
  }
  const double frameIntervalMs = 1000.0 / clip->fps;

  // The simulated device and the maker's servers, each on its own loopback address.
  tk::FakeUdtDevice dev(tk::PartnerModeDevice("admin", "pw"));
  tk::IndexServer idx;
  tk::OnlineServer on1, on2;
  tk::HttpListServer http;
  idx.online = {on1.addr(), on2.addr()};
  for (auto* on : {&on1, &on2}) {
    on->devicePublic = tk::LoopbackAddr("127.0.0.1", dev.port());
    on->natType = 1;
    on->routeCode = 3;
  }
  tk::UdpServer::SyncScripts();
  http.put("/down/NBR/AB/nbr_index.txt", "IP:" + idx.host() + ":" + std::to_string(idx.port()) + "\r\n");
  CCChannel::s_svrListPort = http.port();
  tk::LoopbackEngineSettings(http.host(), http.port());
  tk::TempDir work;
  auto& app = tk::QlkApp::instance();

  const double transportMs = TransportCycleMs();
  auto t0 = Steady::now();
  QLK_InitSDK(0, work.path().c_str(), nullptr, 0);
  app.registerCallbacks();
  WaitFor([] { return QlkEngine()->ListHostsResolved(); }, 3000);
  const double initMs = MsSince(t0);

  // Idle engine: its service threads' CPU over 5 s.
  double cpu0 = CpuMs();
  auto idle0 = Steady::now();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const double idleCpuMs = CpuMs() - cpu0, idleWallMs = MsSince(idle0);

  // Anchor: connect by address to the same device.
  t0 = Steady::now();
  QLK_Connect(0, 9, 1, "127.0.0.1", dev.port(), "admin", "pw", -1, "AB", false, 1, 1, true);
  bool byAddress = WaitFor([&] { return app.countConnect(1) == 1; }, 10000);
  const double addressMs = MsSince(t0);
  QLK_DisConnect(9);
  if (!dev.waitClosed()) std::fprintf(stderr, "note: the anchor's link to the device did not close within 8 s\n");
  app.reset();
  app.registerCallbacks();

  // The main road: connect by number. `mark`: the first of its messages to the device.
  size_t mark = 0;
  dev.messagesFrom(mark);
  t0 = Steady::now();
  QLK_Connect(1, 3, 1, nullptr, 0, "admin", "pw", 123, "AB", false, 1, 1, true);
  WaitFor([&] { return !app.events("connect").empty(); }, 15000);
  const double numberMs = MsSince(t0);
  auto changes = app.events("connect");
  if (changes.empty() || changes[0].type != 1 || !byAddress) {
    std::fprintf(stderr, "connect failed: %s\n", changes.empty() ? "no answer" : changes[0].text.c_str());
    QLK_ReleaseSDK();
    return 1;
  }
  // The stream goes on the link that asked for it (its 0x70), as a device serves each link: answering on whichever
  // link spoke last would send the stream down a link that a late message of another one came from.
  int streamLink = 0;
  WaitFor(
      [&] {
        size_t next = mark;
        for (const auto& m : dev.messagesFrom(next))
          if (m.type == 0x70) streamLink = m.connection;
        return streamLink != 0;
      },
      3000);
  if (streamLink == 0) {
    std::fprintf(stderr, "connect failed: the device was never asked for its stream (0x70)\n");
    QLK_ReleaseSDK();
    return 1;
  }

  // Live stream: the device serves its chunks on the real clock; the application records to MP4.
  // The recording in a folder of the run's own, kept (its path is printed) unless a signal ends the bench.
  const std::string outDir = tk::bench::keptFolder("tollivane-device-stack");
  if (outDir.empty()) {
    std::fprintf(stderr, "no folder for the recording in %s\n", tk::bench::startTemp().c_str());
    QLK_ReleaseSDK();
    return 1;
  }
  const std::string mp4 = outDir + "/device_stack.mp4";
  QP_Init(0);
  QP_PackageInfo info{uint32_t(clip->width), uint32_t(clip->height), float(clip->fps), 0, nullptr, 0};
  QP_Package* pkg = QP_PackageOpen(&info, 1, 0, mp4.c_str(), (outDir + "/device_stack.idx").c_str(), QP_VIDEO_H264);
  std::mutex mu;
  std::vector<double> arrivalMs;     // since the stream began
  std::vector<size_t> arrivedFrame;  // which frame of the stream each arrival is
  size_t nextFrame = 0;
  bool inOrder = true;
  int stored = 0;
  std::atomic<int64_t> beginUs{0};
  app.onEvent = [&](const tk::AppEvent& e) {
    if (e.kind != "normal" || (e.type != 1 && e.type != 2)) return;
    std::lock_guard<std::mutex> lk(mu);
    arrivalMs.push_back(double(e.steadyUs - beginUs.load()) / 1000.0);
    // Play-out starts at a key frame; from there every frame must follow in order.
    size_t j = nextFrame;
    if (arrivedFrame.empty())
      while (j < frames.size() && frames[j].bytes != e.data) ++j;
    inOrder = inOrder && j < frames.size() && frames[j].bytes == e.data;
    arrivedFrame.push_back(j);
    nextFrame = j + 1;
    if (!pkg) return;
    QP_Frame f{1, const_cast<uint8_t*>(e.data.data()), uint32_t(e.data.size()),
               1000 + uint64_t(arrivalMs.size() - 1) * 40};
    if (QP_PackageOneFrame(pkg, &f) == 1) ++stored;
  };
  const auto chunks = tk::buildChunks(frames, 1);
  // A chunk is whole at the device once its last frame is: its span is the part of the lag a chunk adds.
  double chunkSpanMs = 0;
  for (const auto& c : chunks) chunkSpanMs += double(c.completeStamp - c.stamp) / double(chunks.size());
  tk::StreamDevice sd([&dev, streamLink](const std::vector<uint8_t>& b) { return dev.sendTo(streamLink, b); },
                      [&dev](size_t& next) { return dev.messagesFrom(next); }, chunks, tv::systemClock());
  beginUs = std::chrono::duration_cast<std::chrono::microseconds>(Steady::now().time_since_epoch()).count();
  auto streamStart = Steady::now();
  sd.begin();
  // The play-out buffer fills before it plays: the stream's length and a few seconds more.
  const int streamMs = int(frames.size() * frameIntervalMs) + 8000;
  while (MsSince(streamStart) < streamMs) {
    sd.step();
    {
      std::lock_guard<std::mutex> lk(mu);
      if (nextFrame >= frames.size()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double streamSpanMs = MsSince(streamStart);
  app.onEvent = nullptr;
  {
    std::lock_guard<std::mutex> lk(mu);
    if (pkg) QP_PackageClose(pkg);
    pkg = nullptr;
  }
  QLK_DisConnect(3);
  t0 = Steady::now();
  QLK_ReleaseSDK();
  const double releaseMs = MsSince(t0);

  std::vector<double> latency, settled;
  for (size_t i = 0; i < arrivalMs.size(); ++i)
    if (arrivedFrame[i] < frames.size()) {
      latency.push_back(arrivalMs[i] - double(frames[arrivedFrame[i]].stamp - frames[0].stamp));
      if (arrivalMs[i] >= kSettledFromMs) settled.push_back(latency.back());
    }
  const double fps =
      arrivalMs.size() > 1 ? 1000.0 * double(arrivalMs.size() - 1) / (arrivalMs.back() - arrivalMs[0]) : 0;

  std::printf("route                      %s (by number AB123)\n", changes[0].text.c_str());
  std::printf("frames                     %zu of %zu delivered (from frame %zu on), %s, %d written\n", arrivalMs.size(),
              frames.size(), arrivedFrame.empty() ? size_t(0) : arrivedFrame[0], inOrder ? "in order" : "OUT OF ORDER",
              stored);
  std::printf("mp4                        %s\n", mp4.c_str());
  std::printf("init to ready              %.1f ms  (%.2fx the bare transport's start/stop, %.1f ms)\n", initMs,
              initMs / transportMs, transportMs);
  std::printf("release                    %.1f ms  (%.2fx the bare transport's start/stop)\n", releaseMs,
              releaseMs / transportMs);
  std::printf("connect by number          %.1f ms  (%.2fx connect by address, %.1f ms)\n", numberMs,
              numberMs / addressMs, addressMs);
  std::printf("frames per second          %.2f  (%.3fx the stream's %.0f)\n", fps, fps / clip->fps, clip->fps);
  double mean = 0;
  for (double v : latency) mean += v / double(latency.size());
  std::printf("latency device->callback   mean %.1f ms, p95 %.1f ms  (%.2fx / %.2fx the %.0f ms frame interval)\n",
              mean, Percentile(latency, 0.95), mean / frameIntervalMs, Percentile(latency, 0.95) / frameIntervalMs,
              frameIntervalMs);
  double settledMean = 0;
  for (double v : settled) settledMean += v / double(settled.size());
  // What the ring prescribes: no frame before 4000 ms after it is made, then pacing toward a 2000 ms ring lag;
  // from a frame's chunk being whole at the device to its callback that is the ring lag and a chunk's span.
  const double prescribedMs = kRingLagMs + chunkSpanMs;
  std::printf(
      "settled lag                mean %.1f ms over the last %.0f s of a %.0f s stream  (%.2fx the %.0f ms "
      "the ring's pacing prescribes: its %.0f ms ring lag and a chunk's %.0f ms span)\n",
      settledMean, (streamSpanMs - kSettledFromMs) / 1000.0, streamSpanMs / 1000.0,
      prescribedMs > 0 ? settledMean / prescribedMs : 0.0, prescribedMs, kRingLagMs, chunkSpanMs);
  std::printf("idle CPU of the engine     %.1f ms over %.0f ms  (%.4fx wall time)\n", idleCpuMs, idleWallMs,
              idleCpuMs / idleWallMs);
  std::printf("stream span                %.0f ms\n", streamSpanMs);
  std::printf(
      "tap to picture             measured by bench_tap_to_picture (from the touch, against the bare "
      "libraries' connect to first picture)\n");
  return inOrder && nextFrame == frames.size() && stored == int(arrivalMs.size()) ? 0 : 1;
}
