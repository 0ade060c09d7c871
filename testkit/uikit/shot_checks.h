// What a person must always see, checked on shots: a shot is the view tree JSON and the screen picture PNG the
// steps driver leaves (NAME.json, NAME.png; app/shell/launch/steps.h names the tree's fields), or the same two
// held in memory by the explorer. Each check gives the failures it found, empty when the shot holds; journeys'
// tests and the explorer call the same functions.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tk::checks {

// A screen picture as RGB bytes, row by row.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  bool empty() const { return width <= 0 || height <= 0; }
};
// Reads a PNG (false when it cannot be read).
bool readPNG(const std::string& path, Picture& out);
// Writes an RGB picture as PNG (false when it cannot be written).
bool writePNG(const std::string& path, const Picture& picture);

struct Shot {
  std::string name;
  Json::Value tree;  // the view tree
  Picture screen;    // the screen as shown, at tree.screen's size times its scale
  // The main loop's clock when it was taken, seconds (0 when the tree does not say).
  double time() const;
  // Pixels per point of the screen picture.
  double scale() const;
};
// NAME.json and NAME.png of `dir` (the picture stays empty when there is none).
Shot loadShot(const std::string& dir, const std::string& name);

// One check that did not hold: which (the names below) and what a person meets, in a sentence.
struct Failure {
  std::string check;
  std::string detail;
  bool operator==(const Failure& o) const { return check == o.check && detail == o.detail; }
};
using Failures = std::vector<Failure>;

// Every view entry of a tree, windows first, depth first in paint order.
std::vector<Json::Value> viewsOf(const Json::Value& tree);
// The rectangle [x, y, w, h] of a view entry's field ("frame", "visibleFrame" falling back to "frame", ...).
struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  double area() const { return w > 0 && h > 0 ? w * h : 0; }
};
Rect rectOf(const Json::Value& view, const char* field);
Rect shownRect(const Json::Value& view);  // "visibleFrame", else "frame"

