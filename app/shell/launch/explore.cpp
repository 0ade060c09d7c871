#include "app/shell/launch/explore.h"

#include <arpa/inet.h>
#include <cairo.h>
#include <fcntl.h>
#include <json/writer.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "platform/base/ending_signals.h"
#include "platform/base/thread.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/shot_checks.h"

namespace explore {

namespace fs = std::filesystem;
namespace ck = tk::checks;

namespace {

constexpr const char* kHomeLine = "until \"MyDevice\" 60";  // the signed-in home screen, in any language
constexpr double kVideoSeconds = 3;                         // a playing video moves on the screen within this
constexpr double kHangSeconds = 30;                         // a main loop silent this long ends the walk
constexpr size_t kMaxFailures = 20;                         // distinct failures kept from one walk

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// A file's text, empty when it cannot be read (a folder in its place among them: a stream would throw reading one).
std::string readText(const std::string& path) { return tv::readFile(path).value_or(""); }

bool writeText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  return bool(f.flush());
}

Json::Value parseJson(const std::string& text) { return safe::parse(text).value_or(Json::Value()); }

std::string jsonText(const Json::Value& v, bool pretty = true) {
  Json::StreamWriterBuilder w;
  w["indentation"] = pretty ? " " : "";
  return Json::writeString(w, v);
}

// The step lines of a replay's text: neither blank nor comments, their leading blanks left out.
std::vector<std::string> replayLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    const size_t b = l.find_first_not_of(" \t\r");
    if (b != std::string::npos && l[b] != '#') lines.push_back(l.substr(b));
  }
  return lines;
}

bool wholeNumber(const std::string& s, uint64_t& out, uint64_t max) {
  if (s.empty() || s.size() > 19 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  out = std::strtoull(s.c_str(), nullptr, 10);
  return out <= max;
}

// A failure's kind for telling one from another: its check and the page it was seen on.
std::string signatureOf(const std::string& check, const std::string& page) {
  return page.empty() ? check : check + "@" + page;
}

}  // namespace

std::string causeOf(const std::string& detail) {
  uint32_t h = 2166136261u;
  for (char c : detail) {
    if ((c >= '0' && c <= '9') || c == '.' || c == '-') continue;
    h = (h ^ uint8_t(c)) * 16777619u;
  }
  char b[16];
  std::snprintf(b, sizeof b, "%06x", h & 0xFFFFFFu);
  return b;
}

std::vector<Told> FailureTally::tell(const tk::checks::Failures& found, const std::string& page) {
  // One failure for each kind of check on each page (traffic off loopback: for each place it went, wherever
  // the walk was), its first sight told with the others of its kind the same shot showed; a later shot that
  // shows a cause of that kind not told yet (another view, another dialog) is a failure of its own.
  std::vector<Told> out;
  std::map<std::string, std::vector<ck::Failure>> kinds;
  std::vector<std::string> order;
  for (auto& f : found) {
    const std::string signature =
        f.check == "network" ? f.check + "|" + f.detail.substr(0, f.detail.find(" on ")) : signatureOf(f.check, page);
    if (!kinds.count(signature)) order.push_back(signature);
    kinds[signature].push_back(f);
  }
  for (const auto& signature : order) {
    std::vector<ck::Failure> all = kinds[signature];
    const bool network = all.front().check == "network";
    std::vector<std::string> causes;
    for (const auto& f : all) causes.push_back(network ? signature : signature + "#" + causeOf(f.detail));
    const bool firstOfKind = told_.insert(signature).second;
    // The causes not told yet go first.
    std::stable_partition(all.begin(), all.end(), [&](const ck::Failure& f) {
      return !toldCauses_.count(network ? signature : signature + "#" + causeOf(f.detail));
    });
    const std::string firstNew = network ? signature : signature + "#" + causeOf(all.front().detail);
    const bool fresh = !toldCauses_.count(firstNew);
    for (const auto& c : causes) toldCauses_.insert(c);
    if (!firstOfKind && !fresh) continue;
    ck::Failure f = all.front();
    for (size_t i = 1; i < all.size() && i < 4; ++i) f.detail += "; " + all[i].detail;
    if (all.size() > 4) f.detail += "; and " + std::to_string(all.size() - 4) + " more";
    const std::string told = network ? f.check : firstOfKind ? signatureOf(f.check, page) : firstNew;
    out.push_back({f, page, told, causes});
  }
  return out;
}

// --- The main loop's answer time --------------------------------------------------------------------------------

struct LoopWatch::Times {
  std::mutex mu;
  bool pending = false;       // guarded by mu: a ping waits on the main loop
  int64_t pendingSince = -1;  // guarded by mu
  int64_t pendingOwn = 0;     // guarded by mu
  int64_t ownSince = -1;      // guarded by mu
  int64_t ownTotal = 0;       // guarded by mu
  int64_t longest = 0;        // guarded by mu
  int64_t own(int64_t now) const { return ownTotal + (ownSince >= 0 ? now - ownSince : 0); }
};

LoopWatch::LoopWatch(std::string hangFile) : times_(std::make_shared<Times>()), hangFile_(std::move(hangFile)) {
  thread_ = std::thread([this] { watch(); });
  // The application may end the process itself in the middle of the walk (refusing the privacy agreement
  // does): the watch stops before the main loop it pings goes away.
  running() = this;
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit([] {
      if (LoopWatch* w = running().exchange(nullptr)) w->stop();
    });
  });
}

LoopWatch::~LoopWatch() {
  LoopWatch* self = this;
  running().compare_exchange_strong(self, nullptr);
  stop();
}

