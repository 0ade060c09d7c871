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

namespace tk {

namespace {
void flatten(const Json::Value& v, std::vector<Json::Value>& out) {
  out.push_back(v);
  for (const auto& s : v["subviews"]) flatten(s, out);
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
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER TZ=UTC " + patience + "timeout " +
                              std::to_string(timeoutSeconds) + " '" + program + "' --headless " + extraArgs + clock +
                              " --steps '" + steps + "' --out '" + run.shots + "' > '" + out + "' 2> '" + err + "'";
  int status;
  {
    JourneySlot slot;
    status = std::system(command.c_str());
  }
  run.exitedZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.printed = readFileText(out) + readFileText(err);
  return run;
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
  Json::Value tree;
  Json::CharReaderBuilder b;
  std::string errs;
  std::ifstream f(shotJson);
  std::vector<Json::Value> out;
  if (!Json::parseFromStream(b, f, &tree, &errs)) return out;
  for (const auto& w : tree["windows"]) flatten(w, out);
  return out;
}

bool shotShows(const std::string& shotJson, const std::string& text) {
  for (const auto& v : shotViews(shotJson))
    if (v["text"].asString() == text) return true;
  return false;
}

bool shotShowsPrefix(const std::string& shotJson, const std::string& prefix) {
  for (const auto& v : shotViews(shotJson))
    if (v["text"].asString().rfind(prefix, 0) == 0) return true;
  return false;
}

long shotCountClass(const std::string& shotJson, const std::string& cls) {
  long n = 0;
  for (const auto& v : shotViews(shotJson)) n += v["class"].asString() == cls;
  return n;
}

bool shotHasVideo(const std::string& shotJson) {
  for (const auto& v : shotViews(shotJson))
    if (v["video"].asBool()) return true;
  return false;
}

bool shotHasIdentifier(const std::string& shotJson, const std::string& id) {
  for (const auto& v : shotViews(shotJson))
    if (v["accessibilityIdentifier"].asString() == id) return true;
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