// "loop": the main loop answered within `limit` seconds all through the step (the tree's "loopLatency", the
// longest a task waited to run, which the explorer writes).
Failures loopAnswers(const Shot& shot, double limit = 2);
// "busy": no busy indicator that keeps touches from the page stays longer than its bound (at most 15 s, and the
// page's own limit for its busy panel where the page gives one: busyPageLimits): seen in shots in time order, an
// indicator is timed from the first shot that shows it; one that a later picture or filled view covers whole (a
// tile's status under the page's own picture of it) is not shown.
// Told once: the ids in `alreadyTold`, when given, are not told again and gain the ones told now.
Failures busyGoneInTime(const std::vector<Shot>& shots, std::set<int64_t>* alreadyTold = nullptr);
// How long a page lets its busy panel (the tree's "busy" with "panel") keep touches from it: a page that takes it
// down a fixed time after it asked its device (each with why); only while it says the text of `textKey`, when
// given (the string-table key of the panel's words in the shown language); only for a panel that came up with the
// step that tapped or held one of the controls of `askedBy` (by accessibility identifier or tag, as the tree's
// "step", the steps line the explorer ran before the shot, names it), when given: its bound then holds from that
// shot for as long as the panel stays up on the page.
struct BusyPageLimit {
  std::string page;
  double seconds = 0;
  std::string reason;
  std::string textKey = {};
  std::vector<std::string> askedBy = {};
};
const std::vector<BusyPageLimit>& busyPageLimits();
// All "busy" needs of one shot: when it was taken, its page and the blocking indicators it shows uncovered, in
// paint order. A walk keeps these of its recent shots, not their trees, and judges them as the shots.
struct BusySight {
  struct Indicator {
    int64_t id = 0;
    double bound = 15;  // seconds, at most 15 (its page's limit for the busy panel)
    std::string name;   // as a person would name it
    // Its page's limit for a panel the shot's step asked for (askedBy): held from this shot on when the panel first
    // shows in it, for as long as it stays on this page; infinity when there is none.
    double askedBound = std::numeric_limits<double>::infinity();
  };
  double time = 0;
  std::string page;  // " on PAGE" for the failure's line, or empty
  std::vector<Indicator> shown;
};
BusySight busySightOf(const Shot& shot);
Failures busyGoneInTime(const std::deque<BusySight>& sights, std::set<int64_t>* alreadyTold = nullptr);
// "held": the screen always offers a person something to tap: a stretch of shots in which no control can be
// reached (the tree's "reachable", what a tap can land on; a shot without it counts as reachable) lasts no longer
// than `bound` seconds, 0 for the bound of the pages it shows: a minute, but where a page prescribes a longer wait
// with nothing to tap (heldAllowances, each with why: the gateway firmware's 300 s at one step of its progress),
// when every shot of the stretch is of that page (and shows the allowance's text, where it names one). A dialog
// without a button left on the window by a page that is gone stays for good.
constexpr double kHeldBoundSeconds = 60;
struct HeldAllowance {
  std::string page;
  double seconds = 0;  // infinity: for as long as the page shows the state
  std::string reason;
  // Only while a visible view shows the text of one of these string-table keys (the state's own words); none:
  // wherever the page is in front.
  std::vector<std::string> showsKeys = {};
};
const std::vector<HeldAllowance>& heldAllowances();
struct ReachSight {
  double time = 0;
  std::string page;  // " on PAGE" for the failure's line, or empty
  bool reachable = true;
  double bound = kHeldBoundSeconds;  // its page's bound
};
ReachSight reachSightOf(const Shot& shot);
// Told once for each stretch: `told`, when given, says the stretch the sights end with was told already.
Failures somethingToTap(const std::deque<ReachSight>& sights, bool* told = nullptr, double bound = 0);
// "video": every video view that shows in both shots at one place and was given pictures between them (it says
// it plays) changes on the screen between them, looking at the screen's pixels where the view lies with
// everything drawn over it (a change in one part of it is enough), when the shots lie at least `minSeconds` apart;
// a video behind a known pop-up's dimmer (a backdrop over nine tenths of the screen that is or holds an open pop-up
// or a busy indicator, or lies just beneath an open pop-up as its sibling; no other full-screen layer) is not judged,
// nor one under an open pop-up that paints over all of it (a drop-down calendar), nor one that a page covers whole on
// purpose in the later shot (videoCoverAllowances, each with why).
struct VideoCoverAllowance {
  std::string page;     // on this page alone (empty: any)
  std::string picture;  // the cover: a view painted later that fills all of the video view and holds a view
                        // showing this picture, its own mark
  std::string reason;
};
const std::vector<VideoCoverAllowance>& videoCoverAllowances();
Failures videoMovesOnScreen(const Shot& earlier, const Shot& later, double minSeconds = 3);
// "bars": the page at the root of a tab shows its navigation bar at the top, with its title or buttons, and its
// tab bar at the bottom; but a page that hides its navigation bar or its tab bar on purpose (barAllowances,
// tabBarAllowances, each with why). A pushed page that keeps a bar shows its navigation bar at the top with its
// title or buttons, its tab bar at the bottom.
struct BarAllowance {
  std::string controller;
  std::string reason;
};
const std::vector<BarAllowance>& barAllowances();
const std::vector<BarAllowance>& tabBarAllowances();
Failures barsAtTabRoot(const Shot& shot);
// "portrait": a page that supports portrait alone shows in portrait.
Failures portraitPage(const Shot& shot);
// "popup": a pop-up that says it is open (a calendar, a chooser, a dialog's card) shows: not hidden, inside the
// window (whole, for one that must lie whole in it).
Failures popupsOnScreen(const Shot& shot);
// "rawKey": no visible text is a string-table key shown as itself: a key of `table` (the phone's language's
// texts by key) whose text differs, or one of `missing` (keys looked up with no text).
Failures rawKeys(const Shot& shot, const std::map<std::string, std::string>& table,
                 const std::set<std::string>& missing = {});
