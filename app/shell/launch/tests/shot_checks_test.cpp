// The steps kit's checks of what a person sees, each on a run folder laid out as the demo leaves it: shots as view
// tree JSON beside a screen PNG, and for the video checks two devices' clips in the world folder with screens
// whose video view shows frames of them.
#include "testkit/uikit/shot_checks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/foundation/bundle.h"
#include "platform/foundation/safe_json.h"
#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"
#include "testkit/world/world_media.h"

namespace {

namespace ck = tk::checks;

// A shot's tree on a 375 x 667 point screen: its page, then its views under one window.
std::string tree(const std::string& page, const std::string& views, const std::string& top = "") {
  return R"({"screen": {"width": 375, "height": 667}, "orientation": "portrait", "language": "en", "debug": false,
             "page": )" +
         (page.empty() ? std::string("{}") : page) + (top.empty() ? "" : ", " + top) +
         R"(, "windows": [{"class": "UIWindow", "id": 1, "frame": [0, 0, 375, 667], "subviews": [)" + views + "]}]}";
}

// The shot named in a folder of its own: the tree as NAME.json (no picture).
ck::Shot laidOut(const tk::TempDir& dir, const std::string& name, const std::string& json) {
  std::ofstream(dir.file(name + ".json")) << json;
  ck::Shot s = ck::loadShot(dir.path(), name);
  EXPECT_FALSE(s.tree.isNull()) << json;
  return s;
}

std::string checksOf(const ck::Failures& failures) {
  std::string out;
  for (const auto& f : failures) out += f.check + ": " + f.detail + "\n";
  return out;
}

class ShotChecks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new tk::TempDir;
    std::filesystem::create_directories(dir_->path() + "/shots/world");
    made_ = tk::world::makeClip(clip("AB100001"), "Front door", false) &&
            tk::world::makeClip(clip("AB100002"), "Back yard", false);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!made_) GTEST_SKIP() << "ffmpeg could not make the clips";
    run.shots = dir_->path() + "/shots";
  }
  static std::string clip(const std::string& number) { return dir_->path() + "/shots/world/" + number + ".h264"; }

  // A picture of frame `frame` of `number`'s clip (-1: black) at `size`, as a PNG at `png`.
  void frameAt(const std::string& png, const std::string& number, int frame, const std::string& size) {
    const std::string source = frame < 0 ? "-f lavfi -i color=black:size=" + size : "-f h264 -i '" + clip(number) + "'";
    const std::string w = size.substr(0, size.find('x')), h = size.substr(size.find('x') + 1);
    const std::string command = "ffmpeg -nostdin -v error -y " + source + " -vf \"select=eq(n\\," +
                                std::to_string(frame < 0 ? 0 : frame) + "),scale=" + w + ":" + h + "\" -frames:v 1 '" +
                                png + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // The screen (375 x 667 at one pixel a point, white) with `inner` drawn where the video view lies, (0, 64) and
  // 375 x 254, and a white 375 x 40 bar over the view's lower edge, as a page's tool bar lies over its picture.
  // With `dim`, a translucent black layer lies over the whole view as well (a grid's tile while its tools show).
  void screenWith(const std::string& png, const std::string& inner, bool dim = false) {
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i color=white:size=375x667 -i '" + inner +
                                "' -filter_complex \"[0:v][1:v]overlay=0:64,drawbox=x=0:y=278:w=375:h=40:"
                                "color=white:t=fill" +
                                (dim ? ",drawbox=x=0:y=64:w=375:h=254:color=black@0.5:t=fill" : "") +
                                "\" -frames:v 1 '" + png + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // Shot `name`: one video view whose own picture is frame `frame` of `number`'s clip (-1: black), and the screen
  // showing frame `shown` there (the same by default). With `stillOnTop`, a still picture view lies over the video
  // view (the tile's copy of its last live frame), and the screen shows the still.
  void shot(const std::string& name, const std::string& number, int frame, int shown = -2, int frames = 100,
            double time = 0, bool stillOnTop = false, bool dim = false) {
    if (shown == -2) shown = frame;
    const std::string own = run.shots + "/" + name + ".video0.png", onScreen = run.shots + "/" + name + ".inner.png";
    frameAt(own, number, frame, "375x254");
    frameAt(onScreen, number, shown, "375x254");
    screenWith(run.shots + "/" + name + ".png", onScreen, dim);
    const std::string still =
        stillOnTop ? R"(, {"class": "UIImageView", "id": 12, "frame": [0, 64, 375, 254], "draws": "image",
                         "pictureFrame": [0, 64, 375, 254]})"
                   : "";
    std::ofstream(run.shots + "/" + name + ".json")
        << tree("",
                R"({"class": "UIView", "id": 10, "frame": [0, 64, 375, 254], "subviews": [
                          {"class": "MyUIView", "id": 11, "frame": [0, 64, 375, 254], "video": true, "draws": "video",
                           "frames": )" +
                    std::to_string(frames) + R"(, "picture": ")" + name + R"(.video0.png"})" + still + "]}",
                R"("time": )" + std::to_string(time));
  }

  tk::DemoRun run;
  static tk::TempDir* dir_;
  static bool made_;
};
tk::TempDir* ShotChecks::dir_ = nullptr;
bool ShotChecks::made_ = false;

TEST_F(ShotChecks, AMovingPictureOfTheDevicesClipHolds) {
  shot("a", "AB100001", 10);
  shot("b", "AB100001", 60);
  EXPECT_EQ(tk::videoMovesWithClip(run, "a", "b", "AB100001"), "");
  EXPECT_EQ(tk::shotVideoPictures(run.shots + "/a.json"), std::vector<std::string>{run.shots + "/a.video0.png"});
}

TEST_F(ShotChecks, AFrozenWrongBlackOrMissingPictureIsTold) {
  shot("still", "AB100001", 10);
  shot("other", "AB100002", 10);
  shot("other_later", "AB100002", 60);
  shot("black", "", -1);
  std::ofstream(run.shots + "/none.json") << R"({"windows": [{"class": "UIWindow"}]})";
  const struct {
    const char *first, *later, *number, *said;
  } cases[] = {
      {"still", "still", "AB100001", "did not move"},           {"other", "other_later", "AB100001", "is closer to"},
      {"black", "still", "AB100001", "from the closest frame"}, {"none", "still", "AB100001", "shows 0 video views"},
      {"still", "still", "AB100009", "no clip for AB100009"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.later);
    const std::string why = tk::videoMovesWithClip(run, c.first, c.later, c.number);
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
  }
}

// The tile of a playback page holds two video views at one place: playback draws into the lower one, whose own
// picture moves, while a still copy of the last live frame lies over it. A person sees a frozen picture; both the
// journeys' check and the explorer's look at the screen there, not at the view's own picture.
TEST_F(ShotChecks, APictureDrawnUnderAStillCopyIsFrozenOnTheScreen) {
  shot("under", "AB100001", 10, 5, 100, 20.0, true);
  shot("under_later", "AB100001", 60, 5, 190, 23.5, true);
  EXPECT_NE(tk::pictureDifference(run.shots + "/under.video0.png", run.shots + "/under_later.video0.png"), 0)
      << "the view's own picture moved";
  const std::string why = tk::videoMovesWithClip(run, "under", "under_later", "AB100001");
  EXPECT_NE(why.find("did not move with its picture"), std::string::npos) << why;
  const ck::Shot a = ck::loadShot(run.shots, "under"), b = ck::loadShot(run.shots, "under_later");
  const ck::Failures frozen = ck::videoMovesOnScreen(a, b);
  ASSERT_EQ(frozen.size(), 1u) << checksOf(frozen);
  EXPECT_EQ(frozen[0].check, "video");
  EXPECT_NE(frozen[0].detail.find("was given 90 pictures in 3.5 s"), std::string::npos) << frozen[0].detail;
  // A picture that moves in one small part alone (a clock in a still scene, the rest under a pop-up) moves.
  ck::Shot corner = b;
  ASSERT_FALSE(corner.screen.empty());
  const double k = corner.scale();
  for (int y = int(100 * k); y < int(124 * k); ++y)
    for (int x = int(300 * k); x < int(324 * k); ++x)
      for (int c = 0; c < 3; ++c) {
        uint8_t& px = corner.screen.rgb[(size_t(y) * corner.screen.width + x) * 3 + c];
        px = uint8_t(255 - px);
      }
  EXPECT_EQ(checksOf(ck::videoMovesOnScreen(a, corner)), "");
  // Behind a dialog's dimmed backdrop the tile is the page behind the pop-up: not judged there. A still picture
  // that covers only the tile is no backdrop, as above, and a full-screen layer that is no known pop-up's dimmer (a
  // guide left over the page) exempts nothing.
  // A panel that slides up over a dimming view of its own, laid just beneath it on the window (the live page's
  // device chooser), is such a pop-up too; the same layer beneath a panel that says nothing of being open is not.
  enum class Over { Nothing, Holds, Beneath, BeneathClosed };
  const auto withLayer = [](ck::Shot s, Over over) {
    Json::Value backdrop(Json::objectValue);
    backdrop["class"] = "UIView";
    backdrop["id"] = 20;
    backdrop["filled"] = true;
    backdrop["tappable"] = true;
    for (double n : {0, 0, 375, 667}) backdrop["frame"].append(n);
    Json::Value card(Json::objectValue);
    card["class"] = "UIView";
    card["id"] = 21;
    card["filled"] = true;
    for (double n : {0, 109, 375, 558}) card["frame"].append(n);
    if (over == Over::Holds) backdrop["subviews"].append(card);
    if (over == Over::Holds || over == Over::Beneath) {
      Json::Value popup(Json::objectValue);
      popup["class"] = "UIView";
      popup["id"] = 21;
      popup["inWindow"] = true;
      s.tree["popups"].append(popup);
    }
    s.tree["windows"][0]["subviews"].append(backdrop);
    if (over == Over::Beneath || over == Over::BeneathClosed) s.tree["windows"][0]["subviews"].append(card);
    return s;
  };
  EXPECT_EQ(checksOf(ck::videoMovesOnScreen(withLayer(a, Over::Holds), withLayer(b, Over::Holds))), "");
  EXPECT_EQ(checksOf(ck::videoMovesOnScreen(withLayer(a, Over::Beneath), withLayer(b, Over::Beneath))), "");
  EXPECT_EQ(ck::videoMovesOnScreen(withLayer(a, Over::Nothing), withLayer(b, Over::Nothing)).size(), 1u);
  EXPECT_EQ(ck::videoMovesOnScreen(withLayer(a, Over::BeneathClosed), withLayer(b, Over::BeneathClosed)).size(), 1u);

  // Under a translucent layer the picture still moves for a person.
  shot("dim", "AB100001", 10, 10, 100, 20.0, false, true);
  shot("dim_later", "AB100001", 60, 60, 190, 23.5, false, true);
  EXPECT_EQ(tk::videoMovesWithClip(run, "dim", "dim_later", "AB100001"), "");
  EXPECT_EQ(checksOf(ck::videoMovesOnScreen(ck::loadShot(run.shots, "dim"), ck::loadShot(run.shots, "dim_later"))), "");

  // The same tile drawing on top moves on the screen; a view given no pictures (paused) and shots less than
  // three seconds apart are not judged.
  shot("top", "AB100001", 10, 10, 100, 20.0);
  shot("top_later", "AB100001", 60, 60, 190, 23.5);
  EXPECT_EQ(checksOf(ck::videoMovesOnScreen(ck::loadShot(run.shots, "top"), ck::loadShot(run.shots, "top_later"))), "");
  shot("paused", "AB100001", 10, 10, 100, 20.0);
  shot("paused_later", "AB100001", 10, 10, 100, 23.5);
  EXPECT_EQ(
      checksOf(ck::videoMovesOnScreen(ck::loadShot(run.shots, "paused"), ck::loadShot(run.shots, "paused_later"))), "");
  shot("soon", "AB100001", 10, 5, 120, 21.0, true);
  EXPECT_EQ(checksOf(ck::videoMovesOnScreen(a, ck::loadShot(run.shots, "soon"))), "");
}

