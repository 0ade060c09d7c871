// What the facade costs on top of the libraries, per device family, in one run against simulated devices on
// loopback:
//  - time from the facade's connect call to the first picture drawn in its GL view, against the library's own
//    connect time in the same run (classic: the adapter's bare player until the device sees the client's video
//    request, and its first decoded picture; relay: the adapter's bare create, which returns once the relay
//    SDK has connected);
//  - CPU time and resident memory per classic channel added, streaming the clip (the slope over 1, 4 and 9 open
//    channels, the simulated cameras in a process of their own), through the facade (pull loops, decoding,
//    drawing) against the adapter's bare player (pull loops and decoding only), five rounds taken in turns, min /
//    median / max of each round's ratio; `--cpu` runs these rows alone, `--seconds N` sets each count's span (10 s).
// The whole run is on the machine's clock, as the application runs: the end-to-end tests' virtual clock is moved
// every millisecond and wakes every sleeping library thread each time, a fixed cost on both sides that would pull
// the CPU ratio towards 1.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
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

// The simulated cameras of the CPU rows run in a process of their own, so that what this process spends is the
// channels' (and the constant cost of its services, which the per-channel-added figures leave out): a camera's
// threads (its transport, its stream's pacing) cost as much per channel as a bare player does. Forked before any
// thread of this process starts; it takes one request at a time over a socket pair and answers each.
class CameraHost {
 public:
  CameraHost(const tk::VideoClip& clip, const tk::AudioClip& sound) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(sv[0]);
      serve(sv[1], clip, sound);
      std::_Exit(0);
    }
    ::close(sv[1]);
    if (pid_ > 0)
      fd_ = sv[0];
    else
      ::close(sv[0]);
  }
  ~CameraHost() {
    if (fd_ < 0) return;
    ask("quit");
    ::close(fd_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  CameraHost(const CameraHost&) = delete;
  CameraHost& operator=(const CameraHost&) = delete;

  bool running() const { return fd_ >= 0; }
  // A new camera; its port, or -1.
  int open() { return std::atoi(ask("open").c_str()); }
  // Waits (at most 15 s) until camera `i` (in the order opened) saw the client's video request.
  bool awaitVideoAsk(int i) { return ask("await " + std::to_string(i)) == "1"; }
  // Camera `i` sends the stream header and then 20 plays of the clip with its sound.
  bool stream(int i) { return ask("stream " + std::to_string(i)) == "1"; }
  // Every camera goes.
  void closeAll() { ask("close"); }
  // The host's CPU seconds so far.
  double cpuSeconds() { return std::atof(ask("cpu").c_str()); }

 private:
  std::string ask(const std::string& request) {
    if (fd_ < 0 || ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) < 0) return "";
    char reply[64];
    const ssize_t n = ::recv(fd_, reply, sizeof reply, 0);
    return n > 0 ? std::string(reply, size_t(n)) : "";
  }

  static void serve(int fd, const tk::VideoClip& clip, const tk::AudioClip& sound) {
    std::vector<std::unique_ptr<e2e::ClassicCamera>> cams;
    for (;;) {
      char buf[64];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      const std::string req(buf, size_t(n));
      std::string reply = "0";
      const size_t space = req.find(' ');
      const std::string verb = req.substr(0, space);
      const size_t i = space == std::string::npos ? 0 : size_t(std::atoi(req.c_str() + space + 1));
      if (verb == "open") {
        cams.push_back(std::make_unique<e2e::ClassicCamera>(false));
        reply = std::to_string(cams.back()->port());
      } else if (verb == "await" && i < cams.size()) {
        reply = cams[i]->waitFor(
                    [](const std::vector<e2e::CameraMsg>& msgs) {
                      for (auto& m : msgs)
                        if (m.type == 0x70) return true;
                      return false;
                    },
                    15000)
                    ? "1"
                    : "0";
      } else if (verb == "stream" && i < cams.size()) {
        cams[i]->startStream(clip.width, clip.height, clip.frames, clip.key, sound.frames, 40, 2, 20);
        reply = "1";
      } else if (verb == "close") {
        cams.clear();
        reply = "1";
      } else if (verb == "cpu") {
        reply = std::to_string(::cpuSeconds());
      } else if (verb == "quit") {
        cams.clear();
        ::send(fd, "1", 1, MSG_NOSIGNAL);
        return;
      }
      ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
  }

  int fd_ = -1;
  pid_t pid_ = -1;
};

// What `n` classic channels streaming the clip cost this process over `seconds`, in all (its services included).
struct Cost {
  double cpu = 0;             // CPU seconds a second
  double kernel = 0;          // of which in the kernel
  double rasteriser = 0;      // of which in the GL driver's rasteriser threads
  double mib = 0;             // resident memory grown since before the channels opened
  double drawnPerSecond = 0;  // pictures presented a second in each channel's view (the bare player: decoded)
  double cameras = 0;         // CPU seconds a second the camera host spent meanwhile
};

Cost measure(CameraHost& host, int seconds, double mib0, const std::function<uint64_t()>& pictures) {
  const uint64_t p0 = pictures();
  double k0 = 0, k1 = 0;
  const double raster0 = threadCpuSeconds("llvmpipe");
  const double host0 = host.cpuSeconds();
  const double cpu0 = cpuSeconds(&k0);
  const auto t0 = Clock::now();
  const auto until = t0 + std::chrono::seconds(seconds);
  e2e::pumpUntil([&] { return Clock::now() > until; }, seconds * 1000 + 1000);
  const double cpu = cpuSeconds(&k1) - cpu0;
  const double span = msSince(t0) / 1000;
  Cost c;
  c.cpu = cpu / span;
  c.kernel = (k1 - k0) / span;
  c.rasteriser = (threadCpuSeconds("llvmpipe") - raster0) / span;
  c.cameras = (host.cpuSeconds() - host0) / span;
  c.mib = rssMiB() - mib0;
  c.drawnPerSecond = double(pictures() - p0) / span;
  return c;
}

Cost classicThroughFacade(CameraHost& host, const tk::VideoClip& clip, int n, int seconds) {
  const double mib0 = rssMiB();
  for (int i = 0; i < n; ++i) sdk().deviceConnectVideobyDeviceInfoDevType(classicArgs(3 + i, host.open(), clip));
  std::vector<bool> streaming(size_t(n), false);
  e2e::pumpUntil([&] {
    bool all = true;
    for (int i = 0; i < n; ++i) {
      auto h = sdk().returnCurrentChannelBynLocalChannel(3 + i);
      if (!streaming[size_t(i)] && h && h->connectStatus == 2) streaming[size_t(i)] = host.stream(i);
      all = all && drawn(3 + i);
    }
    return all;
  });
  const Cost c = measure(host, seconds, mib0, [n] {
    uint64_t sum = 0;
    for (int i = 0; i < n; ++i) sum += presents(3 + i);
    return sum;
  });
  for (int i = 0; i < n; ++i) sdk().disconnect(3 + i);
  e2e::runMain();
  host.closeAll();
  return c;
}

Cost classicBarePlayer(CameraHost& host, int n, int seconds) {
  std::vector<int> ids;
  std::vector<std::thread> loops;
  std::atomic<bool> stop{false};
  std::vector<std::atomic<int>> pictures(static_cast<size_t>(n));
  const double mib0 = rssMiB();
  for (int i = 0; i < n; ++i) {
    const int id = HVPlayer_Create(&bareClassic(host.open()));
    ids.push_back(id);
    HVPlayer_Start(id);
    host.awaitVideoAsk(i);
    host.stream(i);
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
  const Cost c = measure(host, seconds, mib0, [&] {
    uint64_t sum = 0;
    for (auto& p : pictures) sum += uint64_t(p.load());
    return sum;
  });
  stop = true;
  for (int id : ids) {
    HVPlayer_End(id);
    HVPlayer_PushNULLFrame(id);
  }
  for (auto& t : loops) t.join();
  for (int id : ids) HVPlayer_Destory(id);
  if (std::any_of(pictures.begin(), pictures.end(), [](auto& c) { return c.load() == 0; }))
    std::fprintf(g_figures, "  (a bare player decoded no picture)\n");
  host.closeAll();
  return c;
}

// The least-squares slope of `y` over `x`: what one more channel adds.
double slope(const std::vector<double>& x, const std::vector<double>& y) {
  double mx = 0, my = 0;
  for (size_t i = 0; i < x.size(); ++i) mx += x[i], my += y[i];
  mx /= double(x.size());
  my /= double(y.size());
  double num = 0, den = 0;
  for (size_t i = 0; i < x.size(); ++i) num += (x[i] - mx) * (y[i] - my), den += (x[i] - mx) * (x[i] - mx);
  return den > 0 ? num / den : 0;
}

// Per channel added, at each of `counts` open channels: CPU, kernel, rasteriser, memory and the camera host.
struct Added {
  double cpu = 0, kernel = 0, rasteriser = 0, mib = 0, cameras = 0, drawn = 0;
};
Added perChannelAdded(const std::vector<int>& counts, const std::vector<Cost>& costs) {
  std::vector<double> x, cpu, kernel, raster, mib, cams;
  double drawn = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    x.push_back(counts[i]);
    cpu.push_back(costs[i].cpu);
    kernel.push_back(costs[i].kernel);
    raster.push_back(costs[i].rasteriser);
    mib.push_back(costs[i].mib);
    cams.push_back(costs[i].cameras);
    drawn += costs[i].drawnPerSecond / counts[i];
  }
  return {slope(x, cpu), slope(x, kernel), slope(x, raster),
          slope(x, mib), slope(x, cams),   drawn / double(counts.size())};
}

}  // namespace

