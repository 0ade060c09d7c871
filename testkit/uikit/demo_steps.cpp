#include "testkit/uikit/demo_steps.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/foundation/safe_json.h"
#include "testkit/uikit/layout_checks.h"
#include "testkit/uikit/shot_checks.h"

namespace tk {

namespace {
void flatten(const Json::Value& v, std::vector<Json::Value>& out) {
  out.push_back(v);
  for (const auto& s : safe::elements(safe::objectForKey(v, "subviews"))) flatten(s, out);
}

// The phone's clock of a journey: the time its caller named with --phone-time, else 13:00 of today's UTC date. The
// world dates its records back from that moment and lays out "today" at fixed times of day (recordings after
// midnight), so a fixed afternoon start keeps them where the scripts expect whenever the suite runs.
std::string journeyPhoneTime(const std::string& extraArgs) {
  const std::string option = "--phone-time ";
  const size_t at = extraArgs.find(option);
  if (at != std::string::npos) {
    const size_t from = at + option.size(), end = extraArgs.find(' ', from);
    return extraArgs.substr(from, end == std::string::npos ? std::string::npos : end - from);
  }
  return utcToday() + "T13:00:00";
}

// The TMPDIR the process was started with, read before main: a test that points TMPDIR elsewhere for a while (its
// children's folders) still shares the slots with every other test program of the run.
const std::string g_startTemp = [] {
  const char* t = std::getenv("TMPDIR");
  return std::string(t && *t ? t : "/tmp");
}();

// Each journey starts a whole simulated world and the application; a test run that starts many of them at once
// (ctest's parallel jobs, the whole-program pass) loads the machine until the scripts' limits no longer hold.
// At most a third of the machine's cores' worth of journeys run at a time, across processes: each holds the
// lock of one slot file while it runs. A journey that waits longer than its share gives up waiting and runs.
class JourneySlot {
 public:
  JourneySlot() {
    const unsigned slots = std::max(2u, std::thread::hardware_concurrency() / 3);
    const std::string dir = journeySlotsFolder();
    (void)mkdir(dir.c_str(), 0700);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    for (;;) {
      for (unsigned i = 0; i < slots; ++i) {
        const std::string path = dir + "/slot-" + std::to_string(i);
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
          fd_ = fd;
          return;
        }
        close(fd);
      }
      if (std::chrono::steady_clock::now() > giveUp) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  ~JourneySlot() {
    if (fd_ >= 0) close(fd_);  // closing the file releases its lock
  }
  JourneySlot(const JourneySlot&) = delete;
  JourneySlot& operator=(const JourneySlot&) = delete;

 private:
  int fd_ = -1;
};
}  // namespace

std::string journeySlotsFolder() { return g_startTemp + "/tollivane-journey-slots-" + std::to_string(getuid()); }

namespace {
DemoRun runDemo(const std::string& program, const std::string& steps, const std::string& outDir,
                const std::string& display, const std::string& extraArgs, int timeoutSeconds) {
  DemoRun run;
  run.shots = outDir + "/shots";
  run.phoneTime = journeyPhoneTime(extraArgs);
  const std::string clock =
      extraArgs.find("--phone-time ") == std::string::npos ? " --phone-time " + run.phoneTime : "";
  const std::string out = outDir + "/stdout.txt", err = outDir + "/stderr.txt";
#if defined(__SANITIZE_THREAD__)
  // The ThreadSanitizer build runs the application several times slower: the script's limits stretch with it.
  const std::string patience = "TOLLIVANE_STEPS_PATIENCE=3 ";
  timeoutSeconds *= 3;
#else
  const std::string patience;
#endif
  // The phone keeps UTC, so the times the scripts name are the phone clock's own.
  const std::string screen = display.empty() ? " --headless " : " ";
  // Its temporary folders (its sandbox and key folder) in the journey's: a run the limit ends leaves none behind.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER TMPDIR='" + outDir + "' " +
                              (display.empty() ? std::string() : "DISPLAY=" + display + " ") + "TZ=UTC " + patience +
                              "timeout " + std::to_string(timeoutSeconds) + " '" + program + "'" + screen + extraArgs +
                              clock + " --steps '" + steps + "' --out '" + run.shots + "' > '" + out + "' 2> '" + err +
                              "'";
  int status;
  {
    JourneySlot slot;
    status = std::system(command.c_str());
  }
  run.exitedZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.printed = readFileText(out) + readFileText(err);
  run.lookFailures = shotLookFailures(run.shots);
  // In the hostile world a reply's value may be any type or a 2,000-character text, and a journey there may fail
  // its checks: what it must do is end with the steps driver's own verdict. Its shots' look is not held.
  if (extraArgs.find("--hostile ") == std::string::npos) {
    EXPECT_EQ(run.lookFailures, "") << "shots of " << steps << " that fail the look checks";
  }
  return run;
}
}  // namespace

ProgramRun runWithoutDisplay(const std::string& program, const std::string& args, const std::string& dir,
                             int timeoutSeconds) {
  const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
  // Its temporary folders in `dir` too: a fresh run folder it leaves (--print-world's clips), or one a run the
  // limit ended could not remove, goes with the test's.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER TMPDIR='" + dir + "' timeout " +
                              std::to_string(timeoutSeconds) + " '" + program + "' " + args + " > '" + out + "' 2> '" +
                              err + "'";
  const int status = std::system(command.c_str());
  ProgramRun r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readFileText(out);
  r.err = readFileText(err);
  return r;
}

bool DemoRun::windowed() const {
  // The host says so in the library log, where the program's own diagnostics go.
  const std::string log = readFileText(shots + "/library.log");
  return !log.empty() && log.find("tollivane: running headless") == std::string::npos;
}

DemoRun runDemoSteps(const std::string& program, const std::string& steps, const std::string& outDir,
                     const std::string& extraArgs, int timeoutSeconds) {
  return runDemo(program, steps, outDir, "", extraArgs, timeoutSeconds);
}

DemoRun runDemoStepsWindowed(const std::string& program, const std::string& steps, const std::string& outDir,
                             const std::string& display, const std::string& extraArgs, int timeoutSeconds) {
  return runDemo(program, steps, outDir, display, extraArgs, timeoutSeconds);
}

std::string shotLookFailures(const std::string& shotsDir) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(shotsDir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() == ".json" && fs::exists(fs::path(p).replace_extension(".png")))
      names.push_back(p.stem().string());
  }
  std::sort(names.begin(), names.end());
  std::string lines;
  for (const auto& name : names) {
    const checks::Shot shot = checks::loadShot(shotsDir, name);
    for (const auto& found : {checks::cutLabels(shot), checks::textOverPictures(shot), checks::layoutFailures(shot)})
      for (const auto& f : found) lines += name + ": " + f.check + ": " + f.detail + "\n";
  }
  return lines;
}

