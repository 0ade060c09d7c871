// Live pictures through the facade, each figure a ratio against its anchor in the same run:
// - send-to-picture-drawn: a 720p25 H.264 frame handed to the classic library's stand-in until the channel's
//   GL view presented it, with 1 and 4 channels open, against the player adapter's own pull latency (the
//   same frame sent to a bare player until its blocking pull returned the picture);
// - CPU time and resident memory per open channel: 1 and 4 live channels fed at 25 frames a second through
//   the facade (pull loops, GL views), against the same number of bare players with a pull thread each.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "NPlayer/view/GlView.h"
#include "QLKPlayerSDK/HVPlayer.h"
#include "platform/uikit/view.h"
#include "sdk/tests/facade_rig.h"
#include "testkit/core/process_stats.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"
#include "testkit/player/fake_qlk.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 1280, kH = 720;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[size_t(p * double(v.size() - 1))];
}

bool isKey(size_t i) { return i % 25 == 0; }

std::shared_ptr<QLKNimbrelManagerHelper> openChannel(int local) {
  QLKConnectArgs a;
  a.devType = 1;
  a.nLocalChannel = local;
  a.isWithoutIp = 1;
  a.deviceUserName = "admin";
  a.devicePassword = "pw";
  a.deviceNbrNumber = "BEN" + std::to_string(local);
  a.showView = std::make_shared<UIView>(CGRectMake(0, 0, kW / 4, kH / 4));
  auto& sdk = *QLKNimbrelSDK::shareQLKNimbrelSDK();
  if (!sdk.deviceConnectVideobyDeviceInfoDevType(a)) return nullptr;
  return sdk.returnCurrentChannelBynLocalChannel(local);
}

// `channels` classic channels from local number `first` on, connected, pull loops running and the 720p
// header taken; empty when one could not be opened with its GL view.
std::vector<std::shared_ptr<QLKNimbrelManagerHelper>> openLiveChannels(int first, int channels) {
  auto& qlk = tk::FakeQlk::instance();
  std::vector<std::shared_ptr<QLKNimbrelManagerHelper>> hs;
  for (int c = 0; c < channels; ++c) hs.push_back(openChannel(first + c));
  ftest::runMain();
  for (auto& h : hs) {
    if (!h || !h->glView()) return {};
    qlk.connectChange(h->playerID, 1, "");
  }
  ftest::runMain();  // the pull loops start
  for (auto& h : hs) {
    const int id = h->playerID;
    ftest::raiseFromLibraryThread(
        [&] { qlk.normalData(id, 8, tk::classicStreamHeader(0x10, kW, kH, true, 1, 25, 0)); });
  }
  return hs;
}

// The adapter alone: send, then the blocking pull that yields the picture.
std::vector<double> pullLatency(const std::vector<tk::Frame>& frames) {
  HVDevInfo d;
  d.devType = HV_DEV_CLASSIC;
  d.CLASSIC.nNbrNumber = 990;
  d.CLASSIC.nRemoteChannel = 1;
  const int id = HVPlayer_Create(&d);
  std::vector<double> out;
  if (id < 1) return out;
  HVPlayer_Start(id);
  auto& qlk = tk::FakeQlk::instance();
  qlk.normalData(id, 8, tk::classicStreamHeader(0x10, kW, kH, true, 1, 25, 0));
  HVVideoFrame v{};
  HVFrameInfo info{};
  HVPlayer_GetVideoData(id, 1, &v, &info);  // the header
  for (size_t i = 0; i < frames.size(); ++i) {
    const auto t = Clock::now();
    qlk.normalData(id, isKey(i) ? 1 : 2, frames[i]);
    // One frame sent, one queue entry pulled: a picture held back by the decoder yields none yet.
    if (HVPlayer_GetVideoData(id, 1, &v, &info) >= 1) out.push_back(msSince(t));
  }
  HVPlayer_End(id);
  HVPlayer_PushNULLFrame(id);
  HVPlayer_Destory(id);
  return out;
}

