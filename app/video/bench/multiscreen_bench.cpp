// Figures of the multi-screen manager over the real facade, player adapter and classic library against simulated
// classic cameras on loopback (one per device, reached by its LAN address, as the world's classic camera: it answers
// a video request on a direct link with the world's clip, 640x360 at 25 frames a second, looped), each against its
// anchor measured in the same run:
//  - a 16-window page streaming the clip: process CPU and the time between two pictures drawn in a tile, against
//    16 bare adapter players pulling and decoding the same streams (the time between two decoded pictures);
//  - a page swipe in 4 windows until the four tiles of the new page have drawn a picture, against one tile's own
//    connect until its first picture.
// A tile the manager disconnects keeps its picture state, so a page is connected once: every swipe goes to a page
// of devices not shown before.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QLKPlayerSDK/HVPlayer.h"
#include "app/video/MultiScreenKeys.h"
#include "app/video/QLKAllConnectViewController.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/world/world_devices.h"
#include "testkit/world/world_live.h"
#include "testkit/world/world_media.h"
#include "tests/e2e/tests/world.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string clipPath;

// A classic camera of the newer network library on loopback, streaming the clip to the link that asks for video.
struct Camera {
  tk::FakeUdtDevice device{tk::PartnerModeDevice("admin", "pw")};
  tk::world::ClassicDeviceSide side{device, "", "bench", {}};  // the stream header and the text answers
  tk::world::ClassicDirectStream stream{device, clipPath};
};
using Cameras = std::vector<std::unique_ptr<Camera>>;

Cameras cameras(int n) {
  Cameras c;
  for (int i = 0; i < n; ++i) c.push_back(std::make_unique<Camera>());
  return c;
}

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

// The libraries log on standard output; the figures go to the output as it was at the start.
FILE* out = stdout;

void line(const char* measure, double value, double anchor, const char* unit) {
  std::fprintf(out, "%-58s %9.3f %-4s anchor %9.3f %-4s ratio %6.2f\n", measure, value, unit, anchor, unit,
               anchor > 0 ? value / anchor : 0.0);
}

QLKNimbrelSDK& sdk() { return *QLKNimbrelSDK::shareQLKNimbrelSDK(); }
QLKAllConnectViewController& manager() { return *QLKAllConnectViewController::shareAllVideoManageVC(); }

// The facade's channel table: 16 slots, each connect putting a new helper in its channel's slot.
using Slots = std::vector<std::shared_ptr<QLKNimbrelManagerHelper>>;
Slots slots() {
  Slots s;
  for (int ch = 1; ch <= 16; ++ch) s.push_back(sdk().returnCurrentChannelBynLocalChannel(ch));
  return s;
}

uint64_t presents(int channel) {
  auto h = sdk().returnCurrentChannelBynLocalChannel(channel);
  auto gl = h ? h->glView() : nullptr;
  return gl && gl->kxOpenGLView() ? gl->kxOpenGLView()->layer()->presentCount() : 0;
}

// What the owning live page does with the facade's connection reports: each goes to its tile on the main loop.
class Owner : public nbrNetWorkHelpDelegate {
 public:
  void ConnectMessageCallBackMath(const std::string&, int channel, int type) override {
    dispatch_async(dispatch_get_main_queue(), [channel, type] {
      if (auto t = manager().getCurrentVideoView(channel)) t->changeConnectionStatue(type);
    });
  }
};

// A classic device record and the LAN entry that sends its tile to `cam`.
std::shared_ptr<DeviceInfoModel> device(int i, Camera& cam) {
  auto d = std::make_shared<DeviceInfoModel>();
  d->deviceGuid = "AB" + std::to_string(200000 + i);
  d->constyle = "0";
  d->setDeviceName(d->deviceGuid);
  d->setDeviceUsername(std::string("admin"));
  d->setDevicePassword(std::string("pw"));
  d->permission = "0";
  d->online = "1";
  d->dev_net = "2007918";  // a library version that opens the direct link with the newer handshake
  auto& defaults = NSUserDefaults::standardUserDefaults();
  Json::Value lan = defaults.dictionaryForKey(multiscreen::kSearchLanDict);
  if (!lan.isObject()) lan = Json::Value(Json::objectValue);
  lan[d->deviceGuid]["dvip"] = "127.0.0.1";
  lan[d->deviceGuid]["dvport"] = std::to_string(cam.device.port());
  defaults.setObject(lan, multiscreen::kSearchLanDict);
  return d;
}

