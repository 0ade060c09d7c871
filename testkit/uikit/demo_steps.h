// What the screens' journey tests share: the demo program run headless on a steps file in the simulated world,
// and the view trees of the shots it leaves (each shot's JSON beside its PNG).
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

// A journey whose moments (a clip's picture, a list's lower rows) do not hold in the ThreadSanitizer build,
// where the application runs many times slower, skips there: the AddressSanitizer pass runs it, this build
// the page's own tests.
#if defined(__SANITIZE_THREAD__)
#define TK_SKIP_SLOW_JOURNEY() GTEST_SKIP() << "the journey's timing does not hold under ThreadSanitizer"
#else
#define TK_SKIP_SLOW_JOURNEY() (void)0
#endif

namespace tk {

struct DemoRun {
  bool exitedZero = false;  // the program ended with status 0
  std::string printed;      // what it printed (standard output, then standard error)
  std::string shots;        // the folder its shots went to
  std::string phoneTime;    // where the phone's clock started (UTC, "YYYY-MM-DDTHH:MM:SS"; the phone keeps UTC)
  // Every step held (the program's own summary line).
  bool held() const { return printed.find("steps           all held") != std::string::npos; }
  bool stopped() const { return printed.find("steps           stopped") != std::string::npos; }
};

// Runs `program` with --headless --steps `steps` --out `outDir/shots` and `extraArgs` (given to the shell as
// they are), bounded by `timeoutSeconds`, without any display. The phone keeps UTC and its clock starts at 13:00
// of today's UTC date unless `extraArgs` names a --phone-time.
DemoRun runDemoSteps(const std::string& program, const std::string& steps, const std::string& outDir,
                     const std::string& extraArgs = "", int timeoutSeconds = 240);

// The machine's date in UTC, "YYYY-MM-DD" (a day for a --phone-time).
std::string utcToday();
// The time of day "HH:MM:SS" `offsetSeconds` from where the run's phone clock started, as a script's time mark
// ("{-10m}") names it (the world dates its alarms back from that minute).
std::string phoneClockText(const DemoRun& run, long offsetSeconds);

// The whole text of a file (empty when it cannot be read).
std::string readFileText(const std::string& path);
// Every view of a shot's view tree, windows first, depth first.
std::vector<Json::Value> shotViews(const std::string& shotJson);
// Whether a view of the shot shows exactly `text`, or a text beginning with `prefix`.
bool shotShows(const std::string& shotJson, const std::string& text);
bool shotShowsPrefix(const std::string& shotJson, const std::string& prefix);
// How many views of the shot are of class `cls`.
long shotCountClass(const std::string& shotJson, const std::string& cls);
// Whether a view of the shot shows decoded video, or has the accessibility identifier `id`.
bool shotHasVideo(const std::string& shotJson);
bool shotHasIdentifier(const std::string& shotJson, const std::string& id);
// A JSON text parsed (null when it does not parse), as a world-told.json or a camera's request.
Json::Value parseJsonText(const std::string& text);

}  // namespace tk