// A camera's privacy mask is on: the live page's tile lays its black cover, with the mask's picture, over the whole
// picture while the device still sends pictures, and the screen there stays black. That cover is the page's own;
// the same cover on another page, a plain still over the tile, a cover over a part of it or one beneath the video
// are not, and the frozen screen there is told. A drop-down calendar the person opened over the whole tile is a
// pop-up in front of the video, not a frozen picture; one over a part of it, or one that says it is open but is
// hidden, leaves the frozen screen told.
TEST(ShotChecksRun, AVideoUnderTheLivePagesPrivacyCoverOrAnOpenPopUpIsNotJudged) {
  tk::TempDir dir;
  const auto tile = [](int frames, const std::string& before, const std::string& after) {
    return R"({"class": "HVVideoView", "id": 2, "frame": [0, 64, 375, 254], "filled": true, "subviews": [)" + before +
           R"({"class": "UIScrollView", "id": 3, "frame": [0, 64, 375, 254], "subviews": [
                 {"class": "MyUIView", "id": 4, "frame": [0, 64, 375, 254], "video": true, "draws": "video",
                  "frames": )" +
           std::to_string(frames) + "}]}" + after + "]}";
  };
  const auto cover = [](const std::string& frame, const char* picture) {
    return R"({"class": "UIImageView", "id": 5, "frame": )" + frame +
           R"(, "filled": true, "subviews": [{"class": "UIImageView", "id": 6, "frame": [166, 166, 42, 31],
              "draws": "image", "image": ")" +
           picture + R"(", "pictureFrame": [166, 166, 42, 31]}]})";
  };
  const std::string whole = cover("[0, 64, 375, 254]", "privacyHide_video_bg");
  const std::string live = R"({"controller": "HVVideoViewController"})";
  // The screen: white, the tile's place black with the mask's picture grey in its middle, the same in both shots.
  const auto screen = [] {
    ck::Picture p;
    p.width = 375;
    p.height = 667;
    p.rgb.assign(size_t(p.width) * p.height * 3, 255);
    for (int y = 64; y < 318; ++y)
      for (int x = 0; x < 375; ++x) {
        const bool mark = x >= 166 && x < 208 && y >= 166 && y < 197;
        for (int c = 0; c < 3; ++c) p.rgb[(size_t(y) * p.width + x) * 3 + c] = mark ? 90 : 0;
      }
    return p;
  }();
  const std::string frozen =
      "video: the video view MyUIView at (0, 64, 375 x 254) was given 90 pictures in 3.5 s, yet the screen there did "
      "not change (difference 0.00) on ";
  // The calendar paints with its views alone: its header over the top of its frame and the video, the day grid under
  // it; neither covers the whole video by itself.
  const auto calendar = [](int height) {
    const std::string h = std::to_string(height), grid = std::to_string(height - 108);
    return R"({"class": "HVCalendarView", "id": 7, "frame": [0, 0, 375, )" + h +
           R"(], "subviews": [{"class": "UIView", "id": 8, "frame": [0, 0, 375, 108], "filled": true},
                              {"class": "UICollectionView", "id": 9, "frame": [0, 108, 375, )" +
           grid + R"(], "filled": true}]})";
  };
  const auto open = [](const std::string& frame, bool hidden) {
    return std::string(R"(, "popups": [{"class": "HVCalendarView", "id": 7, "frame": )") + frame + R"(, "hidden": )" +
           (hidden ? "true" : "false") + R"(, "inWindow": true}])";
  };
  const std::string bell = R"({"controller": "HVDoorbellViewController"})";
  const struct {
    const char* name;
    std::string page, before, after;
    std::string failure;
    std::string popups = "";
  } cases[] = {
      {"privacy", live, "", "," + whole, ""},
      {"calendar", bell, "", "," + calendar(483), "", open("[0, 0, 375, 483]", false)},
      {"calendar_part", bell, "", "," + calendar(200), frozen + "HVDoorbellViewController\n",
       open("[0, 0, 375, 200]", false)},
      {"calendar_hidden", bell, "", "," + calendar(483), frozen + "HVDoorbellViewController\n",
       open("[0, 0, 375, 483]", true)},
      {"calendar_not_open", bell, "", "," + calendar(483), frozen + "HVDoorbellViewController\n"},
      {"other_page", R"({"controller": "HVPlayBackViewController"})", "", "," + whole,
       frozen + "HVPlayBackViewController\n"},
      {"plain_still", live, "", "," + cover("[0, 64, 375, 254]", "btn-nav-back"), frozen + "HVVideoViewController\n"},
      {"part", live, "", "," + cover("[0, 64, 375, 200]", "privacyHide_video_bg"), frozen + "HVVideoViewController\n"},
      {"beneath", live, whole + ",", "", frozen + "HVVideoViewController\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    ck::Shot a = laidOut(dir, name, tree(c.page, tile(100, c.before, c.after), R"("time": 20.0)" + c.popups));
    ck::Shot b =
        laidOut(dir, name + "_later", tree(c.page, tile(190, c.before, c.after), R"("time": 23.5)" + c.popups));
    a.screen = b.screen = screen;
    EXPECT_EQ(checksOf(ck::videoMovesOnScreen(a, b)), c.failure);
  }
}

// The main loop's answer time and the busy indicators, over the shots of a walk.
TEST(ShotChecksRun, ALoopThatDoesNotAnswerAndABusyIndicatorThatStaysAreTold) {
  tk::TempDir dir;
  const std::string page = R"({"controller": "HVLiveViewController"})";
  EXPECT_EQ(checksOf(ck::loopAnswers(laidOut(dir, "quick", tree(page, "", R"("loopLatency": 0.4)")))), "");
  const ck::Failures slow = ck::loopAnswers(laidOut(dir, "slow", tree(page, "", R"("loopLatency": 2.6)")));
  ASSERT_EQ(slow.size(), 1u);
  EXPECT_EQ(slow[0].detail, "the main loop did not answer for 2.6 s (at most 2 s) on HVLiveViewController");

  // The live page's tile behind a connecting ring that takes its touches, after a talk hold: seen from 100 s on.
  const auto busy = [&](const std::string& name, double time, const std::string& indicators) {
    return laidOut(dir, name, tree(page, indicators, R"("time": )" + std::to_string(time)));
  };
  const std::string ring =
      R"({"class": "UIView", "type": "LSProgressHUD", "id": 7, "frame": [0, 64, 375, 254],
          "busy": {"blocksTouches": true, "bound": 15}})";
  const std::string letsBy =
      R"({"class": "UIView", "id": 8, "frame": [0, 0, 375, 667], "busy": {"blocksTouches": false, "bound": 15}})";
  const std::string toast =
      R"({"class": "UIView", "id": 9, "frame": [100, 300, 175, 80], "busy": {"blocksTouches": true, "bound": 3}})";
  const ck::Failures stays = ck::busyGoneInTime(
      {busy("b0", 100, ring + "," + letsBy), busy("b1", 106, ring + "," + letsBy), busy("b2", 112, ring + "," + letsBy),
       busy("b3", 116, ring + "," + letsBy), busy("b4", 130, ring + "," + letsBy)});
  ASSERT_EQ(stays.size(), 1u) << checksOf(stays) << "told once, for the blocking one only";
  EXPECT_EQ(stays[0].detail,
            "a busy indicator LSProgressHUD kept touches from the page for 16.0 s (at most 15 s) on "
            "HVLiveViewController");
  // Its own shorter bound holds too; one that went away and came back is timed afresh.
  const ck::Failures toastStays = ck::busyGoneInTime({busy("t0", 10, toast), busy("t1", 14, toast)});
  ASSERT_EQ(toastStays.size(), 1u) << checksOf(toastStays);
  EXPECT_NE(toastStays[0].detail.find("for 4.0 s (at most 3 s)"), std::string::npos) << toastStays[0].detail;
  EXPECT_EQ(checksOf(ck::busyGoneInTime(
                {busy("g0", 0, ring), busy("g1", 10, ""), busy("g2", 20, ring), busy("g3", 30, ring)})),
            "");
  // The door-bell page's tile keeps its status ring under the page's own picture of the tile: it is not seen and
  // the picture takes the touches. A picture over part of it leaves it blocking.
  const std::string picture =
      R"({"class": "UIImageView", "id": 12, "frame": [0, 64, 375, 254], "draws": "image", "pictureFrame": [0, 64, 375, 254]})";
  const std::string part =
      R"({"class": "UIImageView", "id": 13, "frame": [0, 64, 375, 100], "draws": "image", "pictureFrame": [0, 64, 375, 100]})";
  EXPECT_EQ(
      checksOf(ck::busyGoneInTime({busy("c0", 100, ring + "," + picture), busy("c1", 120, ring + "," + picture)})), "");
  EXPECT_EQ(ck::busyGoneInTime({busy("p0", 100, ring + "," + part), busy("p1", 120, ring + "," + part)}).size(), 1u);
  // A walk checks a sliding window of shots after every step: one indicator that stays is told once across them,
  // and another one that stays is still told.
  std::set<int64_t> told;
  EXPECT_EQ(ck::busyGoneInTime({busy("w0", 100, ring), busy("w1", 116, ring)}, &told).size(), 1u);
  EXPECT_EQ(checksOf(ck::busyGoneInTime({busy("w0", 100, ring), busy("w1", 116, ring), busy("w2", 120, ring)}, &told)),
            "");
  EXPECT_EQ(ck::busyGoneInTime({busy("w3", 200, toast), busy("w4", 204, toast)}, &told).size(), 1u);
}

