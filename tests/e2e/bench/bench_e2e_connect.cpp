// What the facade costs on top of the libraries, per device family, in one run against simulated devices on
// loopback:
//  - time from the facade's connect call to the first picture drawn in its GL view, against the library's own
//    connect time in the same run (classic: the adapter's bare player until the device sees the client's video
//    request, and its first decoded picture; relay: the adapter's bare create, which returns once the relay
//    SDK has connected);
//  - CPU time and resident memory per open classic channel streaming the clip, with 4 and with 9 channels open,
//    through the facade (pull loops, decoding, drawing) against the adapter's bare player (pull loops and decoding
//    only), five rounds taken in turns, min / median / max of each round's ratio; `--cpu` runs these rows alone,
//    `--seconds N` sets each round's span (10 s).
// The whole run is on the machine's clock, as the application runs: the end-to-end tests' virtual clock is moved
// every millisecond and wakes every sleeping library thread each time, a fixed cost on both sides that would pull
// the CPU ratio towards 1.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QLKPlayerSDK/HVPlayer.h"
#include "platform/uikit/view.h"
#include "testkit/bench/bench_args.h"
#include "testkit/media/media.h"
#include "testkit/player/classic_layouts.h"
#include "tests/e2e/tests/classic_camera.h"
#include "tests/e2e/tests/connect_camera.h"
#include "tests/e2e/tests/relay_camera.h"
#include "tests/e2e/tests/world.h"

namespace {

// The figures go to the terminal; the libraries' own lines (their debug output on standard output and error) go
// to a log file, as the main job keeps them.
FILE* g_figures = stdout;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double cpuSeconds(double* kernel = nullptr) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  if (kernel) *kernel = double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6;
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double rssMiB() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// CPU seconds of the process's threads whose name begins with `prefix` (the GL driver's rasteriser threads, which
// live as long as the process).
double threadCpuSeconds(const std::string& prefix) {
  const double tick = double(sysconf(_SC_CLK_TCK));
  double total = 0;
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(t.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind(prefix, 0) != 0) continue;
    std::ifstream stat(t.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::atof(field.c_str());
      if (i == 15) stime = std::atof(field.c_str());
    }
    total += (utime + stime) / tick;
  }
  return total;
}

HVDevInfo& bareClassic(int port) {
  static HVDevInfo d;
  d = HVDevInfo{};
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
  d.CLASSIC.connectType = 1;
  d.CLASSIC.netLibType = 1;
  d.CLASSIC.isPlayDirectly = 1;
  return d;
}

QLKNimbrelSDK& sdk() { return *QLKNimbrelSDK::shareQLKNimbrelSDK(); }

// The end-to-end world (sandbox, settings, the maker's servers, the libraries started through the facade) as the
// tests start it, but on the process's own clock: no virtual clock is installed and nothing moves one.
void startWorldOnMachineClock() {
  const std::string home = e2e::worldDir() + "/home";
  ::mkdir(home.c_str(), 0700);
  tv::Environment::setSandboxRoot(home);
  tv::Environment::setTimeZoneName("Asia/Shanghai");
  tv::Environment::setLanguage("en");
  tv::RunLoop& l = tv::RunLoop::main();
  l.reset();
  l.bindToCurrentThread();
  e2e::Servers& s = e2e::servers();
  CCChannel::s_svrListPort = s.list.port();
  tk::LoopbackEngineSettings(s.list.host(), s.list.port());
  hv_settings hs;
  hs.lookupHost = "127.0.0.9";
  hs.lookupPort = 9;
  hs.searchHost = "127.0.0.9";
  hs.searchPort = 9;
  hs.kcpPort = 0;
  hs.apHost = "127.0.0.9";
  hs.apPort = 9;
  hv_set_settings(hs);
  QLKNimbrelSDKSettings fs;
  fs.playerPort = 0;
  fs.relaySearchClientPort = 0;
  fs.relaySearchServerPort = 0;
  QLKNimbrelSDK::setSettings(fs);
  vtl_client_worker_set_builtin_css(1, e2e::relayService().css.host().c_str(), e2e::relayService().css.port());
  for (int i = 2; i < 6; ++i) vtl_client_worker_set_builtin_css(i, nullptr, 0);
  vtl_log_serv_set_default_port(0);
  sdk().initNimbrelSdk(home + "/NimbrelLOG", false, 0);
  e2e::worldStarted() = true;
  e2e::warmProcessPools();
}

