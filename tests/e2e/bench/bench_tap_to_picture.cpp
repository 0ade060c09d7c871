// Tap to the first picture drawn on screen, per device family, against the library's own connect to its first
// picture in a bare program, five runs, each run's ratios taken within it:
//  - the application: the demo program in its simulated world, headless, started once for each family; the
//    family's row is tapped on the home list and the clock runs from the finger coming down to the first picture
//    presented in the live page's video view (the steps driver logs both moments);
//  - the anchor: this program again with --bare, a process with the same kind of simulated world and the device
//    libraries alone, started as the facade starts them, and no application (no screens, no run loop): each
//    family's device reached through the player adapter the way the live page asks for it (the route the facade
//    logs), from the create to the first picture the player decodes.
// The classic camera is also opened a second time in the same run, after leaving its page (the anchor: its second
// connect after the first one's end), as a person comes back to it.
// The figures are wall time; run it on a quiet machine.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QLKPlayerSDK/HVPlayer.h"
#include "VtlSDK/src/pub/vtl_logsvc.h"
#include "app/shell/launch/server_settings.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "sdk/QLKNimbrelSDK.h"
#include "testkit/bench/bench_args.h"
#include "testkit/core/temp_dir.h"
#include "testkit/world/world.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Each family as a person opens it: the home-list row (scrolled to, from the top of the list) and the world device
// the bare program connects to (by its library and number); the figure is the last of `visits` visits.
struct Family {
  const char* name;
  const char* row;
  const char* number;
  int visits = 1;
};
constexpr Family kFamilies[] = {
    {"classic camera", "AB100001(Front door)", "AB100001"},
    {"classic camera, second visit", "AB100001(Front door)", "AB100001", 2},
    {"cat-eye viewer (connect library)", "C100005(Hall viewer)", "C100005"},
    {"connect library, old engine", "HV100003(Living room)", "HV100003"},
    {"connect library, new engine", "PH100004(Nursery)", "PH100004"},
    {"relay service", "13435GARAGEW(Garage)", "13435GARAGEW"},
};
constexpr size_t kFamilyCount = std::size(kFamilies);

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The bare program: the world, the libraries started as the facade starts them, then each family's first picture.
// Prints one line "bare N MS" per family (MS -1 when no picture came).
int bareRun() {
  // The figures on standard output; the libraries' own lines (their debug output) go nowhere.
  std::fflush(stdout);
  FILE* figures = ::fdopen(::dup(STDOUT_FILENO), "w");
  if (!figures || !std::freopen("/dev/null", "w", stdout) || ::dup2(STDOUT_FILENO, STDERR_FILENO) < 0) return 1;
  tk::TempDir home, worldDir;
  tv::Environment::setSandboxRoot(home.path());
  tv::sandbox::prepare();
  vtl_log_serv_set_default_port(0);
  tk::WorldOptions o;
  o.dir = worldDir.path();
  tk::World world(o);
  if (!world.ok()) {
    std::fprintf(figures, "the simulated world did not start: %s\n", world.error().c_str());
    return 1;
  }
  ShellSettings shell;
  std::string error;
  if (!launch::applyServerSettingsFile(world.serversFile(), shell, error)) {
    std::fprintf(figures, "servers settings: %s\n", error.c_str());
    return 1;
  }
  auto& defaults = NSUserDefaults::standardUserDefaults();
  const Json::Value phone = world.userSettings();
  for (const auto& key : safe::keys(phone)) defaults.setObject(safe::objectForKey(phone, key), key);
  defaults.synchronize();
  const std::string sdkDir = tv::sandbox::documents() + "/NimbrelLOG";
  std::filesystem::create_directories(sdkDir);
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  sdk->initNimbrelSdk(sdkDir, true, 0);
  // The connect library learns its devices' numbers, as the device list hands them over when it loads.
  std::vector<std::string> connectNumbers;
  for (const auto& d : world.devices())
    if (d.library.rfind("connect", 0) == 0) connectNumbers.push_back(d.number);
  sdk->sendMediaSteamDeviceIdArray(connectNumbers);
  // As long as the application's home list stands before its first tap.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  for (size_t i = 0; i < kFamilyCount; ++i) {
    const tk::WorldDevice* dev = nullptr;
    for (const auto& d : world.devices())
      if (d.number == kFamilies[i].number) dev = &d;
    if (!dev) {
      std::fprintf(figures, "bare %zu -1\n", i);
      continue;
    }
    const std::string user = safe::text(dev->record, "deviceUsername").value_or("admin");
    const std::string password = safe::text(dev->record, "devicePassword").value_or("");
    const std::string host = dev->address.substr(0, dev->address.rfind(':'));
    const int port = std::atoi(dev->address.substr(dev->address.rfind(':') + 1).c_str());
    HVDevInfo d;
    static const std::string empty;
    if (dev->library == "classic") {
      // By its address, as the live page asks once the LAN search has found it.
      d.devType = HV_DEV_CLASSIC;
      d.CLASSIC.isWithoutIp = 0;
      d.CLASSIC.nRemoteChannel = 1;
      d.CLASSIC.ip = host.c_str();
      d.CLASSIC.port = port;
      d.CLASSIC.user = user.c_str();
      d.CLASSIC.password = password.c_str();
      d.CLASSIC.nNbrNumber = -1;
      d.CLASSIC.group = empty.c_str();
      d.CLASSIC.isLocalDetect = 1;
      d.CLASSIC.turnType = 1;
      d.CLASSIC.connectType = 5;
      d.CLASSIC.netLibType = 0;
      d.CLASSIC.isPlayDirectly = 1;
    } else if (dev->library == "relay") {
      // By its device id through the relay service.
      d.devType = HV_DEV_VANTREL;
      d.VANTREL.host = empty.c_str();
      d.VANTREL.port = 0;
      d.VANTREL.user = user.c_str();
      d.VANTREL.pwd = password.c_str();
      d.VANTREL.eid = dev->number.c_str();
      d.VANTREL.channel = 1;
      d.VANTREL.sub_stream = 2;
    } else {
      d.devType = HV_DEV_CONNECTLIB;
      d.CONNECTLIB.devID = dev->number.c_str();
      d.CONNECTLIB.name = user.c_str();
      d.CONNECTLIB.pwd = password.c_str();
      d.CONNECTLIB.isPlayDirectly = 1;
    }
    double ms = -1;
    for (int visit = 0; visit < kFamilies[i].visits; ++visit) {
      const auto t0 = Clock::now();
      ms = -1;
      const int id = HVPlayer_Create(&d);
      if (d.devType == HV_DEV_VANTREL ? id > 4095 : id >= 0) {
        HVPlayer_Start(id);
        HVVideoFrame v{};
        HVFrameInfo info{};
        while (msSince(t0) < 30000)
          if (HVPlayer_GetVideoData(id, 1, &v, &info) >= 1) {
            ms = msSince(t0);
            break;
          }
        HVPlayer_End(id);
        HVPlayer_PushNULLFrame(id);
        HVPlayer_Destory(id);
      }
      // As the application's page lets its channel go before the next tap.
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    std::fprintf(figures, "bare %zu %.1f\n", i, ms);
    std::fflush(figures);
  }
  sdk->ReleaseNimbrelSdk();
  std::fflush(figures);
  std::_Exit(0);  // the libraries' threads read the process clock until the end
}