void LoopWatch::stop() {
  {
    std::lock_guard<std::mutex> lk(times_->mu);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void LoopWatch::ownWork(bool on) {
  std::lock_guard<std::mutex> lk(times_->mu);
  const int64_t now = nowUs();
  if (on && times_->ownSince < 0) times_->ownSince = now;
  if (!on && times_->ownSince >= 0) times_->ownTotal += now - times_->ownSince, times_->ownSince = -1;
}

double LoopWatch::takeLongest() {
  std::lock_guard<std::mutex> lk(times_->mu);
  const double s = times_->longest / 1e6;
  times_->longest = 0;
  return s;
}

void LoopWatch::at(const std::string& line) {
  std::lock_guard<std::mutex> lk(times_->mu);
  line_ = line;
}

std::atomic<LoopWatch*>& LoopWatch::running() {
  static std::atomic<LoopWatch*> watch{nullptr};
  return watch;
}

int64_t LoopWatch::nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void LoopWatch::watch() {
  tv::setCurrentThreadName("tv-explore-watch");
  std::unique_lock<std::mutex> lk(times_->mu);
  while (!stop_) {
    const int64_t now = nowUs();
    if (!times_->pending) {
      times_->pending = true;
      const int64_t postedAt = now, ownAt = times_->own(now);
      lk.unlock();
      // The ping may run after the watch is gone (the loop runs on after the walk): it holds the times it
      // writes, not the watch.
      tv::RunLoop::main().post([t = times_, postedAt, ownAt] {
        std::lock_guard<std::mutex> g(t->mu);
        const int64_t at = nowUs();
        t->longest = std::max(t->longest, (at - postedAt) - (t->own(at) - ownAt));
        t->pending = false;
        t->pendingSince = -1;
      });
      lk.lock();
      times_->pendingSince = postedAt;
      times_->pendingOwn = ownAt;
    } else if (times_->pendingSince >= 0 &&
               (now - times_->pendingSince) - (times_->own(now) - times_->pendingOwn) > int64_t(kHangSeconds * 1e6)) {
      const std::string note = "explore: the main loop did not answer for " + std::to_string(int(kHangSeconds)) +
                               " s after the step: " + line_ + "\n";
      writeText(hangFile_, note);
      std::fputs(note.c_str(), stderr);
      std::fflush(stderr);
      std::_Exit(3);
    }
    cv_.wait_for(lk, std::chrono::milliseconds(100), [this] { return stop_; });
  }
}

bool writeOwnFile(LoopWatch& watch, const std::string& path, const std::string& text) {
  LoopWatch::Own own(watch);
  return writeText(path, text);
}

namespace {

// --- Shots ------------------------------------------------------------------------------------------------------

ck::Picture pictureOf(const std::shared_ptr<UIImage>& image) {
  ck::Picture p;
  if (!image || !image->surface()) return p;
  cairo_surface_t* s = image->surface();
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  if (!data || w <= 0 || h <= 0) return p;
  p.width = w;
  p.height = h;
  p.rgb.resize(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t px;
      std::memcpy(&px, data + size_t(y) * stride + size_t(x) * 4, 4);
      uint8_t* o = &p.rgb[(size_t(y) * w + x) * 3];
      o[0] = uint8_t(px >> 16);
      o[1] = uint8_t(px >> 8);
      o[2] = uint8_t(px);
    }
  return p;
}

void writeShot(const ck::Shot& shot, const std::string& dir, const std::string& name) {
  writeText(dir + "/" + name + ".json", jsonText(shot.tree) + "\n");
  if (!shot.screen.empty()) ck::writePNG(dir + "/" + name + ".png", shot.screen);
}

std::string pageOf(const ck::Shot& shot) {
  return safe::text(safe::objectForKey(shot.tree, "page"), "controller").value_or("");
}

// The page a person has in front: an open side menu over its content, else the page's controller.
std::string placeOf(const ck::Shot& shot) {
  const Json::Value& page = safe::objectForKey(shot.tree, "page");
  if (auto menu = safe::text(page, "menu")) return *menu;
  return safe::text(page, "controller").value_or("");
}

// The checks after each step, with what they keep between steps.
class Checker {
 public:
  Checker(const steps::StepsHooks& hooks, Fence& fence, LoopWatch& watch, std::string outDir)
      : hooks_(hooks), fence_(fence), watch_(watch), out_(std::move(outDir)) {
    table_ = ck::readStringTable(NSBundle::mainBundle().bundlePath(), tv::Environment::language());
    statusTexts_ = ck::tileStatusTexts(table_);
    // A machine loaded many times over (the whole test pass beside the walk) stretches every task alike: the
    // loop's bound stretches with the steps' patience, as their waits do.
    if (const char* p = std::getenv("TOLLIVANE_STEPS_PATIENCE")) {
      char* end = nullptr;
      const double f = std::strtod(p, &end);
      if (end != p && *end == '\0' && f >= 1 && f <= 10) patience_ = f;
    }
  }

  using Seen = Told;

  ck::Shot take() {
    watch_.ownWork(true);
    auto& loop = tv::RunLoop::main();
    loop.runUntilIdle();
    ck::Shot shot;
    shot.tree = steps::visibleViewTree(hooks_);
    shot.tree["loopLatency"] = std::round(watch_.takeLongest() * 1000) / 1000;
    Json::Value off(Json::arrayValue);
    for (const auto& p : drainFence(fence_)) off.append(p);
    shot.tree["offLoopback"] = off;
    // What each device was told since the last shot.
    if (hooks_.deviceTold) shot.tree["told"] = told_.take(hooks_.deviceTold());
    shot.screen = pictureOf(steps::renderScreen());
    watch_.ownWork(false);
    return shot;
  }

  // Every failure of the shot just taken after a step that was not seen before (by its kind and page).
  std::vector<Told> check(const ck::Shot& shot) {
    watch_.ownWork(true);
    ck::Failures found = ck::shotFailures(shot, table_, tv::missingStrings(), 2 * patience_);
    busy_.push_back(ck::busySightOf(shot));
    while (!busy_.empty() && shot.time() - busy_.front().time > 40) busy_.pop_front();
    for (auto& f : ck::busyGoneInTime(busy_, &busyTold_)) found.push_back(f);
    // Only the stretch since the last shot with something to tap matters.
    reach_.push_back(ck::reachSightOf(shot));
    if (reach_.back().reachable) reach_.erase(reach_.begin(), reach_.end() - 1);
    for (auto& f : ck::somethingToTap(reach_, &heldTold_)) found.push_back(f);
    progress_.push_back(ck::progressSightOf(shot));
    while (!progress_.empty() && shot.time() - progress_.front().time > 40) progress_.pop_front();
    for (auto& f : ck::progressMoves(progress_, &progressTold_)) found.push_back(f);
    stalls_.push_back(ck::videoSightOf(shot, statusTexts_));
    while (!stalls_.empty() && shot.time() - stalls_.front().time > 40) stalls_.pop_front();
    for (auto& f : ck::videoKeepsComing(stalls_, &stallTold_)) found.push_back(f);
    calls_.push_back(ck::callSightOf(shot, statusTexts_));
    while (!calls_.empty() && shot.time() - calls_.front().time > 40) calls_.pop_front();
    for (auto& f : ck::callPictureShown(calls_, &callTold_)) found.push_back(f);
    for (auto& f : ck::noStartAfterStop(shot, stopped_)) found.push_back(f);
    for (auto& f : ck::nothingOverCallPage(shot, &callCover_)) found.push_back(f);
    watch_.ownWork(false);
    for (auto& f : videoFailures(shot)) found.push_back(f);
    pictures_.push_back(shot);
    while (pictures_.size() > 1 && shot.time() - pictures_[1].time() >= kVideoSeconds) pictures_.pop_front();
    return tally_.tell(found, pageOf(shot));
  }

 private:
  // A playing video that did not change on the screen over three seconds is looked at once more three seconds
  // later, so a picture that stood still for a moment (a reconnect) is not taken for one that never moves.
  ck::Failures videoFailures(const ck::Shot& shot) {
    const ck::Shot* earlier = nullptr;
    for (const auto& p : pictures_)
      if (shot.time() - p.time() >= kVideoSeconds) earlier = &p;
    if (!earlier) return {};
    watch_.ownWork(true);
    ck::Failures first = ck::videoMovesOnScreen(*earlier, shot, kVideoSeconds);
    watch_.ownWork(false);
    if (first.empty()) return {};
    tv::RunLoop::main().runFor(int64_t(kVideoSeconds * 1e6));
    const ck::Shot again = take();
    watch_.ownWork(true);
    ck::Failures second = ck::videoMovesOnScreen(shot, again, kVideoSeconds);
    watch_.ownWork(false);
    return second;
  }

  const steps::StepsHooks& hooks_;
  Fence& fence_;
  LoopWatch& watch_;
  std::string out_;
  std::map<std::string, std::string> table_;
  std::deque<ck::BusySight> busy_;  // the busy indicators of the last 40 s of shots
  std::deque<ck::Shot> pictures_;   // shots with pictures back to the last one at least 3 s old
  FailureTally tally_;
  std::set<int64_t> busyTold_;        // busy indicators already told, by id
  std::deque<ck::ReachSight> reach_;  // back to the last shot that offered something to tap
  bool heldTold_ = false;
  std::deque<ck::ProgressSight> progress_;  // the bars at 0 of the last 40 s of shots
  std::set<int64_t> progressTold_;
  std::deque<ck::VideoSight> stalls_;  // the playing videos of the last 40 s of shots
  std::set<int64_t> stallTold_;
  std::set<std::string> statusTexts_;  // the video tiles' status texts in the phone's language
  std::deque<ck::CallSight> calls_;    // the running calls without a picture of the last 40 s of shots
  std::set<int64_t> callTold_;
  ToldSince told_;                              // how much of each device's record the shots have taken
  std::map<std::string, std::string> stopped_;  // each device's last stop not yet followed by a start
  ck::CallCover callCover_;                     // the call page in front and what lay over it when it showed
  double patience_ = 1;
};

}  // namespace

Json::Value ToldSince::take(const Json::Value& all) {
  Json::Value told(Json::objectValue);
  for (const auto& number : safe::keys(all)) {
    const Json::Value& list = safe::objectForKey(all, number);
    const Json::ArrayIndex count = list.isArray() ? list.size() : 0;
    size_t& seen = seen_[number];
    if (count < seen) seen = 0;  // the record was cut to its newest: take it from its start
    Json::Value fresh(Json::arrayValue);
    for (Json::ArrayIndex k = Json::ArrayIndex(seen); k < count; ++k) fresh.append(list[k]);
    seen = count;
    if (!fresh.empty()) told[number] = fresh;
  }
  return told;
}

// --- Choosing what to do -------------------------------------------------------------------------------------------

const std::vector<Road>& longRoads() {
  // Each sets out from the top of the home list: a list scrolled down is brought back stroke by stroke until its
  // first row shows (one stroke does not bring back a list scrolled far down to its last rows).
  static const std::vector<Road> roads = {
      // The relay camera's firmware upgrade: "dev_update", then its progress every 3 s until the write ends.
      {"relay firmware upgrade",
       {"drag down until \"AB100001(Front door)\"", "wait 1", "drag up", "wait 1", "drag up", "wait 1",
        "until \"13435GARAGEW(Garage)\" 10", "tapid moreBtn in \"13435GARAGEW(Garage)\"", "wait 1", "tapid 670",
        "until \"Device information\" 20", "tap \"Device information\" until \"Firmware version\" 30", "wait 1",
        "tap \"Firmware version\"", "until \"Update\" 20", "tap \"Update\"", "until \"Downloading…\" 30"}},
      // The classic camera's firmware upgrade: its download's progress, the write, the restart prompt.
      {"classic firmware upgrade",
       {"drag down until \"AB100001(Front door)\"", "wait 1", "tapid moreBtn in \"AB100001(Front door)\"", "wait 1",
        "tapid 670", "until \"Device information\" 20", "tap \"Device information\" until \"Using\" 30", "wait 1",
        "tap \"Firmware version\"", "until \"Update\" 20", "tap \"Update\"", "until \"Downloading…\" 20"}},
      // A recording made on the live page, played from the album.
      {"album video",
       {"drag down until \"AB100001(Front door)\"",
        "wait 1",
        "tap \"AB100001(Front door)\"",
        "wait 5",
        "tapid HVOperationView.101",
        "wait 12",
        "tapid HVOperationView.101",
        "?tapid PhotoTipView",
        "wait 3",
        "back",
        "tap \"Me\"",
        "tap \"My album\"",
        "?tap \"Got it\"",
        "wait 1",
        "tapid 1",
        "until \"Pictures\" 10",
        "wait 1",
        "tap \"Videos\"",
        "wait 2",
        "tapid tile-0",
        "wait 2"}},
      // A card recording of the classic camera downloaded from its record list.
      {"card download",
       {"drag down until \"AB100001(Front door)\"", "wait 1", "tapid moreBtn in \"AB100001(Front door)\"", "wait 1",
        "tapid 668", "untilvideo 30", "tapid playListBtn", "until \"00:12:00\" 15", "tapid downloadBtn"}},
      // The relay camera's alarm recording downloaded from its day's list: its packages counted in the dialog.
      {"relay card download",
       {"drag down until \"AB100001(Front door)\"", "wait 1", "drag up", "wait 1", "drag up", "wait 1",
        "until \"13435GARAGEW(Garage)\" 10", "tapid moreBtn in \"13435GARAGEW(Garage)\"", "wait 1", "tapid 668",
        "until \"00:05:00\" 20", "tapview UIButton image icon_remote_list", "until \"Alarm recording\" 10",
        "tapid 101"}},
  };
  return roads;
}

namespace {

struct Action {
  std::string line;
  double weight = 0;
};

// Pushes the world can deliver: the door bell's ring, the cat-eye's ring, the connect-library camera's call and
// the classic camera's alarm, each with an id of its own.
std::string pushLine(int kind, int step) {
  const std::string n = std::to_string(step);
  switch (kind) {
    case 0:
      return "push {\"atype\": 3101, \"nbr\": \"M100007\", \"atime\": \"now\", \"aguid\": \"explore-ring-" + n + "\"}";
    case 1:
      return "push {\"atype\": 14, \"nbr\": \"C100005\", \"atime\": \"now\", \"aguid\": \"explore-cat-" + n + "\"}";
    case 2:
      return "push {\"atype\": 20, \"nbr\": \"HV100003\", \"atime\": \"now\", \"aguid\": \"explore-k7-" + n + "\"}";
    default:
      return "accountpush 0 {\"atype\": \"16\", \"other\": \"35\", \"dguid\": \"AB100001\", \"aguid\": "
             "\"explore-alarm-" +
             n + "\", \"atss\": \"now\", \"isread\": 1, \"dcn\": \"1\", \"apic\": \"\", \"avd\": \"\"}";
  }
}

// What the walk leaves untapped, with why: each would end the walk rather than show the application.
struct Avoided {
  const char* key;  // the string-table key of the control's text
  const char* reason;
};
constexpr Avoided kAvoided[] = {
    {"safety_cancel_btn", "refusing the privacy agreement ends the application, as its login page does"},
    {"Login_out", "signing out leaves the signed-in application; signing in again takes typing the walk does not do"},
    {"qlk_more_loginout_quit", "the same sign-out, confirmed"},
};

// The pages a ring or a call opens, with the steps that answer it, turn it away and end it once answered.
struct RingPage {
  const char* controller;
  const char* answer;
  const char* decline;
  const char* hangUp;
};
constexpr RingPage kRingPages[] = {
    {"HVBellPushAlarmViewController", "tapid rightBtn", "tapid leftBtn", "tapid closeBellButton"},
    {"HVSmartViewController", "tapid 101", "tapid 100", "tapid 103"},
    {"HVIPCK7ViewController", "tapid rightBtn", "tapid leftBtn", "tapid rightRightBtn"},
};

std::string bareName(const std::string& page) {
  const size_t colons = page.rfind("::");
  return colons == std::string::npos ? page : page.substr(colons + 2);
}

const RingPage* ringPageOf(const std::string& page) {
  const std::string bare = bareName(page);
  for (const auto& r : kRingPages)
    if (bare == r.controller) return &r;
  return nullptr;
}

// What the walk saw after its last step, that the next choice depends on.
struct Sight {
  std::string page;
  std::string deviceOrientation = "portrait";
  bool busy = false;    // a busy indicator holds the page (it loads)
  bool dialog = false;  // a pop-up or dialog is open
  bool held = true;     // the last step held
};

constexpr const char* kHomePage = "DEMOHomeViewController";

class Chooser {
 public:
  Chooser(uint64_t seed, const std::map<std::string, std::string>& table) : rng_(seed) {
    for (const auto& a : kAvoided) {
      auto it = table.find(a.key);
      avoided_.insert("tap \"" + std::string(it == table.end() ? a.key : it->second) + "\"");
    }
  }

  // What the walk saw of its last page, as a comment for its steps file: how a walk spends its steps shows there.
  const std::string& note() const { return note_; }

  std::string next(const Sight& sight, int step) {
    const std::string& page = sight.page;
    // On a long road the walk goes on along it, unless a step that must hold did not.
    if (!road_.empty() && (sight.held || roadStepMayFail_)) return alongRoad(page);
    road_.clear();
    // Where the last step led, learnt for the way back to what is still untapped.
    if (!lastRoad_.empty() && !page.empty()) map_.led(lastPage_, lastRoad_, page);
    std::vector<Action> actions;
    const auto taps = steps::tapChoices();
    const auto facts = steps::screenFacts();
    std::vector<std::string> shown;
    for (const auto& t : taps)
      if (!avoided_.count(t.line)) shown.push_back(t.line);
    int fresh = 0;
    for (const auto& l : shown) fresh += tapped_[page + "|" + l] == 0;
    map_.untapped(page, fresh);
    // Once the page is used up, what is known to lead nearer to a page with something untapped is the likeliest.
    std::vector<std::string> roads;
    for (const auto& l : shown) roads.push_back(l);
    if (facts.canGoBack) roads.push_back("back");
    for (int i = 1; i <= facts.tabs; ++i) roads.push_back("tab " + std::to_string(i));
    const auto nearer = fresh > 0 ? std::vector<std::string>{} : map_.roadsNearer(page, roads);
    const auto toward = [&](const std::string& action) {
      return std::find(nearer.begin(), nearer.end(), action) != nearer.end() ? 5.0 : 0.0;
    };
    for (const auto& l : shown) {
      const int n = tapped_[page + "|" + l];
      // What was not tapped yet on this page is the likeliest; what was, less so each time. A page with many
      // controls gives them no more pull together than eight would have, so the walk does not stay to use up
      // every button of a big page before it looks at the next one; it finds the rest when it comes back.
      const double freshWeight = 6.0 * std::min(1.0, 8.0 / std::max(fresh, 1));
      actions.push_back({l, (n == 0 ? freshWeight : 1.0 / (1 + n)) + toward(l)});
    }
    const int here = samePage_;
    if (facts.canGoBack)
      actions.push_back({"back", 1.0 + (fresh == 0 ? 4.0 : 0.0) + 0.3 * std::min(here, 10) + toward("back")});
    for (int i = 1; i <= facts.tabs; ++i) {
      const std::string tab = "tab " + std::to_string(i);
      actions.push_back({tab, 0.4 + toward(tab)});
    }
    if (facts.canPull) actions.push_back({"pull", 0.4});
    for (const auto& way : facts.scrolls) actions.push_back({"scroll " + way, 0.3});
    // A turned phone is turned back soon; one turned while a page loads or a dialog is up more often still.
    const bool portrait = sight.deviceOrientation == "portrait";
    const double turnWhileWaiting = sight.busy || sight.dialog ? 1.5 : 0;
    if (portrait) {
      actions.push_back({"turn left", 0.25 + turnWhileWaiting});
      actions.push_back({"turn right", 0.15 + turnWhileWaiting / 2});
    } else {
      actions.push_back({"turn portrait", 1.5 + turnWhileWaiting});
    }
    // A person waits out a busy indicator that holds the page, rather than leave at once.
    actions.push_back({"wait 4", sight.busy ? 6.0 : 0.3});
    // A call page that is still ringing is answered, turned away or left to ring; once answered it is hung up in
    // time.
    const RingPage* ring = ringPageOf(page);
    if (!ring) ringDecided_ = false;
    const auto showing = [&](const char* line) { return std::find(shown.begin(), shown.end(), line) != shown.end(); };
    std::string line;
    const bool onHome = bareName(page) == kHomePage && portrait && !sight.busy && !sight.dialog;
    if (onHome && step > kRoadFirstStep && roadsTaken_.size() < longRoads().size() && uniform() < kRoadChance) {
      // Now and then, from the home list, one of the long roads not taken yet on this walk.
      std::vector<size_t> left;
      for (size_t r = 0; r < longRoads().size(); ++r)
        if (!roadsTaken_.count(r)) left.push_back(r);
      const size_t r = left[std::uniform_int_distribution<size_t>(0, left.size() - 1)(rng_)];
      roadsTaken_.insert(r);
      roadName_ = longRoads()[r].name;
      road_.assign(longRoads()[r].lines.begin(), longRoads()[r].lines.end());
      // At its end the day's interruption comes over what it reached: a ring of one of the three.
      road_.push_back(pushLine(std::uniform_int_distribution<int>(0, 2)(rng_), step + int(road_.size())));
      lastRoad_.clear();
      lastPage_ = page;
      return alongRoad(page);
    }
    if (ring && !ringDecided_ && (showing(ring->answer) || showing(ring->decline))) {
      ringDecided_ = true;
      const double roll = uniform();
      line = roll < 0.45 ? ring->answer : roll < 0.7 ? ring->decline : "wait 30";
    } else if (ring && showing(ring->hangUp) && uniform() < 0.15) {
      line = ring->hangUp;
    } else if (step > 1 && uniform() < kInterrupt) {
      line = interruption(sight, step);
    } else if (!nearer.empty() && !sight.busy && uniform() < kHeading) {
      // A person who knows the way goes it: most of the time the walk takes the known road, and now and then
      // it looks about on the way.
      line = nearer[std::uniform_int_distribution<size_t>(0, nearer.size() - 1)(rng_)];
    } else {
      line = pick(actions);
    }
    const bool tap = line.rfind("tap", 0) == 0;
    if (tap && tapped_[page + "|" + line]++ == 0) map_.untapped(page, fresh - 1);
    note_ = "at " + (page.empty() ? std::string("no page") : page) + ": " + std::to_string(fresh) + " untapped" +
            (nearer.empty() ? "" : ", " + std::to_string(nearer.size()) + " known roads nearer to more") +
            (sight.busy ? ", busy" : "") + (sight.dialog ? ", a dialog up" : "");
    // Only a tap, a back or a tab is a road a person takes again; a ring or a turn leads wherever it happens to.
    lastRoad_ = tap || line == "back" || line.rfind("tab ", 0) == 0 ? line : "";
    samePage_ = page == lastPage_ ? samePage_ + 1 : 0;
    lastPage_ = page;
    // A tap that opens or loads something is now and then followed at once by a back, the same tap again or a
    // turn: the person changed their mind, or was impatient. (A tap known to stay on its page opens nothing.)
    if (tap && line.find(" then ") == std::string::npos && uniform() < kQuickFollow) {
      const std::string to = map_.destination(page, line);
      if (to.empty() || to != page) {
        char pause[16];
        std::snprintf(pause, sizeof pause, "%.2f", 0.1 + 0.05 * std::uniform_int_distribution<int>(0, 8)(rng_));
        const std::string second = pick({{"back", 3}, {line, 2}, {portrait ? "turn left" : "turn portrait", 1}});
        line += std::string(" then ") + pause + " " + second;
        lastRoad_.clear();  // where it leads is not where the tap alone leads
      }
    }
    return line;
  }

 private:
  static constexpr double kHeading = 0.75;
  // How often a step on the home list sets out on a long road not yet taken.
  static constexpr double kRoadChance = 0.1;
  static constexpr int kRoadFirstStep = 4;  // the sign-in's toast has gone from the home list
  // How often a step is an interruption of the person's day rather than their own choice, and how often a tap is
  // followed at once by a second touch.
  static constexpr double kInterrupt = 0.12;
  static constexpr double kQuickFollow = 0.1;

  double uniform() { return std::uniform_real_distribution<double>(0, 1)(rng_); }

  // The road's next line (a line that may fail loses its mark).
  std::string alongRoad(const std::string& page) {
    std::string line = road_.front();
    road_.pop_front();
    roadStepMayFail_ = !line.empty() && line[0] == '?';
    if (roadStepMayFail_) line.erase(0, 1);
    note_ = "at " + (page.empty() ? std::string("no page") : page) + ": on the long road " + roadName_ +
            ", steps left " + std::to_string(road_.size());
    lastRoad_.clear();
    samePage_ = 0;
    lastPage_ = page;
    return line;
  }

  std::string pick(const std::vector<Action>& actions) {
    double total = 0;
    for (const auto& a : actions) total += a.weight;
    double at = std::uniform_real_distribution<double>(0, total)(rng_);
    for (const auto& a : actions) {
      if (at < a.weight) return a.line;
      at -= a.weight;
    }
    return actions.back().line;
  }

  // What the day brings over whatever page is in front, weighted as a person meets it: a ring of the door bell
  // more often than of the cat-eye or the K7 camera, an alarm, the phone put away for a moment or for longer, a
  // turn.
  std::string interruption(const Sight& sight, int step) {
    std::vector<Action> a = {
        {pushLine(0, step), 3}, {pushLine(3, step), 2}, {pushLine(1, step), 1},
        {pushLine(2, step), 1}, {"background 2", 3},    {"background 40", 1},
    };
    if (sight.deviceOrientation == "portrait")
      a.insert(a.end(), {{"turn left", 1.5}, {"turn right", 1}});
    else
      a.push_back({"turn portrait", 2});
    return pick(a);
  }

  std::mt19937_64 rng_;
  std::set<std::string> avoided_;
  std::map<std::string, int> tapped_;
  WalkMap map_;
  std::string lastPage_, lastRoad_, note_;
  int samePage_ = 0;
  bool ringDecided_ = false;      // the call page in front was answered, turned away or left to ring
  std::deque<std::string> road_;  // what is left of the long road taken
  std::string roadName_;
  bool roadStepMayFail_ = false;  // the road's last line need not have held
  std::set<size_t> roadsTaken_;   // each long road once a walk
};

}  // namespace

void WalkMap::led(const std::string& from, const std::string& action, const std::string& to) {
  if (!from.empty() && !to.empty()) edges_[from][action] = to;
}

void WalkMap::untapped(const std::string& page, int count) { untapped_[page] = std::max(count, 0); }

std::string WalkMap::destination(const std::string& page, const std::string& action) const {
  auto p = edges_.find(page);
  if (p == edges_.end()) return "";
  auto a = p->second.find(action);
  return a == p->second.end() ? "" : a->second;
}

std::vector<std::string> WalkMap::roadsNearer(const std::string& page, const std::vector<std::string>& actions) const {
  const auto toUntapped = stepsToUntapped();
  const auto distance = [&](const std::string& p) {
    auto it = toUntapped.find(p);
    return it == toUntapped.end() ? std::numeric_limits<int>::max() : it->second;
  };
  // Only the roads of the shortest known way, each a step nearer.
  std::vector<std::string> out;
  int best = distance(page);
  for (const auto& a : actions) {
    const std::string to = destination(page, a);
    if (to.empty() || to == page) continue;
    const int d = distance(to);
    if (d > best || (d == best && out.empty())) continue;
    if (d < best) out.clear(), best = d;
    out.push_back(a);
  }
  return out;
}

std::map<std::string, int> WalkMap::stepsToUntapped() const {
  // Breadth first from every page with something untapped, along the known roads taken backwards.
  std::map<std::string, std::set<std::string>> into;  // page -> the pages a known road leads from to it
  for (const auto& [from, roads] : edges_)
    for (const auto& [action, to] : roads)
      if (to != from) into[to].insert(from);
  std::map<std::string, int> out;
  std::deque<std::string> queue;
  for (const auto& [page, count] : untapped_)
    if (count > 0) {
      out[page] = 0;
      queue.push_back(page);
    }
  while (!queue.empty()) {
    const std::string page = queue.front();
    queue.pop_front();
    auto it = into.find(page);
    if (it == into.end()) continue;
    for (const auto& from : it->second)
      if (out.emplace(from, out[page] + 1).second) queue.push_back(from);
  }
  return out;
}

namespace {

std::vector<std::string>& registryNames() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

PagesReached registryPagesReached(const Json::Value& pages, const std::set<std::string>& registry) {
  // One count for each registry name, however many namespaced classes bear it.
  std::map<std::string, int> firstSeen;
  for (const auto& p : safe::keys(pages)) {
    const size_t colons = p.rfind("::");
    const std::string bare = colons == std::string::npos ? p : p.substr(colons + 2);
    if (!registry.count(bare)) continue;
    const int step = safe::integer<int>(pages, p).value_or(0);
    auto [it, fresh] = firstSeen.emplace(bare, step);
    if (!fresh) it->second = std::min(it->second, step);
  }
  PagesReached out;
  for (const auto& [name, step] : firstSeen) {
    ++out.reached;
    out.lastNew = std::max(out.lastNew, step);
  }
  return out;
}

void setRegistry(std::vector<std::string> names) { registryNames() = std::move(names); }

// --- Options -----------------------------------------------------------------------------------------------------

bool takeRequest(std::vector<std::string>& args, Request& r, std::string& error) {
  std::vector<std::string> rest;
  bool outSeen = false;
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool ours = a == "--explore" || a == "--explore-run" || a == "--explore-replay" || a == "--explore-steps" ||
                      a == "--explore-expect" || a == "--explore-jobs" || a == "--explore-shorten";
    if (!ours && a != "--out") {
      rest.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) return error = a + " needs a value", false;
    const std::string v = args[++i];
    uint64_t n = 0;
    if (a == "--out") {
      outSeen = true;
      out = v;
    } else if (a == "--explore" || a == "--explore-run") {
      if (!wholeNumber(v, r.seed, UINT64_MAX - 1))
        return error = a + " wants a seed (a whole number), not \"" + v + "\"", false;
      r.mode = a == "--explore" ? Request::Mode::Supervise : Request::Mode::Run;
    } else if (a == "--explore-replay") {
      // Read now, before anything starts: a file that is missing, a folder or empty costs nothing.
      std::error_code ec;
      const std::optional<std::string> text = v.empty() ? std::nullopt : tv::readFile(v, &ec);
      if (!text)
        return error =
                   "--explore-replay wants a steps file" +
                   (v.empty() ? std::string()
                              : ": cannot read " + v + ": " +
                                    (ec == std::errc::is_a_directory ? std::string("it is a folder") : ec.message())),
               false;
      if (replayLines(*text).empty()) return error = "--explore-replay: " + v + " holds no steps", false;
      r.replayFile = v;
      r.mode = Request::Mode::Replay;
    } else if (a == "--explore-steps") {
      if (!wholeNumber(v, n, 100000) || n == 0) return error = "--explore-steps wants a number from 1 to 100000", false;
      r.steps = int(n);
    } else if (a == "--explore-jobs") {
      if (!wholeNumber(v, n, 64) || n == 0) return error = "--explore-jobs wants a number from 1 to 64", false;
      r.jobs = int(n);
    } else if (a == "--explore-shorten") {
      if (!wholeNumber(v, n, 10000)) return error = "--explore-shorten wants a number of replays", false;
      r.shortenRuns = int(n);
    } else {
      r.expect = v;
    }
  }
  if (r.mode == Request::Mode::None) {
    if (outSeen) rest.insert(rest.end(), {"--out", out});
    for (const char* only : {"--explore-steps", "--explore-expect", "--explore-jobs", "--explore-shorten"})
      for (size_t i = 0; i < args.size(); ++i)
        if (args[i] == only) return error = std::string(only) + " goes with --explore", false;
    args = rest;
    return true;
  }
  r.out = outSeen ? out : "";
  for (const auto& a : rest) r.debug |= a == "--debug";
  args = rest;
  return true;
}

// --- The fence ---------------------------------------------------------------------------------------------------

namespace {

// The tun device's request and flags (linux/if_tun.h, which clashes with net/if.h).
constexpr unsigned long kTunSetIff = _IOW('T', 202, int);
constexpr short kTunFlags = 0x0001 | 0x1000;  // IFF_TUN | IFF_NO_PI

bool setUp(const char* name, int fd, std::string& why) {
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, name, IFNAMSIZ - 1);
  if (ioctl(fd, SIOCGIFFLAGS, &ifr) < 0) return why = std::string("no interface ") + name, false;
  ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
  if (ioctl(fd, SIOCSIFFLAGS, &ifr) < 0) return why = std::string("cannot bring ") + name + " up", false;
  return true;
}

}  // namespace

Fence fenceNetwork() {
  Fence f;
  // A network namespace of our own (and a user namespace when we may not make one alone).
  if (unshare(CLONE_NEWNET) != 0) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
      return f.why = std::string("no network namespace: ") + std::strerror(errno), f;
    writeText("/proc/self/setgroups", "deny");
    writeText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n");
    writeText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n");
  }
  const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return f.why = "no socket in the namespace", f;
  std::string why;
  if (!setUp("lo", sock, why)) {
    close(sock);
    return f.why = why, f;
  }
  // The trap: a tun device that every other destination is routed to, whose packets the drive reads.
  const int tun = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (tun < 0) {
    close(sock);
    return f.why = std::string("no tun device: ") + std::strerror(errno), f;
  }
  ifreq ifr{};
  ifr.ifr_flags = kTunFlags;
  std::strncpy(ifr.ifr_name, "tvtrap0", IFNAMSIZ - 1);
  if (ioctl(tun, kTunSetIff, &ifr) < 0) {
    close(tun);
    close(sock);
    return f.why = std::string("no tun interface: ") + std::strerror(errno), f;
  }
  ifreq addr{};
  std::strncpy(addr.ifr_name, "tvtrap0", IFNAMSIZ - 1);
  auto* sin = reinterpret_cast<sockaddr_in*>(&addr.ifr_addr);
  sin->sin_family = AF_INET;
  inet_pton(AF_INET, "192.0.2.1", &sin->sin_addr);  // a documentation address: it stands for nothing real
  const bool addressed = ioctl(sock, SIOCSIFADDR, &addr) == 0;
  if (!addressed || !setUp("tvtrap0", sock, why)) {
    close(tun);
    close(sock);
    return f.why = addressed ? why : "cannot address the trap", f;
  }
  rtentry route{};
  auto* dst = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
  dst->sin_family = AF_INET;
  auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
  mask->sin_family = AF_INET;
  char dev[] = "tvtrap0";
  route.rt_dev = dev;
  route.rt_flags = RTF_UP;
  if (ioctl(sock, SIOCADDRT, &route) < 0) {
    close(tun);
    close(sock);
    return f.why = std::string("no route into the trap: ") + std::strerror(errno), f;
  }
  close(sock);
  // IPv6 has no route at all here: whatever tries it is refused at once.
  f.on = true;
  f.trap = tun;
  return f;
}