TK_BENCH_USAGE("[--cpu] [--seconds N]",
               "  --cpu        the CPU and memory rows alone\n"
               "  --seconds N  the span of each channel count in a CPU round (default 10, at least 2)\n");

int main(int argc, char** argv) {
  std::fflush(stdout);
  const int terminal = ::dup(STDOUT_FILENO);
  // The libraries' lines in a folder of the run's own, kept (it is named below) unless a signal ends the bench.
  const std::string logFolder = tk::bench::keptFolder("bench_e2e_connect");
  const std::string log = (logFolder.empty() ? tk::bench::startTemp() : logFolder) + "/library.log";
  if (terminal >= 0 && std::freopen(log.c_str(), "w", stdout) && ::dup2(STDOUT_FILENO, STDERR_FILENO) >= 0)
    if (FILE* out = ::fdopen(terminal, "w")) g_figures = out;
  std::fprintf(g_figures, "library log: %s\n", log.c_str());
  const tk::VideoClip* clip = tk::h264Clip();
  const tk::AudioClip* sound = tk::alawClip();
  if (!clip || !sound) {
    std::fprintf(g_figures, "bench_e2e_connect: ffmpeg could not make the test media\n");
    return 1;
  }
  CameraHost host(*clip, *sound);  // before the world starts any thread
  if (!host.running()) {
    std::fprintf(g_figures, "bench_e2e_connect: the camera host could not start\n");
    return 1;
  }
  startWorldOnMachineClock();
  auto screen = std::make_shared<tk::RecordingScreen>();
  tk::RecordingScreen::takeAllRoles(screen, sdk());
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
  // What one more open channel costs, through the facade (pull loops, decoding, drawing) and through the adapter's
  // bare player (pull loops and decoding only): the slope of the process's CPU over 1, 4 and 9 channels, so the
  // process's own services (a constant) fall out; the cameras run in their own process. Rounds in turns, the
  // side that goes first alternating, so that a change in the machine's load falls on both.
  const int rounds = 5;
  const std::vector<int> counts = {1, 4, 9};
  std::vector<double> cpuRatio, mibRatio, facadeCpu, bareCpu, facadeKernel, bareKernel, raster, extraRaster, drawn,
      bareDecoded, cameras;
  const double loadBefore = load1();
  for (int r = 0; r < rounds; ++r) {
    std::vector<Cost> bare, facade;
    const auto runBare = [&] {
      for (int n : counts) bare.push_back(classicBarePlayer(host, n, seconds));
    };
    const auto runFacade = [&] {
      for (int n : counts) facade.push_back(classicThroughFacade(host, *clip, n, seconds));
    };
    if (r % 2 == 0) {
      runBare();
      runFacade();
    } else {
      runFacade();
      runBare();
    }
    const Added b = perChannelAdded(counts, bare), f = perChannelAdded(counts, facade);
    facadeCpu.push_back(f.cpu);
    bareCpu.push_back(b.cpu);
    facadeKernel.push_back(f.cpu > 0 ? f.kernel / f.cpu : 0);
    bareKernel.push_back(b.cpu > 0 ? b.kernel / b.cpu : 0);
    raster.push_back(f.cpu > 0 ? f.rasteriser / f.cpu : 0);
    // How much of what a channel costs beyond the bare player's its rasteriser threads account for.
    if (f.cpu > b.cpu) extraRaster.push_back(f.rasteriser / (f.cpu - b.cpu));
    drawn.push_back(f.drawn);
    bareDecoded.push_back(b.drawn);
    cameras.push_back((f.cameras + b.cameras) / 2);
    if (b.cpu > 0) cpuRatio.push_back(f.cpu / b.cpu);
    if (b.mib > 0) mibRatio.push_back(f.mib / b.mib);
    std::fprintf(g_figures,
                 "  classic, round %d: CPU per channel added %.4f s/s against %.4f s/s (%.2f); at 1 / 4 / 9 channels "
                 "the facade's process %.3f / %.3f / %.3f s/s, the bare player's %.3f / %.3f / %.3f s/s\n",
                 r + 1, f.cpu, b.cpu, b.cpu > 0 ? f.cpu / b.cpu : 0.0, facade[0].cpu, facade[1].cpu, facade[2].cpu,
                 bare[0].cpu, bare[1].cpu, bare[2].cpu);
    std::fflush(g_figures);
  }
  const Spread c = spread(cpuRatio), m = spread(mibRatio);
  std::fprintf(g_figures,
               "classic, 1 / 4 / 9 channels streaming 320x240 at 25 fps, the cameras in a process of their own, %d "
               "rounds of %d s a count in turns, machine's clock: CPU per channel added through the facade against "
               "the bare player min %.2f / median %.2f / max %.2f (median %.4f s/s, %.0f %% in the kernel, against "
               "%.4f s/s, %.0f %% in the kernel; a camera adds %.4f s/s in its own process, left out of both); memory "
               "per channel added min %.2f / median %.2f / max %.2f; the facade drew %.1f pictures a second a "
               "channel (median) against the %.0f sent (the bare player decoded %.1f), its GL rasteriser's threads "
               "took %.0f %% of what a channel costs, %.0f %% of what it costs beyond the bare player; load %.1f "
               "before, %.1f after\n",
               rounds, seconds, c.min, c.median, c.max, spread(facadeCpu).median, 100 * spread(facadeKernel).median,
               spread(bareCpu).median, 100 * spread(bareKernel).median, spread(cameras).median, m.min, m.median, m.max,
               spread(drawn).median, clip->fps, spread(bareDecoded).median, 100 * spread(raster).median,
               100 * spread(extraRaster).median, loadBefore, load1());
  std::fflush(g_figures);
  tk::RecordingScreen::dropAllRoles(sdk());
  std::fflush(g_figures);
  std::error_code ec;
  std::filesystem::remove_all(e2e::worldDir(), ec);
  std::_Exit(0);  // the libraries' threads read the process clock until the end
}