// Runs `command` and gives its standard output; `status` its exit status.
std::string capture(const std::string& command, int& status) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) {
    status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  status = ::pclose(p);
  return out;
}

// One run of the application: each family's touch-down to its first picture on screen, -1 where none showed.
// Each family runs in a demo program of its own, so a family whose picture never comes keeps the others' figures.
std::vector<double> applicationRun(const tk::TempDir& dir, int run) {
  std::vector<double> out(kFamilyCount, -1);
  for (size_t i = 0; i < kFamilyCount; ++i) {
    const Family& f = kFamilies[i];
    // The list settles (the sign-in toast goes, the LAN search answers) before the tap.
    std::string steps = "until \"AB100001(Front door)\" 30\nwait 6\ndrag up until \"" + std::string(f.row) + "\"\n";
    // The visits before the last: the picture, a moment of it, and back to the list.
    for (int visit = 1; visit < f.visits; ++visit)
      steps += "tap \"" + std::string(f.row) + "\"\nuntilvideo 30\nwait 2\nback\nwait 2\n";
    steps += "tap \"" + std::string(f.row) + "\"\n";
    // The untilvideo step's line, whose log line holds the figure.
    const int line = int(std::count(steps.begin(), steps.end(), '\n')) + 1;
    steps += "untilvideo 30\n";
    const std::string name = std::to_string(run) + "-" + std::to_string(i);
    const std::string file = dir.file("family-" + name + ".steps");
    std::ofstream(file) << steps;
    const std::string shots = dir.file("shots-" + name);
    int status = 0;
    capture(std::string("timeout 300 '") + TOLLIVANE_DEMO_PROGRAM + "' --headless --steps '" + file + "' --out '" +
                shots + "' 2>&1",
            status);
    const std::string log = readAll(shots + "/library.log");
    const std::string mark = "steps: line " + std::to_string(line) + ": video shown after ";
    const size_t at = log.find(mark);
    if (at == std::string::npos) continue;
    const size_t end = log.find('\n', at);
    const std::string text = log.substr(at, end - at);
    const size_t touch = text.find(" ms after the touch-down");
    if (touch == std::string::npos) continue;
    const size_t from = text.rfind(", ", touch);
    out[i] = std::atof(text.c_str() + from + 2);
  }
  return out;
}