std::vector<double> sendToDrawn(const std::vector<tk::Frame>& frames, int channels) {
  auto& sdk = *QLKNimbrelSDK::shareQLKNimbrelSDK();
  auto& qlk = tk::FakeQlk::instance();
  const auto hs = openLiveChannels(20, channels);
  if (hs.empty()) return {};
  std::vector<double> out;
  for (size_t i = 0; i < frames.size(); ++i) {
    std::vector<uint64_t> before;
    for (auto& h : hs) before.push_back(h->glView()->kxOpenGLView()->layer()->presentCount());
    const auto t = Clock::now();
    for (auto& h : hs) qlk.normalData(h->playerID, isKey(i) ? 1 : 2, frames[i]);
    std::vector<bool> done(hs.size(), false);
    size_t left = hs.size();
    while (left > 0 && msSince(t) < 500) {
      for (size_t c = 0; c < hs.size(); ++c)
        if (!done[c] && hs[c]->glView()->kxOpenGLView()->layer()->presentCount() > before[c]) {
          done[c] = true;
          --left;
          out.push_back(msSince(t));
        }
      std::this_thread::yield();
    }
  }
  for (int c = 0; c < channels; ++c) sdk.disconnect(20 + c);
  ftest::runMain();
  return out;
}

// CPU time (user and system) in ms of every thread of the process, past and present, except the relay
// library's transport threads: they poll on the tests' virtual clock, which stands still in a bench, so they
// spin whether a channel is open or not and would drown the channels' share.
double cpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  double ms =
      (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
  const double msPerTick = 1e3 / double(sysconf(_SC_CLK_TCK));
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("rudp_", 0) != 0) continue;
    std::ifstream statFile(task.path() / "stat");
    std::string stat;
    std::getline(statFile, stat);
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    ms -= double(utime + stime) * msPerTick;
  }
  return ms;
}

// Resident memory once freed heap went back to the system, so a run does not inherit the one before.
long settledRssKb() {
  malloc_trim(0);
  return tk::rssKb();
}

struct Cost {
  double cpuMsPerChannel = 0;
  double rssKbPerChannel = 0;
};

// Sends each frame to every channel at 25 frames a second (real time), as a live device does.
template <typename Send>
void feedLive(const std::vector<tk::Frame>& frames, Send send) {
  auto next = Clock::now();
  for (size_t i = 0; i < frames.size(); ++i) {
    send(i);
    next += std::chrono::milliseconds(40);
    std::this_thread::sleep_until(next);
  }
}

// CPU the process spends over a feed's time with no channel open: what the figures below still carry
// that is no channel's.
double idleCpuMs(const std::vector<tk::Frame>& frames) {
  const double cpu0 = cpuMs();
  feedLive(frames, [](size_t) {});
  return cpuMs() - cpu0;
}

// `channels` bare players, each with the pull thread a screen without the facade would run.
Cost adapterCost(const std::vector<tk::Frame>& frames, int channels) {
  auto& qlk = tk::FakeQlk::instance();
  const long rss0 = settledRssKb();
  const double cpu0 = cpuMs();
  std::vector<int> ids;
  std::vector<std::thread> pulls;
  std::atomic<bool> stop{false};
  for (int c = 0; c < channels; ++c) {
    HVDevInfo d;
    d.devType = HV_DEV_CLASSIC;
    d.CLASSIC.nNbrNumber = 980 + c;
    d.CLASSIC.nRemoteChannel = 1;
    const int id = HVPlayer_Create(&d);
    if (id < 1) break;
    HVPlayer_Start(id);
    ids.push_back(id);
    qlk.normalData(id, 8, tk::classicStreamHeader(0x10, kW, kH, true, 1, 25, 0));
    pulls.emplace_back([id, &stop] {
      HVVideoFrame v{};
      HVFrameInfo info{};
      while (!stop) HVPlayer_GetVideoData(id, 1, &v, &info);
    });
  }
  feedLive(frames, [&](size_t i) {
    for (int id : ids) qlk.normalData(id, isKey(i) ? 1 : 2, frames[i]);
  });
  Cost cost;
  const double n = double(std::max<size_t>(ids.size(), 1));
  cost.rssKbPerChannel = double(tk::rssKb() - rss0) / n;
  cost.cpuMsPerChannel = (cpuMs() - cpu0) / n;
  stop = true;
  for (int id : ids) {
    HVPlayer_End(id);
    HVPlayer_PushNULLFrame(id);
  }
  for (auto& t : pulls) t.join();
  for (int id : ids) HVPlayer_Destory(id);
  return cost;
}

