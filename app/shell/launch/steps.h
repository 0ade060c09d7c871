// The steps driver: a plain-text script of what a person would do with the running application (wait, look for
// a text, tap, type, swipe, go back, turn the phone, receive a push, take a screenshot), run on the main loop
// after launch. One step a line; `#` starts a comment outside quotes:
//
//   wait N               run the main loop N seconds
//   until "TEXT" [N]     run until a visible view shows TEXT (after localisation), at most N s (default 20)
//   untilvideo [N]       run until a visible view shows decoded video, at most N s (default 20); says on standard
//                        error how long it took
//   tap "TEXT"           tap the front-most visible view showing TEXT (an empty field: its placeholder)
//   tapid ID             tap the view with that accessibility identifier (its tag when ID is a number)
//   hold ID N            press that view for N seconds
//   type "TEXT"          type key by key into the field being edited at each key
//   swipe left|right|up|down [ID]
//   drag left|right|up|down [ID]   the same stroke, slow and resting before the lift: a list stops where it was left
//                        (across the middle of the window, or of the visible view with that identifier or tag)
//   back                 leave the screen on top (pop its navigation stack or dismiss it)
//   rotate left|right|portrait
//   push JSON            deliver a remote push with that payload ("atime": "now" is the phone's time)
//   accountpush TYPE JSON   the account session's push of that type (0 to 255) with that payload ("now" as above)
//   network NUMBER off|on   the world's device of that number taken off the network (it answers nothing, its links
//                        end) or brought back
//   shot NAME            write NAME.png and NAME.json (the visible view tree) to the output folder, and each
//                        video view's own picture as NAME.videoN.png (N counts them in the tree's order)
//   tapview CLASS [image NAME] [nth N]
//                        tap a view that has neither text nor identifier by what it is: the Nth (default 1st,
//                        counted top to bottom, then left to right, as a person reads the screen) visible view of
//                        that class (its UI kit class, "UIButton", or its own, "HVVideoView") showing that picture
//   tab N | tab "TEXT"   tap the tab bar's Nth button (from 1, left to right) or the one showing TEXT
//   pull [ID]            pull a list down past its refresh header and let go (the list with that identifier or
//                        tag, else the front-most one that has a refresh header)
//   scroll up|down|left|right [CLASS [nth N]]
//                        a slow stroke across a scroll view that moves its content that way (up shows what is
//                        below): the Nth visible one of that class, else the largest that can move that way
//   background [N]       go to the background for N seconds (default 3) and come back
//   turn left|right|portrait
//                        the phone is turned (its motion sensor reports it): the interface follows where the page
//                        on top allows, as `rotate` forces it to
//   threads              say on standard error which threads the process runs, by name with their counts
//                        ("steps: line N: threads NAME xCOUNT, ..."), so a journey can hold what a road leaves
//   STEP then S STEP2    one step, then S seconds (0.05 to 2) on the main loop, then the second step, with nothing
//                        between: a back, a second tap or a turn right after a tap that opens or loads something
//                        (`tap "Play" then 0.3 back`); the second may not be a compound itself
//
// A TEXT in English also finds its keys' texts in the phone's language (see readingsInLanguage), so a journey
// runs with the phone in Chinese as it does in English.
//
// In the texts of until and tap, a mark such as {-10m} or {-1d2h30s} (a sign, then numbers of days, hours,
// minutes and seconds, at least one) stands for a time of day "HH:MM:SS" in the phone's zone: the clock's origin
// (the simulated world's start, see StepsHooks) moved by that much, so a script names records dated back from it.
//
// TOLLIVANE_STEPS_PATIENCE (a factor from 1 to 10) stretches every wait and until limit, for builds that run
// many times slower than the script's author's (the ThreadSanitizer build).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIImage;
class UIView;