double load1() {
  double l[1] = {-1};
  return getloadavg(l, 1) == 1 ? l[0] : -1;
}

struct Spread {
  double min = 0, median = 0, max = 0;
};
Spread spread(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

QLKConnectArgs classicArgs(int local, int port, const tk::VideoClip& clip) {
  QLKConnectArgs a;
  a.devType = 1;
  a.nLocalChannel = local;
  a.isWithoutIp = 0;
  a.deviceIp = "127.0.0.1";
  a.devicePort = std::to_string(port);
  a.deviceUserName = "admin";
  a.devicePassword = "pw";
  a.turnType = 1;
  a.connectType = 1;
  a.netLibType = 1;
  a.isPlayDirectly = 1;
  a.showView = std::make_shared<UIView>(CGRectMake(0, 0, clip.width, clip.height));
  return a;
}

bool drawn(int local) {
  auto h = sdk().returnCurrentChannelBynLocalChannel(local);
  auto gl = h ? h->glView() : nullptr;
  return gl && gl->kxOpenGLView() && gl->kxOpenGLView()->layer()->presentCount() >= 1;
}

uint64_t presents(int local) {
  auto h = sdk().returnCurrentChannelBynLocalChannel(local);
  auto gl = h ? h->glView() : nullptr;
  return gl && gl->kxOpenGLView() ? gl->kxOpenGLView()->layer()->presentCount() : 0;
}

// Pictures drawn per second in the channel's view over `ms` of the running stream.
double drawnPerSecond(int local, int ms) {
  const uint64_t p0 = presents(local);
  const auto t0 = Clock::now();
  e2e::pumpUntil([&] { return msSince(t0) >= ms; }, ms + 1000);
  return double(presents(local) - p0) * 1000.0 / msSince(t0);
}

// Classic: the facade's connect to the first picture, and the library's own connect to the same kind of device.
void classicFirstPicture(const tk::VideoClip& clip, const tk::AudioClip& sound) {
  double facadeMs = -1, connectedMs = -1, drawnFps = 0;
  {
    e2e::ClassicCamera cam(false);
    const auto t0 = Clock::now();
    sdk().deviceConnectVideobyDeviceInfoDevType(classicArgs(1, cam.port(), clip));
    auto h = sdk().returnCurrentChannelBynLocalChannel(1);
    bool streaming = false;
    e2e::pumpUntil([&] {
      if (!streaming && h->connectStatus == 2) {
        connectedMs = msSince(t0);
        cam.startStream(clip.width, clip.height, clip.frames, clip.key, sound.frames, 40, 2, 3);
        streaming = true;
      }
      return drawn(1);
    });
    if (drawn(1)) facadeMs = msSince(t0);
    drawnFps = drawnPerSecond(1, 3000);
    sdk().disconnect(1);
    e2e::runMain();
  }
  // The adapter's bare player to the same kind of device: create and start, the library's connect (the
  // device sees the client's video request), then the first picture its pull loop decodes.
  double libraryMs = -1, bareMs = -1;
  {
    e2e::ClassicCamera cam(false);
    const auto t0 = Clock::now();
    const int id = HVPlayer_Create(&bareClassic(cam.port()));
    HVPlayer_Start(id);
    if (cam.waitFor(
            [](const std::vector<e2e::CameraMsg>& msgs) {
              for (auto& m : msgs)
                if (m.type == 0x70) return true;
              return false;
            },
            15000)) {
      libraryMs = msSince(t0);
      cam.startStream(clip.width, clip.height, clip.frames, clip.key, sound.frames, 40, 2, 3);
      HVVideoFrame v{};
      HVFrameInfo info{};
      while (msSince(t0) < 15000)
        if (HVPlayer_GetVideoData(id, 1, &v, &info) >= 1) {
          bareMs = msSince(t0);
          break;
        }
    }
    HVPlayer_End(id);
    HVPlayer_PushNULLFrame(id);
    HVPlayer_Destory(id);
  }
  std::fprintf(g_figures,
               "classic (transport, by address): facade connect to first picture %.1f ms (connected after %.1f ms); "
               "bare adapter player: library connected after %.1f ms, first picture after %.1f ms; facade first "
               "picture / library connect %.2f, facade first picture / bare first picture %.2f; drawn %.1f pictures a "
               "second against the %.0f the camera sends (%.2f)\n",
               facadeMs, connectedMs, libraryMs, bareMs, libraryMs > 0 ? facadeMs / libraryMs : 0.0,
               bareMs > 0 ? facadeMs / bareMs : 0.0, drawnFps, clip.fps, drawnFps / clip.fps);
}

// Relay: the facade's connect to the first picture, and the adapter's bare player to its first decoded picture
// (create, which returns once the relay SDK has connected, then start and the pull loop), with where the time
// goes on each side: connected, the stream asked of the camera, the first picture.
void relayFirstPicture(const tk::VideoClip& clip, const tk::AudioClip& sound) {
  double facadeMs = -1, facadeConnectedMs = -1, facadeAskedMs = -1, drawnFps = 0;
  {
    e2e::RelayCamera cam(false);
    QLKConnectArgs a;
    a.devType = 2;
    a.nLocalChannel = 2;
    a.isWithoutIp = 0;
    a.deviceIp = "127.0.0.1";
    a.devicePort = std::to_string(cam.dev().port());
    a.deviceUserName = "admin";
    a.devicePassword = "pw";
    a.deviceNbrNumber = e2e::RelayCamera::kEid;
    a.subStream = 1;
    a.showView = std::make_shared<UIView>(CGRectMake(0, 0, clip.width, clip.height));
    const auto t0 = Clock::now();
    sdk().deviceConnectVideobyDeviceInfoDevType(a);
    auto h = sdk().returnCurrentChannelBynLocalChannel(2);
    bool streaming = false;
    e2e::pumpUntil([&] {
      if (facadeConnectedMs < 0 && h && h->connectStatus == 2) facadeConnectedMs = msSince(t0);
      if (!streaming && cam.streamOf(1) >= 0) {
        facadeAskedMs = msSince(t0);
        cam.startStream(cam.streamOf(1), clip, sound, 3);
        streaming = true;
      }
      return drawn(2);
    });
    if (drawn(2)) facadeMs = msSince(t0);
    drawnFps = drawnPerSecond(2, 3000);
    sdk().disconnect(2);
    e2e::runMain();
  }
  double connectMs = -1, askedMs = -1, bareMs = -1;
  {
    e2e::RelayCamera cam(false);
    HVDevInfo d;
    d.devType = HV_DEV_VANTREL;
    d.VANTREL.host = "127.0.0.1";
    d.VANTREL.port = cam.dev().port();
    d.VANTREL.user = "admin";
    d.VANTREL.pwd = "pw";
    d.VANTREL.flags = 0;
    d.VANTREL.eid = e2e::RelayCamera::kEid;
    d.VANTREL.channel = 1;
    d.VANTREL.sub_stream = 1;
    const auto t0 = Clock::now();
    const int id = HVPlayer_Create(&d);
    if (id >= 0) {
      connectMs = msSince(t0);
      HVPlayer_Start(id);
      while (msSince(t0) < 15000 && cam.streamOf(1) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (cam.streamOf(1) >= 0) {
        askedMs = msSince(t0);
        cam.startStream(cam.streamOf(1), clip, sound, 3);
        HVVideoFrame v{};
        HVFrameInfo info{};
        while (msSince(t0) < 15000)
          if (HVPlayer_GetVideoData(id, 1, &v, &info) >= 1) {
            bareMs = msSince(t0);
            break;
          }
      }
      HVPlayer_End(id);
      HVPlayer_PushNULLFrame(id);
      HVPlayer_Destory(id);
    }
  }
  std::fprintf(
      g_figures,
      "relay (TCP, by address): facade connect to first picture %.1f ms (connected after %.1f ms, stream asked "
      "after %.1f ms); bare adapter player: relay SDK connected after %.1f ms, stream asked after %.1f ms, first "
      "picture after %.1f ms; facade first picture / bare first picture %.2f (against the bare connect alone "
      "%.2f); drawn %.1f pictures a second against the %.0f the camera sends (%.2f)\n",
      facadeMs, facadeConnectedMs, facadeAskedMs, connectMs, askedMs, bareMs, bareMs > 0 ? facadeMs / bareMs : 0.0,
      connectMs > 0 ? facadeMs / connectMs : 0.0, drawnFps, clip.fps, drawnFps / clip.fps);
}

// The camera of the connect library streams the clip from the moment a player reaches it, over and over, and
// counts what it sent. Joined when it goes.
class ConnectStream {
 public:
  ConnectStream(e2e::ConnectCamera& cam, const tk::VideoClip& clip, const tk::AudioClip& sound)
      : thread_([this, &cam, &clip, &sound] {
          while (!stop_ && !cam.reached()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          if (stop_) return;
          reachedUs_ = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
          cam.sendHeader(tk::classicStreamHeader(0x10, uint32_t(clip.width), uint32_t(clip.height), true, 1, 25, 1, 2));
          const auto start = Clock::now();
          uint64_t n = 0;
          for (int r = 0; r < 20 && !stop_; ++r)
            for (size_t i = 0; i < clip.frames.size() && !stop_; ++i, ++n) {
              std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * n));
              if (cam.sendVideo(clip.key[i], n * 40, clip.frames[i])) ++sent_;
              if (i < sound.frames.size()) cam.sendAudio(n * 40, sound.frames[i]);
            }
        }) {}
  ~ConnectStream() {
    stop_ = true;
    thread_.join();
  }
  uint64_t sent() const { return sent_.load(); }
  // When a player reached the camera, counted from `t0` (-1 while none has).
  double reachedAfterMs(Clock::time_point t0) const {
    const int64_t at = reachedUs_.load();
    return at == 0 ? -1.0
                   : double(at - std::chrono::duration_cast<std::chrono::microseconds>(t0.time_since_epoch()).count()) /
                         1000.0;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> sent_{0};
  std::atomic<int64_t> reachedUs_{0};
  std::thread thread_;
};

// The connect library's families: the facade's connect to the first picture drawn, against the adapter's bare
// player to its first decoded picture, each against a camera that streams once a player reaches it.
void connectFirstPicture(e2e::ConnectKind kind, const char* name, int local, const tk::VideoClip& clip,
                         const tk::AudioClip& sound) {
  double facadeMs = -1, drawnFps = 0, sentFps = 0, connectedMs = -1, reachedMs = -1;
  {
    e2e::ConnectCamera cam(kind, '6');
    const std::string why = cam.announce();
    if (!why.empty()) {
      std::fprintf(g_figures, "%s: %s\n", name, why.c_str());
      return;
    }
    ConnectStream stream(cam, clip, sound);
    QLKConnectArgs a;
    a.devType = 3;
    a.nLocalChannel = local;
    a.deviceUserName = "admin";
    a.devicePassword = "pw";
    a.deviceNbrNumber = cam.number();
    a.isPlayDirectly = 1;
    a.showView = std::make_shared<UIView>(CGRectMake(0, 0, clip.width, clip.height));
    const auto t0 = Clock::now();
    sdk().deviceConnectVideobyDeviceInfoDevType(a);
    auto h = sdk().returnCurrentChannelBynLocalChannel(local);
    e2e::pumpUntil([&] {
      if (connectedMs < 0 && h && h->connectStatus == 2) connectedMs = msSince(t0);
      if (reachedMs < 0 && stream.reachedAfterMs(t0) >= 0) reachedMs = stream.reachedAfterMs(t0);
      return drawn(local);
    });
    if (drawn(local)) {
      facadeMs = msSince(t0);
      const uint64_t sent0 = stream.sent();
      const auto w0 = Clock::now();
      drawnFps = drawnPerSecond(local, 3000);
      sentFps = double(stream.sent() - sent0) * 1000.0 / msSince(w0);
    }
    sdk().disconnect(local);
    e2e::runMain();
  }
  double bareMs = -1, bareReachedMs = -1;
  {
    e2e::ConnectCamera cam(kind, '5');
    const std::string why = cam.announce();
    if (!why.empty()) std::fprintf(g_figures, "%s, bare player: %s\n", name, why.c_str());
    if (why.empty()) {
      ConnectStream stream(cam, clip, sound);
      const std::string number = cam.number();
      HVDevInfo d;
      d.devType = HV_DEV_CONNECTLIB;
      d.CONNECTLIB.devID = number.c_str();
      d.CONNECTLIB.name = "admin";
      d.CONNECTLIB.pwd = "pw";
      d.CONNECTLIB.isPlayDirectly = 1;
      d.CONNECTLIB.isAp = 0;
      const auto t0 = Clock::now();
      const int id = HVPlayer_Create(&d);
      if (id >= 0) {
        HVPlayer_Start(id);
        HVVideoFrame v{};
        HVFrameInfo info{};
        while (msSince(t0) < 15000)
          if (HVPlayer_GetVideoData(id, 1, &v, &info) >= 1) {
            bareMs = msSince(t0);
            break;
          }
        bareReachedMs = stream.reachedAfterMs(t0);
        HVPlayer_End(id);
        HVPlayer_PushNULLFrame(id);
        HVPlayer_Destory(id);
      }
    }
  }
  // The engine may take its time to reach a camera for a player that follows another; from the camera reached
  // to the first picture is the part the facade adds to.
  const double facadeTail = facadeMs - reachedMs, bareTail = bareMs - bareReachedMs;
  std::fprintf(
      g_figures,
      "%s: facade connect to first picture %.1f ms (the camera reached after %.1f ms, connected after %.1f ms); "
      "bare adapter player connect to first picture %.1f ms (the camera reached after %.1f ms); ratio %.2f; from "
      "the camera reached to the first picture %.1f ms against %.1f ms (%.2f); drawn %.1f pictures a second "
      "against the %.1f the camera sent (%.2f)\n",
      name, facadeMs, reachedMs, connectedMs, bareMs, bareReachedMs, bareMs > 0 ? facadeMs / bareMs : 0.0, facadeTail,
      bareTail, bareTail > 0 ? facadeTail / bareTail : 0.0, drawnFps, sentFps, sentFps > 0 ? drawnFps / sentFps : 0.0);
}

// CPU and memory of `n` classic channels streaming the clip for `seconds`, per channel.
struct Cost {
  double cpuPerChannel = 0, mibPerChannel = 0;
  double kernelShare = 0;      // of the CPU time, the part spent in the kernel
  double drawnPerSecond = 0;   // pictures presented a second in each channel's view (the bare player: decoded)
  double rasteriserShare = 0;  // of the CPU time, the part spent in the GL driver's rasteriser threads
};

Cost classicThroughFacade(const tk::VideoClip& clip, const tk::AudioClip& sound, int n, int seconds) {
  std::vector<std::unique_ptr<e2e::ClassicCamera>> cams;
  const double mib0 = rssMiB();
  for (int i = 0; i < n; ++i) {
    cams.push_back(std::make_unique<e2e::ClassicCamera>(false));
    sdk().deviceConnectVideobyDeviceInfoDevType(classicArgs(3 + i, cams.back()->port(), clip));
  }
  std::vector<bool> streaming(size_t(n), false);
  e2e::pumpUntil([&] {
    bool all = true;
    for (int i = 0; i < n; ++i) {
      auto h = sdk().returnCurrentChannelBynLocalChannel(3 + i);
      if (!streaming[size_t(i)] && h && h->connectStatus == 2) {
        cams[size_t(i)]->startStream(clip.width, clip.height, clip.frames, clip.key, sound.frames, 40, 2, 20);
        streaming[size_t(i)] = true;
      }
      all = all && drawn(3 + i);
    }
    return all;
  });
  uint64_t presents0 = 0, presents1 = 0;
  for (int i = 0; i < n; ++i) presents0 += presents(3 + i);
  double k0 = 0, k1 = 0;
  const double raster0 = threadCpuSeconds("llvmpipe");
  const double cpu0 = cpuSeconds(&k0);
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  e2e::pumpUntil([&] { return Clock::now() > until; }, seconds * 1000 + 1000);
  const double cpu = cpuSeconds(&k1) - cpu0;
  const double raster = threadCpuSeconds("llvmpipe") - raster0;
  for (int i = 0; i < n; ++i) presents1 += presents(3 + i);
  Cost c{cpu / n / seconds, (rssMiB() - mib0) / n, cpu > 0 ? (k1 - k0) / cpu : 0,
         double(presents1 - presents0) / n / seconds, cpu > 0 ? raster / cpu : 0};
  for (int i = 0; i < n; ++i) sdk().disconnect(3 + i);
  e2e::runMain();
  return c;
}

Cost classicBarePlayer(const tk::VideoClip& clip, const tk::AudioClip& sound, int n, int seconds) {
  std::vector<std::unique_ptr<e2e::ClassicCamera>> cams;
  std::vector<int> ids;
  std::vector<std::thread> loops;
  std::atomic<bool> stop{false};
  std::vector<std::atomic<int>> pictures(static_cast<size_t>(n));
  const double mib0 = rssMiB();
  for (int i = 0; i < n; ++i) {
    cams.push_back(std::make_unique<e2e::ClassicCamera>(false));
    const int id = HVPlayer_Create(&bareClassic(cams.back()->port()));
    ids.push_back(id);
    HVPlayer_Start(id);
    cams.back()->waitFor(
        [](const std::vector<e2e::CameraMsg>& msgs) {
          for (auto& m : msgs)
            if (m.type == 0x70) return true;
          return false;
        },
        15000);
    cams.back()->startStream(clip.width, clip.height, clip.frames, clip.key, sound.frames, 40, 2, 20);
    loops.emplace_back([id, &stop, &count = pictures[size_t(i)]] {
      HVVideoFrame v{};
      HVFrameInfo info{};
      while (!stop) {
        if (HVPlayer_GetVideoData(id, 1, &v, &info) >= 1) ++count;
      }
    });
    loops.emplace_back([id, &stop] {
      HVAudioFrame a{};
      while (!stop) HVPlayer_GetAudioData(id, &a);
    });
  }
  // Measured once every player decodes, as the facade's channels are measured once every view has drawn.
  const auto t0 = Clock::now();
  while (msSince(t0) < 20000 && std::any_of(pictures.begin(), pictures.end(), [](auto& c) { return c.load() == 0; }))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto decoded = [&] {
    uint64_t sum = 0;
    for (auto& p : pictures) sum += uint64_t(p.load());
    return sum;
  };
  double k0 = 0, k1 = 0;
  const uint64_t pictures0 = decoded();
  const double cpu0 = cpuSeconds(&k0);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = cpuSeconds(&k1) - cpu0;
  Cost c{cpu / n / seconds, (rssMiB() - mib0) / n, cpu > 0 ? (k1 - k0) / cpu : 0,
         double(decoded() - pictures0) / n / seconds};
  stop = true;
  for (int id : ids) {
    HVPlayer_End(id);
    HVPlayer_PushNULLFrame(id);
  }
  for (auto& t : loops) t.join();
  for (int id : ids) HVPlayer_Destory(id);
  if (std::any_of(pictures.begin(), pictures.end(), [](auto& c) { return c.load() == 0; }))
    std::fprintf(g_figures, "  (a bare player decoded no picture)\n");
  return c;
}

}  // namespace

TK_BENCH_USAGE("[--cpu] [--seconds N]",
               "  --cpu        the CPU and memory rows alone\n"
               "  --seconds N  each CPU round's span (default 10, at least 2)\n");

int main(int argc, char** argv) {
  std::fflush(stdout);
  const int terminal = ::dup(STDOUT_FILENO);
  const std::string log = (std::filesystem::temp_directory_path() / "bench_e2e_connect-library.log").string();
  if (terminal >= 0 && std::freopen(log.c_str(), "w", stdout) && ::dup2(STDOUT_FILENO, STDERR_FILENO) >= 0)
    if (FILE* out = ::fdopen(terminal, "w")) g_figures = out;
  std::fprintf(g_figures, "library log: %s\n", log.c_str());
  startWorldOnMachineClock();
  auto screen = std::make_shared<tk::RecordingScreen>();
  tk::RecordingScreen::takeAllRoles(screen, sdk());
  const tk::VideoClip* clip = tk::h264Clip();
  const tk::AudioClip* sound = tk::alawClip();
  if (!clip || !sound) {
    std::fprintf(g_figures, "bench_e2e_connect: ffmpeg could not make the test media\n");
    return 1;
  }
  // "--cpu": the CPU and memory rows alone; "--seconds N": each CPU round's span.
  bool cpuOnly = false;
  int seconds = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--cpu") cpuOnly = true;
    if (arg == "--seconds" && i + 1 < argc) seconds = std::max(2, std::atoi(argv[++i]));
  }
  if (!cpuOnly) {
    classicFirstPicture(*clip, *sound);
    relayFirstPicture(*clip, *sound);
    connectFirstPicture(e2e::ConnectKind::OldCamera, "connect library, old engine (type-1 camera)", 6, *clip, *sound);
    connectFirstPicture(e2e::ConnectKind::NewCamera, "connect library, new engine (IP camera)", 7, *clip, *sound);
    connectFirstPicture(e2e::ConnectKind::CatEye, "connect library, cat-eye viewer", 8, *clip, *sound);
  }
  // Rounds in turns, the side that goes first alternating, so that a change in the machine's load falls on both.
  const int rounds = 5;
  for (const int n : {4, 9}) {
    std::vector<double> cpuRatio, mibRatio, facadeCpu, bareCpu, facadeKernel, bareKernel, drawn, bareDecoded, raster,
        extraRaster;
    const double loadBefore = load1();
    for (int r = 0; r < rounds; ++r) {
      Cost bare, facade;
      if (r % 2 == 0) {
        bare = classicBarePlayer(*clip, *sound, n, seconds);
        facade = classicThroughFacade(*clip, *sound, n, seconds);
      } else {
        facade = classicThroughFacade(*clip, *sound, n, seconds);
        bare = classicBarePlayer(*clip, *sound, n, seconds);
      }
      facadeCpu.push_back(facade.cpuPerChannel);
      bareCpu.push_back(bare.cpuPerChannel);
      facadeKernel.push_back(facade.kernelShare);
      bareKernel.push_back(bare.kernelShare);
      drawn.push_back(facade.drawnPerSecond);
      bareDecoded.push_back(bare.drawnPerSecond);
      raster.push_back(facade.rasteriserShare);
      // How much of what the facade costs beyond the bare player its rasteriser threads account for.
      if (facade.cpuPerChannel > bare.cpuPerChannel)
        extraRaster.push_back(facade.rasteriserShare * facade.cpuPerChannel /
                              (facade.cpuPerChannel - bare.cpuPerChannel));
      if (bare.cpuPerChannel > 0) cpuRatio.push_back(facade.cpuPerChannel / bare.cpuPerChannel);
      if (bare.mibPerChannel > 0) mibRatio.push_back(facade.mibPerChannel / bare.mibPerChannel);
      std::fprintf(g_figures, "  classic, %d channels, round %d: CPU per channel %.3f s/s against %.3f s/s (%.2f)\n", n,
                   r + 1, facade.cpuPerChannel, bare.cpuPerChannel,
                   bare.cpuPerChannel > 0 ? facade.cpuPerChannel / bare.cpuPerChannel : 0.0);
      std::fflush(g_figures);
    }
    const Spread c = spread(cpuRatio), m = spread(mibRatio);
    std::fprintf(g_figures,
                 "classic, %d channels streaming 320x240 at 25 fps, %d rounds of %d s in turns, machine's clock: CPU "
                 "per channel through the facade against the bare player min %.2f / median %.2f / max %.2f (median "
                 "%.3f s/s, %.0f %% in the kernel, against %.3f s/s, %.0f %% in the kernel); memory per channel min "
                 "%.2f / median %.2f / max %.2f; the facade drew %.1f pictures a second a channel (median) against "
                 "the %.0f sent (the bare player decoded %.1f: both above the camera's rate while the library catches "
                 "up with what the camera had ready before the first picture), its GL rasteriser's threads took %.0f "
                 "%% of its CPU, %.0f %% of what it costs beyond the bare player; load %.1f before, %.1f after\n",
                 n, rounds, seconds, c.min, c.median, c.max, spread(facadeCpu).median,
                 100 * spread(facadeKernel).median, spread(bareCpu).median, 100 * spread(bareKernel).median, m.min,
                 m.median, m.max, spread(drawn).median, clip->fps, spread(bareDecoded).median,
                 100 * spread(raster).median, 100 * spread(extraRaster).median, loadBefore, load1());
    std::fflush(g_figures);
  }
  tk::RecordingScreen::dropAllRoles(sdk());
  std::fflush(g_figures);
  std::error_code ec;
  std::filesystem::remove_all(e2e::worldDir(), ec);
  std::_Exit(0);  // the libraries' threads read the process clock until the end
}
