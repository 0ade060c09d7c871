// The application started in the simulated world on loopback (the demo account's servers and one device of
// each family, see testkit/world). The shell runs in an SDL window where a display exists and headless
// otherwise, writes its first screen (the home list once its devices are in) and the one it ends on as PNGs, and
// says where; a steps file (steps.h) drives it without hands. Its options and environment settings are the table
// in demo_options.inc, which --help prints.
//
// A steps run leaves in its --out folder, besides the shots: world-told.json, what the connect-library and relay
// cameras were told of their cards (and the playback road's camera all it was told, the classic camera the
// accessories it holds), and missing-texts.txt, the keys looked up with no text in the phone's language.
//
// Every run starts from a fresh sandbox (a later launch, logged in as the demo account) that is removed at the
// end, so it leaves nothing in the user's own one; its world (clips, servers file, certificate) lives in a folder
// of the run's own. The libraries' own output goes to a log file beside the screens; --verbose shows it on the
// terminal instead.
#include <json/writer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BizAccSDK/Account.h"
#include "NPlayer/view/MyUIView.h"
#include "QLKPlayerSDK/CCloudSvr.h"
#include "VtlSDK/src/pub/vtl_logsvc.h"
#include "app/account/AccountServices.h"
#include "app/adddevice/code/AddDeviceCode.h"
#include "app/adddevice/wifi/signals/signal_keys.h"
#include "app/adddevice/wifi/signals/signal_out.h"
#include "app/alarm/zones/ThirdAlarmPort.h"
#include "app/cateye/storage/face/CatFaceRequests.h"
#include "app/cloud/CloudSettings.h"
#include "app/gateway/GatewayScreens.h"
#include "app/gateway/client/GatewaySettings.h"
#include "app/screens/Screens.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/shell/ShellApplication.h"
#include "app/shell/launch/explore_app.h"
#include "app/shell/launch/server_settings.h"
#include "app/shell/launch/setting_checks.h"
#include "app/shell/launch/steps.h"
#include "app/video/MultiScreenKeys.h"
#include "app/web/WebServices.h"
#include "platform/base/clock.h"
#include "platform/base/process_end.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/secure_store.h"
#include "platform/foundation/user_defaults.h"
#include "platform/host/host.h"
#include "platform/services/remote_push.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/window.h"
#include "sdk/OpenGLView20.h"
#include "testkit/account/fake_account_server.h"
#include "testkit/core/process_stats.h"
#include "testkit/core/reply_filter.h"
#include "testkit/core/temp_dir.h"
#include "testkit/world/world.h"
#include "testkit/world/world_account.h"
#include "testkit/world/world_devices.h"
#include "testkit/world/world_hostile.h"

namespace {

// The world's demo account, with the password its account service keeps.
constexpr const char* kDemoUser = tk::world::AccountRoutes::kDemoUser;
constexpr const char* kDemoPassword = tk::world::AccountRoutes::kDemoPassword;
constexpr int64_t kFrameUs = 16667;
constexpr double kHeadlessSeconds = 8;  // how long a run without a window lasts unless --seconds says

struct DemoOptions {
  bool headless = false;
  double seconds = 0;  // 0: until the window is closed (headless: kHeadlessSeconds)
  bool debug = false;
  std::string firstScreen;
  std::string steps;
  std::string out;
  bool verbose = false;
  bool printWorld = false;
  bool signedOut = false;
  bool wifiRoad = false;
  int wifiMethod = 2;
  bool addRoad = false;
  bool gatewayRoad = false;
  bool playbackRoad = false;
  bool hostile = false;
  uint64_t hostileSeed = 0;
  int64_t phoneTimeUs = -1;  // the phone clock's start, microseconds since 1970 (UTC); -1: the machine's time
  bool inChina = false;
};

// The provisioning signals' datagrams stay in the simulated world: none goes to a real multicast group or
// broadcast address of the machine's network.
class WorldAir : public wifisig::DatagramOut {
 public:
  bool send(const wifisig::Datagram&) override { return true; }
};

// "YYYY-MM-DDTHH:MM[:SS][Z]" (UTC) as microseconds since 1970; -1 when it is not such a time.
int64_t parsePhoneTime(const std::string& v) {
  std::tm tm{};
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, used = 0;
  const int n = std::sscanf(v.c_str(), "%4d-%2d-%2dT%2d:%2d%n:%2d%n", &y, &mo, &d, &h, &mi, &used, &sec, &used);
  if (n < 5 || (size_t(used) != v.size() && !(size_t(used) + 1 == v.size() && v.back() == 'Z'))) return -1;
  if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 59 || h < 0 || mi < 0 || sec < 0)
    return -1;
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = sec;
  const std::time_t t = timegm(&tm);
  std::tm back{};
  gmtime_r(&t, &back);
  if (back.tm_mday != d) return -1;  // 31 April and the like
  return int64_t(t) * 1000000;
}