// A call screen takes its busy panel down 10 s after a device operation at the latest: a panel that stays 12 s
// there is told, where a page with no limit of its own keeps the default bound. A tile's ring on the call screen
// keeps its own bound, and a settings hub's limit holds for its connecting panel alone. Talk on the live page and on
// the cat-eye's call takes its panel down 10 s after the request: a panel that came up with a tap or a hold of a
// talk control is bound so while it stays, one that came up otherwise (leaving, a door opening) or was up before
// keeps the default bound.
TEST(ShotChecksRun, ABusyPanelIsBoundByItsPagesOwnLimit) {
  tk::TempDir dir;
  const auto indicator = [](const std::string& words, bool panel) {
    return R"({"class": "UIView", "id": 70, "frame": [0, 0, 375, 667], "busy": {"blocksTouches": true, "bound": 15)" +
           std::string(panel ? R"(, "panel": true)" : "") +
           R"(}, "subviews": [{"class": "UIView", "id": 71, "filled": true, "frame": [137, 283, 100, 100]})" +
           (words.empty()
                ? std::string()
                : R"(, {"class": "UILabel", "id": 72, "frame": [137, 350, 100, 20], "text": ")" + words + R"("})") +
           "]}";
  };
  const std::string connecting = NSLocalizedString("device_connecting");
  const std::string wait = "wait 5";
  const struct {
    const char* name;
    const char* page;
    std::string words;
    bool panel;
    const char* told;                     // the bound named, or nothing told
    std::vector<std::string> steps = {};  // the steps before the three shots (a wait where none is given)
  } cases[] = {
      {"call", "HVBellPushAlarmViewController", "", true, "(at most 10 s)"},
      {"k7_call", "HVIPCK7ViewController", "", true, "(at most 10 s)"},
      {"alarm_setting", "HVIPCTurnAlarmSettingViewController", "Setting...", true, "(at most 10 s)"},
      {"call_tile_ring", "HVBellPushAlarmViewController", "", false, ""},
      {"no_limit", "HVPersionViewController", "", true, ""},
      {"hub_connecting", "HVSettingViewController", connecting, true, "(at most 10 s)"},
      {"hub_other", "HVSettingViewController", "", true, ""},
      {"live_talk", "HVVideoViewController", "", true, "(at most 10 s)", {"tapid HVOperationView.104"}},
      {"live_land_talk", "HVVideoViewController", "", true, "(at most 10 s)", {"tapid HVRealVideoLandToolBar.5"}},
      {"live_cat_talk", "HVVideoViewController", "", true, "(at most 10 s)", {"tapid HVCatOperationView.chatBtn"}},
      {"live_leaving", "HVVideoViewController", "", true, "", {"back"}},
      {"live_talk_over_a_panel_up", "HVVideoViewController", "", true, "", {wait, "tapid HVOperationView.104"}},
      {"cateye_talk", "HVSmartViewController", "", true, "(at most 10 s)", {"tapid 104"}},
      {"cateye_hold", "HVSmartViewController", "", true, "(at most 10 s)", {"hold 104 2"}},
      {"cateye_door", "HVSmartViewController", "", true, "", {"tapid openLockBtn"}},
      {"talk_elsewhere", "HVPersionViewController", "", true, "", {"tapid 104"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string page = R"({"controller": ")" + std::string(c.page) + R"("})";
    const auto at = [&](size_t n, double time) {
      const std::string step = n < c.steps.size() ? c.steps[n] : wait;
      return laidOut(dir, std::string(c.name) + std::to_string(n),
                     tree(page, indicator(c.words, c.panel),
                          R"("time": )" + std::to_string(time) + R"(, "step": ")" + step + R"(")"));
    };
    const std::string got = checksOf(ck::busyGoneInTime(std::vector<ck::Shot>{at(0, 100), at(1, 106), at(2, 112)}));
    if (*c.told)
      EXPECT_NE(got.find(std::string("kept touches from the page for 12.0 s ") + c.told), std::string::npos) << got;
    else
      EXPECT_EQ(got, "");
  }
  // Asked for on the live page, the panel keeps its bound there, not on a page that comes in front of it.
  const auto on = [&](const char* name, const char* controller, double time, const std::string& step) {
    return ck::busySightOf(laidOut(dir, name,
                                   tree(R"({"controller": ")" + std::string(controller) + R"("})", indicator("", true),
                                        R"("time": )" + std::to_string(time) + R"(, "step": ")" + step + R"(")")));
  };
  EXPECT_EQ(checksOf(ck::busyGoneInTime(std::deque<ck::BusySight>{
                on("r0", "HVVideoViewController", 100, "tapid HVOperationView.104"),
                on("r1", "DEMOHomeViewController", 106, wait), on("r2", "DEMOHomeViewController", 112, wait)})),
            "");
}

// A progress dialog without a button left on the window by a page that is gone: nothing to tap, for good.
TEST(ShotChecksRun, AScreenWithNothingToTapForMinutesIsTold) {
  tk::TempDir dir;
  const std::string home = R"({"controller": "DEMOHomeViewController"})";
  const auto sight = [&](const std::string& name, double time, int reachable) {
    return ck::reachSightOf(laidOut(
        dir, name,
        tree(home, "", R"("time": )" + std::to_string(time) + R"(, "reachable": )" + std::to_string(reachable))));
  };
  // A minute with nothing to tap is as long as a page may hold a person.
  EXPECT_EQ(checksOf(ck::somethingToTap({sight("a", 0, 3), sight("b", 10, 0), sight("c", 70, 0)})), "");
  bool told = false;
  const ck::Failures held =
      ck::somethingToTap({sight("a", 0, 3), sight("b", 10, 0), sight("c", 50, 0), sight("d", 85, 0)}, &told);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].check, "held");
  EXPECT_EQ(held[0].detail, "nothing on the screen could be tapped for 75 s (at most 60 s) on DEMOHomeViewController");
  EXPECT_EQ(checksOf(ck::somethingToTap({sight("b", 10, 0), sight("e", 400, 0)}, &told)), "") << "told once";
  // Something to tap again ends the stretch; a later one is told again.
  EXPECT_EQ(checksOf(ck::somethingToTap({sight("f", 500, 1)}, &told)), "");
  EXPECT_EQ(ck::somethingToTap({sight("g", 510, 0), sight("h", 900, 0)}, &told).size(), 1u);
  // The gateway firmware's prescribed wait at one step of its progress, a margin short of its bound, holds on its
  // page alone; the same wait that began on another page is told.
  const std::string gateway = R"({"controller": "HVOneSelfUpdateTableViewController"})";
  const auto onGateway = [&](const std::string& name, double time, int reachable) {
    return ck::reachSightOf(laidOut(
        dir, name,
        tree(gateway, "", R"("time": )" + std::to_string(time) + R"(, "reachable": )" + std::to_string(reachable))));
  };
  EXPECT_EQ(checksOf(ck::somethingToTap({onGateway("ga", 0, 3), onGateway("gb", 10, 0), onGateway("gc", 330, 0)})), "");
  EXPECT_NE(checksOf(ck::somethingToTap({onGateway("ga", 0, 3), onGateway("gb", 10, 0), onGateway("gd", 345, 0)}))
                .find("for 335 s (at most 330 s) on HVOneSelfUpdateTableViewController"),
            std::string::npos);
  EXPECT_EQ(ck::somethingToTap({sight("a", 0, 3), sight("b", 10, 0), onGateway("gc", 200, 0)}).size(), 1u);
  // The relay camera's upgrade ends on the storage page with its dialog up, with no button, until the page is left:
  // held there for as long as the dialog shows its end, and on that page alone. The same page with nothing to tap
  // and no such dialog (its progress dialog still waiting), or the end's words on another page, are told.
  const auto onStorage = [&](const std::string& name, const std::string& controller, double time, int reachable,
                             const std::string& title) {
    const std::string dialog =
        title.empty() ? ""
                      : R"({"class": "UIView", "id": 80, "filled": true, "frame": [0, 0, 375, 667], "subviews": [
                           {"class": "UILabel", "id": 81, "frame": [67, 283, 240, 40], "text": ")" +
                            title + R"("}]})";
    return ck::reachSightOf(
        laidOut(dir, name,
                tree(R"({"controller": ")" + controller + R"("})", dialog,
                     R"("time": )" + std::to_string(time) + R"(, "reachable": )" + std::to_string(reachable))));
  };
  const std::string storage = "HVMemeryManagementViewController";
  for (const char* key : {"updateSuccess_wait", "gateway_updateSystem_notOutage"}) {
    SCOPED_TRACE(key);
    const std::string ended = NSLocalizedString(key);
    EXPECT_EQ(checksOf(ck::somethingToTap({onStorage("s0", storage, 0, 3, ""), onStorage("s1", storage, 10, 0, ended),
                                           onStorage("s2", storage, 400, 0, ended)})),
              "");
    EXPECT_EQ(ck::somethingToTap({onStorage("o0", "HVVersionHubViewController", 0, 3, ""),
                                  onStorage("o1", "HVVersionHubViewController", 10, 0, ended),
                                  onStorage("o2", "HVVersionHubViewController", 100, 0, ended)})
                  .size(),
              1u);
  }
  EXPECT_NE(checksOf(ck::somethingToTap({onStorage("w0", storage, 0, 3, ""), onStorage("w1", storage, 10, 0, "45%"),
                                         onStorage("w2", storage, 85, 0, "45%")}))
                .find("for 75 s (at most 60 s) on HVMemeryManagementViewController"),
            std::string::npos);
  // A shot from before the tree told what can be tapped is not judged.
  EXPECT_TRUE(ck::reachSightOf(laidOut(dir, "old", tree(home, "", R"("time": 5)"))).reachable);
}