std::string utcToday() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char b[16];
  std::strftime(b, sizeof b, "%Y-%m-%d", &utc);
  return b;
}

std::string phoneClockText(const DemoRun& run, long offsetSeconds) {
  std::tm tm{};
  if (!strptime(run.phoneTime.c_str(), "%Y-%m-%dT%H:%M", &tm)) return "";
  const std::time_t t = timegm(&tm) + offsetSeconds;
  std::tm at{};
  gmtime_r(&t, &at);
  char b[16];
  std::strftime(b, sizeof b, "%H:%M:%S", &at);
  return b;
}

std::string readFileText(const std::string& path) {
  std::ifstream f(path);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::vector<Json::Value> shotViews(const std::string& shotJson) {
  // The shot's view tree, as the steps driver wrote it: each view two levels below its parent.
  safe::ParseRules rules;
  rules.maxBytes = 256 << 20;
  rules.maxDepth = 1000;
  std::ifstream f(shotJson, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const Json::Value tree = safe::parse(text, rules).value_or(Json::Value());
  std::vector<Json::Value> out;
  if (tree.isNull()) return out;
  for (const auto& w : safe::elements(safe::objectForKey(tree, "windows"))) flatten(w, out);
  return out;
}

bool shotShows(const std::string& shotJson, const std::string& text) {
  for (const auto& v : shotViews(shotJson))
    if (safe::text(v, "text") == text) return true;
  return false;
}

bool shotShowsPrefix(const std::string& shotJson, const std::string& prefix) {
  for (const auto& v : shotViews(shotJson))
    if (safe::text(v, "text").value_or("").rfind(prefix, 0) == 0) return true;
  return false;
}

long shotCountClass(const std::string& shotJson, const std::string& cls) {
  long n = 0;
  for (const auto& v : shotViews(shotJson)) n += safe::text(v, "class") == cls;
  return n;
}

bool shotHasVideo(const std::string& shotJson) {
  for (const auto& v : shotViews(shotJson))
    if (safe::boolean(v, "video").value_or(false)) return true;
  return false;
}

bool shotHasIdentifier(const std::string& shotJson, const std::string& id) {
  for (const auto& v : shotViews(shotJson))
    if (safe::text(v, "accessibilityIdentifier") == id) return true;
  return false;
}

Json::Value shotView(const std::string& shotJson, const std::string& id) {
  for (const auto& v : shotViews(shotJson))
    if (safe::text(v, "accessibilityIdentifier").value_or("") == id) return v;
  return Json::Value();
}

int shotPage(const std::string& shotJson, const std::string& scrollId) {
  const Json::Value v = shotView(shotJson, scrollId);
  const double width = safe::number(safe::at(v, "frame", 2)).value_or(0);
  if (v.isNull() || !(width > 0) || !safe::objectForKey(v, "contentOffset").isArray()) return 0;
  return int(std::lround(safe::number(safe::at(v, "contentOffset", 0)).value_or(0) / width)) + 1;
}

Json::Value parseJsonText(const std::string& text) {
  safe::ParseRules rules;
  rules.maxBytes = 256 << 20;
  rules.maxDepth = 1000;
  return safe::parse(text, rules).value_or(Json::Value());
}

namespace {
// Pictures and clips are compared at this size, small enough that scaling and colour conversion differences
// fade and large enough that the name drawn in each clip still tells the devices apart.
constexpr int kCompareW = 96, kCompareH = 54;
constexpr size_t kCompareBytes = size_t(kCompareW) * kCompareH * 3;
// A picture showing a clip frame stays within this mean difference of it; one of a moving clip seconds later
// differs from the first by more than the second.
constexpr double kMatchesClip = 16, kMoved = 1.5;

// Every frame of `input` as RGB at the compare size, decoded by ffmpeg (`format` names a raw stream's format).
std::vector<std::vector<uint8_t>> rgbFrames(const std::string& input, const std::string& format) {
  const std::string command = "ffmpeg -nostdin -v error " + (format.empty() ? "" : "-f " + format + " ") + "-i '" +
                              input + "' -vf scale=" + std::to_string(kCompareW) + ":" + std::to_string(kCompareH) +
                              ":flags=area -pix_fmt rgb24 -f rawvideo - 2>/dev/null";
  std::vector<std::vector<uint8_t>> frames;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return frames;
  std::vector<uint8_t> frame(kCompareBytes);
  while (std::fread(frame.data(), 1, frame.size(), p) == frame.size()) frames.push_back(frame);
  pclose(p);
  return frames;
}

const std::vector<std::vector<uint8_t>>& clipFrames(const std::string& clip) {
  static std::mutex mu;
  static std::map<std::string, std::vector<std::vector<uint8_t>>> cache;
  std::lock_guard<std::mutex> lk(mu);
  auto it = cache.find(clip);
  if (it == cache.end()) {
    const auto ext = std::filesystem::path(clip).extension();
    it = cache.emplace(clip, rgbFrames(clip, ext == ".h265" ? "hevc" : ext == ".h264" ? "h264" : "")).first;
  }
  return it->second;
}

double meanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  uint64_t sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += uint64_t(std::abs(int(a[i]) - int(b[i])));
  return double(sum) / double(a.size());
}

std::vector<uint8_t> pictureRgb(const std::string& png) {
  auto frames = rgbFrames(png, "");
  return frames.empty() ? std::vector<uint8_t>() : frames.front();
}
}  // namespace

std::vector<std::string> shotVideoPictures(const std::string& shotJson) {
  std::vector<std::string> out;
  const std::filesystem::path dir = std::filesystem::path(shotJson).parent_path();
  for (const auto& v : shotViews(shotJson))
    if (safe::boolean(v, "video").value_or(false) && safe::objectForKey(v, "picture").isString())
      out.push_back((dir / safe::text(v, "picture").value_or("")).string());
  return out;
}

std::string worldClip(const DemoRun& run, const std::string& number) {
  for (const char* ext : {".h264", ".h265", "/clip.m3u8"}) {
    const std::string path = run.shots + "/world/" + number + ext;
    if (std::filesystem::exists(path)) return path;
  }
  return "";
}

ClipMatch matchClip(const std::string& picturePng, const std::string& clip) {
  ClipMatch best;
  const auto picture = pictureRgb(picturePng);
  const auto& frames = clipFrames(clip);
  for (size_t i = 0; i < frames.size(); ++i) {
    const double d = meanDifference(picture, frames[i]);
    if (d < best.difference) best = {d, int(i)};
  }
  return best;
}

double pictureDifference(const std::string& pngA, const std::string& pngB) {
  return meanDifference(pictureRgb(pngA), pictureRgb(pngB));
}

namespace {
// A cell of the compare size whose colours change by more than this mean between two pictures moved.
constexpr double kCellMoved = 8;
// The share of its own picture's moves a video view must show on the screen: a page's translucent layer over the
// picture dims them, a bar takes some away, a still copy lying over the view takes them all.
constexpr double kShownMoves = 0.05;

double cellDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t i) {
  return (std::abs(int(a[i * 3]) - int(b[i * 3])) + std::abs(int(a[i * 3 + 1]) - int(b[i * 3 + 1])) +
          std::abs(int(a[i * 3 + 2]) - int(b[i * 3 + 2]))) /
         3.0;
}
}  // namespace