namespace {
// A name server question's name (" asking for example.com"), else nothing.
std::string dnsQuestion(const uint8_t* d, size_t n) {
  if (n < 13 || (d[2] & 0x80) != 0 || ((d[4] << 8) | d[5]) == 0) return "";
  std::string name;
  for (size_t i = 12; i < n && d[i] != 0 && name.size() < 255;) {
    const size_t len = d[i];
    if (len > 63 || i + 1 + len > n) return "";
    if (!name.empty()) name += '.';
    for (size_t k = 0; k < len; ++k) {
      const char c = char(d[i + 1 + k]);
      name += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    }
    i += 1 + len;
  }
  return name.empty() ? "" : " asking for " + name;
}
}  // namespace

std::string describePacket(const uint8_t* p, size_t n) {
  if (n < 1) return "";
  char addr[INET6_ADDRSTRLEN] = "";
  const auto proto = [](int protocol) -> std::string {
    return protocol == 6    ? "TCP"
           : protocol == 17 ? "UDP"
           : protocol == 1  ? "ICMP"
                            : "IP protocol " + std::to_string(protocol);
  };
  if ((p[0] >> 4) == 4 && n >= 20) {
    const size_t header = size_t(p[0] & 0x0F) * 4;
    const int protocol = p[9];
    inet_ntop(AF_INET, p + 16, addr, sizeof addr);
    std::string out = proto(protocol) + " " + addr;
    if ((protocol == 6 || protocol == 17) && n >= header + 4)
      out += ":" + std::to_string((p[header + 2] << 8) | p[header + 3]);
    if (protocol == 17 && n >= header + 8) out += dnsQuestion(p + header + 8, n - header - 8);
    return out;
  }
  if ((p[0] >> 4) == 6 && n >= 40) {
    const int next = p[6];
    // The kernel's own neighbour and listener talk on the link is no traffic of the application's.
    if (next == 58 && n >= 41 && (p[40] == 133 || p[40] == 135 || p[40] == 136 || p[40] == 143)) return "";
    inet_ntop(AF_INET6, p + 24, addr, sizeof addr);
    std::string out = proto(next) + " [" + addr + "]";
    if ((next == 6 || next == 17) && n >= 44) out += ":" + std::to_string((p[42] << 8) | p[43]);
    return out;
  }
  return "";
}