TEST(ShotChecksRun, TheRootPageOfATabShowsBothBarsAndAPortraitPageShowsInPortrait) {
  tk::TempDir dir;
  const std::string home = R"("controller": "DEMOHomeViewController", "tabRoot": true, "portraitOnly": true)";
  const std::string nav = R"("navigationBar": [0, 0, 375, 64], "navigationBarItems": 3)";
  const std::string tabs = R"("tabBar": [0, 618, 375, 49])";
  const struct {
    const char* name;
    std::string page;
    std::string top;
    const char* failure;  // empty: holds
  } cases[] = {
      {"home", "{" + home + "," + nav + "," + tabs + "}", "", ""},
      // The home screen after a door-bell call was answered and hung up: no navigation bar, no device can be added.
      {"home_without_bar", "{" + home + "," + tabs + "}", "",
       "bars: the root page of a tab shows no navigation bar at the top on DEMOHomeViewController\n"},
      {"home_empty_bar", "{" + home + R"(, "navigationBar": [0, 0, 375, 64], "navigationBarItems": 0,)" + tabs + "}",
       "",
       "bars: the root page of a tab shows an empty navigation bar (no title, no button) on DEMOHomeViewController\n"},
      {"home_without_tabs", "{" + home + "," + nav + "}", "",
       "bars: the root page of a tab shows no tab bar at the bottom on DEMOHomeViewController\n"},
      {"home_tabs_high", "{" + home + "," + nav + R"(, "tabBar": [0, 500, 375, 49]})", "",
       "bars: the root page of a tab shows no tab bar at the bottom on DEMOHomeViewController\n"},
      // The personal centre hides its navigation bar while it shows; a pushed page is no tab's root.
      {"centre", R"({"controller": "HVPersionViewController", "tabRoot": true,)" + tabs + "}", "", ""},
      {"pushed", R"({"controller": "HVLiveViewController", "tabRoot": false})", "", ""},
      // The store tab's page hides the tab bar on purpose; any other tab root without one is told.
      {"store", R"({"controller": "HVStoreViewController", "tabRoot": true,)" + nav + "}", "", ""},
      // A pushed page that keeps its bars: an empty navigation bar, or a tab bar left high by a turn, is told.
      {"pushed_bars", R"({"controller": "HVAlarmViewController", "tabRoot": false,)" + nav + "," + tabs + "}", "", ""},
      {"pushed_empty_bar",
       R"({"controller": "HVAlarmViewController", "navigationBar": [0, 0, 375, 64], "navigationBarItems": 0})", "",
       "bars: the page shows an empty navigation bar (no title, no button) on HVAlarmViewController\n"},
      {"pushed_tabs_high", R"({"controller": "HVAlarmViewController", "tabBar": [0, 326, 375, 49]})", "",
       "bars: the page's tab bar lies away from the bottom at (0, 326, 375 x 49) on HVAlarmViewController\n"},
      // The home screen left in landscape after the live page was closed while turned.
      {"home_turned", "{" + home + "," + nav + "," + tabs + "}", R"("orientation": "landscapeLeft")",
       "portrait: a page that supports portrait alone shows in landscapeLeft on DEMOHomeViewController\n"},
      {"live_turned", R"({"controller": "HVLiveViewController", "portraitOnly": false})",
       R"("orientation": "landscapeRight")", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string json = tree(c.page, "", c.top);
    if (!std::string(c.top).empty()) json.replace(json.find(R"("orientation": "portrait",)"), 26, "");
    const ck::Shot s = laidOut(dir, c.name, json);
    ck::Failures got = ck::barsAtTabRoot(s);
    const ck::Failures turned = ck::portraitPage(s);
    got.insert(got.end(), turned.begin(), turned.end());
    EXPECT_EQ(checksOf(got), c.failure);
  }
}

// The month calendar of a playback page, opened a second time after a day was chosen: it says it is open, yet a
// late hide of the first closing hid it again.
TEST(ShotChecksRun, AnOpenedPopUpThatIsHiddenOrOutsideTheWindowIsTold) {
  tk::TempDir dir;
  const std::string page = R"({"controller": "HVPlayBackViewController"})";
  const auto popups = [&](const std::string& name, const std::string& list) {
    return ck::popupsOnScreen(laidOut(dir, name, tree(page, "", R"("popups": [)" + list + "]")));
  };
  EXPECT_EQ(checksOf(popups("shown", R"({"class": "UIView", "type": "HVCalendarView", "id": 4,
                                         "frame": [0, 64, 375, 400], "hidden": false, "inWindow": true})")),
            "");
  EXPECT_EQ(checksOf(popups("hidden", R"({"class": "UIView", "type": "HVCalendarView", "id": 4,
                                          "frame": [0, 64, 375, 400], "hidden": true, "inWindow": true})")),
            "popup: HVCalendarView says it is open, yet it is hidden on HVPlayBackViewController\n");
  EXPECT_EQ(checksOf(popups("away", R"({"class": "UIView", "type": "HVSpeedPlaySettingView", "id": 5,
                                        "frame": [375, 0, 210, 375], "hidden": false, "inWindow": false})")),
            "popup: HVSpeedPlaySettingView says it is open, yet it lies outside the window at (375, 0, 210 x 375) on "
            "HVPlayBackViewController\n");
  EXPECT_EQ(
      checksOf(popups("cut", R"({"class": "UIView", "type": "QLAlertView's card", "id": 6,
                                       "frame": [183, 100, 300, 260], "hidden": false, "inWindow": false,
                                       "whole": true})")),
      "popup: QLAlertView's card says it is open, yet it lies partly outside the window at (183, 100, 300 x 260) on "
      "HVPlayBackViewController\n");
}

TEST(ShotChecksRun, RawKeysDiagnosticTextsAndCutLabelsAreTold) {
  tk::TempDir dir;
  const std::map<std::string, std::string> table = {
      {"MyDevice", "My Devices"}, {"OK", "OK"}, {"登录成功", "Logged in"}, {"live_talk", "Hold to talk"}};
  const std::string page = R"({"controller": "DEMOHomeViewController"})";
  const auto label = [](const std::string& text, const std::string& more = "") {
    return R"({"class": "UILabel", "id": 30, "frame": [10, 100, 200, 20], "text": ")" + text + "\"" + more + "}";
  };
  const struct {
    const char* name;
    std::string views;
    bool debug;
    const char* failure;
  } cases[] = {
      {"texts", label("My Devices") + "," + label("OK") + "," + label("AB100001(Front door)"), false, ""},
      {"key", label("MyDevice"), false,
       "rawKey: the string-table key \"MyDevice\" shows as itself in \"MyDevice\" (UILabel) on "
       "DEMOHomeViewController\n"},
      {"missing", label("bell_new_key"), false,
       "rawKey: the string-table key \"bell_new_key\" shows as itself in \"bell_new_key\" (UILabel) on "
       "DEMOHomeViewController\n"},
      {"dump", label(R"({\"atype\": 14, \"nbr\": \"C100005\"})"), false,
       "diagnostic: a dump of a record shows without the diagnostics on: \"{\"atype\": 14, \"nbr\": \"C100005\"}\" "
       "(UILabel) on DEMOHomeViewController\n"},
      {"note", label("收到通知关闭视频"), false,
       "diagnostic: a developer's note in Chinese shows without the diagnostics on: \"收到通知关闭视频\" (UILabel) "
       "on DEMOHomeViewController\n"},
      // A fixed Chinese text of a page is shown in every language.
      {"fixed_chinese", label("未分组") + "," + label("智能灯泡"), false, ""},
      {"login_note", label("Logged in"), false,
       "diagnostic: a diagnostic note shows without the diagnostics on: \"Logged in\" (UILabel) on "
       "DEMOHomeViewController\n"},
      {"debug_on", label("Logged in") + "," + label(R"({\"a\": 1})"), true, ""},
      {"cut", label("Enter a valid phone number or e-mail address", R"(, "truncated": true)"), false,
       "cutLabel: the label \"Enter a valid phone number or e-mail address\" (UILabel) cuts its text short on "
       "DEMOHomeViewController\n"},
      // A video tile's status label is cut in the middle on purpose; the same cut elsewhere is not.
      {"tile_status",
       R"({"class": "UIView", "type": "HVVideoView", "id": 40, "frame": [0, 64, 375, 254], "subviews": [)" +
           label("Connecting to 127.0.0.1:9101 ...", R"(, "truncated": true, "lineBreak": "middle")") + "]}",
       false, ""},
      // A tile's re-sized connecting ring cuts its message in its box; any other ring's cut message is told.
      {"ring_box",
       R"({"class": "UIView", "type": "HVVideoView", "id": 40, "frame": [0, 64, 375, 254], "subviews": [
            {"class": "LSProgressHUD", "id": 41, "frame": [0, 64, 125, 85], "subviews": [)" +
           label("Connecting video...", R"(, "truncated": true)") + "]}]}",
       false, ""},
      {"ring_elsewhere",
       R"({"class": "LSProgressHUD", "id": 41, "frame": [0, 64, 125, 85], "subviews": [)" +
           label("Setting...", R"(, "truncated": true)") + "]}",
       false, "cutLabel: the label \"Setting...\" (UILabel) cuts its text short on DEMOHomeViewController\n"},
      {"middle_elsewhere", label("Connecting to 127.0.0.1:9101 ...", R"(, "truncated": true, "lineBreak": "middle")"),
       false,
       "cutLabel: the label \"Connecting to 127.0.0.1:9101 ...\" (UILabel) cuts its text short on "
       "DEMOHomeViewController\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string json = tree(page, c.views);
    if (c.debug) json.replace(json.find(R"("debug": false)"), 14, R"("debug": true)");
    const ck::Shot s = laidOut(dir, c.name, json);
    ck::Failures got = ck::rawKeys(s, table, {"bell_new_key"});
    for (auto&& more : {ck::diagnosticTexts(s, table), ck::cutLabels(s)})
      got.insert(got.end(), more.begin(), more.end());
    EXPECT_EQ(checksOf(got), c.failure);
  }
  // The personal centre keeps the account and the nickname on its one-line name label after a reload; a name cut
  // there for its length, or two lines kept in one elsewhere, are still told.
  const std::string centre = R"({"controller": "HVPersionViewController"})";
  const std::string twoLines = label(R"(demo\n)", R"(, "truncated": true)");
  EXPECT_EQ(checksOf(ck::cutLabels(laidOut(dir, "centre", tree(centre, twoLines)))), "");
  EXPECT_EQ(
      checksOf(ck::cutLabels(
          laidOut(dir, "centre_long", tree(centre, label("a name far too long to show", R"(, "truncated": true)"))))),
      "cutLabel: the label \"a name far too long to show\" (UILabel) cuts its text short on HVPersionViewController\n");
  // The ring page's reply panel cuts its presets' names at the end of their one line; outside the panel it is told.
  const std::string ring = R"({"controller": "HVBellPushAlarmViewController"})";
  const std::string preset = label("please drop the parcel outside the door, Thank you!", R"(, "truncated": true)");
  EXPECT_EQ(
      checksOf(ck::cutLabels(laidOut(
          dir, "reply_panel",
          tree(
              ring,
              R"({"class": "UITableView", "id": 50, "accessibilityIdentifier": "replyTableView", "frame": [0, 375, 375, 292], "subviews": [)" +
                  preset + "]}")))),
      "");
  // Its "more" panel's choice buttons are of one width: a longer title is cut in its middle there, not elsewhere.
  const std::string choice = label("Automatic", R"(, "truncated": true, "lineBreak": "middle")");
  EXPECT_EQ(
      checksOf(ck::cutLabels(laidOut(
          dir, "more_panel",
          tree(
              ring,
              R"({"class": "UIView", "id": 51, "accessibilityIdentifier": "moreDetailView", "frame": [428, 50, 228, 177], "subviews": [)" +
                  choice + "]}")))),
      "");
  EXPECT_EQ(checksOf(ck::cutLabels(laidOut(dir, "more_elsewhere", tree(ring, choice)))),
            "cutLabel: the label \"Automatic\" (UILabel) cuts its text short on HVBellPushAlarmViewController\n");
  EXPECT_EQ(checksOf(ck::cutLabels(laidOut(dir, "ring_page", tree(ring, preset)))),
            "cutLabel: the label \"please drop the parcel outside the door, Thank you!\" (UILabel) cuts its text short "
            "on HVBellPushAlarmViewController\n");
  EXPECT_EQ(checksOf(ck::cutLabels(laidOut(dir, "two_lines_elsewhere", tree(page, twoLines)))),
            "cutLabel: the label \"demo\n\" (UILabel) cuts its text short on DEMOHomeViewController\n");
  // A Chinese phone shows Chinese texts.
  std::string chinese = tree(page, label("收到通知关闭视频"));
  chinese.replace(chinese.find(R"("language": "en")"), 16, R"("language": "zh-Hans")");
  EXPECT_EQ(checksOf(ck::diagnosticTexts(laidOut(dir, "chinese", chinese), table)), "");
}

// The membership page's copy button shrinks its title to its width: "Copy card number" drawn at about 5 points,
// nothing of it cut, so the cut-label check passes it. A text drawn at 9 points and up reads.
TEST(ShotChecksRun, ATextShrunkBelowAReadableSizeIsTold) {
  tk::TempDir dir;
  const std::string page = R"({"controller": "HVLegalRightViewController"})";
  const auto copy = [](const std::string& size) {
    return R"({"class": "UIButton", "id": 40, "frame": [262, 290, 45, 22], "tappable": true, "text": "Copy card number",
               "subviews": [{"class": "UILabel", "id": 41, "frame": [262, 290, 45, 22], "text": "Copy card number",
                             "textFrame": [262, 298, 45, 6])" +
           (size.empty() ? "" : R"(, "fontSize": )" + size) + "}]}";
  };
  EXPECT_EQ(checksOf(ck::smallTexts(laidOut(dir, "shrunk", tree(page, copy("5.5"))))),
            "smallText: the text \"Copy card number\" (UILabel) is drawn at 5.5 points (at least 9) at (262, 298, 45 x "
            "6) on HVLegalRightViewController\n");
  EXPECT_EQ(ck::shotFailures(laidOut(dir, "shrunk_all", tree(page, copy("5.5"))), {}).size(), 1u);
  EXPECT_EQ(checksOf(ck::cutLabels(laidOut(dir, "shrunk_cut", tree(page, copy("5.5"))))), "") << "nothing is cut";
  EXPECT_EQ(checksOf(ck::smallTexts(laidOut(dir, "readable", tree(page, copy("9"))))), "");
  EXPECT_EQ(checksOf(ck::smallTexts(laidOut(dir, "unsized", tree(page, copy(""))))), "");
}

TEST(ShotChecksRun, TextOverAnotherViewsPictureAndOverlappingControlsAreTold) {
  tk::TempDir dir;
  const std::string page = R"({"controller": "HVSettingViewController"})";
  const auto text = [](int id, const std::string& t, const std::string& frame, const std::string& more = "") {
    return R"({"class": "UILabel", "id": )" + std::to_string(id) + R"(, "frame": )" + frame + R"(, "text": ")" + t +
           R"(", "textFrame": )" + frame + more + "}";
  };
  const auto picture = [](int id, const std::string& image, const std::string& frame, const std::string& more = "") {
    return R"({"class": "UIImageView", "id": )" + std::to_string(id) + R"(, "frame": )" + frame + R"(, "image": ")" +
           image + R"(", "draws": "image", "pictureFrame": )" + frame + more + "}";
  };
  const auto button = [](int id, const std::string& name, const std::string& frame, const std::string& subviews = "",
                         const std::string& more = "") {
    return R"({"class": "UIButton", "id": )" + std::to_string(id) + R"(, "frame": )" + frame +
           R"(, "accessibilityIdentifier": ")" + name + R"(", "tappable": true)" + more +
           (subviews.empty() ? "" : R"(, "subviews": [)" + subviews + "]") + "}";
  };
  const struct {
    const char* name;
    std::string views;
    const char* failure;
  } cases[] = {
      // A long name runs into the row's arrow picture.
      {"into_icon",
       picture(2, "arrow_right", "[330, 100, 20, 20]") + "," + text(3, "A very long device name", "[20, 100, 320, 20]"),
       "textOverPicture: the text \"A very long device name\" (UILabel) at (20, 100, 320 x 20) lies over the picture "
       "of UIImageView showing arrow_right at (330, 100, 20 x 20) on HVSettingViewController\n"},
      {"under_icon", text(3, "Name", "[20, 100, 100, 20]") + "," + picture(2, "mask", "[90, 95, 60, 30]"),
       "textOverPicture: the text \"Name\" (UILabel) at (20, 100, 100 x 20) lies under the picture of UIImageView "
       "showing mask at (90, 95, 60 x 30) on HVSettingViewController\n"},
      // A count on its badge's dot and a title on a button's background picture are the picture's own; a text
      // beside a picture does not touch it; a row scrolling under a fixed bar only passes under it.
      {"badge", picture(2, "red_dot", "[300, 10, 20, 20]") + "," + text(3, "3", "[304, 12, 12, 16]"), ""},
      {"beside", picture(2, "icon", "[20, 100, 20, 20]") + "," + text(3, "Settings", "[50, 100, 200, 20]"), ""},
      {"scrolls_under",
       picture(2, "bar_bg", "[0, 0, 375, 64]") + "," + text(3, "Row", "[20, 50, 200, 30]", R"(, "scroller": 77)"), ""},
      // Two buttons that share a corner, and two on one place, take each other's touches.
      {"corner", button(4, "shareBtn", "[300, 20, 44, 44]") + "," + button(5, "moreBtn", "[330, 30, 44, 44]"),
       "overlap: the tappable views shareBtn (UIButton) at (300, 20, 44 x 44) and moreBtn (UIButton) at (330, 30, 44 x "
       "44) overlap on HVSettingViewController\n"},
      {"same_place", button(4, "playBtn", "[100, 100, 60, 60]") + "," + button(5, "pauseBtn", "[100, 100, 60, 60]"),
       "overlap: the tappable views playBtn (UIButton) at (100, 100, 60 x 60) and pauseBtn (UIButton) at (100, 100, 60 "
       "x 60) overlap on HVSettingViewController\n"},
      // A row and its own button, a pop-up's button on the backdrop that closes it, buttons side by side, and a
      // row scrolling under a fixed bar button hold.
      {"row", button(4, "row", "[0, 100, 375, 50]", button(5, "moreBtn", "[320, 100, 50, 50]")), ""},
      {"backdrop", button(4, "HVBackView", "[0, 0, 375, 667]") + "," + button(5, "okBtn", "[100, 300, 175, 44]"), ""},
      {"side_by_side", button(4, "a", "[0, 0, 100, 44]") + "," + button(5, "b", "[100, 0, 100, 44]"), ""},
      // The page behind a pop-up's dimmed backdrop is out of a person's reach: what overlaps there does not count.
      {"behind_popup",
       picture(2, "arrow_right", "[330, 100, 20, 20]") + "," +
           text(3, "A very long device name", "[20, 100, 320, 20]") + "," + button(4, "shareBtn", "[300, 20, 44, 44]") +
           "," + button(5, "moreBtn", "[330, 30, 44, 44]") +
           R"(, {"class": "UIView", "id": 6, "frame": [0, 0, 375, 667], "filled": true, "subviews": [)" +
           picture(7, "Alert_head_reminder", "[48, 194, 280, 75]") + "]}",
       ""},
      // A toast's box between the text and the page's icon, a card's picture between a title and the page's
      // background, a pop-up's own background over the page's button: each lies on what is its own.
      {"toast",
       picture(2, "playBack_capImage", "[178, 332, 20, 20]") +
           R"(, {"class": "UIView", "id": 6, "frame": [100, 318, 175, 44], "filled": true, "subviews": [)" +
           text(3, "Connection failed", "[110, 326, 155, 15]") + "]}",
       ""},
      {"card",
       picture(2, "bg-CloudPay-iPhone", "[0, 0, 375, 316]") + "," + picture(6, "card", "[14, 218, 172, 236]") + "," +
           text(3, "One day free", "[46, 279, 91, 47]"),
       ""},
      // A backing that covers only part of where they meet is no cover.
      {"toast_short",
       picture(2, "playBack_capImage", "[178, 332, 20, 20]") +
           R"(, {"class": "UIView", "id": 6, "frame": [100, 318, 85, 44], "filled": true, "subviews": [)" +
           text(3, "Connection failed", "[110, 326, 155, 15]") + "]}",
       "textOverPicture: the text \"Connection failed\" (UILabel) at (110, 326, 155 x 15) lies over the picture of "
       "UIImageView showing playBack_capImage at (178, 332, 20 x 20) on HVSettingViewController\n"},
      // A toast draws its box under its text itself; a picture drawn over the toast's text still covers it.
      {"toast_box",
       picture(2, "playBack_stop", "[178, 332, 20, 20]") +
           R"(, {"class": "ProgressHUDView", "id": 6, "frame": [0, 0, 375, 667], "busy": {"blocksTouches": true, "bound": 15}, "subviews": [)" +
           text(3, "Resume playback first", "[123, 326, 129, 15]") + "]}",
       ""},
      {"over_toast",
       R"({"class": "ProgressHUDView", "id": 6, "frame": [0, 0, 375, 667], "busy": {"blocksTouches": true, "bound": 15}, "subviews": [)" +
           text(3, "Resume playback first", "[123, 326, 129, 15]") + "]}," +
           picture(2, "playBack_stop", "[178, 332, 20, 20]"),
       "textOverPicture: the text \"Resume playback first\" (UILabel) at (123, 326, 129 x 15) lies under the picture "
       "of "
       "UIImageView showing playBack_stop at (178, 332, 20 x 20) on HVSettingViewController\n"},
      {"covered_button",
       button(4, "leftTab", "[21, 64, 167, 38]") +
           R"(, {"class": "UIView", "id": 6, "frame": [0, 64, 375, 420], "filled": true, "subviews": [)" +
           button(5, "leftBtnClick", "[0, 64, 54, 54]") + "]}",
       ""},
      // The live page's round pad: its arc buttons' rectangles meet in the pad's corners, as it lays them out.
      {"pad",
       R"({"class": "UIView", "type": "HVOperationView", "id": 8, "frame": [0, 330, 375, 300], "subviews": [)" +
           button(4, "HVOperationView.100", "[99, 368, 177, 89]") + "," +
           button(5, "HVOperationView.101", "[62, 404, 89, 177]") + "]}",
       ""},
      {"under_bar",
       button(4, "backBtn", "[0, 20, 44, 44]") + "," + button(5, "row", "[0, 40, 375, 50]", "", R"(, "scroller": 77)"),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ck::Shot s = laidOut(dir, c.name, tree(page, c.views));
    ck::Failures got = ck::textOverPictures(s);
    const ck::Failures more = ck::overlappingControls(s);
    got.insert(got.end(), more.begin(), more.end());
    EXPECT_EQ(checksOf(got), c.failure);
  }
}