// One line of the options table: an option ("--seconds") or an environment setting ("TOLLIVANE_LANGUAGE"), the
// value it takes (empty: none) and what it does.
struct OptionLine {
  std::string name;
  std::string value;
  std::string help;
  std::string rule;  // what an option's value must be (demo_options.inc), empty for any
  bool setting = false;
};

const std::vector<OptionLine>& optionTable() {
  static const std::vector<OptionLine> table = [] {
    static constexpr const char kTable[] =
#include "app/shell/launch/demo_options.inc"
        ;
    std::vector<OptionLine> lines;
    bool settings = false;
    std::istringstream in(kTable);
    std::string line;
    while (std::getline(in, line)) {
      if (line == "options" || line == "environment") {
        settings = line == "environment";
        continue;
      }
      const size_t bar = line.find(" | ");
      if (bar == std::string::npos) continue;
      OptionLine o;
      const std::string left = line.substr(0, bar);
      const size_t cut = left.find_first_of(settings ? "=" : " ");
      o.name = left.substr(0, cut);
      o.value = cut == std::string::npos ? "" : left.substr(cut + 1);
      o.help = line.substr(bar + 3);
      if (const size_t ruled = o.help.find(" | "); ruled != std::string::npos) {
        o.rule = o.help.substr(ruled + 3);
        o.help.resize(ruled);
      }
      o.setting = settings;
      lines.push_back(std::move(o));
    }
    return lines;
  }();
  return table;
}

const OptionLine* findOption(const std::string& name) {
  for (const auto& o : optionTable())
    if (!o.setting && o.name == name) return &o;
  return nullptr;
}

// The options and settings, one a line, in two aligned columns.
std::string helpText() {
  size_t width = 0;
  for (const auto& o : optionTable()) width = std::max(width, o.name.size() + 1 + o.value.size());
  std::string out =
      "usage: tollivane_demo [OPTION]...\n"
      "The application in a simulated world of its own on loopback: the demo account, a device of each family and\n"
      "every server they need. scripts/run builds it and passes its options on.\n";
  const auto& table = optionTable();
  for (size_t i = 0; i < table.size(); ++i) {
    const OptionLine& o = table[i];
    if (i == 0 || o.setting != table[i - 1].setting) out += o.setting ? "\nenvironment:\n" : "\noptions:\n";
    std::string left = o.name;
    if (!o.value.empty()) left += (o.setting ? "=" : " ") + o.value;
    out += "  " + left + std::string(width + 2 - left.size(), ' ') + o.help + "\n";
  }
  return out;
}

// Digits with at most one point among them ("8", "0.5"), as the rules' numbers are written.
bool decimalText(const std::string& v) {
  const size_t point = v.find('.');
  const auto digits = [](const std::string& d) {
    return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return point == std::string::npos ? digits(v) : digits(v.substr(0, point)) && digits(v.substr(point + 1));
}

// "a, b or c"
std::string oneOf(const std::vector<std::string>& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) out += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
  return out;
}