std::vector<std::string> drainFence(Fence& fence) {
  std::vector<std::string> out;
  if (fence.trap < 0) return out;
  uint8_t buf[2048];
  for (int i = 0; i < 1000; ++i) {
    const ssize_t n = read(fence.trap, buf, sizeof buf);
    if (n <= 0) break;
    const std::string d = describePacket(buf, size_t(n));
    if (!d.empty() && std::find(out.begin(), out.end(), d) == out.end()) out.push_back(d);
  }
  return out;
}

// --- The drive -----------------------------------------------------------------------------------------------------

namespace {

struct FailureRecord {
  Checker::Seen seen;
  int step = 0;
  std::string dir;
};

std::string header(const Request& r, const std::string& what) {
  std::string h = commentOf(what);
  h += "# Replay: tollivane_demo --explore-replay THIS_FILE" + std::string(r.debug ? " --debug" : "") +
       " (each step is followed by " + std::to_string(int(r.settleSeconds)) +
       " s on the main loop and the checks; as a plain --steps file it runs without them)\n";
  return h;
}

}  // namespace

std::string commentOf(const std::string& text) {
  std::string out = "# ";
  for (char c : text) {
    if (c == '\r') continue;
    out += c;
    if (c == '\n') out += "# ";
  }
  return out + "\n";
}