// The file-mode playback slider rides the seam of the video and its tool bar, as its page lays it out; the same
// slider on another page takes the buttons' touches.
TEST(ShotChecksRun, APlaybackSliderOverItsToolBarIsThePagesOwnLayout) {
  tk::TempDir dir;
  const std::string views =
      R"({"class": "UISlider", "id": 2, "frame": [0, 308, 375, 30], "accessibilityIdentifier": "sliderPlay",
          "tappable": true},
         {"class": "UIButton", "id": 3, "frame": [0, 318, 75, 48], "accessibilityIdentifier": "btnPause",
          "tappable": true})";
  EXPECT_EQ(checksOf(ck::overlappingControls(
                laidOut(dir, "playback", tree(R"({"controller": "HVPlayBackViewController"})", views)))),
            "");
  EXPECT_EQ(
      checksOf(ck::overlappingControls(laidOut(dir, "other", tree(R"({"controller": "Other"})", views)))),
      "overlap: the tappable views sliderPlay (UISlider) at (0, 308, 375 x 30) and btnPause (UIButton) at (0, 318, "
      "75 x 48) overlap on Other\n");
  // On both playback pages the slider lies over the video's tile and the bar's buttons alone: any other control
  // over it (a stray button laid on the seam) takes its touches.
  const std::string tile =
      R"({"class": "HVVideoView", "id": 4, "frame": [0, 64, 375, 254], "tappable": true, "filled": true})";
  const std::string stray =
      R"({"class": "UIButton", "id": 5, "frame": [160, 300, 44, 44], "accessibilityIdentifier": "shareBtn",
          "tappable": true})";
  const std::string ipcSlider =
      R"({"class": "UISlider", "id": 2, "frame": [0, 308, 375, 30], "tag": 100, "tappable": true},
         {"class": "UIButton", "id": 3, "frame": [0, 318, 75, 48], "accessibilityIdentifier": "btnTalk",
          "tappable": true})";
  const struct {
    const char* page;
    std::string views;
    const char* failure;
  } cases[] = {
      {"HVPlayBackViewController", tile + "," + views, ""},
      {"HVIPCPlayBackViewController", tile + "," + ipcSlider, ""},
      {"HVPlayBackViewController", views + "," + stray,
       "overlap: the tappable views sliderPlay (UISlider) at (0, 308, 375 x 30) and shareBtn (UIButton) at (160, 300, "
       "44 x 44) overlap on HVPlayBackViewController\n"},
      {"HVIPCPlayBackViewController", ipcSlider + "," + stray,
       "overlap: the tappable views UISlider at (0, 308, 375 x 30) and shareBtn (UIButton) at (160, 300, 44 x 44) "
       "overlap on HVIPCPlayBackViewController\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.page) + ": " + c.failure);
    EXPECT_EQ(checksOf(ck::overlappingControls(
                  laidOut(dir, "seam", tree(R"({"controller": ")" + std::string(c.page) + R"("})", c.views)))),
              c.failure);
  }
}

// An own fisheye camera whose connection failed keeps its view-point markers on the tile, where the retry text
// spans the tile's middle: the live page lays them out so. Anything else over a marker, or a marker over the
// text on another page, still takes the other's touches.
TEST(ShotChecksRun, AFisheyeViewPointOnItsFailedTilesRetryTextIsTheLivePagesOwnLayout) {
  tk::TempDir dir;
  const auto tile = [](const std::string& subviews) {
    return R"({"class": "HVVideoView", "id": 2, "frame": [0, 64, 375, 254], "subviews": [)" + subviews + "]}";
  };
  const auto marker = [](int id, const std::string& frame) {
    return R"({"class": "HVDragView", "id": )" + std::to_string(id) + R"(, "frame": )" + frame +
           R"(, "tappable": true})";
  };
  const std::string retry =
      R"j({"class": "UILabel", "id": 9, "frame": [10, 183, 355, 17], "accessibilityIdentifier": "connectInfoTV",
           "text": "Connection failed (1)", "textFrame": [119, 183, 137, 17], "tappable": true})j";
  const std::string button =
      R"({"class": "UIButton", "id": 8, "frame": [300, 175, 44, 44], "accessibilityIdentifier": "landBackBtn",
          "tappable": true})";
  const std::string live = R"({"controller": "HVVideoViewController"})";
  const struct {
    const char* name;
    std::string page, views;
    const char* failure;
  } cases[] = {
      {"marker_on_retry", live, tile(marker(3, "[247, 180, 98, 22]") + "," + retry), ""},
      {"retry_on_marker", live, tile(retry + "," + marker(3, "[247, 180, 98, 22]")), ""},
      {"other_page", R"({"controller": "Other"})", tile(marker(3, "[247, 180, 98, 22]") + "," + retry),
       "overlap: the tappable views HVDragView at (247, 180, 98 x 22) and \"Connection failed (1)\" (UILabel) at (10, "
       "183, 355 x 17) overlap on Other\n"},
      {"marker_on_button", live, tile(marker(3, "[247, 180, 98, 22]")) + "," + button,
       "overlap: the tappable views HVDragView at (247, 180, 98 x 22) and landBackBtn (UIButton) at (300, 175, 44 x "
       "44) overlap on HVVideoViewController\n"},
      {"two_markers", live, tile(marker(3, "[247, 180, 98, 22]") + "," + marker(4, "[260, 190, 98, 22]")),
       "overlap: the tappable views HVDragView at (247, 180, 98 x 22) and HVDragView at (260, 190, 98 x 22) overlap "
       "on HVVideoViewController\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(checksOf(ck::overlappingControls(laidOut(dir, c.name, tree(c.page, c.views)))), c.failure);
  }
}

// In landscape both playback pages' tool columns stand centred on the screen's height, the snapshot button in the
// middle row, and a snapshot's thumbnail shrinks to mid-height beside it: both lie on the tile's full-width text
// across its middle, as the pages lay them out. The column's other buttons over the text, the snapshot button over
// another control, or the same pair on another page are still told.
TEST(ShotChecksRun, ThePlaybackSnapshotButtonAndThumbnailOnTheTilesTextAreThePagesOwnLayout) {
  tk::TempDir dir;
  const std::string text =
      R"j({"class": "HVVideoView", "id": 2, "frame": [0, 0, 667, 375], "subviews": [
           {"class": "UILabel", "id": 9, "frame": [10, 179, 647, 17], "accessibilityIdentifier": "connectInfoTV",
            "text": "Playback finished", "textFrame": [275, 179, 116, 17], "tappable": true}]})j";
  const auto button = [](int id, const std::string& picture, const std::string& frame) {
    return R"({"class": "UIButton", "id": )" + std::to_string(id) + R"(, "frame": )" + frame + R"(, "image": ")" +
           picture + R"(", "tappable": true})";
  };
  const std::string snapshot = button(20, "btn-playback-land-capture-new-n", "[623, 176, 23, 23]");
  const std::string thumbnail =
      R"j({"class": "UIImageView", "id": 30, "frame": [538, 165, 65, 45], "accessibilityIdentifier":
           "captureThumbnail", "image": "(unnamed)", "tappable": true})j";
  const std::string camera = R"({"controller": "HVIPCPlayBackViewController"})";
  const std::string card = R"({"controller": "HVPlayBackViewController"})";
  const struct {
    const char* name;
    std::string page, views;
    const char* failure;
  } cases[] = {
      {"snapshot_on_text", camera, text + "," + snapshot, ""},
      {"thumbnail_on_text", camera, text + "," + thumbnail, ""},
      {"card_snapshot_on_text", card, text + "," + snapshot, ""},
      {"card_thumbnail_on_text", card, text + "," + thumbnail, ""},
      {"other_page", R"({"controller": "Other"})", text + "," + snapshot + "," + thumbnail,
       "overlap: the tappable views \"Playback finished\" (UILabel) at (10, 179, 647 x 17) and UIButton showing "
       "btn-playback-land-capture-new-n at (623, 176, 23 x 23) overlap on Other\n"
       "overlap: the tappable views \"Playback finished\" (UILabel) at (10, 179, 647 x 17) and captureThumbnail "
       "(UIImageView) at (538, 165, 65 x 45) overlap on Other\n"},
      {"sound_on_text", camera, text + "," + button(21, "btn-playback-land-closeAudio-new-n", "[623, 180, 23, 23]"),
       "overlap: the tappable views \"Playback finished\" (UILabel) at (10, 179, 647 x 17) and UIButton showing "
       "btn-playback-land-closeAudio-new-n at (623, 180, 23 x 23) overlap on HVIPCPlayBackViewController\n"},
      {"snapshot_on_button", camera, snapshot + "," + button(22, "btn-nav-back", "[630, 180, 30, 30]"),
       "overlap: the tappable views UIButton showing btn-playback-land-capture-new-n at (623, 176, 23 x 23) and "
       "UIButton showing btn-nav-back at (630, 180, 30 x 30) overlap on HVIPCPlayBackViewController\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(checksOf(ck::overlappingControls(laidOut(dir, c.name, tree(c.page, c.views)))), c.failure);
  }
}