// `channels` live classic channels through the facade, each drawing into its GL view.
Cost facadeCost(const std::vector<tk::Frame>& frames, int channels) {
  auto& sdk = *QLKNimbrelSDK::shareQLKNimbrelSDK();
  auto& qlk = tk::FakeQlk::instance();
  const long rss0 = settledRssKb();
  const double cpu0 = cpuMs();
  const auto hs = openLiveChannels(40, channels);
  if (hs.empty()) return {};
  feedLive(frames, [&](size_t i) {
    for (auto& h : hs) qlk.normalData(h->playerID, isKey(i) ? 1 : 2, frames[i]);
  });
  Cost cost;
  cost.rssKbPerChannel = double(tk::rssKb() - rss0) / channels;
  cost.cpuMsPerChannel = (cpuMs() - cpu0) / channels;
  for (int c = 0; c < channels; ++c) sdk.disconnect(40 + c);
  ftest::runMain();
  return cost;
}

}  // namespace

int main() {
  // A fixed threshold: big picture buffers are mapped and unmapped alone, so each run's memory is its own.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  ftest::startLibraries();
  tk::FakeQlk::instance();
  const std::string es = tk::makeVideoStream(false, kW, kH, 100, 25, "bench720");
  if (es.empty()) {
    std::printf("no 720p stream could be made\n");
    return 1;
  }
  const auto frames = tk::splitAnnexB(tk::readFile(es), false);
  const auto pull = pullLatency(frames);
  const auto one = sendToDrawn(frames, 1);
  const auto four = sendToDrawn(frames, 4);
  const double p50 = pct(pull, 0.5), p99 = pct(pull, 0.99);
  std::printf("adapter pull latency (anchor), 720p25: p50 %.2f ms, p99 %.2f ms (%zu pictures)\n", p50, p99,
              pull.size());
  std::printf("send to picture drawn, 1 channel: p50 %.2f ms (x%.2f), p99 %.2f ms (x%.2f) (%zu pictures)\n",
              pct(one, 0.5), pct(one, 0.5) / p50, pct(one, 0.99), pct(one, 0.99) / p99, one.size());
  std::printf("send to picture drawn, 4 channels: p50 %.2f ms (x%.2f), p99 %.2f ms (x%.2f) (%zu pictures)\n",
              pct(four, 0.5), pct(four, 0.5) / p50, pct(four, 0.99), pct(four, 0.99) / p99, four.size());

  // Resources of live channels (4 s of 720p25 each); a short run of each kind first warms the libraries.
  const std::vector<tk::Frame> warm(frames.begin(), frames.begin() + std::min<long>(25, long(frames.size())));
  adapterCost(warm, 1);
  facadeCost(warm, 1);
  const double idle = idleCpuMs(frames);
  std::printf("idle process over the same %zu frames' time: CPU %.0f ms (left in the figures below)\n", frames.size(),
              idle);
  for (int channels : {1, 4}) {
    const Cost bare = adapterCost(frames, channels);
    const Cost facade = facadeCost(frames, channels);
    std::printf(
        "%d channel(s), per channel over %zu frames: CPU %.0f ms (adapter alone %.0f ms, x%.2f), "
        "resident memory %+.0f kB (adapter alone %+.0f kB, x%.2f)\n",
        channels, frames.size(), facade.cpuMsPerChannel, bare.cpuMsPerChannel,
        facade.cpuMsPerChannel / bare.cpuMsPerChannel, facade.rssKbPerChannel, bare.rssKbPerChannel,
        facade.rssKbPerChannel / bare.rssKbPerChannel);
  }
  return 0;
}