std::vector<uint8_t> shotVideoOnScreen(const std::string& shotsDir, const std::string& shot, size_t index,
                                       std::string& why) {
  const checks::Shot s = checks::loadShot(shotsDir, shot);
  if (s.tree.isNull()) return why = "shot " + shot + " has no view tree", std::vector<uint8_t>();
  std::vector<checks::Rect> videos;
  for (const auto& v : checks::viewsOf(s.tree))
    if (safe::boolean(v, "video").value_or(false)) videos.push_back(checks::shownRect(v));
  if (videos.size() <= index)
    return why = "shot " + shot + " shows " + std::to_string(videos.size()) + " video views, not a picture " +
                 std::to_string(index),
           std::vector<uint8_t>();
  if (s.screen.empty()) return why = "shot " + shot + " has no screen picture", std::vector<uint8_t>();
  auto crop = checks::screenCrop(s, videos[index], kCompareW, kCompareH);
  if (crop.empty()) why = "the video view of shot " + shot + " lies off the screen";
  return crop;
}

std::string videoMovesWithClip(const DemoRun& run, const std::string& first, const std::string& later,
                               const std::string& number, size_t index) {
  const std::string clip = worldClip(run, number);
  if (clip.empty()) return "the world has no clip for " + number;
  std::vector<std::string> pictures;
  std::vector<std::vector<uint8_t>> screens;
  for (const std::string& shot : {first, later}) {
    const auto all = shotVideoPictures(run.shots + "/" + shot + ".json");
    if (all.size() <= index)
      return "shot " + shot + " shows " + std::to_string(all.size()) + " video views, not a picture " +
             std::to_string(index);
    pictures.push_back(all[index]);
    std::string why;
    screens.push_back(shotVideoOnScreen(run.shots, shot, index, why));
    if (screens.back().empty()) return why;
  }
  std::vector<std::string> others;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(run.shots + "/world", ec)) {
    const auto ext = e.path().extension();
    if ((ext == ".h264" || ext == ".h265") && e.path().string() != clip) others.push_back(e.path().string());
  }
  char line[256];
  // The view's own picture, whole even where the page's bars cover it: the device's own clip.
  std::vector<int> clipFramesShown;
  for (const auto& picture : pictures) {
    const ClipMatch own = matchClip(picture, clip);
    clipFramesShown.push_back(own.frame);
    if (!(own.difference <= kMatchesClip)) {
      std::snprintf(line, sizeof line, "%s is %.1f from the closest frame of %s's clip (at most %.1f)", picture.c_str(),
                    own.difference, number.c_str(), kMatchesClip);
      return line;
    }
    for (const auto& other : others) {
      const ClipMatch theirs = matchClip(picture, other);
      if (theirs.difference < own.difference) {
        std::snprintf(line, sizeof line, "%s is closer to %s (%.1f) than to %s's clip (%.1f)", picture.c_str(),
                      other.c_str(), theirs.difference, number.c_str(), own.difference);
        return line;
      }
    }
  }
  const double moved = pictureDifference(pictures[0], pictures[1]);
  if (!(moved > kMoved && moved < 1e9)) {
    // The clip frames the two pictures are closest to tell a stream that stood still (one frame) from one drawn
    // slower than it plays (frames apart, fewer than the shots' seconds apart).
    std::snprintf(line, sizeof line,
                  "the picture did not move from %s to %s (difference %.2f, more than %.1f wanted; clip frames %d "
                  "and %d)",
                  first.c_str(), later.c_str(), moved, kMoved, clipFramesShown[0], clipFramesShown[1]);
    return line;
  }
  // What a person sees: where the view's own picture moved, the screen there, with everything drawn over the view,
  // moved with it. A still copy lying over the view shows none of its moves.
  const auto own0 = pictureRgb(pictures[0]), own1 = pictureRgb(pictures[1]);
  double ownMoves = 0, screenMoves = 0;
  for (size_t i = 0; own0.size() == screens[0].size() && own1.size() == own0.size() && i < own0.size() / 3; ++i) {
    const double d = cellDifference(own0, own1, i);
    if (d <= kCellMoved) continue;
    ownMoves += d;
    screenMoves += cellDifference(screens[0], screens[1], i);
  }
  if (!(ownMoves > 0) || screenMoves < kShownMoves * ownMoves) {
    std::snprintf(line, sizeof line,
                  "the screen where the video view lies did not move with its picture from %s to %s (%.0f%% of its "
                  "moves show, %.0f%% wanted): something lies over it",
                  first.c_str(), later.c_str(), ownMoves > 0 ? 100 * screenMoves / ownMoves : 0.0, 100 * kShownMoves);
    return line;
  }
  return "";
}