int drive(const Request& r, const steps::StepsHooks& hooks, Fence& fence) {
  auto& loop = tv::RunLoop::main();
  const std::string out = r.out;
  std::error_code ec;
  fs::create_directories(out, ec);
  tv::setRecordsMissingStrings(true);
  LoopWatch watch(out + "/hang.txt");
  Checker checker(hooks, fence, watch, out);
  steps::StepsRunner runner(out, hooks);
  const auto started = std::chrono::steady_clock::now();

  // The steps to take: chosen one by one (a walk), or read from the file (a replay).
  std::vector<std::string> lines;
  std::vector<std::string> given;
  if (r.mode == Request::Mode::Replay) {
    // Read before the world started (takeRequest) too; gone or emptied since, the log says which.
    std::error_code ec;
    const std::optional<std::string> text = tv::readFile(r.replayFile, &ec);
    if (text) given = replayLines(*text);
    if (given.empty()) {
      const std::string why = text ? "holds no steps" : "cannot be read: " + ec.message();
      std::fprintf(stderr, "explore: %s %s\n", r.replayFile.c_str(), why.c_str());
      return 2;
    }
  }
  // The drive's own files are written on the main loop: their time is its own work, not the page's.
  std::ofstream log(out + "/steps.log", std::ios::trunc);
  const auto logLine = [&](const std::string& text) {
    LoopWatch::Own own(watch);
    log << text;
    log.flush();
  };
  logLine(header(r, r.mode == Request::Mode::Replay ? "A replay of " + r.replayFile
                                                    : "The explorer's walk, seed " + std::to_string(r.seed)));
  Chooser chooser(r.seed, ck::readStringTable(NSBundle::mainBundle().bundlePath(), tv::Environment::language()));
  std::deque<ck::Shot> recent;  // the last shots, written out beside a failure
  std::vector<FailureRecord> failures;
  std::map<std::string, int> firstSeen;  // page -> the step it was first seen at
  int held = 0, notHeld = 0;
  Sight sight;
  // What the walk reached, for the supervisor's summary: written after every step, so a walk the application
  // itself ends (or a crash) still leaves it.
  const auto writeResult = [&] {
    LoopWatch::Own own(watch);
    Json::Value result(Json::objectValue);
    result["seed"] = Json::UInt64(r.seed);
    result["steps"] = Json::Int(lines.size());
    result["held"] = held;
    result["notHeld"] = notHeld;
    result["seconds"] = std::round(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    result["fence"] = fence.on ? "on" : "off: " + fence.why;
    Json::Value pages(Json::objectValue);
    for (const auto& [p, step] : firstSeen) pages[p] = step;
    result["pages"] = pages;
    Json::Value registry(Json::arrayValue);
    for (const auto& n : registryNames()) registry.append(n);
    result["registry"] = registry;
    Json::Value fails(Json::arrayValue);
    for (const auto& f : failures) {
      Json::Value v;
      v["check"] = f.seen.failure.check;
      v["signature"] = f.seen.signature;
      v["page"] = f.seen.page;
      v["detail"] = f.seen.failure.detail;
      v["step"] = f.step;
      v["dir"] = f.dir;
      fails.append(v);
    }
    result["failures"] = fails;
    writeText(out + "/explore-result.json", jsonText(result) + "\n");
  };
  const size_t total = r.mode == Request::Mode::Replay ? given.size() : size_t(r.steps) + 1;
  bool expectedFailed = false;
  for (size_t i = 0; i < total && failures.size() < kMaxFailures; ++i) {
    if (loop.driversInterrupted()) break;  // an ending signal: the walk ends with what it found
    std::string line = r.mode == Request::Mode::Replay ? given[i] : i == 0 ? kHomeLine : chooser.next(sight, int(i));
    std::vector<steps::Step> parsed;
    std::string error;
    if (!steps::parseSteps(line, parsed, error) || parsed.size() != 1) {
      std::fprintf(stderr, "explore: step %zu does not read: %s (%s)\n", i, line.c_str(), error.c_str());
      return 2;
    }
    lines.push_back(line);
    if (r.mode != Request::Mode::Replay && i > 0) logLine(commentOf(chooser.note()));
    logLine(line + "\n");
    watch.at(line);
    std::string reason;
    const int notHeldBefore = notHeld;
    if (runner.runStep(parsed[0], reason)) {
      ++held;
    } else {
      ++notHeld;
      logLine("#   did not hold: " + reason + "\n");
      if (i == 0 && r.mode != Request::Mode::Replay) {
        std::fprintf(stderr, "explore: the home screen did not show: %s\n", reason.c_str());
        writeOwnFile(watch, out + "/start-failed.txt", reason + "\n");
        return 3;
      }
    }
    loop.runFor(int64_t(r.settleSeconds * 1e6));
    ck::Shot shot = checker.take();
    shot.name = "step-" + std::to_string(i);
    shot.tree["step"] = line;  // what a busy panel that came up with it was asked by
    sight.held = notHeldBefore == notHeld;
    sight.page = placeOf(shot);
    sight.deviceOrientation = safe::text(shot.tree, "deviceOrientation").value_or("portrait");
    sight.busy = !ck::busySightOf(shot).shown.empty();
    sight.dialog = safe::objectForKey(shot.tree, "popups").size() > 0;
    const std::string& page = sight.page;
    if (!page.empty() && !firstSeen.count(page)) firstSeen[page] = int(i);
    for (auto& seen : checker.check(shot)) {
      FailureRecord f{seen, int(i), ""};
      LoopWatch::Own own(watch);
      const bool wanted =
          !r.expect.empty() && (r.expect == seen.signature || r.expect == seen.failure.check ||
                                std::find(seen.causes.begin(), seen.causes.end(), r.expect) != seen.causes.end());
      std::fprintf(stderr, "explore: step %zu (%s): check %s failed: %s\n", i, line.c_str(), seen.signature.c_str(),
                   seen.failure.detail.c_str());
      log << "#   check " << seen.signature << " failed: " << seen.failure.detail << "\n";
      log.flush();
      if (r.mode == Request::Mode::Run) {
        f.dir = out + "/failure-" + std::to_string(failures.size() + 1);
        fs::create_directories(f.dir, ec);
        writeText(f.dir + "/replay.steps",
                  header(r, "Check " + seen.signature + " failed at step " + std::to_string(i) + " of seed " +
                                std::to_string(r.seed) + ": " + seen.failure.detail) +
                      joinLines(lines));
        writeText(f.dir + "/check.txt", seen.signature + "\n" + seen.failure.detail + "\n");
        if (!recent.empty()) writeShot(recent.back(), f.dir, "before");
        writeShot(shot, f.dir, "after");
      }
      failures.push_back(f);
      expectedFailed |= wanted;
    }
    writeResult();
    if (expectedFailed) break;
    recent.push_back(std::move(shot));
    while (recent.size() > 2) recent.pop_front();
  }

  writeResult();
  tv::setRecordsMissingStrings(false);
  if (r.mode == Request::Mode::Replay) return expectedFailed || (r.expect.empty() && !failures.empty()) ? 1 : 0;
  return failures.empty() ? 0 : 1;
}

// --- Shortening ------------------------------------------------------------------------------------------------------

std::vector<std::string> shorten(
    const std::vector<std::string>& lines,
    const std::function<std::vector<bool>(const std::vector<std::vector<std::string>>&)>& stillFail, int runs) {
  if (lines.size() <= 2 || runs <= 0) return lines;
  const std::string first = lines.front();
  std::vector<std::string> rest(lines.begin() + 1, lines.end());
  const auto with = [&](const std::vector<std::string>& body) {
    std::vector<std::string> all{first};
    all.insert(all.end(), body.begin(), body.end());
    return all;
  };
  // The failing step is the last one: what comes after it cannot matter, so only the steps before it are cut.
  size_t chunks = 2;
  while (runs > 0 && rest.size() >= 2) {
    const std::string last = rest.back();
    std::vector<std::string> body(rest.begin(), rest.end() - 1);
    if (body.empty()) break;
    chunks = std::min(chunks, body.size());
    // Candidates: the body without one chunk, each.
    std::vector<std::vector<std::string>> candidates;
    std::vector<std::vector<std::string>> bodies;
    for (size_t c = 0; c < chunks; ++c) {
      const size_t from = body.size() * c / chunks, to = body.size() * (c + 1) / chunks;
      std::vector<std::string> kept(body.begin(), body.begin() + long(from));
      kept.insert(kept.end(), body.begin() + long(to), body.end());
      kept.push_back(last);
      bodies.push_back(kept);
      candidates.push_back(with(kept));
    }
    if (int(candidates.size()) > runs) candidates.resize(size_t(runs)), bodies.resize(size_t(runs));
    runs -= int(candidates.size());
    const std::vector<bool> fails = stillFail(candidates);
    size_t winner = candidates.size();
    for (size_t c = 0; c < candidates.size() && c < fails.size(); ++c)
      if (fails[c]) {
        winner = c;
        break;
      }
    if (winner < candidates.size()) {
      rest = bodies[winner];
      chunks = std::max<size_t>(chunks - 1, 2);
    } else if (chunks >= body.size()) {
      break;  // no single step can go
    } else {
      chunks = std::min(chunks * 2, body.size());
    }
  }
  return with(rest);
}

// --- The supervisor ------------------------------------------------------------------------------------------------

namespace {

struct Child {
  pid_t pid = -1;
  std::chrono::steady_clock::time_point deadline;
  std::string dir;
  int status = -1;  // as a shell gives it: the exit status, 128 + a signal, 124 for the time limit
};

// An ending signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, the others of kEndingSignals) to the supervisor: its walks and
// replays end with it (they run in process groups of their own, which a terminal's or a test runner's signal does not
// reach). The handler only records the signal; one found ignored stays so as keptIgnored says (nohup's SIGHUP).
volatile sig_atomic_t g_supervisorEnd = 0;
extern "C" void onSupervisorEnd(int sig) { g_supervisorEnd = sig; }
constexpr auto kEndGrace = std::chrono::seconds(5);  // a child's own clean end, before it is killed
using tv::kEndingSignals;

struct EndingSignals {
  struct sigaction old[std::size(kEndingSignals)]{};
  EndingSignals() {
    g_supervisorEnd = 0;
    struct sigaction a {};
    a.sa_handler = onSupervisorEnd;
    sigemptyset(&a.sa_mask);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      sigaction(kEndingSignals[i], &a, &old[i]);
      if (old[i].sa_handler == SIG_IGN && tv::keptIgnored(kEndingSignals[i]))
        sigaction(kEndingSignals[i], &old[i], nullptr);
    }
  }
  ~EndingSignals() {
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &old[i], nullptr);
  }
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;
};