// Whether `v` is what the option's rule asks for; `error` says why not. scripts/run checks the same rules with the
// same words, so a mistake is told before its build as after it.
bool valueKeepsRule(const OptionLine& o, const std::string& v, std::string& error) {
  std::istringstream rule(o.rule);
  std::string kind;
  rule >> kind;
  const auto refuse = [&](const std::string& wants) {
    error = o.name + " wants " + wants + ", not \"" + v + "\"";
    return false;
  };
  if (kind == "positive") {
    std::string max;
    rule >> max;
    if (!decimalText(v) || !(std::strtod(v.c_str(), nullptr) > 0) ||
        std::strtod(v.c_str(), nullptr) > std::strtod(max.c_str(), nullptr))
      return refuse("a number above 0 and at most " + max);
  } else if (kind == "whole") {
    std::string min, max;
    rule >> min >> max;
    const bool digits = !v.empty() && v.size() <= 9 && v.find_first_not_of("0123456789") == std::string::npos;
    const long n = digits ? std::strtol(v.c_str(), nullptr, 10) : -1;
    if (!digits || n < std::strtol(min.c_str(), nullptr, 10) || n > std::strtol(max.c_str(), nullptr, 10))
      return refuse("a whole number from " + min + " to " + max);
  } else if (kind == "seed") {
    if (v.empty() || v.size() > 19 || v.find_first_not_of("0123456789") != std::string::npos)
      return refuse("a seed (a whole number of at most 19 digits)");
  } else if (kind == "choice") {
    std::vector<std::string> words;
    std::istringstream choices(o.value);
    for (std::string w; std::getline(choices, w, '|');) words.push_back(w);
    if (std::find(words.begin(), words.end(), v) == words.end()) return refuse(oneOf(words));
  } else if (kind == "time") {
    // Digits where the form has them (its seconds and the zone's Z may be left out), then the calendar's say.
    const std::string form = v.size() == 16   ? "dddd-dd-ddTdd:dd"
                             : v.size() == 17 ? "dddd-dd-ddTdd:ddZ"
                             : v.size() == 19 ? "dddd-dd-ddTdd:dd:dd"
                                              : "dddd-dd-ddTdd:dd:ddZ";
    bool shaped = v.size() == form.size();
    for (size_t i = 0; shaped && i < v.size(); ++i)
      shaped = form[i] == 'd' ? (v[i] >= '0' && v[i] <= '9') : v[i] == form[i];
    if (!shaped || parsePhoneTime(v) < 0) return refuse("a UTC time as YYYY-MM-DDTHH:MM[:SS]");
  } else if (kind == "text") {
    if (v.empty()) return refuse("a value");
  } else if (kind == "file" || kind == "output" || kind == "folder") {
    const std::string wants = kind == "folder" ? "a folder" : kind == "file" ? "a file to read" : "a file's name";
    if (v.empty()) return refuse(wants);
    struct stat st {};
    const bool exists = ::stat(v.c_str(), &st) == 0;
    std::string why;
    if (kind == "file") {
      why = !exists                          ? "does not exist"
            : S_ISDIR(st.st_mode)            ? "is a folder"
            : !S_ISREG(st.st_mode)           ? "is not a plain file"
            : ::access(v.c_str(), R_OK) != 0 ? "cannot be read"
                                             : "";
    } else if (exists && kind == "output" && S_ISDIR(st.st_mode)) {
      why = "is a folder";
    } else if (exists && kind == "folder" && !S_ISDIR(st.st_mode)) {
      why = "is not a folder";
    }
    if (!why.empty()) {
      error = o.name + " wants " + wants + ": " + v + " " + why;
      return false;
    }
  }
  return true;
}

// The command line checked by the table, before anything starts or is made: every word an option it lists (or the
// value that option takes), each value keeping its option's rule, each option with the ones it goes with.
bool checkCommandLine(int argc, char** argv, std::string& error) {
  std::set<std::string> given;
  std::vector<const OptionLine*> needing;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const OptionLine* known = findOption(a);
    if (!known) {
      error = a.rfind('-', 0) == 0 ? "unknown option " + a + " (tollivane_demo --help lists them)"
                                   : "unexpected argument \"" + a + "\" (tollivane_demo --help lists the options)";
      return false;
    }
    given.insert(a);
    if (!known->value.empty()) {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return false;
      }
      if (!valueKeepsRule(*known, argv[++i], error)) return false;
    }
    if (known->rule.find("with ") != std::string::npos) needing.push_back(known);
  }
  for (const OptionLine* o : needing) {
    std::istringstream rule(o->rule.substr(o->rule.find("with ") + 5));
    std::vector<std::string> partners;
    bool met = false;
    for (std::string p; rule >> p;) {
      partners.push_back(p);
      met |= given.count(p) > 0;
    }
    if (!met) {
      error = o->name + " goes with " + oneOf(partners);
      return false;
    }
  }
  return true;
}

bool parseDemoOptions(int argc, char** argv, DemoOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const OptionLine* known = findOption(a);
    if (!known) {
      error = "unknown option " + a + " (tollivane_demo --help lists them)";
      return false;
    }
    if (!known->value.empty() && i + 1 >= argc) {
      error = a + " needs a value";
      return false;
    }
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--debug") {
      o.debug = true;
    } else if (a == "--print-world") {
      o.printWorld = true;
    } else if (a == "--signed-out") {
      o.signedOut = true;
    } else if (a == "--wifi-road") {
      o.wifiRoad = true;
    } else if (a == "--wifi-method") {
      const std::string v = argv[++i];
      if (v != "0" && v != "1" && v != "2" && v != "6" && v != "8") {
        error = "--wifi-method wants 0, 1, 2, 6 or 8, not \"" + v + "\"";
        return false;
      }
      o.wifiRoad = true;
      o.wifiMethod = v[0] - '0';
    } else if (a == "--playback-road") {
      o.playbackRoad = true;
    } else if (a == "--in-china") {
      o.inChina = true;
    } else if (a == "--add-road") {
      o.addRoad = true;
    } else if (a == "--gateway-road") {
      o.gatewayRoad = true;
    } else if (a == "--hostile") {
      const std::string v = argv[++i];
      char* end = nullptr;
      errno = 0;
      const unsigned long long s = std::strtoull(v.c_str(), &end, 10);
      if (v.empty() || !end || *end || errno != 0 || v[0] == '-') {
        error = "--hostile wants a seed (a whole number), not \"" + v + "\"";
        return false;
      }
      o.hostile = true;
      o.hostileSeed = s;
    } else if (a == "--phone-time") {
      const std::string v = argv[++i];
      o.phoneTimeUs = parsePhoneTime(v);
      if (o.phoneTimeUs < 0) {
        error = "--phone-time wants a UTC time as YYYY-MM-DDTHH:MM[:SS], not \"" + v + "\"";
        return false;
      }
    } else if (a == "--seconds") {
      const std::string v = argv[++i];
      char* end = nullptr;
      const double s = std::strtod(v.c_str(), &end);
      if (!end || *end || !(s > 0) || s > 86400) {
        error = "--seconds wants a number of seconds above 0, not \"" + v + "\"";
        return false;
      }
      o.seconds = s;
    } else if (a == "--first-screen" || a == "--steps" || a == "--out") {
      std::string& to = a == "--first-screen" ? o.firstScreen : a == "--steps" ? o.steps : o.out;
      to = argv[++i];
      if (to.empty()) {
        error = a + " wants a file name";
        return false;
      }
    } else {
      // An option of the table that reaches no handler here: the explorer's, which it takes out before.
      error = a + " goes with the explorer's other options (tollivane_demo --help lists them)";
      return false;
    }
  }
  if (!o.out.empty() && o.steps.empty()) {
    error = "--out goes with --steps";
    return false;
  }
  return true;
}