// Pumps the main loop until every channel of [first, last] has a connection newer than `before` that drew a picture.
bool untilDrawn(int first, int last, const Slots& before) {
  return e2e::pumpUntil(
      [&] {
        for (int ch = first; ch <= last; ++ch)
          if (sdk().returnCurrentChannelBynLocalChannel(ch) == before[size_t((ch - 1) % 16)] || presents(ch) < 1)
            return false;
        return true;
      },
      e2e::kLoadedBoundMs);
}

bool untilClosed(int first, int last) {
  return e2e::pumpUntil(
      [&] {
        for (int ch = first; ch <= last; ++ch)
          if (auto h = sdk().returnCurrentChannelBynLocalChannel(ch); h && h->connectStatus != 0) return false;
        return true;
      },
      e2e::kLoadedBoundMs);
}

void startManager(const std::shared_ptr<UIWindow>& window, const std::shared_ptr<DeviceInfoModel>& first) {
  manager().deviceModel = first;
  manager().setCloudSDKInit();
  window->addSubview(manager().videosScrollView);
  window->addSubview(manager().moreVideoView);
}

void stopManager() {
  sdk().disconnectAll();
  untilClosed(1, int(manager().videosArray.size()));
  manager().realeseAllObject();
  manager().deviceModel.reset();
  e2e::runMain();
}

struct Load {
  double cpu = 0;           // process CPU seconds per second
  double p50 = 0, p99 = 0;  // time between two pictures of one channel, ms
  bool ok = false;
};

constexpr int kWindows = 16, kSeconds = 5;