std::string todayAtOne() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%dT13:00:00", &utc);
  return b;
}

// Starts `program` with `args`, its output to files in `dir`, in a process group of its own.
Child start(const std::string& program, const std::vector<std::string>& args, const std::string& dir, double seconds) {
  Child c;
  c.dir = dir;
  std::error_code ec;
  fs::create_directories(dir, ec);
  c.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(seconds * 1000));
  if (g_supervisorEnd) return c;  // ending: nothing new starts
  const std::string outFile = dir + "/stdout.txt", errFile = dir + "/stderr.txt";
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // A supervisor that is killed outright takes its child with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(128 + SIGTERM);
    setpgid(0, 0);
    const int o = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (o >= 0) dup2(o, STDOUT_FILENO);
    if (e >= 0) dup2(e, STDERR_FILENO);
    setenv("TZ", "UTC", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  c.pid = pid;
  if (pid > 0) setpgid(pid, pid);
  return c;
}

// Waits for every child, ending each that outlives its deadline (its process group, which it made itself). When
// the supervisor is told to end, each child is asked to end (SIGTERM to its group) and killed after kEndGrace.
void finish(std::vector<Child>& children) {
  size_t left = 0;
  for (auto& c : children) left += c.pid > 0;
  bool asked = false;
  std::chrono::steady_clock::time_point killAt;
  while (left > 0) {
    if (g_supervisorEnd && !asked) {
      asked = true;
      killAt = std::chrono::steady_clock::now() + kEndGrace;
      for (auto& c : children)
        if (c.pid > 0 && c.status < 0) {
          kill(-c.pid, SIGTERM);
          c.deadline = std::min(c.deadline, killAt);
        }
    }
    for (auto& c : children) {
      if (c.pid <= 0 || c.status >= 0) continue;
      int st = 0;
      const pid_t got = waitpid(c.pid, &st, WNOHANG);
      if (got == c.pid) {
        c.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : 1;
        if (std::chrono::steady_clock::now() > c.deadline && WIFSIGNALED(st)) c.status = 124;
        --left;
        kill(-c.pid, SIGKILL);  // what it started and left behind
      } else if (std::chrono::steady_clock::now() > c.deadline) {
        kill(-c.pid, SIGKILL);
      }
    }
    if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// What a child printed: the terminal's two files and the library log the demo keeps in its run folder.
std::string printedBy(const Child& c) {
  return readText(c.dir + "/stdout.txt") + readText(c.dir + "/stderr.txt") + readText(c.dir + "/library.log");
}

std::vector<std::string> childArgs(const Request& r, const std::vector<std::string>& demoArgs, const std::string& dir) {
  std::vector<std::string> a = demoArgs;
  bool phoneTime = false;
  for (const auto& x : a) phoneTime |= x == "--phone-time";
  if (std::find(a.begin(), a.end(), "--headless") == a.end()) a.push_back("--headless");
  if (!phoneTime) a.insert(a.end(), {"--phone-time", todayAtOne()});
  a.insert(a.end(), {"--first-screen", dir + "/first_screen.png"});
  (void)r;
  return a;
}

std::vector<std::string> stepLines(const std::string& file) { return replayLines(readText(file)); }

}  // namespace

int supervise(const Request& r, const std::string& program, const std::vector<std::string>& demoArgs) {
  // The folder named, else a fresh one: two supervisors of one seed never share a folder.
  std::error_code ec;
  std::string out = r.out;
  if (out.empty()) {
    out = (fs::temp_directory_path(ec) / ("tollivane-explore-" + std::to_string(r.seed) + "-XXXXXX")).string();
    if (!::mkdtemp(out.data())) {
      std::fprintf(stderr, "tollivane_demo: cannot make a folder for the walk in %s\n",
                   fs::temp_directory_path(ec).c_str());
      return 1;
    }
  }
  fs::create_directories(out, ec);
  std::printf("explore         seed %llu, %d steps; run folder %s\n", static_cast<unsigned long long>(r.seed), r.steps,
              out.c_str());
  std::fflush(stdout);
  const auto started = std::chrono::steady_clock::now();
  const std::string walkDir = out + "/walk";
  std::vector<std::string> args = childArgs(r, demoArgs, walkDir);
  args.insert(args.end(),
              {"--explore-run", std::to_string(r.seed), "--explore-steps", std::to_string(r.steps), "--out", walkDir});
  const EndingSignals ending;
  const auto endedBySignal = [&] {
    if (!g_supervisorEnd) return false;
    std::printf("explore         ended by %s; its walks ended with it\n", strsignal(g_supervisorEnd));
    std::fflush(stdout);
    return true;
  };
  std::vector<Child> walk{start(program, args, walkDir, 120 + 30.0 * r.steps)};
  finish(walk);
  if (endedBySignal()) return 128 + g_supervisorEnd;
  const Json::Value result = parseJson(readText(walkDir + "/explore-result.json"));
  const std::string printed = printedBy(walk[0]);
  // What the walk found, and what ended it when it did not end by itself.
  struct Found {
    std::string signature, check, detail, dir;
    int step = -1;
  };
  std::vector<Found> found;
  for (const auto& f : safe::elements(safe::objectForKey(result, "failures")))
    found.push_back({safe::text(f, "signature").value_or(""), safe::text(f, "check").value_or(""),
                     safe::text(f, "detail").value_or(""), safe::text(f, "dir").value_or(""),
                     safe::integer<int>(f, "step").value_or(-1)});
  const int walkStatus = walk[0].status == 1 && !found.empty() ? 0 : walk[0].status;
  for (const auto& f : ck::processEnd(walkStatus, printed)) {
    // The walk's own log holds every step up to the end.
    Found p{"process", "process", f.detail, out + "/failure-process-" + std::to_string(found.size() + 1), -1};
    if (walk[0].status == 3 && printed.find("main loop did not answer") != std::string::npos)
      p.signature = p.check = "loop";
    fs::create_directories(p.dir, ec);
    std::vector<std::string> lines = stepLines(walkDir + "/steps.log");
    p.step = int(lines.size()) - 1;
    writeText(p.dir + "/replay.steps", header(r, "Check " + p.signature + " failed at the end of seed " +
                                                     std::to_string(r.seed) + ": " + f.detail) +
                                           joinLines(lines));
    writeText(p.dir + "/check.txt", p.signature + "\n" + f.detail + "\n");
    found.push_back(p);
  }
  // Each failure shortened by replays in fresh processes, side by side.
  int replayCount = 0;
  for (auto& f : found) {
    const std::string full = f.dir + "/replay.steps";
    const std::vector<std::string> lines = stepLines(full);
    const std::string signature = f.signature;
    const auto stillFail = [&](const std::vector<std::vector<std::string>>& candidates) {
      std::vector<bool> fails(candidates.size(), false);
      for (size_t from = 0; from < candidates.size(); from += size_t(r.jobs)) {
        std::vector<Child> batch;
        const size_t to = std::min(candidates.size(), from + size_t(r.jobs));
        for (size_t c = from; c < to; ++c) {
          const std::string dir = f.dir + "/replays/" + std::to_string(++replayCount);
          fs::create_directories(dir, ec);
          writeText(dir + "/candidate.steps",
                    header(r, "A candidate while shortening " + signature) + joinLines(candidates[c]));
          std::vector<std::string> a = childArgs(r, demoArgs, dir);
          a.insert(a.end(),
                   {"--explore-replay", dir + "/candidate.steps", "--explore-expect", signature, "--out", dir});
          batch.push_back(start(program, a, dir, 120 + 30.0 * candidates[c].size()));
        }
        finish(batch);
        for (size_t c = from; c < to; ++c) {
          const Child& ch = batch[c - from];
          if (f.check == "process" || f.check == "loop")
            fails[c] = !ck::processEnd(ch.status == 1 ? 0 : ch.status, printedBy(ch)).empty() &&
                       (f.check != "loop" || printedBy(ch).find("main loop did not answer") != std::string::npos);
          else
            fails[c] = ch.status == 1;
          std::error_code e2;
          if (!fails[c]) fs::remove_all(ch.dir, e2);
        }
      }
      return fails;
    };
    if (r.shortenRuns <= 0 || lines.size() <= 2) continue;
    // It must fail again as it stands before it can be shortened.
    const bool again = stillFail({lines})[0];
    if (g_supervisorEnd) break;
    if (!again) {
      writeText(f.dir + "/replay-note.txt", "the full steps did not fail again in a fresh process\n");
      continue;
    }
    const std::vector<std::string> shortest = shorten(lines, stillFail, r.shortenRuns);
    if (g_supervisorEnd) break;
    writeText(f.dir + "/replay-short.steps",
              header(r, "Check " + signature + " (seed " + std::to_string(r.seed) + "), shortened to " +
                            std::to_string(shortest.size()) + " steps: " + f.detail) +
                  joinLines(shortest));
  }
  if (endedBySignal()) return 128 + g_supervisorEnd;
  // The summary.
  const Json::Value pages = safe::objectForKey(result, "pages");
  std::set<std::string> registry;
  for (const auto& n : safe::elements(safe::objectForKey(result, "registry")))
    registry.insert(safe::text(n).value_or(""));
  const auto [reached, lastNew] = registryPagesReached(pages, registry);
  std::printf("explore         seed %llu: %d steps (%d did not hold) in %.0f s, fence %s\n",
              static_cast<unsigned long long>(r.seed), safe::integer<int>(result, "steps").value_or(0),
              safe::integer<int>(result, "notHeld").value_or(0),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
              safe::text(result, "fence").value_or("unknown").c_str());
  std::printf("pages           %d of the %zu in the registry reached; the last first reached at step %d\n", reached,
              registry.size(), lastNew);
  for (const auto& f : found) {
    const std::string shortFile = f.dir + "/replay-short.steps";
    const bool shortened = fs::exists(shortFile);
    std::printf("failure         %s at step %d: %s\n                replay %s%s\n", f.signature.c_str(), f.step,
                f.detail.c_str(), shortened ? shortFile.c_str() : (f.dir + "/replay.steps").c_str(),
                shortened ? (" (" + std::to_string(stepLines(shortFile).size()) + " steps)").c_str() : "");
  }
  if (found.empty()) std::printf("failures        none\n");
  std::fflush(stdout);
  return found.empty() ? 0 : 1;
}

}  // namespace explore