TEST(ShotChecksRun, TrafficOffLoopbackAndAProcessThatEndsBadlyAreTold) {
  tk::TempDir dir;
  EXPECT_EQ(checksOf(ck::stayedOnLoopback(laidOut(dir, "quiet", tree("{}", "", R"("offLoopback": [])")))), "");
  EXPECT_EQ(checksOf(ck::stayedOnLoopback(
                laidOut(dir, "dns", tree("{}", "", R"("offLoopback": ["UDP 10.255.255.53:53 asking for group"])")))),
            "network: traffic left loopback: UDP 10.255.255.53:53 asking for group\n");
  const struct {
    int status;
    const char* printed;
    const char* failure;
  } cases[] = {
      {0, "steps           all held\nthreads at exit none\n", ""},
      {1, "==123==ERROR: AddressSanitizer: heap-use-after-free on address 0x60\n",
       "process: an AddressSanitizer report: ERROR: AddressSanitizer: heap-use-after-free on address 0x60\n"},
      {1, "steps.cpp:10:5: runtime error: signed integer overflow\n",
       "process: an UndefinedBehaviorSanitizer report: runtime error: signed integer overflow\n"},
      {134, "terminate called after throwing an instance of 'Json::LogicError'\n",
       "process: an uncaught exception: terminate called after throwing an instance of 'Json::LogicError'\n"
       "process: the program ended by signal 6\n"},
      {139, "", "process: the program ended by signal 11\n"},
      {124, "", "process: the program did not end within its time limit\n"},
      {0, "threads at exit tv-urlsession, rudp_recv\n",
       "process: threads of its own left at exit: tv-urlsession, rudp_recv\n"},
      // The graphics library's own workers are not the program's, nor are the web engine's process-long helpers;
      // the engine's own thread and its context's threads end before main returns.
      {0, "threads at exit llvmpipe-0, llvmpipe-1, tolliva:disk$0\n", ""},
      {0, "threads at exit PressureMonitor, gmain, wpe-engine\n", ""},
      {0, "threads at exit gmain, tv-web, ReceiveQueue\n",
       "process: threads of its own left at exit: tv-web, ReceiveQueue\n"},
      {2, "", "process: the program ended with status 2\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(checksOf(ck::processEnd(c.status, c.printed)), c.failure) << c.printed;
}

// A laid-out picture reads back as written, and a crop averages the screen's pixels where a rectangle lies.
TEST(ShotChecksRun, ScreenPicturesReadBackAndCropWhereTheViewLies) {
  tk::TempDir dir;
  ck::Picture p;
  p.width = 40;
  p.height = 20;
  p.rgb.assign(size_t(p.width) * p.height * 3, 255);
  for (int y = 0; y < 10; ++y)
    for (int x = 20; x < 40; ++x) p.rgb[(size_t(y) * 40 + x) * 3 + 1] = 0;  // magenta top right
  ASSERT_TRUE(ck::writePNG(dir.file("s.png"), p));
  std::ofstream(dir.file("s.json")) << R"({"screen": {"width": 20, "height": 10}, "windows": []})";
  const ck::Shot s = ck::loadShot(dir.path(), "s");
  ASSERT_EQ(s.screen.rgb, p.rgb);
  EXPECT_DOUBLE_EQ(s.scale(), 2);
  EXPECT_EQ(ck::screenCrop(s, {10, 0, 10, 5}, 1, 1), (std::vector<uint8_t>{255, 0, 255}));
  EXPECT_EQ(ck::screenCrop(s, {0, 5, 20, 5}, 1, 1), (std::vector<uint8_t>{255, 255, 255}));
  EXPECT_EQ(ck::screenCrop(s, {5, 0, 10, 5}, 2, 1), (std::vector<uint8_t>{255, 255, 255, 255, 0, 255}));
  EXPECT_TRUE(ck::screenCrop(s, {30, 30, 10, 10}, 2, 2).empty()) << "off the screen";
}

}  // namespace

namespace {

// A shot's tree on the turned 667 x 375 point screen, its page's own view id 2 in one window.
std::string turned(const std::string& controller, const std::string& pageViews, const std::string& after = "",
                   const std::string& orientation = "landscapeLeft") {
  return R"({"screen": {"width": 667, "height": 375}, "orientation": ")" + orientation +
         R"(", "language": "en", "debug": false, "page": {"controller": ")" + controller +
         R"(", "view": 2, "stack": [")" + controller +
         R"("]}, "windows": [{"class": "UIWindow", "id": 1, "frame": [0, 0, 667, 375], "subviews": [
           {"class": "UIView", "id": 2, "frame": [0, 0, 667, 375], "subviews": [)" +
         pageViews + "]}" + (after.empty() ? "" : ", " + after) + "]}]}";
}

}  // namespace

// A door-bell ring over the turned live page: the call page opens at the landscape size with its portrait layout,
// its answer and hang-up below the screen. Only the back arrow and the preview can be reached.
TEST(ShotChecksRun, ACallPagesAnswerBelowTheTurnedScreenIsTold) {
  tk::TempDir dir;
  const std::string back =
      R"({"class": "UIButton", "id": 10, "frame": [10, 20, 40, 40], "tappable": true, "accessibilityIdentifier": "backButton"})";
  const std::string portraitButtons =
      R"({"class": "UIButton", "id": 11, "frame": [40, 540, 70, 70], "tappable": true, "accessibilityIdentifier": "leftBtn"},
         {"class": "UIButton", "id": 12, "frame": [265, 540, 70, 70], "tappable": true, "accessibilityIdentifier": "rightBtn"})";
  const std::string landscapeButtons =
      R"({"class": "UIButton", "id": 11, "frame": [480, 150, 70, 70], "tappable": true, "accessibilityIdentifier": "leftBtn"},
         {"class": "UIButton", "id": 12, "frame": [580, 150, 70, 70], "tappable": true, "accessibilityIdentifier": "rightBtn"})";
  // What may lie outside: a reply panel parked below the screen until it slides in, rows of a list below its fold.
  const std::string parked =
      R"({"class": "UIView", "id": 20, "frame": [0, 400, 667, 200], "subviews": [
           {"class": "UIButton", "id": 21, "frame": [10, 420, 100, 40], "tappable": true, "text": "Coming"}]},
         {"class": "UITableView", "id": 30, "frame": [0, 64, 300, 311], "subviews": [
           {"class": "UITableViewCell", "id": 31, "frame": [0, 400, 300, 44], "tappable": true, "scroller": 30}]})";
  const ck::Failures cut = ck::pageControlsInWindow(laidOut(
      dir, "ring_turned", turned("HVBellPushAlarmViewController", back + "," + portraitButtons + "," + parked)));
  EXPECT_EQ(
      checksOf(cut),
      "controlsInWindow: the page's control leftBtn (UIButton) at (40, 540, 70 x 70) lies outside the window (0, 0, "
      "667 x 375) in landscapeLeft on HVBellPushAlarmViewController\n"
      "controlsInWindow: the page's control rightBtn (UIButton) at (265, 540, 70 x 70) lies outside the window (0, "
      "0, 667 x 375) in landscapeLeft on HVBellPushAlarmViewController\n");
  EXPECT_EQ(checksOf(ck::pageControlsInWindow(
                laidOut(dir, "ring_laid_out",
                        turned("HVBellPushAlarmViewController", back + "," + landscapeButtons + "," + parked)))),
            "");
  // The same check sees it among every check of one shot.
  EXPECT_NE(
      checksOf(ck::shotFailures(
                   laidOut(dir, "ring_all", turned("HVBellPushAlarmViewController", back + "," + portraitButtons)), {}))
          .find("controlsInWindow"),
      std::string::npos);
}

// A turned playback page closed by the return from the background leaves the live page in landscape with its
// portrait layout: the bar stretched across, the picture in the left 375 points, the pad below the screen.
TEST(ShotChecksRun, APageInLandscapeWithItsPortraitLayoutIsTold) {
  tk::TempDir dir;
  const std::string portraitLayout =
      R"({"class": "UIView", "id": 10, "frame": [0, 0, 667, 64], "filled": true},
         {"class": "HVVideoView", "id": 11, "frame": [0, 64, 375, 211], "draws": "video"},
         {"class": "UIView", "id": 12, "frame": [0, 275, 375, 50], "filled": true},
         {"class": "HVOperationView", "id": 13, "frame": [87, 340, 200, 200], "draws": "image"})";
  const std::string landscapeLayout =
      R"({"class": "HVVideoView", "id": 11, "frame": [0, 0, 667, 375], "draws": "video"},
         {"class": "UIView", "id": 12, "frame": [587, 0, 80, 375], "filled": true},
         {"class": "UIButton", "id": 14, "frame": [600, 150, 50, 50], "tappable": true},
         {"class": "UIButton", "id": 15, "frame": [20, 20, 40, 40], "tappable": true})";
  EXPECT_EQ(
      checksOf(ck::landscapeLayout(laidOut(dir, "live_kept", turned("HVVideoViewController", portraitLayout)))),
      "landscapeLayout: the page shows in landscapeLeft laid out for portrait: its 3 views but the stretched ones "
      "lie in the left 375 points of the 667, reaching down to 540 of 375 on HVVideoViewController\n");
  EXPECT_EQ(
      checksOf(ck::landscapeLayout(laidOut(dir, "live_turned", turned("HVVideoViewController", landscapeLayout)))), "");
  // The turned live page whose full-screen picture leaves only its back button and a tile's empty holder in the
  // left part is laid out for landscape.
  const std::string fullScreen =
      R"({"class": "UIView", "id": 16, "frame": [0, 0, 375, 254]},
         {"class": "MyUIView", "id": 17, "frame": [0, 0, 667, 375], "draws": "video"},
         {"class": "UIButton", "id": 18, "frame": [20, 20, 30, 30], "tappable": true},
         {"class": "UIImageView", "id": 19, "frame": [20, 20, 30, 30], "draws": "image"})";
  EXPECT_EQ(checksOf(ck::landscapeLayout(laidOut(dir, "live_full", turned("HVVideoViewController", fullScreen)))), "");
  // In portrait the same views are the page's portrait layout.
  std::string upright = turned("HVVideoViewController", portraitLayout, "", "portrait");
  EXPECT_EQ(checksOf(ck::landscapeLayout(laidOut(dir, "live_upright", upright))), "");
}