// How long the first screen waits for the home list to show a device once the window is up; past it the screen is
// written as it is, and the line says so.
constexpr double kFirstScreenWaitSeconds = 20;

// Whether a visible view of the key window names one of `names` (a device's number or name, as the home list's
// rows show them: "AB100001(Front door)").
bool showsAnyOf(const std::vector<std::string>& names) {
  auto window = UIApplication::sharedApplication().keyWindow();
  if (!window) return false;
  std::vector<std::shared_ptr<UIView>> todo = {window};
  while (!todo.empty()) {
    auto v = todo.back();
    todo.pop_back();
    if (v->isHidden() || v->alpha() <= 0.01) continue;
    if (auto label = std::dynamic_pointer_cast<UILabel>(v)) {
      const std::string text = label->text();
      for (const auto& n : names)
        if (!n.empty() && text.find(n) != std::string::npos) return true;
    }
    for (const auto& s : v->subviews()) todo.push_back(s);
  }
  return false;
}

// Writes the key window as a PNG once it shows what a person launched the application for: with `ready` set,
// once it holds (the home list has loaded its devices), at most kFirstScreenWaitSeconds after the window first
// appeared; without it, a frame after the window first appears, so its layout has run. `done` gets whether the
// file was written and whether it waited in vain.
void writeFirstScreen(const std::string& path, std::function<bool()> ready, std::function<void(bool, bool)> done) {
  struct State {
    int64_t seenUs = -1;
    int frames = 0;
  };
  auto state = std::make_shared<State>();
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [path, ready = std::move(ready), done = std::move(done), state,
           weak = std::weak_ptr<std::function<void()>>(poll)] {
    if (UIApplication::sharedApplication().keyWindow()) {
      const int64_t now = tv::RunLoop::main().nowUs();
      if (state->seenUs < 0) {
        state->seenUs = now;
      } else if (!ready) {
        return done(tv::renderKeyWindowToPNGFile(path), false);
      } else if (++state->frames % 6 == 0 && ready()) {
        // A frame more, so the rows that just came in have their layout.
        tv::RunLoop::main().postAfter(kFrameUs, [path, done] { done(tv::renderKeyWindowToPNGFile(path), false); });
        return;
      } else if (now - state->seenUs > int64_t(kFirstScreenWaitSeconds * 1e6)) {
        return done(tv::renderKeyWindowToPNGFile(path), true);
      }
    }
    if (auto next = weak.lock()) tv::RunLoop::main().postAfter(kFrameUs, [next] { (*next)(); });
  };
  // The poll holds itself through the tasks it posts; the first one starts it.
  tv::RunLoop::main().postAfter(kFrameUs, [poll] { (*poll)(); });
}

// A fresh folder of the run's own under TMPDIR ("tollivane-run-XXXXXX"); empty when none can be made.
std::string freshRunFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tollivane-run-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return "";
  return pattern;
}

double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

// The folder made for a run without --out.
struct FreshFolder {
  std::string path;
  bool keepWorld = false;    // a listing of the world names its clips there
  bool removeWhole = false;  // a run ended during its start: no line named the folder
};