std::vector<double> bareRunOf(const std::string& self) {
  int status = 0;
  const std::string out = capture("timeout 300 '" + self + "' --bare 2>/dev/null", status);
  std::vector<double> ms(kFamilyCount, -1);
  std::istringstream in(out);
  std::string word;
  size_t i;
  double v;
  while (in >> word) {
    if (word != "bare") continue;
    if (in >> i >> v && i < kFamilyCount) ms[i] = v;
  }
  return ms;
}

void minMedianMax(std::vector<double> v, double& lo, double& mid, double& hi) {
  std::sort(v.begin(), v.end());
  lo = v.empty() ? 0 : v.front();
  hi = v.empty() ? 0 : v.back();
  mid = v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

TK_BENCH_USAGE(
    "[RUNS | --bare]",
    "  RUNS    runs (default 5)\n"
    "  --bare  the anchor alone: the device libraries without the application (the child process the bench starts)\n");

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--bare") return bareRun();
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  tk::TempDir dir;
  std::vector<std::vector<double>> ratios(kFamilyCount), apps(kFamilyCount), bares(kFamilyCount);
  for (int r = 0; r < runs; ++r) {
    const std::vector<double> app = applicationRun(dir, r);
    const std::vector<double> bare = bareRunOf(self);
    for (size_t i = 0; i < kFamilyCount; ++i) {
      std::printf(
          "run %d  %-34s tap to picture on screen %7.0f ms, the library's bare connect to first picture %7.0f "
          "ms, ratio %.2f\n",
          r + 1, kFamilies[i].name, app[i], bare[i], app[i] > 0 && bare[i] > 0 ? app[i] / bare[i] : 0.0);
      if (app[i] > 0 && bare[i] > 0) {
        ratios[i].push_back(app[i] / bare[i]);
        apps[i].push_back(app[i]);
        bares[i].push_back(bare[i]);
      }
    }
    std::fflush(stdout);
  }
  for (size_t i = 0; i < kFamilyCount; ++i) {
    double lo, mid, hi, alo, amid, ahi, blo, bmid, bhi;
    minMedianMax(ratios[i], lo, mid, hi);
    minMedianMax(apps[i], alo, amid, ahi);
    minMedianMax(bares[i], blo, bmid, bhi);
    std::printf(
        "%-34s over %zu runs: ratio min %.2f median %.2f max %.2f (tap to picture median %.0f ms, bare "
        "connect to picture median %.0f ms)\n",
        kFamilies[i].name, ratios[i].size(), lo, mid, hi, amid, bmid);
  }
  return 0;
}