// "diagnostic": without the developer's diagnostics on (the tree's "debug"), no diagnostic text shows: the
// developer's own Chinese notes on an English phone, a dump of a JSON record, or the text of a key only the
// diagnostics show (looked up in `table`).
Failures diagnosticTexts(const Shot& shot, const std::map<std::string, std::string>& table = {});
// "cutLabel": no label cuts its text short, unless its page cuts it on purpose (cutAllowances, each with why).
struct CutAllowance {
  std::string insideType;  // the label lies inside a view of this own class or identifier (empty: anywhere)
  std::string lineBreak;   // with this "lineBreak" (empty: any)
  std::string page;        // on this page alone (empty: any)
  std::string textHolds;   // its text holds this (empty: any text)
  std::string reason;
  std::string withinType = {};  // and that view lies inside a view of this own class (empty: anywhere)
};
const std::vector<CutAllowance>& cutAllowances();
Failures cutLabels(const Shot& shot);
// "textOverPicture": no text lies over a picture another view draws (a picture behind it, or over it), but
// text on a picture that holds all of it (a badge on its dot, a title on a background), text with a backing of
// its own between it and the picture (a toast's box, a card, a pop-up's background), the text of a busy
// indicator or toast over the page (on the box it draws), views that scroll under
// fixed ones and the page behind a pop-up's backdrop (a later view over nine tenths of the screen that dims it
// or closes the pop-up when tapped).
Failures textOverPictures(const Shot& shot);
// "overlap": no two tappable views overlap where neither holds the other (a row and its button, a pop-up on the
// backdrop that closes it are fine), but views that scroll under fixed ones, the page behind a pop-up's backdrop,
// and what a page lays out so on purpose (overlapAllowances, each with why).
struct OverlapAllowance {
  std::string page;        // on this page alone (empty: any)
  std::string insideType;  // both lie inside a view of this own class
  std::string cls;         // or one of them is of this class
  std::string identifier;  // or one of them has this accessibility identifier (given with cls: the other one)
  std::string reason;
  std::string other = {};  // given with identifier: the other one has this accessibility identifier or picture
  // Given with cls or identifier: the other one has one of these accessibility identifiers, pictures or classes.
  std::vector<std::string> others = {};
};
const std::vector<OverlapAllowance>& overlapAllowances();
Failures overlappingControls(const Shot& shot);
// "smallText": no visible text is drawn below kSmallestTextPoints (the tree's "fontSize", the smallest font a
// label draws with once it has shrunk its text to fit): a label that shrinks a long text into a small box draws it
// too small to read, and the cut-label check does not see it, as nothing is cut.
constexpr double kSmallestTextPoints = 9;
Failures smallTexts(const Shot& shot);
// "network": nothing tried to reach past loopback (the tree's "offLoopback", which the explorer writes).
Failures stayedOnLoopback(const Shot& shot);
// "process": the program ended by itself with status 0, with no sanitizer report, no uncaught exception, no
// signal and no thread of its own left (what it printed: the demo program names those as "threads at exit ...").
Failures processEnd(int exitCode, const std::string& printed);
// Threads that may still run when the demo program names those left: none of the program's own but the web
// engine's thread, which the platform joins at the process's exit, and the engine's and the graphics library's
// own workers.
bool exitThreadAllowed(const std::string& name);

// "controlsInWindow": the front page's own controls (what lies in the view the tree's "page" names) lie inside the
// window as it shows (the screen's size in the orientation shown): a call page's answer below a turned screen
// cannot be reached. Not judged: what lies in a scroll view (it is scrolled to) and what lies in a panel of the
// page that stands wholly outside the window (it slides in when asked for).
Failures pageControlsInWindow(const Shot& shot);
// "landscapeLayout": a page shown in landscape is laid out for it: its own views, but those as wide as the
// screen (a bar or background stretched with it), do not all lie within the left part as wide as the portrait
// screen (the portrait layout kept on the turned screen: the picture in the left 375 points, the right half
// empty, the controls below the screen).
Failures landscapeLayout(const Shot& shot);
// "overCall": nothing lies over a call or ring page (callPages) but its own views, the busy indicators and toasts
// shown over whatever is in front, and the pop-ups it opened itself: a tip or dialog that a covered page left on
// the window takes the first touch meant for the answer.
// Seen over a walk's shots, what lies over the call page when it first shows is what covered pages left there;
// what comes over it later the call page opened itself (its own dialog): `state` carries the call page and what
// lay over it at first. Without it every view over the page is told.
struct CallCover {
  int64_t page = 0;          // the id of the call page's view first seen
  std::set<int64_t> before;  // the views over it then
};
const std::vector<std::string>& callPages();
Failures nothingOverCallPage(const Shot& shot, CallCover* state = nullptr);
// "progress": a progress bar (a dialog's or a page's) that shows stays at 0 for no longer than `bound` seconds:
// seen in shots in time order, a bar is timed from the first shot that shows it at 0 in the current stretch.
// Told once per bar: the ids in `alreadyTold` are not told again and gain the ones told now.
constexpr double kProgressBoundSeconds = 15;
struct ProgressSight {
  struct Bar {
    int64_t id = 0;
    std::string name;
  };
  double time = 0;
  std::string page;         // " on PAGE" for the failure's line, or empty
  std::vector<Bar> atZero;  // the bars that show at 0
};
ProgressSight progressSightOf(const Shot& shot);
Failures progressMoves(const std::deque<ProgressSight>& sights, std::set<int64_t>* alreadyTold = nullptr,
                       double bound = kProgressBoundSeconds);