std::vector<VideoShot> journeyVideoShots(const std::string& journey) {
  if (journey == "live")
    return {{"live_classic", "live_classic_later", "AB100001"},
            {"live_connect", "live_connect_later", "HV100003"},
            {"live_connect_playback", "live_connect_playback_later", "HV100003"},
            {"live_connect_again", "live_connect_again_later", "HV100003"},
            {"live_new_engine", "live_new_engine_later", "PH100004"},
            {"live_relay", "live_relay_later", "13435GARAGEW"}};
  if (journey == "multiscreen")
    // The grid's windows in the device list's order: Front door, Barn, Hall viewer and Nursery on page 1;
    // Living room, Garage, Attic and Porch camera on page 2.
    return {{"cateye", "cateye_later", "C100005"},
            {"grid4", "grid4_later", "AB100001", 0},
            {"grid4", "grid4_later", "AB100006", 1},
            {"grid4", "grid4_later", "C100005", 2},
            {"grid4", "grid4_later", "PH100004", 3},
            {"grid4_page2", "grid4_page2_later", "HV100003", 0},
            {"grid4_page2", "grid4_page2_later", "13435GARAGEW", 1},
            {"grid4_page2", "grid4_page2_later", "AB100012", 2},
            {"grid4_page2", "grid4_page2_later", "AB100013", 3}};
  if (journey == "playback")
    return {{"playback-file", "playback-file-later", "AB100001"},
            {"playback-row", "playback-row-later", "AB100001"},
            {"playback-land", "playback-land-later", "AB100001"},
            {"playback-from-live", "playback-from-live-later", "AB100001"},
            {"live-again", "live-again-later", "AB100001"},
            {"relay-playback", "relay-playback-later", "13435GARAGEW"}};
  return {};
}

std::string journeyVideoFailures(const DemoRun& run, const std::string& journey) {
  const auto shots = journeyVideoShots(journey);
  if (shots.empty()) return "no video shots are listed for the journey " + journey + "\n";
  std::string failures;
  for (const auto& s : shots) {
    const std::string why = videoMovesWithClip(run, s.shot, s.later, s.number, s.index);
    if (!why.empty()) failures += s.shot + " (" + s.number + "): " + why + "\n";
  }
  return failures;
}

}  // namespace tk
