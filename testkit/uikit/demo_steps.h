// What the screens' journey tests share: the demo program run headless on a steps file in the simulated world,
// and the view trees of the shots it leaves (each shot's JSON beside its PNG).
#pragma once

#include <json/value.h>

#include <cstdint>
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
  // The status the program (under `timeout`) ended with: 124 when the limit ended it, 128 + N after signal N
  // (an abort, a sanitizer's report, an uncaught exception); -1 when the shell itself did not end normally.
  int exitCode = -1;
  // Every step held (the program's own summary line).
  bool held() const { return printed.find("steps           all held") != std::string::npos; }
  bool stopped() const { return printed.find("steps           stopped") != std::string::npos; }
  // The run showed its window (the host did not fall back to running headless).
  bool windowed() const;
  // What shotLookFailures found in the run's shots (empty when every shot holds).
  std::string lookFailures;
};

// Runs `program` with --headless --steps `steps` --out `outDir/shots` and `extraArgs` (given to the shell as
// they are), bounded by `timeoutSeconds`, without any display. Every shot it left is held to the look checks
// (shotLookFailures); one that fails them fails the test that ran the journey, with the list. The phone keeps UTC and
// its clock starts at 13:00 of today's UTC date unless `extraArgs` names a --phone-time.
DemoRun runDemoSteps(const std::string& program, const std::string& steps, const std::string& outDir,
                     const std::string& extraArgs = "", int timeoutSeconds = 240);
// The same in the SDL window on the X display `display` (":N"), as a person runs it on a desktop.
DemoRun runDemoStepsWindowed(const std::string& program, const std::string& steps, const std::string& outDir,
                             const std::string& display, const std::string& extraArgs = "", int timeoutSeconds = 240);
// Where the journeys' slot locks lie (runDemoSteps holds one while its demo runs, so at most a third of the cores'
// worth run at once across processes): tollivane-journey-slots-<uid> in the TMPDIR the process was started with,
// else in /tmp.
std::string journeySlotsFolder();

// A program run without any display, bounded by `timeoutSeconds`: its exit status (-1 when it did not exit) and
// what it printed on standard output and error, kept in `dir` as stdout.txt and stderr.txt.
struct ProgramRun {
  int exitCode = -1;
  std::string out, err;
};
ProgramRun runWithoutDisplay(const std::string& program, const std::string& args, const std::string& dir,
                             int timeoutSeconds);

// The checks every journey's shots pass, on each shot of `shotsDir` (NAME.json beside NAME.png): no label cut
// short ("cutLabel") and no text over a picture another view draws ("textOverPicture"), the same functions the
// explorer runs. One line for each failure, "NAME: check: detail", shots in name order; empty when all hold.
std::string shotLookFailures(const std::string& shotsDir);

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
// The first view of the shot with the accessibility identifier `id` (null when none shows).
Json::Value shotView(const std::string& shotJson, const std::string& id);
// The page a paged scroll view of the shot (by identifier) shows, counted from 1 across (0 when it is not shown).
int shotPage(const std::string& shotJson, const std::string& scrollId);
// A JSON text parsed (null when it does not parse), as a world-told.json or a camera's request.
Json::Value parseJsonText(const std::string& text);

// The video views' own pictures a shot wrote (paths, in the view tree's order).
std::vector<std::string> shotVideoPictures(const std::string& shotJson);
// The clip the world's device `number` streams in that run, or the cloud recording `number` names (the door
// bell's "bell-hls", an HLS playlist); empty when there is none.
std::string worldClip(const DemoRun& run, const std::string& number);

// How close a picture (PNG) comes to a clip (Annex-B H.264 or H.265, or a playlist): both brought to one small size,
// the mean absolute difference per colour channel (0 to 255) from the clip's closest frame, and that frame's index.
struct ClipMatch {
  double difference = 1e9;
  int frame = -1;
};
ClipMatch matchClip(const std::string& picturePng, const std::string& clip);
// The mean absolute difference per colour channel between two pictures brought to the same small size (1e9 when
// either cannot be read).
double pictureDifference(const std::string& pngA, const std::string& pngB);

// The screen's pixels where the `index`th video view of a shot lies (NAME.png cropped to the view's frame, with
// everything drawn over it), at the compare size as RGB; empty with `why` when the shot has no such view.
std::vector<uint8_t> shotVideoOnScreen(const std::string& shotsDir, const std::string& shot, size_t index,
                                       std::string& why);
// A video shot and its partner taken seconds later: the `index`th video view of each shows device `number`'s
// clip in its own picture (closer to it than to any other device's clip of the world), and the screen where the
// view lies, with everything drawn over it, moves between them as a person sees it: a picture drawn into a view
// that a still copy covers does not count. Empty when that holds, else what did not.
std::string videoMovesWithClip(const DemoRun& run, const std::string& first, const std::string& later,
                               const std::string& number, size_t index = 0);

// A video shot of a journey: its partner shot, the device whose clip it shows and which video view of the shot.
struct VideoShot {
  std::string shot, later, number;
  size_t index = 0;
};
// The video shots of the live, multi-screen and playback journeys (scripts/steps/NAME.steps: "live",
// "multiscreen", "playback"), which their own tests and the windowed run check alike.
std::vector<VideoShot> journeyVideoShots(const std::string& journey);
// Every video shot of the journey held against its partner and clip: one line for each that fails (empty when
// all hold, and a line when the journey has none listed).
std::string journeyVideoFailures(const DemoRun& run, const std::string& journey);

}  // namespace tk
