#include "testkit/uikit/demo_steps.h"

#include <fcntl.h>
#include <json/reader.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "platform/foundation/safe_json.h"

namespace tk {

namespace {
void flatten(const Json::Value& v, std::vector<Json::Value>& out) {
  out.push_back(v);
  for (const auto& s : safe::elements(safe::objectForKey(v, "subviews"))) flatten(s, out);
}

// A zone in which the time of day is now 13:xx on today's UTC date. The world lays out "today" at fixed times of
// day (alarms up to 11:50, recordings after midnight), so a journey run early in the morning would find them in
// the future: a cloud clip stamped ahead of the clock waits to be uploaded, rows sort differently. Running the
// demo in this zone keeps every fixed time of today in the past whenever the suite runs.
std::string afternoonZone() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  const int east = 13 - utc.tm_hour;  // -10 .. +13, so the local date stays the UTC date
  // The zone database's fixed zones count their sign west of UTC: "Etc/GMT-13" is 13 hours east.
  return std::string("Etc/GMT") + (east > 0 ? "-" : "+") + std::to_string(east > 0 ? east : -east);
}
// Each journey starts a whole simulated world and the application; a test run that starts many of them at once
// (ctest's parallel jobs, the whole-program pass) loads the machine until the scripts' limits no longer hold.
// At most a third of the machine's cores' worth of journeys run at a time, across processes: each holds the
// lock of one slot file while it runs. A journey that waits longer than its share gives up waiting and runs.
class JourneySlot {
 public:
  JourneySlot() {
    const unsigned slots = std::max(2u, std::thread::hardware_concurrency() / 3);
    const std::string dir = "/tmp/tollivane-journey-slots-" + std::to_string(getuid());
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

DemoRun runDemoSteps(const std::string& program, const std::string& steps, const std::string& outDir,
                     const std::string& extraArgs, int timeoutSeconds) {
  DemoRun run;
  run.shots = outDir + "/shots";
  const std::string out = outDir + "/stdout.txt", err = outDir + "/stderr.txt";
#if defined(__SANITIZE_THREAD__)
  // The ThreadSanitizer build runs the application several times slower: the script's limits stretch with it.
  const std::string patience = "TOLLIVANE_STEPS_PATIENCE=3 ";
  timeoutSeconds *= 3;
#else
  const std::string patience;
#endif
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER TZ=" + afternoonZone() + " " +
                              patience + "timeout " + std::to_string(timeoutSeconds) + " '" + program +
                              "' --headless " + extraArgs + " --steps '" + steps + "' --out '" + run.shots + "' > '" +
                              out + "' 2> '" + err + "'";
  int status;
  {
    JourneySlot slot;
    status = std::system(command.c_str());
  }
  run.exitedZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.printed = readFileText(out) + readFileText(err);
  return run;
}

std::string readFileText(const std::string& path) {
  std::ifstream f(path);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::vector<Json::Value> shotViews(const std::string& shotJson) {
  Json::Value tree;
  Json::CharReaderBuilder b;
  std::string errs;
  std::ifstream f(shotJson);
  std::vector<Json::Value> out;
  if (!Json::parseFromStream(b, f, &tree, &errs)) return out;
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

Json::Value parseJsonText(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  if (!r->parse(text.data(), text.data() + text.size(), &v, &errs)) return Json::Value();
  return v;
}

}  // namespace tk