// The album's first-time tip, raised by a download on the record list, lies over an incoming door-bell call: the
// first tap on Answer only takes the tip away.
TEST(ShotChecksRun, WhatACoveredPageLeftOverACallPageIsTold) {
  tk::TempDir dir;
  const auto shot = [&](const std::string& name, const std::string& controller, const std::string& over) {
    const std::string json =
        R"({"screen": {"width": 375, "height": 667}, "orientation": "portrait", "page": {"controller": ")" +
        controller +
        R"(", "view": 3}, "windows": [{"class": "UIWindow", "id": 1, "frame": [0, 0, 375, 667], "subviews": [
             {"class": "UIView", "id": 2, "frame": [0, 0, 375, 667], "filled": true, "subviews": [
               {"class": "UIButton", "id": 5, "frame": [10, 100, 100, 40], "tappable": true, "text": "Download"}]},
             {"class": "UIView", "id": 3, "frame": [0, 0, 375, 667], "filled": true, "subviews": [
               {"class": "UIButton", "id": 6, "frame": [265, 540, 70, 70], "tappable": true,
                "accessibilityIdentifier": "rightBtn"}]})" +
        (over.empty() ? "" : "," + over) + "]}]}";
    return laidOut(dir, name, json);
  };
  const std::string tip =
      R"({"class": "UIView", "type": "HVAlbumTipView", "id": 20, "frame": [0, 0, 375, 667], "filled": true,
          "tappable": true, "subviews": [{"class": "UILabel", "id": 21, "frame": [40, 300, 295, 40], "text": "Saved here"}]})";
  const std::string toast =
      R"({"class": "UIView", "id": 30, "frame": [100, 300, 175, 80], "filled": true, "busy": {"blocksTouches": true,
          "bound": 3}, "subviews": [{"class": "UILabel", "id": 31, "frame": [110, 320, 155, 40], "text": "Answered"}]})";
  EXPECT_EQ(
      checksOf(ck::nothingOverCallPage(shot("tip", "HVBellPushAlarmViewController", tip))),
      "overCall: HVAlbumTipView at (0, 0, 375 x 667) lies over the call page on HVBellPushAlarmViewController, put "
      "there by no part of it\n");
  EXPECT_EQ(checksOf(ck::nothingOverCallPage(shot("toast", "HVBellPushAlarmViewController", toast))), "");
  // Over a walk: what lay over the call page when it showed stays told; a dialog the call page opens later is its
  // own (a confirmation of its alarm button).
  ck::CallCover cover;
  EXPECT_EQ(checksOf(ck::nothingOverCallPage(shot("w0", "HVBellPushAlarmViewController", ""), &cover)), "");
  const std::string own =
      R"({"class": "QLAlertView", "id": 22, "frame": [0, 0, 375, 667], "subviews": [
           {"class": "UIView", "id": 23, "frame": [0, 0, 375, 667], "filled": true}]})";
  EXPECT_EQ(checksOf(ck::nothingOverCallPage(shot("w1", "HVBellPushAlarmViewController", own), &cover)), "");
  ck::CallCover left;
  EXPECT_EQ(ck::nothingOverCallPage(shot("l0", "HVBellPushAlarmViewController", tip), &left).size(), 1u);
  EXPECT_EQ(ck::nothingOverCallPage(shot("l1", "HVBellPushAlarmViewController", tip + "," + own), &left).size(), 1u);
  EXPECT_EQ(checksOf(ck::nothingOverCallPage(shot("clear", "HVSmartViewController", ""))), "");
  EXPECT_EQ(checksOf(ck::nothingOverCallPage(shot("not_a_call", "HVPlayListControllerViewController", tip))), "");
}

// After a ring over the record list, a second download stands at 0 % until cancelled: its dialog's bar never moves.
TEST(ShotChecksRun, AProgressBarThatStaysAtZeroIsTold) {
  tk::TempDir dir;
  const std::string page = R"({"controller": "HVPlayListControllerViewController"})";
  const auto at = [&](const std::string& name, double time, double progress, const std::string& cover = "") {
    const std::string bar = R"({"class": "UIProgressView", "id": 40, "frame": [40, 330, 295, 4], "progress": )" +
                            std::to_string(progress) + "}";
    return ck::progressSightOf(
        laidOut(dir, name, tree(page, bar + (cover.empty() ? "" : "," + cover), R"("time": )" + std::to_string(time))));
  };
  std::set<int64_t> told;
  const ck::Failures stuck = ck::progressMoves({at("s0", 100, 0), at("s1", 108, 0), at("s2", 116, 0)}, &told);
  EXPECT_EQ(checksOf(stuck),
            "progress: the progress bar UIProgressView stood at 0 % for 16 s (at most 15 s) on "
            "HVPlayListControllerViewController\n");
  EXPECT_EQ(checksOf(ck::progressMoves({at("s0", 100, 0), at("s1", 108, 0), at("s3", 124, 0)}, &told)), "")
      << "told once";
  EXPECT_EQ(checksOf(ck::progressMoves({at("m0", 100, 0), at("m1", 108, 0.05), at("m2", 120, 0.4)})), "");
  EXPECT_EQ(checksOf(ck::progressMoves({at("g0", 100, 0), at("g1", 110, 1), at("g2", 120, 0)})), "")
      << "a new download starts at 0 again";
  const std::string sheet = R"({"class": "UIView", "id": 41, "frame": [0, 0, 375, 667], "filled": true})";
  EXPECT_EQ(checksOf(ck::progressMoves({at("c0", 100, 0, sheet), at("c1", 120, 0, sheet)})), "")
      << "a bar covered by a page over it is not seen";
}

// The cat-eye's live page after its settings hub, a ring, the background and a hang-up: the tile shows the last
// picture it got and nothing else, for good.
TEST(ShotChecksRun, AVideoThatSaysItPlaysButGetsNoPictureIsTold) {
  tk::TempDir dir;
  const std::string page = R"({"controller": "HVCatEyeViewController"})";
  const std::set<std::string> status = ck::tileStatusTexts({{"video_connecting", "Connecting video..."}});
  const auto at = [&](const std::string& name, double time, int frames, const std::string& more = "") {
    const std::string video =
        R"({"class": "HVVideoView", "id": 50, "frame": [0, 64, 375, 254], "subviews": [
             {"class": "MyUIView", "id": 51, "frame": [0, 64, 375, 254], "video": true, "draws": "video",
              "frames": )" +
        std::to_string(frames) + "}" + (more.empty() ? "" : "," + more) + "]}";
    return ck::videoSightOf(laidOut(dir, name, tree(page, video, R"("time": )" + std::to_string(time))), status);
  };
  std::set<int64_t> told;
  EXPECT_EQ(checksOf(ck::videoKeepsComing({at("v0", 100, 300), at("v1", 106, 300), at("v2", 111, 300)}, &told)),
            "videoStalled: the video view MyUIView got no new picture for 11 s, with nothing on the screen saying why "
            "(at most 10 s) on HVCatEyeViewController\n");
  EXPECT_EQ(checksOf(ck::videoKeepsComing({at("v0", 100, 300), at("v1", 106, 300), at("v3", 120, 300)}, &told)), "")
      << "told once";
  EXPECT_EQ(checksOf(ck::videoKeepsComing({at("p0", 100, 300), at("p1", 106, 420), at("p2", 112, 570)})), "");
  // A busy indicator or the tile's own status says why the picture stands.
  const std::string ring =
      R"({"class": "UIView", "type": "LSProgressHUD", "id": 52, "frame": [137, 141, 100, 100], "busy": {"blocksTouches": true, "bound": 15}})";
  const std::string connecting =
      R"({"class": "UILabel", "id": 53, "frame": [0, 180, 375, 20], "text": "Connecting video..."})";
  EXPECT_EQ(checksOf(ck::videoKeepsComing({at("r0", 100, 300, ring), at("r1", 112, 300, ring)})), "");
  EXPECT_EQ(checksOf(ck::videoKeepsComing({at("t0", 100, 300, connecting), at("t1", 112, 300, connecting)})), "");
}

// The live page's tile always shows its quality button ("HD"), and in landscape its fold button, over its picture:
// those say nothing of a picture that froze, and a live picture that stands is told. The tile's own status texts,
// looked up by their keys in the phone's language, still say why it stands: a Chinese phone's as an English one's.
TEST(ShotChecksRun, AFrozenLiveTileWithItsOwnButtonsOverItIsToldAndItsStatusInAnyLanguageSparesIt) {
  tk::TempDir dir;
  const std::string page = R"({"controller": "HVVideoViewController"})";
  const std::map<std::string, std::string> english = {{"video_connecting", "Connecting video..."},
                                                      {"connectResultInfo_4", "The device is offline"},
                                                      {"connectErr7", "Connection failed, tap to retry"},
                                                      {"live_hd", "HD"}};
  const std::map<std::string, std::string> chinese = {{"video_connecting", "视频连接中..."},
                                                      {"connectResultInfo_4", "设备不在线"},
                                                      {"connectErr7", "连接失败，点击重试"},
                                                      {"live_hd", "高清"}};
  const auto at = [&](const std::string& name, double time, const std::string& over,
                      const std::map<std::string, std::string>& table) {
    const std::string video =
        R"({"class": "HVVideoView", "id": 50, "frame": [0, 64, 375, 254], "subviews": [
             {"class": "MyUIView", "id": 51, "frame": [0, 64, 375, 254], "video": true, "draws": "video",
              "frames": 300},)" +
        over + "]}";
    return ck::videoSightOf(laidOut(dir, name, tree(page, video, R"("time": )" + std::to_string(time))),
                            ck::tileStatusTexts(table));
  };
  const auto button = [](const std::string& text) {
    return R"({"class": "UIButton", "id": 60, "frame": [320, 280, 44, 30], "tappable": true, "text": ")" + text +
           R"(", "subviews": [{"class": "UILabel", "id": 61, "frame": [330, 287, 24, 16], "text": ")" + text +
           R"("}]})";
  };
  const auto label = [](const std::string& text) {
    return R"({"class": "UILabel", "id": 62, "accessibilityIdentifier": "connectInfoTV", "frame": [0, 180, 375, 20],
               "text": ")" +
           text + R"("})";
  };
  const struct {
    const char* name;
    std::string over;
    const std::map<std::string, std::string>& table;
    bool told;
  } cases[] = {
      {"hd", button("HD"), english, true},
      {"hd_and_fold", button("HD") + "," + button("Fold"), english, true},
      {"hd_chinese", button("高清"), chinese, true},
      {"connecting", label("Connecting video..."), english, false},
      {"offline", label("The device is offline"), english, false},
      {"retry", label("Connection failed, tap to retry"), english, false},
      {"offline_chinese", label("设备不在线"), chinese, false},
      {"english_status_on_a_chinese_phone", label("The device is offline"), chinese, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ck::Failures f = ck::videoKeepsComing(
        {at(std::string(c.name) + "0", 100, c.over, c.table), at(std::string(c.name) + "1", 112, c.over, c.table)});
    EXPECT_EQ(f.size(), c.told ? 1u : 0u) << checksOf(f);
  }
  // A family of keys reaches every key of it; a key the table lacks shows as itself.
  const std::set<std::string> texts = ck::tileStatusTexts(english);
  EXPECT_TRUE(texts.count("Connection failed, tap to retry"));
  EXPECT_TRUE(texts.count("playback_nofile"));
  EXPECT_FALSE(texts.count("HD"));
}