// The run itself; `term` is where the application's own lines go, `ran` turns true once the world stood (or once a
// signal ended the start).
static int runDemo(int argc, char** argv, FILE*& term, bool& ran, FreshFolder& freshFolder) {
  const auto started = std::chrono::steady_clock::now();
  DemoOptions options;
  std::string error;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--help") {
      std::fputs(helpText().c_str(), stdout);
      return 0;
    }
  if (!parseDemoOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "tollivane_demo: %s\n", error.c_str());
    return 2;
  }
  // A steps file is read whole before anything starts, so a mistake in it costs nothing.
  std::vector<steps::Step> stepList;
  if (!options.steps.empty() && !steps::parseStepsFile(options.steps, stepList, error)) {
    std::fprintf(stderr, "tollivane_demo: %s: %s\n", options.steps.c_str(), error.c_str());
    return 2;
  }
  // The phone's clock is set before anything reads it: the world lays its records out from it and the
  // application reads its time from it.
  if (options.phoneTimeUs >= 0) tv::setSystemWallOffset(options.phoneTimeUs - tv::systemClock().nowUs());
  // The run's folders, absolute (the servers file the world writes names files in them): the world and the shots
  // in --out, else the world in a fresh folder of the run's own, with the screens and the log beside the first
  // screen where one is named and in that fresh folder otherwise. Two runs at once never share a world.
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!options.out.empty()) options.out = fs::absolute(options.out, ec).lexically_normal().string();
  if (!options.firstScreen.empty())
    options.firstScreen = fs::absolute(options.firstScreen, ec).lexically_normal().string();
  const std::string fresh = freshFolder.path = options.out.empty() ? freshRunFolder() : "";
  if (options.out.empty() && fresh.empty()) {
    std::fprintf(stderr, "tollivane_demo: cannot make a folder for the run in %s\n",
                 fs::temp_directory_path(ec).c_str());
    return 1;
  }
  const fs::path worldDir = fs::path(options.out.empty() ? fresh : options.out) / "world";
  const fs::path runDir = !options.out.empty()           ? fs::path(options.out)
                          : !options.firstScreen.empty() ? fs::path(options.firstScreen).parent_path()
                                                         : fs::path(fresh);
  if (options.firstScreen.empty()) options.firstScreen = (runDir / "first_screen.png").string();
  fs::create_directories(runDir, ec);
  fs::create_directories(fs::path(options.firstScreen).parent_path(), ec);
  fs::remove(options.firstScreen, ec);

  // The application's own lines go to the terminal; everything else the process writes to standard output
  // and error (the libraries' diagnostics) goes to the log file unless asked for.
  const std::string libraryLog = (runDir / "library.log").string();
  FILE* termErr = stderr;
  if (!options.verbose) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = ::dup(STDOUT_FILENO), savedErr = ::dup(STDERR_FILENO);
    FILE* log = savedOut >= 0 && savedErr >= 0 ? std::freopen(libraryLog.c_str(), "w", stdout) : nullptr;
    if (log) std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (log && ::dup2(STDOUT_FILENO, STDERR_FILENO) >= 0) {
      term = ::fdopen(savedOut, "w");
      termErr = ::fdopen(savedErr, "w");
    }
    if (!log || !term || !termErr) {
      const std::string why = "tollivane_demo: cannot write " + libraryLog + "\n";
      if (savedErr >= 0) (void)!::write(savedErr, why.data(), why.size());
      return 1;
    }
  }
  auto say = [term](const std::string& line) {
    std::fputs(line.c_str(), term);
    std::fputc('\n', term);
    std::fflush(term);
  };
  auto complain = [termErr](const std::string& line) {
    std::fputs(("tollivane_demo: " + line + "\n").c_str(), termErr);
    std::fflush(termErr);
  };
  // An ending signal during the start (caught from the program's start on) ends the run there, as a later one ends
  // a run before its first screen: it says so and fails. All the run made goes with it, its fresh folder too, as no
  // line has named that yet; every thread it started is joined on the way out, and the line after says so.
  auto endedInStart = [&] {
    say(std::string("ended by        ") + strsignal(tv::hostEndSignal()));
    freshFolder.removeWhole = true;
    ran = true;
    return 1;
  };
  if (tv::hostEndSignal() != 0) return endedInStart();

  // A sandbox of its own, and the resources of the source tree unless the environment names others. The simulated
  // world's secrets stay with the run: never in the user's keyring, and the store's key in a folder of the run's.
  tk::TempDir home, keys;
  tv::Environment::setSandboxRoot(home.path());
  tv::SecureStore::setSecretServiceAllowed(false);
  tv::SecureStore::setKeyFolder(keys.path());
  const char* resources = std::getenv("TOLLIVANE_RESOURCES");
  if ((!resources || !*resources) && fs::is_directory(TOLLIVANE_SOURCE_RESOURCES))
    tv::Environment::setBundlePath(TOLLIVANE_SOURCE_RESOURCES);
  tv::sandbox::prepare();

  // The world's threads leave the ending signals to this one: a signal during the start interrupts none of their
  // calls, and is taken here once the world stands.
  const sigset_t endingSignals = tv::hostEndingSignals();
  sigset_t signalsBefore;
  pthread_sigmask(SIG_BLOCK, &endingSignals, &signalsBefore);
  // The hostile world changes the replies from the first one on; the capture keeps them as they were.
  const char* capture = std::getenv("TOLLIVANE_CAPTURE_REPLIES");
  const std::string captureDir = capture ? capture : "";
  if (options.hostile) {
    tk::world::startHostile(
        options.hostileSeed,
        [](const std::string& line) {
          std::fprintf(stderr, "%s\n", line.c_str());
          std::fflush(stderr);
        },
        captureDir);
  } else if (!captureDir.empty()) {
    tk::world::startCapture(captureDir);
  }

  // The relay SDK's log service on a free port: journeys run side by side, each with a demo of its own.
  vtl_log_serv_set_default_port(0);
  tk::WorldOptions worldOptions;
  worldOptions.dir = worldDir.string();
  worldOptions.wifiRoad = options.wifiRoad;
  worldOptions.wifiMethod = options.wifiMethod;
  worldOptions.addRoad = options.addRoad;
  worldOptions.gatewayRoad = options.gatewayRoad;
  worldOptions.playbackRoad = options.playbackRoad;
  worldOptions.inChina = options.inChina;
  tk::World world(worldOptions);
  pthread_sigmask(SIG_SETMASK, &signalsBefore, nullptr);
  if (tv::hostEndSignal() != 0) return endedInStart();
  if (!world.ok()) {
    complain("the simulated world did not start: " + world.error());
    return 1;
  }
  if (options.printWorld) {
    freshFolder.keepWorld = true;
    std::fputs(world.deviceLines().c_str(), term);
    std::fflush(term);
    return 0;
  }
  // The world's listing stays JSON lines alone; every other run says what threads it left.
  ran = true;

  // The application finds the world through the servers settings file, as a deployment finds its servers.
  ShellSettings settings;
  if (!launch::applyServerSettingsFile(world.serversFile(), settings, error) ||
      !acc::applySettingsFile(world.serversFile(), error) || !addcode::applySettingsFile(world.serversFile(), error) ||
      !wifisig::applySettingsFile(world.serversFile(), error) ||
      !cateye::applySettingsFile(world.serversFile(), error) ||
      !gateway::applySettingsFile(world.serversFile(), error) ||
      !cloud::applySettingsFile(world.serversFile(), error) || !web::applySettingsFile(world.serversFile(), error) ||
      !gwclient::applySettingsFile(world.serversFile(), error) ||
      !zones::applySettingsFile(world.serversFile(), error)) {
    complain(error);
    return 1;
  }
  wifisig::setDatagramOut(std::make_shared<WorldAir>());
  // The live page and the player adapter reach a device on its own hotspot where the Wi-Fi pages do.
  const wifisig::SignalKeys hotspot = wifisig::signalKeys();
  multiscreen::setAccessPoint({hotspot.hotspotHost, std::to_string(hotspot.hotspotPort)});
  CCloudSvr::setAccessPoint(hotspot.hotspotHost, hotspot.hotspotPort);
  // The session client reads the address list at start-up, before its download completes.
  std::ofstream(Account::sharedAccountHelper().getDNSPath()) << world.addressList();

  // Not the first launch (the splash, not the guide, comes first) and a stored login, so the shell signs in to
  // the fake server once the splash hands over.
  auto& defaults = NSUserDefaults::standardUserDefaults();
  defaults.setBool(true, "everLaunched");
  if (!options.signedOut) {
    defaults.setBool(true, "UserLoginStatus");
    defaults.setObject(kDemoUser, "user");
    ShellCredentials::setPassword(kDemoUser, kDemoPassword);
    // The earlier login left the account's row in the local user table, where its details are kept.
    HVDatabaseHelper::sqliteEngine().addRecordToUserInfoTable(kDemoUser);
  }
  if (options.inChina) tv::Environment::setLanguage(world.language());
  const Json::Value phone = world.userSettings();
  for (const auto& key : safe::keys(phone)) defaults.setObject(safe::objectForKey(phone, key), key);
  // The diagnostic toasts and row texts are a developer's: off unless asked for.
  defaults.setBool(options.debug, "logDebug");
  defaults.synchronize();
  for (const auto& [relative, contents] : world.phoneDocuments()) {
    const fs::path file = fs::path(tv::sandbox::documents()) / relative;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream(file, std::ios::binary) << contents;
  }

  // Counted as --print-world lists them: the door bell, the gateway, its ZigBee devices and the fresh-air device
  // stand beside the cameras.
  const std::string listing = world.deviceLines();
  char line[512];
  std::snprintf(line, sizeof line, "world           %zu devices, started in %.2f s; servers settings %s",
                size_t(std::count(listing.begin(), listing.end(), '\n')), world.startSeconds(),
                world.serversFile().c_str());
  say(line);
  std::snprintf(line, sizeof line, "account server  %s:%u (session), web services http://%s",
                world.account().host().c_str(), world.account().port(), world.webHostPort().c_str());
  say(line);
  say("push socket     " + tv::services::RemotePush::socketPath());
  if (options.hostile)
    say("hostile         seed " + std::to_string(options.hostileSeed) +
        ": values of each JSON reply and push replaced in turn (each change in library.log)");
  if (!options.verbose) say("library log     " + libraryLog);

  // The first screen is the home list with its devices (the list lands a moment after the page appears); a run
  // without a stored login takes the first page it shows. Its line, like the login's, is printed as it happens.
  bool firstWritten = false, firstTried = false;
  std::function<bool()> homeListLoaded;
  if (!options.signedOut) {
    std::vector<std::string> names;
    for (const auto& d : world.devices())
      if (d.listed) names.insert(names.end(), {d.number, d.name});
    homeListLoaded = [names] { return showsAnyOf(names); };
  }
  tv::registerApplicationDelegateClass("AppDelegate", [&] {
    writeFirstScreen(options.firstScreen, homeListLoaded, [&](bool ok, bool waitedInVain) {
      firstWritten = ok;
      firstTried = true;
      if (!ok) return;
      std::snprintf(line, sizeof line, "first screen    %s (%.2f s after start%s)", options.firstScreen.c_str(),
                    secondsSince(started), waitedInVain ? "; the home list showed no device within 20 s" : "");
      say(line);
    });
    ShellApplication app = makeShellApplication(settings);
    registerScreens(*app.ui);
    explore::demoSide().noteRegistry(*app.ui);
    // What the user does in the phone's Settings in this world (joining a new camera's hotspot).
    if (auto visit = world.settingsVisit()) UIApplication::sharedApplication().setSettingsVisit(std::move(visit));
    return app.delegate;
  });
  // The stored login reaching the account server (login requests carry id 1), said when it comes.
  bool loginSaid = false;
  auto sayLogin = [&] {
    const auto logins = world.account().packetsWithRid(1);
    tk::FakeAccountServer::Login login;
    if (logins.empty() || !tk::FakeAccountServer::parseLogin(logins.front(), login)) return false;
    say("login           \"" + login.user + "\" signed in to the fake account server");
    loginSaid = true;
    return true;
  };
  auto loginPoll = std::make_shared<std::function<void()>>();
  *loginPoll = [&sayLogin, weak = std::weak_ptr<std::function<void()>>(loginPoll)] {
    if (sayLogin()) return;
    if (auto next = weak.lock()) tv::RunLoop::main().postAfter(100000, [next] { (*next)(); });
  };
  tv::RunLoop::main().postAfter(100000, [loginPoll] { (*loginPoll)(); });
  tv::HostOptions host;
  host.headless = options.headless;
  host.seconds = options.seconds;
  host.headlessSeconds = kHeadlessSeconds;
  // A short run on a loaded machine may end before the first screen is up: it waits for it.
  host.holdEnd = [&] { return !firstTried; };
  // The screen the run ends on goes beside the first one.
  host.screenshot = (fs::path(options.firstScreen).parent_path() / "last_screen.png").string();
  fs::remove(host.screenshot, ec);
  bool stepsHeld = true;
  if (!options.steps.empty()) {
    host.drive = [&] {
      steps::StepsHooks hooks;
      hooks.push = [](const std::string& json, std::string& why) {
        return steps::sendPushToSocket(tv::services::RemotePush::socketPath(), tk::filterReply("remote push", json),
                                       why);
      };
      hooks.accountPush = [&world](int type, const std::string& json, std::string& why) {
        if (world.account().sendPush(uint8_t(type), json)) return true;
        why = "no application is connected to the account server";
        return false;
      };
      hooks.deviceAway = [&world](const std::string& number, bool away, std::string& why) {
        return world.setDeviceAway(number, away, why);
      };
      // A picture counts once it was presented on the view's layer, which the window shows from then on.
      hooks.showsVideo = [](const std::shared_ptr<UIView>& v) {
        if (auto surface = std::dynamic_pointer_cast<MyUIView>(v)) return surface->layer()->presentCount() > 0;
        auto gl = std::dynamic_pointer_cast<OpenGLView20>(v);
        return gl && gl->videoWidth() > 0 && gl->eaglLayer()->presentCount() > 0;
      };
      hooks.clockOrigin = int64_t(world.origin());
      steps::StepsRunner runner(runDir.string(), hooks);
      std::string why;
      stepsHeld = runner.run(stepList, why);
      if (!stepsHeld) complain(options.steps + ": " + why);
      // Steps that end before the first screen is taken leave it its wait.
      tv::RunLoop::main().runUntil([&] { return firstTried; }, int64_t((kFirstScreenWaitSeconds + 10) * 1e6));
      return 0;
    };
  }
  if (explore::demoSide().active()) host.drive = explore::demoSide().driver(world);
  // The keys the run looks up with no text in the phone's language, for a journey's check.
  if (!options.steps.empty()) tv::setRecordsMissingStrings(true);
  const int status = tv::runHost(host, "AppDelegate");
  std::set<std::string> missingTexts;
  if (!options.steps.empty()) {
    tv::setRecordsMissingStrings(false);
    missingTexts = tv::missingStrings();
    std::ofstream missing(runDir / "missing-texts.txt");
    for (const auto& m : missingTexts) missing << m << "\n";
    // What the cameras were told, for a journey's checks on the device side.
    Json::StreamWriterBuilder w;
    Json::Value told = world.connectCardMessages();
    for (const auto& d : world.devices())
      if (d.library == "relay" && world.relaySide()) told[d.number] = world.relaySide()->playbackTold();
    const Json::Value playback = world.playbackMessages();
    for (const auto& number : safe::keys(playback)) told[number] = safe::objectForKey(playback, number);
    const Json::Value accessories = world.accessoriesHeld();
    for (const auto& number : safe::keys(accessories))
      told[number]["accessories"] = safe::objectForKey(accessories, number);
    std::ofstream(runDir / "world-told.json") << Json::writeString(w, told) << "\n";
  }
  if (status != 0) return status;
  // A run that an ending signal ended says so; a steps run then stopped at the step it reached.
  if (const int sig = tv::hostEndSignal(); sig != 0) say(std::string("ended by        ") + strsignal(sig));

  if (!loginSaid && !sayLogin()) say("login           none reached the fake account server");
  // A run a signal ended before its first screen was up has nothing amiss to tell of it.
  if (!firstWritten && tv::hostEndSignal() == 0) {
    complain("the first screen could not be written to " + options.firstScreen);
    return 1;
  }
  if (fs::exists(host.screenshot)) say("last screen     " + host.screenshot);
  if (options.verbose)
    for (const auto& r : world.unservedRequests()) say("not served      " + r);
  if (!options.steps.empty()) {
    say(missingTexts.empty() ? std::string("missing texts   none")
                             : "missing texts   " + std::to_string(missingTexts.size()) + " keys without a text, in " +
                                   (runDir / "missing-texts.txt").string());
    say(std::string("steps           ") + (stepsHeld ? "all held" : "stopped") + "; shots in " + runDir.string());
    if (!stepsHeld) return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  // The settings and the whole command line are checked first, so a mistake in either costs nothing. The four
  // settings a demo run sets itself (its own sandbox, key folder and servers file, and no Secret Service) are not.
  const bool help = std::any_of(argv + 1, argv + argc, [](const char* a) { return std::string(a) == "--help"; });
  if (!help) {
    const std::vector<std::string> refused =
        launch::settingRefusals({"TOLLIVANE_HOME", "TOLLIVANE_KEYS", "TOLLIVANE_SECRET_SERVICE", "TOLLIVANE_SERVERS"});
    for (const auto& line : refused) std::fprintf(stderr, "tollivane_demo: %s\n", line.c_str());
    if (!refused.empty()) return 2;
    if (std::string error; !checkCommandLine(argc, argv, error)) {
      std::fprintf(stderr, "tollivane_demo: %s\n", error.c_str());
      return 2;
    }
  }
  // The explorer's options come first (explore_app.h): a supervisor's run ends here, a walk fences its network.
  auto& exploring = explore::demoSide();
  if (const int ended = exploring.begin(argc, argv); ended >= 0) return ended;
  // From here to the end an ending signal is the run's to handle, never the default action's (which would leave
  // the run's folders behind), whether it comes during the start or after it.
  tv::EndSignalCatch catching;
  FILE* term = stdout;
  bool ran = false;
  FreshFolder fresh;
  const int status = runDemo(exploring.argc(), exploring.argv(), term, ran, fresh);
  // A run without --out keeps its screens and its log in its fresh folder and lets its world go (the clips and
  // servers file it was started with); a listing of the world keeps the clips it names.
  if (!fresh.path.empty() && !fresh.keepWorld) {
    std::error_code ec;
    if (fresh.removeWhole) {
      std::filesystem::remove_all(fresh.path, ec);
    } else {
      std::filesystem::remove_all(std::filesystem::path(fresh.path) / "world", ec);
      // A run whose screens and log went elsewhere (--first-screen, the explorer's replay) left nothing else there:
      // the folder goes too (removed only when empty).
      std::filesystem::remove(fresh.path, ec);
    }
  }
  // The application is released by its end and the world with its scope; what the platform and the libraries
  // keep for the whole process (both used them) goes last. A thread still here outlives its owner and would run
  // on into the process's exit.
  tv::runProcessEnd();
  if (ran) {
    const std::vector<std::string> left = tk::otherThreadNames();
    std::string line = "threads at exit ";
    if (left.empty()) line += "none";
    for (size_t i = 0; i < left.size(); ++i) line += (i ? ", " : "") + left[i];
    std::fputs((line + "\n").c_str(), term);
    std::fflush(term);
  }
  return status;
}