// The 16-window page: every tile connected and drawing, then CPU and picture gaps over kSeconds.
Load pageOf16(const std::shared_ptr<UIWindow>& window) {
  Cameras cams = cameras(kWindows);
  // Taken before the manager starts: its first tile connects at once, and a connection made before the look
  // would never count as newer.
  const Slots before = slots();
  startManager(window, device(1, *cams[0]));
  for (int i = 1; i < kWindows; ++i) manager().deviceInfoModelArray.push_back(device(i + 1, *cams[size_t(i)]));
  e2e::runMain();
  manager().setMoreVideoViewWithWindowNumber(kWindows);
  Load l;
  l.ok = untilDrawn(1, kWindows, before);
  std::vector<uint64_t> last(kWindows);
  std::vector<Clock::time_point> at(kWindows);  // no gap before a tile's first picture in the window
  for (int ch = 1; ch <= kWindows; ++ch) last[size_t(ch - 1)] = presents(ch);
  std::vector<double> gaps;
  const double cpu0 = cpuSeconds();
  const auto t0 = Clock::now();
  while (msSince(t0) < kSeconds * 1000) {
    e2e::runMain();
    const auto now = Clock::now();
    for (int ch = 1; ch <= kWindows; ++ch) {
      const uint64_t p = presents(ch);
      auto& seen = last[size_t(ch - 1)];
      if (p > seen && at[size_t(ch - 1)] == Clock::time_point{}) {
        seen = p;
        at[size_t(ch - 1)] = now;
      } else if (p > seen) {
        const double gap = std::chrono::duration<double, std::milli>(now - at[size_t(ch - 1)]).count();
        for (uint64_t k = seen; k < p; ++k) gaps.push_back(gap / double(p - seen));
        seen = p;
        at[size_t(ch - 1)] = now;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  l.cpu = (cpuSeconds() - cpu0) / msSince(t0) * 1000;
  l.p50 = pct(gaps, 0.5);
  l.p99 = pct(gaps, 0.99);
  stopManager();
  return l;
}

HVDevInfo bareClassic(int port) {
  HVDevInfo d{};
  d.devType = HV_DEV_CLASSIC;
  d.CLASSIC.isWithoutIp = 0;
  d.CLASSIC.nRemoteChannel = 1;
  d.CLASSIC.ip = "127.0.0.1";
  d.CLASSIC.port = port;
  d.CLASSIC.user = "admin";
  d.CLASSIC.password = "pw";
  d.CLASSIC.nNbrNumber = -1;
  d.CLASSIC.group = "";
  d.CLASSIC.turnType = 1;
  d.CLASSIC.connectType = 5;  // what a tile asks for a device of the newer library
  d.CLASSIC.netLibType = 0;
  d.CLASSIC.isPlayDirectly = 1;
  return d;
}

// 16 bare adapter players on the same streams: a video and a sound pull loop each, as the facade runs them.
Load barePlayers() {
  Cameras cams = cameras(kWindows);
  std::vector<int> ids;
  std::vector<std::thread> loops;
  std::atomic<bool> stop{false}, measuring{false};
  std::vector<std::vector<Clock::time_point>> pictures(kWindows);
  for (int i = 0; i < kWindows; ++i) {
    HVDevInfo info = bareClassic(cams[size_t(i)]->device.port());
    const int id = HVPlayer_Create(&info);
    ids.push_back(id);
    HVPlayer_Start(id);
    loops.emplace_back([id, &stop, &measuring, &mine = pictures[size_t(i)]] {
      HVVideoFrame v{};
      HVFrameInfo f{};
      bool first = false;
      while (!stop)
        if (HVPlayer_GetVideoData(id, 1, &v, &f) >= 1 && (measuring || !first)) {
          first = true;
          mine.push_back(Clock::now());
        }
    });
    loops.emplace_back([id, &stop] {
      HVAudioFrame a{};
      while (!stop) HVPlayer_GetAudioData(id, &a);
    });
  }
  Load l;
  // Measured once every player decodes, as the page is measured once every tile has drawn.
  const auto t0 = Clock::now();
  l.ok = true;
  for (auto& p : pictures)
    while (p.empty() && (l.ok = msSince(t0) < e2e::kLoadedBoundMs))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  measuring = true;
  const double cpu0 = cpuSeconds();
  const auto m0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
  l.cpu = (cpuSeconds() - cpu0) / msSince(m0) * 1000;
  stop = true;
  for (int id : ids) {
    HVPlayer_End(id);
    HVPlayer_PushNULLFrame(id);
  }
  for (auto& t : loops) t.join();
  for (int id : ids) HVPlayer_Destory(id);
  std::vector<double> gaps;
  for (auto& p : pictures)
    for (size_t k = 1; k < p.size(); ++k)
      if (p[k - 1] >= m0) gaps.push_back(std::chrono::duration<double, std::milli>(p[k] - p[k - 1]).count());
  l.p50 = pct(gaps, 0.5);
  l.p99 = pct(gaps, 0.99);
  return l;
}

// Three swipes a round (16 devices fill the facade's channel table), two rounds.
constexpr int kPages = 4, kRounds = 2, kSwipes = (kPages - 1) * kRounds;

// Swipes in 4 windows, each to a page of four new devices, until its four tiles drew; page 1 first drawn untimed.
void swipes(const std::shared_ptr<UIWindow>& window, std::vector<double>& times) {
  const int total = 4 * kPages;
  Cameras cams = cameras(total);
  const Slots start = slots();  // before the manager's first tile connects, as for the 16-window page
  startManager(window, device(1, *cams[0]));
  for (int i = 1; i < total; ++i) manager().deviceInfoModelArray.push_back(device(i + 1, *cams[size_t(i)]));
  e2e::runMain();
  manager().setMoreVideoViewWithWindowNumber(4);
  if (!untilDrawn(1, 4, start)) return stopManager();
  auto& v = *manager().moreVideoView;
  for (int page = 2; page <= kPages; ++page) {
    // The lock the last page change took is given back 0.5 s after it.
    e2e::pumpUntil([] { return manager().isChangeSingle; }, 2000);
    const Slots before = slots();
    const auto t0 = Clock::now();
    manager().scrollViewWillBeginDragging(v);
    v.setContentOffset(CGPointMake(v.bounds().size.width * (page - 1), 0));
    manager().scrollViewDidEndDraggingWillDecelerate(v, true);
    manager().scrollViewDidEndDecelerating(v);
    const int first = 4 * (page - 1) + 1;
    if (untilDrawn(first, first + 3, before)) times.push_back(msSince(t0));
    untilClosed(first - 4, first - 1);
  }
  stopManager();
}

// The anchor: one tile alone connects to its device until its first picture.
std::vector<double> tileConnects(const std::shared_ptr<UIWindow>& window) {
  std::vector<double> times;
  for (int r = 0; r < kSwipes; ++r) {
    Camera cam;
    auto tile = HVVideoView::initWithFrame(CGRectMake(0, 0, 320, 218));
    tile->nLocalChannelNumber = 1;
    tile->nRemoteChannelNumber = 1;
    tile->deviceModel = device(100 + r, cam);
    window->addSubview(tile);
    const Slots before = slots();
    const auto t0 = Clock::now();
    tile->connectVideo();
    if (untilDrawn(1, 1, before)) times.push_back(msSince(t0));
    sdk().disconnect(1);
    untilClosed(1, 1);
    tile->removeFromSuperview();
    e2e::runMain();
  }
  return times;
}

}  // namespace

int main() {
  std::fflush(stdout);
  out = fdopen(dup(STDOUT_FILENO), "w");
  if (!out || !freopen("/dev/null", "w", stdout)) return 1;
  e2e::startWorld();
  clipPath = e2e::worldDir() + "/clip.h264";
  if (!tk::world::makeClip(clipPath, "bench", false)) {
    std::fprintf(stderr, "bench_multiscreen: ffmpeg could not make the clip\n");
    return 1;
  }
  UIScreen::setProfile("iPhone6");
  auto owner = std::make_shared<Owner>();
  sdk().setRole(sdk().nbrNWHDelegate, std::weak_ptr<nbrNetWorkHelpDelegate>(owner));
  auto window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
  window->makeKeyAndVisible();

  const Load bare = barePlayers();
  const Load page = pageOf16(window);
  line("16-window page: process CPU (s/s)", page.cpu, bare.cpu, "s/s");
  line("16-window page: time between pictures of a tile, p50", page.p50, bare.p50, "ms");
  line("16-window page: time between pictures of a tile, p99", page.p99, bare.p99, "ms");

  std::vector<double> swiped;
  for (int r = 0; r < kRounds; ++r) swipes(window, swiped);
  const std::vector<double> alone = tileConnects(window);
  line("4-window swipe to four pictures drawn, p50", pct(swiped, 0.5), pct(alone, 0.5), "ms");
  std::fprintf(out,
               "(16 windows drawn: %s, bare players decoding: %s; swipes drawn %zu of %d, tile connects %zu of %d)\n",
               page.ok ? "yes" : "no", bare.ok ? "yes" : "no", swiped.size(), kSwipes, alone.size(), kSwipes);

  window->removeFromSuperview();
  window.reset();
  sdk().disconnectAll();
  e2e::runMain();
  std::fflush(out);
  std::error_code ec;
  std::filesystem::remove_all(e2e::worldDir(), ec);
  // The libraries' threads read the process clock until the end.
  std::_Exit(page.ok && bare.ok && swiped.size() == size_t(kSwipes) && alone.size() == size_t(kSwipes) ? 0 : 1);
}