namespace steps {

enum class StepKind {
  Wait,
  Until,
  UntilVideo,
  Tap,
  TapId,
  Hold,
  Type,
  Swipe,
  Drag,
  Back,
  Rotate,
  Push,
  AccountPush,
  Shot,
  TapView,
  Tab,
  Pull,
  Scroll,
  Background,
  Turn,
  Threads,
  Network
};

// A view found by what it is rather than by its text or identifier (tapview, scroll).
struct ViewSelector {
  std::string cls;    // its UI kit class or its own class
  std::string image;  // the picture it shows (empty: any)
  int nth = 1;        // the nth of the matching visible views in reading order (top to bottom, left to right)
};

struct Step {
  StepKind kind = StepKind::Wait;
  int line = 0;           // 1-based line of the file
  std::string text;       // the text, identifier, direction, payload or shot name
  std::string target;     // swipe, drag: the identifier of the view stroked across (empty: the window)
  std::string untilText;  // drag, tap and back until: the text that ends them; tapid in: the row's text
  double seconds = 0;     // wait, until's limit, hold
  int pushType = 0;       // accountpush: the account session's push type
  bool away = false;      // network: off (true) or on
  ViewSelector view;      // tapview, scroll: the view; tab: nth is the tab's number (0: by its text)
  // STEP then S STEP2: the second step and the seconds before it (none for a plain step).
  std::shared_ptr<Step> then;
  double thenSeconds = 0;
};

inline constexpr double kMinThenSeconds = 0.05;
inline constexpr double kMaxThenSeconds = 2;

inline constexpr double kDefaultUntilSeconds = 20;
inline constexpr double kMaxStepSeconds = 3600;
inline constexpr int kMaxDragsUntil = 12;       // drag until: the strokes tried before the step fails
inline constexpr int kMaxBacksUntil = 6;        // back until: the steps back taken before the step fails
inline constexpr double kBackLeaveSeconds = 2;  // back: how long the page that was asked to leave is waited for
inline constexpr double kDefaultBackgroundSeconds = 3;
inline constexpr double kBusyBoundSeconds = 15;  // the longest a busy indicator may keep the page from a person

// Reads a steps file's text; false with `error` as "line N: reason" at the first line it cannot read.
bool parseSteps(const std::string& text, std::vector<Step>& steps, std::string& error);
bool parseStepsFile(const std::string& path, std::vector<Step>& steps, std::string& error);

// How an English text of a steps file reads in the phone's language. Steps files name what a person sees in
// English; with the phone in another language a step finds the view showing the same keys' texts there. A text
// may be one entry of `englishTable`, an entry with its placeholders filled (each filled part read the same
// way, or carried over as it is: a line of entries joined by an entry reads entry by entry), or entries,
// numbers and signs side by side, as screens join them; `lookup` gives a key's text in the phone's language.
// At most `limit` readings, the text itself first.
std::vector<std::string> readingsInLanguage(const std::string& english,
                                            const std::map<std::string, std::string>& englishTable,
                                            const std::function<std::string(const std::string& key)>& lookup,
                                            size_t limit = 16);

// What the runner needs of the program around it.
struct StepsHooks {
  // Delivers a push payload (JSON text); false with the reason when it was refused. Unset: pushes fail.
  std::function<bool(const std::string& json, std::string& error)> push;
  // Has the account session's server send a push of `type` with the payload; false with the reason. Unset: fails.
  std::function<bool(int type, const std::string& json, std::string& error)> accountPush;
  // Takes the world's device of that number off the network (true) or brings it back; false with the reason. Unset:
  // the step fails.
  std::function<bool(const std::string& number, bool away, std::string& error)> deviceAway;
  // Whether the view shows decoded video. Unset: no view does.
  std::function<bool(const std::shared_ptr<UIView>& view)> showsVideo;
  // How many pictures a video view has been given to show so far (it says it plays while the count grows); -1
  // for a view that is no video view. Unset: none counts.
  std::function<int64_t(const std::shared_ptr<UIView>& view)> videoFrames;
  // What the application's own views say of themselves beyond the UI kit's: a pop-up (a calendar, a chooser, a
  // dialog's card) that says it is open or closed, and whether it must lie whole in the window (a dialog's card:
  // cut at an edge, its buttons are lost) or half of it is enough (a panel sliding in); and a busy indicator with
  // whether it keeps touches from the page and how long it may stay (seconds; 0: the default bound). Unset, or
  // nullopt: the view is neither.
  struct Popup {
    bool open = false;
    bool whole = false;
    std::string what;  // its name in a failure where its class says too little (a dialog's plain card view)
  };
  std::function<std::optional<Popup>(const std::shared_ptr<UIView>& view)> saysOpen;
  struct Busy {
    bool blocksTouches = true;
    double bound = 0;
    bool panel = false;  // the pages' shared busy panel, whose bound a page may shorten (shot_checks.h)
  };
  std::function<std::optional<Busy>(const std::shared_ptr<UIView>& view)> busy;
  // What the world's devices were told so far, by device number: for each an array of {"what": "start", "stop" or
  // another word, "detail": the message as the device took it}, in the order told. Unset: nothing is known.
  std::function<Json::Value()> deviceTold;
  // The moment the texts' time marks count from, seconds since 1970 (the world's origin); -1: the phone's time
  // when the runner was made.
  int64_t clockOrigin = -1;
};

// `text` with each time mark ("{-10m}") turned into the time of day it names from `origin` (seconds since 1970),
// as the phone's zone shows it. False with `error` at a mark that does not read as one.
bool withClockMarks(const std::string& text, int64_t origin, std::string& out, std::string& error);

// Sends one payload to the host's push socket and waits (bounded) for its answer; false with the reason
// unless the host answered "ok".
bool sendPushToSocket(const std::string& socketPath, const std::string& json, std::string& error);

// Writes a video view's own picture and gives its file name (empty when it could not be written).
using PictureWriter = std::function<std::string(const std::shared_ptr<UIView>& view)>;

// The visible view tree of every window, front-most window last: for each view its class, frame in window
// points, text or title, whether a label cut its text short, tag, accessibility identifier, image name, a
// scroll view's content offset and whether it shows video (with `picture` set, a video view's "picture" names
// the file it wrote). What the checks of what a person sees read (testkit/uikit/shot_checks.h) besides:
//   view   "type"         its own class where it differs from "class" ("HVCalendarView")
//          "id"           a number that stays the view's own for the run (a view seen in two shots)
//          "visibleFrame" the part of the frame not clipped away by a clipping superview or the window, where it
//                         differs from "frame" (a zero size: nothing of it shows)
//          "scroller"     the id of the innermost scroll view it scrolls in (views of one scroller move together)
//          "tappable"     a tap there does something: an enabled control, a view with a tap recogniser, a row of a
//                         list that selects; "enabled": false for a control shown disabled
//          "filled"       it paints a background colour or a blur (a pop-up's dimmed backdrop, a bar)
//          "draws"        "image" (it draws a picture) or "video"; "pictureFrame" where the picture lies
//          "textFrame"    where a label's text lies (its lines, aligned in the label); "lineBreak" how its text
//                         is cut or wrapped where that is not an ellipsis at the end ("middle", "head", "clip",
//                         "word", "char")
//          "frames"       a video view's count of pictures given to it so far
//          "busy"         a busy indicator: {"blocksTouches", "bound" (seconds it may stay, 15 at most), "panel":
//                         true for the pages' shared busy panel}
//          "fontSize"     the point size a label's text is drawn in (its smallest font, after a shrink to fit)
//          "progress"     a progress bar's share done, 0 to 1
//   top    "time"         the main loop's clock, seconds
//          "orientation", "deviceOrientation"  "portrait", "portraitUpsideDown", "landscapeLeft", "landscapeRight"
//          "page"         {"controller": the class of the page in front, "view": the id of its own view, "stack": the
//          classes of its navigation
//                         stack, "presented": a page presented over another, "under": the classes of the pages
//                         it is presented over (the stacks beneath it), "tabRoot": the page is the root of
//                         a tab, "portraitOnly": it supports portrait alone, "navigationBar" and "tabBar": their
//                         frames when they show (absent when hidden or gone), "navigationBarItems": how many
//                         titles and buttons the navigation bar shows, "tabs": the tab titles, "menu": the
//                         class of the side menu's page while it is open over the page}
//          "reachable"    how many controls a tap can land on now (tapChoices)
//          "popups"       every pop-up that says it is open, wherever it is: {"class", "type", "id", "frame",
//                         "hidden": it or a superview is hidden or clear, "inWindow": it lies in a window (whole,
//                         within a point, for one that must, "whole": true; else at least half of it)}
//          "debug"        whether the developer's diagnostic texts are on (the user setting logDebug)
//          "language"     the phone's language ("en", "zh-Hans", "zh-Hant")
Json::Value visibleViewTree(const StepsHooks& hooks, const PictureWriter& picture = {});

// The screen as a person sees it: every shown window drawn back to front at the screen's scale (nil without one).
std::shared_ptr<UIImage> renderScreen();
// renderScreen as a PNG file; false when it cannot be written.
bool writeScreenPNG(const std::string& path);

// What a person can tap on the screen now, each with the steps line that taps it: the view's own text, else a
// text inside it, its identifier or tag, else `tapview` by what it is. Only views a touch at that line's point
// reaches (nothing covers them) are given, in paint order.
struct TapChoice {
  std::string line;    // "tap \"Sign in\"", "tapid moreBtn", "tapview UIButton image nav_back nth 2"
  std::string label;   // how the choice reads in a report: the text, identifier or picture
  bool inBar = false;  // it lies in a navigation bar or a tab bar
};
std::vector<TapChoice> tapChoices();

// The rest of what a person can do on the screen now.
struct ScreenFacts {
  bool canGoBack = false;            // a stack to pop or a presented page to dismiss
  int tabs = 0;                      // tab buttons showing
  bool canPull = false;              // a list with a refresh header shows
  std::vector<std::string> scrolls;  // the ways (up, down, left, right) some visible list can still move
};
ScreenFacts screenFacts();

class StepsRunner {
 public:
  // `outDir` receives the shots (made when missing).
  StepsRunner(std::string outDir, StepsHooks hooks);

  // Runs the steps in order on the main thread, driving the main loop; stops at the first step that does not
  // hold. True when all held; else `error` is "line N: reason".
  bool run(const std::vector<Step>& steps, std::string& error);
  // One step; false with the reason.
  bool runStep(const Step& step, std::string& reason);

 private:
  // One step whose texts' time marks are already named.
  bool runNamedStep(const Step& step, std::string& reason);
  bool tapUntil(const Step& step, std::string& reason);

  std::string outDir_;
  StepsHooks hooks_;
  double patience_ = 1;
  // When the last tap's finger came down (steady clock, microseconds; 0 before any), and its line: a person's
  // wait for a picture starts there.
  int64_t lastTouchDownUs_ = 0;
  int lastTapLine_ = 0;
};

}  // namespace steps