// "videoStalled": a video view that says it plays (it shows decoded video, uncovered, with no busy indicator up
// and no status of its tile over it) is given a new picture within `bound` seconds: a picture that stood for
// 10 s with nothing saying why is a video a person takes for broken. A status is a text over the video that is
// one of the tiles' own status texts (tileStatusKeys, in the shown language's `table`): connecting, buffering,
// a failure with its retry, offline; the tile's other texts and buttons over it (its quality button) say nothing
// of why it stands. A view given no picture between two shots but shown paused by its page
// (videoStallAllowances, each with why) says it does not play.
constexpr double kVideoStallSeconds = 10;
struct VideoStallAllowance {
  std::string page;     // on this page alone (empty: any)
  std::string picture;  // a view showing this picture says the video stands on purpose (the play button of a pause)
  std::string reason;
};
const std::vector<VideoStallAllowance>& videoStallAllowances();
struct VideoSight {
  struct Playing {
    int64_t id = 0;
    int64_t frames = 0;
    std::string name;
  };
  double time = 0;
  std::string page;
  std::vector<Playing> playing;  // the video views that say they play
};
// The string-table keys of the texts a video tile shows as its status, each a key or, ending in "*", the start
// of a family of keys ("connectErr*"); and their texts in a language's table (a key the table lacks shows as
// itself).
const std::vector<std::string>& tileStatusKeys();
std::set<std::string> tileStatusTexts(const std::map<std::string, std::string>& table);
VideoSight videoSightOf(const Shot& shot, const std::set<std::string>& statusTexts);
Failures videoKeepsComing(const std::deque<VideoSight>& sights, std::set<int64_t>* alreadyTold = nullptr,
                          double bound = kVideoStallSeconds);
// "startAfterStop": no device is told to start after the stop it was told when its page left, while no page that
// plays it stands open (on the stack in front, or under a page presented over it) (the tree's "told": what each device
// was told since the last shot, by device number, each
// {"what": "start" or "stop", "detail"}, which the explorer writes from the world's record of the card playbacks
// of the connect-library, classic and relay cameras and the cat-eye's stored clips). `stopped` carries each
// device's last stop from shot to shot.
const std::vector<std::string>& cardPlaybackPages();
Failures noStartAfterStop(const Shot& shot, std::map<std::string, std::string>& stopped);

// "callPicture": a call page on which the call runs (its hang-up control shows: callHangUps) shows the call's
// picture: a video view of a twentieth of the screen at least that is not black on the screen, or else says why (a busy
// indicator, a tile's status text over where the picture was, a pop-up in front). A call whose clock and buttons
// go on with the picture gone (its video view taken away, or left black) for more than `bound` seconds is a call
// a person cannot see. Seen over shots in time order, like "busy"; told once for each call page.
constexpr double kCallPictureSeconds = 10;
struct CallHangUp {
  std::string page;
  std::string identifier;  // the hang-up control's accessibility identifier, else its tag
  int64_t tag = 0;
};
const std::vector<CallHangUp>& callHangUps();
struct CallSight {
  double time = 0;
  std::string page;     // " on PAGE" for the failure's line, or empty
  int64_t call = 0;     // the call page's view while its call runs without a picture or a word why; 0: none
  std::string missing;  // what a person meets: the picture gone or black
};
CallSight callSightOf(const Shot& shot, const std::set<std::string>& statusTexts);
Failures callPictureShown(const std::deque<CallSight>& sights, std::set<int64_t>* alreadyTold = nullptr,
                          double bound = kCallPictureSeconds);

// Every check of one shot that needs no other (loop, bars, portrait, popup, rawKey, diagnostic, cutLabel,
// smallText, textOverPicture, overlap, network, controlsInWindow, landscapeLayout, and layout_checks.h's); overCall,
// which a walk judges with what it saw before, is not among them.
Failures shotFailures(const Shot& shot, const std::map<std::string, std::string>& table,
                      const std::set<std::string>& missing = {}, double loopLimit = 2);

// A string table as the bundle keeps it (`dir`/LANG.lproj/Localizable.strings), key to text.
std::map<std::string, std::string> readStringTable(const std::string& resourcesDir, const std::string& language);

// The screen's pixels where a rectangle (points) lies, brought to `w` x `h` by averaging (RGB).
std::vector<uint8_t> screenCrop(const Shot& shot, const Rect& r, int w, int h);

}  // namespace tk::checks