// Camera playback left within 200 ms of opening: the delayed start after the pause tells the camera a play at
// 00:05:00 after the stop the page sent as it left.
TEST(ShotChecksRun, AStartAfterTheLeavingPagesStopIsTold) {
  tk::TempDir dir;
  const auto shot = [&](const std::string& name, const std::string& stack, const std::string& told) {
    return laidOut(dir, name,
                   R"({"page": {"controller": "HVVideoViewController", "stack": [)" + stack + R"(]}, "told": )" + told +
                       R"(, "windows": []})");
  };
  const std::string stop = R"({"what": "stop", "detail": "16/6 "})";
  const std::string play = R"({"what": "start", "detail": "16/17 {\"time\": \"00:05:00\"}"})";
  std::map<std::string, std::string> stopped;
  EXPECT_EQ(
      checksOf(ck::noStartAfterStop(
          shot("left", R"("HVVideoViewController")", R"({"HV100003": [)" + stop + "," + play + "]}"), stopped)),
      "startAfterStop: the device HV100003 was told to start (16/17 {\"time\": \"00:05:00\"}) after its stop (16/6 "
      "), with no page open that plays it on HVVideoViewController\n");
  // The stop in one shot, the late start in the next.
  EXPECT_EQ(checksOf(ck::noStartAfterStop(shot("l0", R"("HVVideoViewController")", R"({"HV100003": [)" + stop + "]}"),
                                          stopped)),
            "");
  EXPECT_EQ(
      ck::noStartAfterStop(shot("l1", R"("HVVideoViewController")", R"({"HV100003": [)" + play + "]}"), stopped).size(),
      1u);
  // A page that plays the card and stands open may start again (a seek, a play after its pause).
  EXPECT_EQ(checksOf(ck::noStartAfterStop(shot("open", R"("HVVideoViewController", "HVIPCPlayBackViewController")",
                                               R"({"HV100003": [)" + stop + "," + play + "]}"),
                                          stopped)),
            "");
  EXPECT_EQ(checksOf(ck::noStartAfterStop(
                shot("first", R"("HVVideoViewController")", R"({"HV100003": [)" + play + "]}"), stopped)),
            "")
      << "a first start follows no stop";
  // A page opened, started and left again between two shots: its own stop answers its start. The stop of the
  // page before stays the one a late start is judged by.
  stopped.clear();
  EXPECT_EQ(checksOf(ck::noStartAfterStop(shot("l2", R"("HVVideoViewController")", R"({"HV100003": [)" + stop + "]}"),
                                          stopped)),
            "");
  EXPECT_EQ(checksOf(ck::noStartAfterStop(
                shot("l3", R"("HVVideoViewController")", R"({"HV100003": [)" + play + "," + stop + "]}"), stopped)),
            "")
      << "a start its page's own stop answered";
  EXPECT_EQ(
      ck::noStartAfterStop(shot("l4", R"("HVVideoViewController")", R"({"HV100003": [)" + play + "]}"), stopped).size(),
      1u)
      << "a start after that stop with nothing after it";
  // The classic camera, the relay camera and the cat-eye tell their playbacks as words of their own: a classic
  // start after the stop its playback page sent as it left is told, as is the relay's and the cat-eye's; the same
  // start with the alarm video page open is that page's.
  const struct {
    const char* device;
    const char* stop;
    const char* start;
  } devices[] = {
      {"AB100001", R"({"what": "stop", "detail": "0x36"})",
       R"({"what": "start", "detail": "0x30 /mnt/sd/20270103/000500.h264"})"},
      {"13435GARAGEW", R"({"what": "stop", "detail": "close 5"})", R"({"what": "start", "detail": "vod2 000800"})"},
      {"C100005", R"({"what": "stop", "detail": "16/6 "})",
       R"({"what": "start", "detail": "16/1 filePath=/mnt/misc/20270103/xVN01150000.mp4"})"},
  };
  // The day's sheet presented over the card playback page: the page stands open under it, and its start after its
  // own stop (a day chosen) is its own.
  {
    std::map<std::string, std::string> under;
    const std::string told =
        R"({"AB100001": [{"what": "stop", "detail": "0x36"}, {"what": "start", "detail": "0x30 x"}]})";
    EXPECT_EQ(
        checksOf(ck::noStartAfterStop(
            laidOut(dir, "sheet",
                    R"({"page": {"controller": "DateSelectionSheet", "presented": true, "stack": ["DateSelectionSheet"],
                              "under": ["HVVideoViewController", "HVPlayBackViewController"]}, "told": )" +
                        told + R"(, "windows": []})"),
            under)),
        "");
    EXPECT_EQ(
        ck::noStartAfterStop(
            laidOut(dir, "sheet_alone",
                    R"({"page": {"controller": "DateSelectionSheet", "presented": true, "stack": ["DateSelectionSheet"],
                              "under": ["HVVideoViewController"]}, "told": )" +
                        told + R"(, "windows": []})"),
            under)
            .size(),
        1u);
  }
  for (const auto& d : devices) {
    SCOPED_TRACE(d.device);
    std::map<std::string, std::string> after;
    const std::string told = R"({")" + std::string(d.device) + R"(": [)" + d.stop + "," + d.start + "]}";
    const ck::Failures late = ck::noStartAfterStop(shot("d0", R"("DEMOHomeViewController")", told), after);
    ASSERT_EQ(late.size(), 1u) << checksOf(late);
    EXPECT_NE(late[0].detail.find(std::string("the device ") + d.device + " was told to start"), std::string::npos);
    after.clear();
    EXPECT_EQ(checksOf(ck::noStartAfterStop(shot("d1", R"("DEMOHomeViewController", "HVAlarmVideoController")", told),
                                            after)),
              "");
  }
}

// A door bell's call answered, then its picture taken away while the call runs on: the hang-up, the clock and the
// buttons show and no video view does (or the one left shows black), with nothing saying why. The ringing screen
// before the answer, a picture that shows, a tile's status over where the picture was, a busy indicator and a
// pop-up over the picture (or, with no video view, over the middle of the page) are no such call; a toast, a busy
// indicator or a pop-up elsewhere on the screen says nothing of the picture.
TEST(ShotChecksRun, ACallWhosePictureIsGoneWhileItRunsIsTold) {
  const std::set<std::string> status = ck::tileStatusTexts({{"connectResultInfo_4", "The device is offline"}});
  enum class Picture { Shown, Black, Gone };
  const auto shot = [](const std::string& controller, double time, Picture picture, const std::string& hangUp,
                       const std::string& more = "", const std::string& top = "") {
    ck::Shot s;
    const std::string video =
        picture == Picture::Gone
            ? ""
            : R"({"class": "HVVideoView", "id": 21, "frame": [0, 138, 375, 254], "tappable": true, "subviews": [
                   {"class": "MyUIView", "id": 25, "frame": [0, 138, 375, 254], "video": true, "draws": "video",
                    "frames": 100}]},)";
    const std::string json = R"({"screen": {"width": 375, "height": 667}, "orientation": "portrait", "time": )" +
                             std::to_string(time) + R"(, "page": {"controller": ")" + controller + R"(", "view": 11})" +
                             (top.empty() ? "" : ", " + top) +
                             R"(, "windows": [{"class": "UIWindow", "id": 1, "frame": [0, 0, 375, 667], "subviews": [
             {"class": "UIView", "id": 11, "frame": [0, 0, 375, 667], "filled": true, "subviews": [)" +
                             video + hangUp + R"(,
               {"class": "UILabel", "id": 74, "frame": [139, 400, 100, 15], "text": "00:00:12"})" +
                             (more.empty() ? "" : "," + more) + "]}]}]}";
    s.tree = safe::parse(json).value_or(Json::Value());
    EXPECT_FALSE(s.tree.isNull()) << json;
    // A white screen, and where the picture lies the camera's scene, or black.
    s.screen.width = 375;
    s.screen.height = 667;
    s.screen.rgb.assign(size_t(375) * 667 * 3, 255);
    for (int y = 138; y < 392; ++y)
      for (int x = 0; x < 375; ++x)
        for (int c = 0; c < 3; ++c)
          s.screen.rgb[(size_t(y) * 375 + x) * 3 + c] =
              picture == Picture::Black ? 0 : uint8_t((x * (c + 1) + y * 3) % 256);
    return s;
  };
  const std::string bellHangUp =
      R"({"class": "UIButton", "id": 35, "accessibilityIdentifier": "closeBellButton", "frame": [275, 554, 50, 50],
          "tappable": true, "draws": "image"})";
  const std::string catHangUp =
      R"({"class": "UIButton", "id": 61, "tag": 103, "frame": [284, 518, 56, 56], "tappable": true, "draws": "image"})";
  const std::string answer =
      R"({"class": "UIButton", "id": 15, "accessibilityIdentifier": "rightBtn", "frame": [247, 534, 70, 70],
          "tappable": true, "draws": "image"})";
  const std::string offline =
      R"({"class": "UILabel", "id": 90, "frame": [0, 250, 375, 20], "text": "The device is offline"})";
  const std::string ring =
      R"({"class": "UIView", "type": "LSProgressHUD", "id": 91, "frame": [137, 200, 100, 100],
          "busy": {"blocksTouches": true, "bound": 15}})";
  const std::string bell = "HVBellPushAlarmViewController";
  const auto over = [&](const std::string& controller, Picture picture, const std::string& hangUp,
                        const std::string& more = "", const std::string& top = "") {
    std::deque<ck::CallSight> sights;
    for (double t : {100.0, 104.0, 108.0, 112.0})
      sights.push_back(ck::callSightOf(shot(controller, t, picture, hangUp, more, top), status));
    return checksOf(ck::callPictureShown(sights));
  };
  EXPECT_EQ(over(bell, Picture::Gone, bellHangUp),
            "callPicture: the call runs (its hang-up shows) with its picture gone: no video view shows for 12 s (at "
            "most 10 s) on HVBellPushAlarmViewController\n");
  EXPECT_NE(over(bell, Picture::Black, bellHangUp).find("MyUIView at (0, 138, 375 x 254) shows black for 12 s"),
            std::string::npos);
  EXPECT_NE(over("HVSmartViewController", Picture::Gone, catHangUp).find("on HVSmartViewController"),
            std::string::npos);
  EXPECT_EQ(over(bell, Picture::Shown, bellHangUp), "");
  EXPECT_EQ(over(bell, Picture::Gone, answer), "") << "still ringing";
  EXPECT_EQ(over(bell, Picture::Gone, bellHangUp, offline), "") << "the tile says why";
  EXPECT_EQ(over(bell, Picture::Black, bellHangUp, ring), "") << "busy";
  // What lies elsewhere: a toast below the picture, a busy ring beside the buttons, a sheet at the foot.
  const auto toastAt = [](int y) {
    return R"({"class": "UIView", "id": 92, "frame": [100, )" + std::to_string(y) +
           R"(, 175, 40], "filled": true, "busy": {"blocksTouches": false, "bound": 3}, "subviews": [
               {"class": "UILabel", "id": 93, "frame": [110, )" +
           std::to_string(y + 10) + R"(, 155, 20], "text": "Saved"}]})";
  };
  const std::string ringAside =
      R"({"class": "UIView", "type": "LSProgressHUD", "id": 91, "frame": [20, 560, 40, 40],
          "busy": {"blocksTouches": true, "bound": 15}})";
  const auto sheetAt = [](int y, int h) {
    return R"({"class": "UIView", "id": 95, "frame": [0, )" + std::to_string(y) + ", 375, " + std::to_string(h) +
           R"(], "filled": true})";
  };
  const std::string sheetOpen = R"("popups": [{"class": "UIView", "id": 95}])";
  const std::string black = "shows black for 12 s";
  EXPECT_NE(over(bell, Picture::Black, bellHangUp, toastAt(600)).find(black), std::string::npos) << "a toast below";
  EXPECT_EQ(over(bell, Picture::Black, bellHangUp, toastAt(250)), "") << "a toast over the picture";
  EXPECT_NE(over(bell, Picture::Black, bellHangUp, ringAside).find(black), std::string::npos) << "a ring aside";
  EXPECT_NE(over(bell, Picture::Black, bellHangUp, sheetAt(440, 90), sheetOpen).find(black), std::string::npos)
      << "a sheet at the foot";
  EXPECT_EQ(over(bell, Picture::Black, bellHangUp, sheetAt(300, 367), sheetOpen), "") << "a sheet over the picture";
  EXPECT_NE(over(bell, Picture::Gone, bellHangUp, toastAt(600)).find("no video view shows"), std::string::npos)
      << "a toast with no video view";
  EXPECT_EQ(over(bell, Picture::Gone, bellHangUp, sheetAt(200, 300), sheetOpen), "")
      << "a pop-up over the middle of the page";
  EXPECT_EQ(over("HVVideoViewController", Picture::Gone, bellHangUp), "") << "no call page";
  // A short gap is a picture on its way; told once for each call page over a walk's window of shots.
  std::set<int64_t> told;
  std::deque<ck::CallSight> sights = {ck::callSightOf(shot(bell, 100, Picture::Gone, bellHangUp), status),
                                      ck::callSightOf(shot(bell, 108, Picture::Gone, bellHangUp), status)};
  EXPECT_EQ(checksOf(ck::callPictureShown(sights, &told)), "");
  sights.push_back(ck::callSightOf(shot(bell, 111, Picture::Gone, bellHangUp), status));
  EXPECT_EQ(ck::callPictureShown(sights, &told).size(), 1u);
  sights.push_back(ck::callSightOf(shot(bell, 130, Picture::Gone, bellHangUp), status));
  EXPECT_EQ(checksOf(ck::callPictureShown(sights, &told)), "");
}
