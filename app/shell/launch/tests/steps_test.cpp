// The steps driver: reading steps files, and each kind of step against a small view tree on the virtual clock.
#include "app/shell/launch/steps.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/services/remote_push.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/pull_refresh.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/side_menu.h"
#include "platform/uikit/view_controller.h"
#include "testkit/core/temp_dir.h"
#include "testkit/uikit/shot_checks.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

using steps::Step;
using steps::StepKind;

TEST(StepsParse, EveryKindWithItsArgumentsAndComments) {
  // The literals join into one string, and each \n ends a line of the steps file. C++ takes one
  // level of escaping away first, so the parser sees a backslash before each inner quote of the
  // second until and has to undo that level itself.
  const std::string text =
      "# a comment line\n"
      "\n"
      "wait 1.5\n"
      "until \"Sign in\"   # the default limit\n"
      "until \"Say \\\"hi\\\" # not a comment\" 3\n"
      "tap \"Go\"\n"
      "tapid loginButton\n"
      "tapid 42\n"
      "hold shutter 2\n"
      "type \"secret#1\"\n"
      "swipe left\n"
      "drag right timeAxisView\n"
      "back\n"
      "rotate portrait\n"
      "push {\"atype\": 14, \"nbr\": \"A#1\"}  # a ring\n"
      "shot main-screen_1\n";
  std::vector<Step> s;
  std::string error;
  ASSERT_TRUE(steps::parseSteps(text, s, error)) << error;
  // The count is asserted rather than expected because the checks below index s directly; with
  // fewer steps they would read past the end of the vector.
  ASSERT_EQ(s.size(), 14u);
  EXPECT_EQ(s[0].kind, StepKind::Wait);
  EXPECT_EQ(s[0].line, 3);
  EXPECT_DOUBLE_EQ(s[0].seconds, 1.5);
  EXPECT_EQ(s[1].text, "Sign in");
  EXPECT_DOUBLE_EQ(s[1].seconds, steps::kDefaultUntilSeconds);
  // Two rules meet in one text: an escaped quote does not close it, and a # inside quotes does not
  // start a comment. The number after the closing quote is still read as the limit, 3 s in place
  // of the default.
  EXPECT_EQ(s[2].text, "Say \"hi\" # not a comment");
  EXPECT_DOUBLE_EQ(s[2].seconds, 3);
  EXPECT_EQ(s[3].kind, StepKind::Tap);
  EXPECT_EQ(s[4].kind, StepKind::TapId);
  // The argument stays text even when it is a number. Whether 42 means an identifier or a tag is
  // settled only when the step runs, by looking at the views.
  EXPECT_EQ(s[5].text, "42");
  EXPECT_EQ(s[6].kind, StepKind::Hold);
  EXPECT_EQ(s[6].text, "shutter");
  EXPECT_DOUBLE_EQ(s[6].seconds, 2);
  EXPECT_EQ(s[7].text, "secret#1");
  EXPECT_EQ(s[8].text, "left");
  // The second word of swipe and drag is optional. Without it target is empty and the stroke
  // crosses the window; with it, as for the drag in the next checks, the stroke crosses the view
  // of that identifier.
  EXPECT_TRUE(s[8].target.empty());
  EXPECT_EQ(s[9].kind, StepKind::Drag);
  EXPECT_EQ(s[9].text, "right");
  EXPECT_EQ(s[9].target, "timeAxisView");
  EXPECT_EQ(s[10].kind, StepKind::Back);
  EXPECT_EQ(s[11].text, "portrait");
  EXPECT_EQ(s[12].kind, StepKind::Push);
  // The payload is kept exactly as written, spaces included, and is not printed again from parsed
  // JSON. The # within its string survives, while the comment after the closing brace is cut off.
  EXPECT_EQ(s[12].text, "{\"atype\": 14, \"nbr\": \"A#1\"}");
  EXPECT_EQ(s[13].text, "main-screen_1");
  EXPECT_EQ(s[13].line, 16);
}

// One table row per refusal. A step that cannot be read fails the parse as a whole, before
// anything runs, so a mistyped line late in a file does not leave a walk half done.
TEST(StepsParse, ErrorsNameTheLineAndTheReason) {
  const struct {
    const char* text;
    // This is the start of the wanted message, not necessarily all of it. A row may stop early, so
    // wording that follows can change without touching the table.
    const char* error;
  } cases[] = {
      {"jump 3", "line 1: unknown step \"jump\""},
      {"wait\n", "line 1: wait wants a number of seconds"},
      {"\nwait -1", "line 2: wants a number of seconds"},
      {"wait nan", "line 1: wants a number of seconds"},
      {"wait 99999", "line 1: wants a number of seconds"},
      {"until Sign", "line 1: until wants a text in double quotes"},
      {"until \"Sign", "line 1: until the quoted text has no closing quote"},
      {"until \"a\" 2 3", "line 1: until wants at most a number"},
      {"untilvideo 2 3", "line 1: untilvideo wants at most a number"},
      {"tap \"a\" extra", "line 1: tap takes nothing after the text"},
      {"tap \"a\" until b", "line 1: tap until wants a text in double quotes"},
      {"tap \"a\" until \"b\" 2 3", "line 1: tap until wants at most a number"},
      {"tap \"a\" until \"{-x}\"", "line 1: the time mark {-x} wants a sign, then numbers"},
      {"tapid", "line 1: tapid wants one identifier"},
      {"hold x", "line 1: hold wants an identifier and a number"},
      {"swipe sideways", "line 1: swipe wants one of left right up down"},
      {"drag", "line 1: drag wants one of left right up down"},
      {"drag up list more", "line 1: drag wants one of left right up down"},
      {"drag up until Row", "line 1: drag until wants a text in double quotes"},
      {"tapid moreBtn in Row", "line 1: tapid in wants a text in double quotes"},
      {"tapid moreBtn in \"Row\" 2", "line 1: tapid in takes nothing after the text"},
      {"drag up until \"Row\" 3", "line 1: drag until takes nothing after the text"},
      {"drag aside until \"Row\"", "line 1: drag wants one of left right up down before until"},
      {"swipe list left", "line 1: swipe wants one of left right up down"},
      {"rotate upside", "line 1: rotate wants one of left right portrait"},
      {"back now", "line 1: back takes nothing after it"},
      {"push [1,2]", "line 1: push wants a JSON object"},
      {"push {\"a\":", "line 1: push wants a JSON object"},
      {"accountpush {\"a\":1}", "line 1: accountpush wants a push type from 0 to 255"},
      {"accountpush 256 {\"a\":1}", "line 1: accountpush wants a push type from 0 to 255"},
      {"accountpush -7 {\"a\":1}", "line 1: accountpush wants a push type from 0 to 255"},
      {"accountpush 7", "line 1: accountpush wants a JSON object after the type"},
      {"accountpush 7 [1]", "line 1: accountpush wants a JSON object after the type"},
      {"network AB100001", "line 1: network wants a device number, then off or on"},
      {"network AB100001 down", "line 1: network wants a device number, then off or on"},
      {"network off", "line 1: network wants a device number, then off or on"},
      {"shot ../escape", "line 1: shot wants one name"},
      {"shot a/b", "line 1: shot wants one name"},
      {"shot .hidden", "line 1: shot wants one name"},
      {"until \"at {-10x}\"", "line 1: the time mark {-10x} wants a sign, then numbers"},
      {"tap \"{-}\"", "line 1: the time mark {-} wants a sign, then numbers"},
      {"tap \"{-5m1h}\"", "line 1: the time mark {-5m1h} wants a sign, then numbers of d, h, m and s in that order"},
      {"until \"{+1m\"", "line 1: the time mark {+1m wants a sign, then numbers of d, h, m and s and a closing }"},
  };
  for (const auto& c : cases) {
    // A fresh vector and error for each row keep one row's outcome from standing in for the next
    // one's; the emptiness check below then speaks of this parse alone.
    std::vector<Step> s;
    std::string error;
    EXPECT_FALSE(steps::parseSteps(c.text, s, error)) << c.text;
    // rfind with position 0 can match only at index 0, so this is a starts-with test. A message
    // that has the wanted words further in, after another line number for instance, does not pass.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
    EXPECT_TRUE(s.empty());
  }
  std::vector<Step> s;
  std::string error;
  EXPECT_FALSE(steps::parseStepsFile("/nonexistent/steps.txt", s, error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
  // A folder where the file was named is said so (a stream once threw reading it, ending the program).
  tk::TempDir dir;
  EXPECT_FALSE(steps::parseStepsFile(dir.path(), s, error));
  EXPECT_EQ(error, "cannot read the steps file " + dir.path() + ": it is a folder");
}

// A steps file is written in English but may run on a phone set to another language.
// readingsInLanguage finds the entries of the English table that could have made the text, takes
// their keys, and builds the same text from what lookup gives for those keys. The untranslated
// text comes first in the result, so a text that is data and not an entry still matches itself.
TEST(StepsReadings, AnEnglishTextReadsAsTheSameKeysTextsInThePhonesLanguage) {
  // The values are chosen to collide or combine. OK stands under two keys, so it has two
  // translations; "Remote unlock" and ": done" make one text only when put side by side; "
  // accounts" needs a number in front of it.
  const std::map<std::string, std::string> en = {{"MyDevice", "My Devices"},
                                                 {"code_again", "Send again in %d s"},
                                                 {"remote_openLock", "Remote unlock"},
                                                 {"success", ": done"},
                                                 {"share_unit", " accounts"},
                                                 {"file_size", "%ld files, %@"},
                                                 {"pic", "Pictures"},
                                                 {"vid", "Videos"},
                                                 {"ok", "OK"},
                                                 {"confirm", "OK"},
                                                 {"empty", ""}};
  const std::map<std::string, std::string> zh = {{"MyDevice", "我的设备"},
                                                 {"code_again", "%d秒后重新发送"},
                                                 {"remote_openLock", "远程开锁"},
                                                 {"success", "成功"},
                                                 {"share_unit", "个账号"},
                                                 {"file_size", "%ld个文件，%@"},
                                                 {"pic", "图片"},
                                                 {"vid", "视频"},
                                                 {"ok", "好"},
                                                 {"confirm", "确定"},
                                                 {"empty", "空"}};
  // A key without an entry comes back as itself, as a localisation lookup does on the platform.
  // Every key of en also stands in zh here, so that way out is not taken in this test.
  auto lookup = [&](const std::string& k) { return zh.count(k) ? zh.at(k) : k; };
  const struct {
    const char* english;
    // The readings wanted, with the English text first. As an example, "Send again in 120 s" fits
    // "Send again in %d s" with 120 for the placeholder; the key code_again gives "%d秒后重新发送", and
    // putting 120 back makes "120秒后重新发送".
    std::vector<std::string> readings;
  } cases[] = {
      {"My Devices", {"My Devices", "我的设备"}},
      {"Send again in 120 s", {"Send again in 120 s", "120秒后重新发送"}},  // a filled placeholder
      {"Remote unlock: done", {"Remote unlock: done", "远程开锁成功"}},     // two entries side by side
      {"1 accounts", {"1 accounts", "1个账号"}},                            // a number and an entry
      {"2 files, 2.00KB", {"2 files, 2.00KB", "2个文件，2.00KB"}},          // two placeholders
      {"3Pictures 0Videos", {"3Pictures 0Videos", "3图片 0视频"}},
      {"OK", {"OK", "好", "确定"}},                                            // one English text, two keys
      {"AB100001(Front door)", {"AB100001(Front door)"}},                      // data, not in the table
      {"Pictures(Front door)", {"Pictures(Front door)", "图片(Front door)"}},  // an entry and a name in brackets
      {"", {""}},
  };
  for (const auto& c : cases) {
    auto got = steps::readingsInLanguage(c.english, en, lookup);
    // The first element stays out of the sort, so the comparison still pins the English text to
    // the front. The order among the translations is not part of the contract, and both sides are
    // sorted to take it out of the comparison.
    std::sort(got.begin() + 1, got.end());
    auto want = c.readings;
    std::sort(want.begin() + 1, want.end());
    EXPECT_EQ(got, want) << c.english;
  }
  // "OK" has three readings in the table above: itself and one for each of its two keys. With a
  // limit of 2 one translation is dropped, which shows that the limit counts the English text too.
  EXPECT_EQ(steps::readingsInLanguage("OK", en, lookup, 2).size(), 2u) << "the limit holds";
}

// Here a placeholder is filled by a text that is an entry itself. "1 picture, 0 videos" fits "%@,
// %@" with the parts "1 picture" and "0 videos"; each part is read on its own as "1张图片" and
// "0个视频", and the translated line entry joins them with its full-width comma.
TEST(StepsReadings, ALineOfEntriesJoinedByAnEntryReadsEntryByEntry) {
  // Singular and plural are separate keys with separate English texts, while their translations
  // are equal. Two different English texts may therefore lead to one and the same reading.
  const std::map<std::string, std::string> en = {
      {"pics", "%@ pictures"}, {"pics_one", "%@ picture"}, {"vids", "%@ videos"}, {"vids_one", "%@ video"},
      {"line", "%@, %@"},      {"field", "%@: %@"},        {"pic", "Pictures"}};
  const std::map<std::string, std::string> zh = {
      {"pics", "%@张图片"}, {"pics_one", "%@张图片"}, {"vids", "%@个视频"}, {"vids_one", "%@个视频"},
      {"line", "%@，%@"},   {"field", "%@：%@"},      {"pic", "图片"}};
  auto lookup = [&](const std::string& k) { return zh.count(k) ? zh.at(k) : k; };
  const struct {
    const char* english;
    const char* reading;
  } cases[] = {
      {"1 picture, 0 videos", "1张图片，0个视频"},
      {"12 pictures, 1 video", "12张图片，1个视频"},
      {"Pictures: AB100001(Front door)", "图片：AB100001(Front door)"},  // a name filled in stays as it is
  };
  for (const auto& c : cases) {
    const auto got = steps::readingsInLanguage(c.english, en, lookup);
    ASSERT_FALSE(got.empty()) << c.english;
    EXPECT_EQ(got.front(), c.english);
    // The wanted reading has only to be among the results. A text made of several entries can be
    // taken apart in more than one way, so neither the length of the list nor the place of the
    // translation is fixed here.
    EXPECT_TRUE(std::find(got.begin(), got.end(), c.reading) != got.end())
        << c.english << " reads not as " << c.reading;
  }
}

// A pushed screen, so `back` has something to pop.
class Page : public UIViewController {};
// These subclasses add nothing but a name. visibleViewTree reports controllers by class name,
// under controller, menu and under, so distinct names let a test tell which page the tree means.
class MenuPage : public UIViewController {};
class SheetPage : public UIViewController {};

class StepsRun : public tk::UIKitTest {
 protected:
  void SetUp() override {
    foundation().useScratchBundle();
    // This one entry links the key greeting_key to the text the label shows. The tests that look a
    // view up by its key, or by its English text on a Chinese phone, rest on it.
    foundation().writeBundleFile("en.lproj/Localizable.strings", "\"greeting_key\" = \"Hello\";\n");
    auto root = std::make_shared<Page>();
    // The stack starts with its root alone, so back has nothing to pop until a test pushes a page,
    // and a count of one view controller means that everything pushed has gone again.
    nav = UINavigationController::initWithRootViewController(root);
    window()->setRootViewController(nav);
    auto view = root->view();
    label = std::make_shared<UILabel>(CGRectMake(20, 80, 200, 30));
    label->setText("Hello");
    view->addSubview(label);
    hidden = std::make_shared<UILabel>(CGRectMake(20, 120, 200, 30));
    hidden->setText("Secret");
    // The text is there but the view is hidden. Steps have to treat it as absent, which gives the
    // tests a text that certainly exists in the tree and still must not be found.
    hidden->setHidden(true);
    view->addSubview(hidden);
    // Two buttons with the same title: the later one is on top.
    for (int i = 0; i < 2; ++i) {
      // The two frames overlap: the first covers y 200 to 244, the second 210 to 254. The middle
      // of the first, y 222, lies under the second, so a touch there reaches the button added
      // later and records 1.
      auto b = std::make_shared<UIButton>(CGRectMake(20, 200 + i * 10, 120, 44));
      b->setTitle("Go", UIControlStateNormal);
      b->addAction([this, i](UIControl&) { tapped.push_back(i); }, UIControlEventTouchUpInside);
      view->addSubview(b);
    }
    shutter = std::make_shared<UIButton>(CGRectMake(200, 300, 60, 60));
    shutter->setAccessibilityIdentifier("shutter");
    // The same button carries an identifier and a tag, so tapid can be tried with either of them
    // against one view.
    shutter->setTag(42);
    // Touch down and touch up are stamped separately with the virtual clock; their difference is
    // how long a hold kept the finger on the button.
    shutter->addAction([this](UIControl&) { downAt = tv::RunLoop::main().nowUs(); }, UIControlEventTouchDown);
    shutter->addAction([this](UIControl&) { upAt = tv::RunLoop::main().nowUs(); }, UIControlEventTouchUpInside);
    view->addSubview(shutter);
    field = std::make_shared<UITextField>(CGRectMake(20, 400, 200, 40));
    field->setAccessibilityIdentifier("name");
    view->addSubview(field);
    // A plain view with no video code at all. It counts as video only because the showsVideo hook
    // set in run() says so, and that leaves the tests free to choose the moment its picture
    // appears.
    video = std::make_shared<UIView>(CGRectMake(0, 500, 320, 180));
    video->setTag(9);
    view->addSubview(video);
    runUntilIdle();
    // No other thread posts here: a wait for a text that never shows need not give them real time.
    tv::RunLoop::main().setRealWaitLimit(50000);
  }
  void TearDown() override {
    // The run loop and the push service are shared by the whole process and outlive the fixture.
    // The wait limit goes back up from 50000 to 5000000, and the push service drops what a test
    // gave it, so that the next test starts from the same state.
    tv::RunLoop::main().setRealWaitLimit(5000000);
    tv::services::RemotePush::shared().reset();
  }

  // Parses and plays a steps text; false means either stage failed, with the reason in error. The
  // hooks are a copy, and showsVideo is overwritten in it, so a test that passes its own
  // showsVideo will not see it called through here. It has to steer videoDrawn and drawnFromUs, or
  // call visibleViewTree directly.
  bool run(const std::string& text, std::string& error, steps::StepsHooks hooks = {}) {
    std::vector<Step> s;
    if (!steps::parseSteps(text, s, error)) return false;
    hooks.showsVideo = [this](const std::shared_ptr<UIView>& v) {
      // Three conditions hold together: it is the fixture's video view, the test says it has a
      // picture, and the clock has reached the moment the picture starts. With drawnFromUs at 0
      // the last one is met from the start.
      return v == video && videoDrawn && tv::RunLoop::main().nowUs() >= drawnFromUs;
    };
    // The runner writes its shots into the temporary folder, where a test finds them as
    // out.file("name.png") and out.file("name.json").
    steps::StepsRunner runner(out.path(), hooks);
    return runner.run(s, error);
  }

  tk::TempDir out;
  std::shared_ptr<UINavigationController> nav;
  std::shared_ptr<UILabel> label, hidden;
  std::shared_ptr<UIButton> shutter;
  std::shared_ptr<UITextField> field;
  std::shared_ptr<UIView> video;
  bool videoDrawn = true;   // whether the video view has a picture
  int64_t drawnFromUs = 0;  // from when on it has one, with nothing posted to the loop at that moment
  // Which of the two Go buttons were tapped, in the order of the taps: 0 for the lower one, 1 for
  // the one on top.
  std::vector<int> tapped;
  int64_t downAt = 0, upAt = 0;
};

// All the times here are measured from one start, so each stage checks the sum so far: 3 s after
// the awaited label, 5 s after the failed until, 7 s once the video shows.
TEST_F(StepsRun, WaitAndUntilMoveTheClockAndUntilFailsWithItsLine) {
  const int64_t start = tv::RunLoop::main().nowUs();
  // The change is posted before the steps begin. wait 1 takes the clock to 1 s; the until then
  // waits for the remaining 2 s of its 5 and ends at the very moment the text changes, so the
  // clock reads exactly 3 s with no polling interval on top.
  tv::RunLoop::main().postAfter(3000000, [this] { label->setText("Later"); });
  std::string error;
  ASSERT_TRUE(run("wait 1\nuntil \"Later\" 5\n", error)) << error;
  EXPECT_EQ(tv::RunLoop::main().nowUs() - start, 3000000);
  // A hidden view does not count as showing its text, and the limit is kept on the virtual clock.
  EXPECT_FALSE(run("until \"Later\"\n\nuntil \"Secret\" 2\n", error));
  EXPECT_EQ(error, "line 3: no visible view showed \"Secret\" within 2 s");
  EXPECT_EQ(tv::RunLoop::main().nowUs() - start, 5000000);
  // Video counts once its view has a picture, and only while the view is visible.
  videoDrawn = false;
  tv::RunLoop::main().postAfter(2000000, [this] { videoDrawn = true; });
  ASSERT_TRUE(run("untilvideo 4\n", error)) << error;
  EXPECT_EQ(tv::RunLoop::main().nowUs() - start, 7000000);
  // The hook still says that this view has a picture. The step fails because the view is hidden,
  // so visibility is judged by the step and not left to the hook.
  video->setHidden(true);
  EXPECT_FALSE(run("untilvideo 1\n", error));
  EXPECT_EQ(error, "line 1: no visible view showed video within 1 s");
  video->setHidden(false);
}

// The video loop presents off the main thread and posts nothing to the main loop: the step still sees the picture
// at the screen's next frame, not at the loop's next other work, and leaves no frame of its own behind.
TEST_F(StepsRun, UntilVideoSeesAPictureNothingPostedAtTheNextScreenFrame) {
  auto& loop = tv::RunLoop::main();
  // The count of pending timers is taken before the step and compared after it. To look again at
  // each screen frame the step needs something to wake the loop, and this check makes sure it
  // takes that away when it is done.
  const size_t timersBefore = loop.pendingTimers();
  const int64_t start = loop.nowUs();
  // Nothing is posted to the loop for this moment: the hook's answer merely changes once the clock
  // passes it. A step that looked only after other work on the loop would miss it and run on
  // towards its limit of 4 s.
  drawnFromUs = start + 2000000;
  std::string error;
  ASSERT_TRUE(run("untilvideo 4\n", error)) << error;
  const int64_t seen = loop.nowUs() - start;
  EXPECT_GE(seen, 2000000);
  // One frame of delay is allowed, 16667 µs being a sixtieth of a second rounded up. The step
  // looks at frames, and the picture may come just after one of them.
  EXPECT_LE(seen, 2000000 + 16667);
  EXPECT_EQ(loop.pendingTimers(), timersBefore);
  drawnFromUs = 0;
}

TEST_F(StepsRun, TapFindsTheFrontMostViewByItsTextOrItsLocalisationKey) {
  std::string error;
  ASSERT_TRUE(run("tap \"Go\"\n", error)) << error;
  // Both Go buttons show the text, and only the later one gets the touch. If the step took the
  // first match in tree order, the record would hold 0.
  EXPECT_EQ(tapped, std::vector<int>{1});
  label->setText("Hello");
  // No view shows the words greeting_key. The step finds the label because the strings file gives
  // Hello for that key, so a steps file may name a text by its key and be independent of the
  // wording.
  ASSERT_TRUE(run("until \"greeting_key\" 1\n", error)) << error;
  EXPECT_FALSE(run("tap \"Secret\"", error));
  EXPECT_EQ(error, "line 1: no visible view shows \"Secret\"");
}

// A second touch right after a tap that opens something: the first step, the pause on the main loop, then the
// second, as one line a walk's file replays; a second compound or a pause out of range does not read.
TEST_F(StepsRun, ThenTakesASecondStepRightAfterTheFirst) {
  std::vector<Step> s;
  std::string error;
  ASSERT_TRUE(
      steps::parseSteps("tap \"Go then 2 back\" then 0.3 back\ntapid shutter then 0.1 tapid shutter\n", s, error))
      << error;
  // Two lines give two steps: what follows then hangs on the first step as its own step and does
  // not become an entry of the list. Code that walks the list has to follow then as well to see
  // every step.
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].text, "Go then 2 back") << "a then inside quotes is the text's";
  // Asserted, because the next line goes through the pointer; a step without a then part has none.
  ASSERT_TRUE(s[0].then);
  EXPECT_EQ(s[0].then->kind, StepKind::Back);
  EXPECT_DOUBLE_EQ(s[0].thenSeconds, 0.3);
  EXPECT_EQ(s[1].then->text, "shutter");
  // These are a pause of 3 s, too long where 0.3 s is taken, a second then on one line, and an
  // unknown verb after then. The part after then goes through the same checks as a line of its own
  // and reports that line's number.
  for (const char* bad :
       {"tap \"Go\" then 3 back", "tap \"Go\" then 0.2 back then 0.2 back", "tap \"Go\" then 0.2 jump"}) {
    EXPECT_FALSE(steps::parseSteps(bad, s, error)) << bad;
    EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
  }
  // The tap pushes a page at once; the back 0.3 s later pops it before anything else runs.
  int64_t tapAt = 0;
  auto open = std::make_shared<UIButton>(CGRectMake(200, 80, 100, 40));
  open->setTitle("Open", UIControlStateNormal);
  open->addAction(
      [&](UIControl&) {
        // The moment is taken inside the button's action, so the pause is measured from the tap
        // itself. Time the step spends before the touch does not count towards the 0.3 s.
        tapAt = tv::RunLoop::main().nowUs();
        nav->pushViewController(std::make_shared<Page>(), false);
      },
      UIControlEventTouchUpInside);
  nav->topViewController()->view()->addSubview(open);
  runUntilIdle();
  ASSERT_TRUE(run("tap \"Open\" then 0.3 back\n", error)) << error;
  // One controller means that the back found the page already pushed. Had it run before the tap's
  // push took effect, there would have been nothing to pop and the step would have failed.
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_GE(tv::RunLoop::main().nowUs() - tapAt, 300000);
  // The first half succeeds and the second does not. The message keeps the line number and adds
  // which half failed, since both stand on the same line.
  EXPECT_FALSE(run("tap \"Open\" then 0.2 tap \"Nowhere\"\n", error));
  EXPECT_NE(error.find("the step after then: no visible view shows \"Nowhere\""), std::string::npos) << error;
}

// A busy page swallows taps: tap until taps again a second apart until the awaited text shows, within its limit.
TEST_F(StepsRun, TapUntilTapsAgainTillTheAwaitedTextShows) {
  std::vector<Step> parsed;
  std::string error;
  ASSERT_TRUE(steps::parseSteps("tap \"Go\" until \"Opened\" 9\n", parsed, error)) << error;
  // The awaited text has a field of its own, and text keeps what is to be tapped. seconds holds
  // the limit of the whole step, not the time between two taps.
  EXPECT_EQ(parsed[0].untilText, "Opened");
  EXPECT_DOUBLE_EQ(parsed[0].seconds, 9);
  // The third tap opens the page; none follows once its text shows.
  const int64_t start = tv::RunLoop::main().nowUs();
  auto opener = std::make_shared<UIButton>(CGRectMake(20, 600, 120, 44));
  opener->setTitle("Open", UIControlStateNormal);
  int taps = 0;
  opener->addAction(
      [&](UIControl&) {
        // The two first taps change nothing, like taps on a page that is busy. With taps a second
        // apart the third one falls about 2 s after the start, which is why the check below can
        // ask for less than 4 s although the limit is 10.
        if (++taps == 3) label->setText("Opened");
      },
      UIControlEventTouchUpInside);
  label->superview()->addSubview(opener);
  runUntilIdle();
  ASSERT_TRUE(run("tap \"Open\" until \"Opened\" 10\n", error)) << error;
  EXPECT_EQ(taps, 3);
  EXPECT_LT(tv::RunLoop::main().nowUs() - start, 4000000);
  // Already there: no tap at all.
  ASSERT_TRUE(run("tap \"Open\" until \"Opened\"\n", error)) << error;
  EXPECT_EQ(taps, 3);
  // Never there: the step fails at its limit and says whether it found anything to tap.
  EXPECT_FALSE(run("tap \"Open\" until \"Closed\" 3\n", error));
  EXPECT_EQ(error, "line 1: no visible view showed \"Closed\" within 3 s of taps on \"Open\"");
  // The count stood at 3, so at least two more taps were made within the 3 s. The exact number
  // depends on whether a tap still falls at the very limit, and the check leaves that open.
  EXPECT_GE(taps, 5);
  // When the thing to tap never showed either, the message says both. This tells a wrong button
  // name from a button that was tapped without effect.
  EXPECT_FALSE(run("tap \"Nowhere\" until \"Closed\" 2\n", error));
  EXPECT_EQ(error,
            "line 1: no visible view showed \"Closed\" within 2 s, and no visible view showed \"Nowhere\" to tap");
  // The button's action refers to taps, a local of this test, so the button leaves the tree while
  // that variable still exists.
  opener->removeFromSuperview();
}

// The way from English to Chinese goes through the key: "Hello" is the English text of
// greeting_key, whose Chinese text is what the label shows. The second until starts from the key
// directly and arrives at the same text.
TEST_F(StepsRun, WithThePhoneInChineseAnEnglishTextFindsItsKeysChineseText) {
  foundation().writeBundleFile("zh-Hans.lproj/Localizable.strings", "\"greeting_key\" = \"你好\";\n");
  foundation().setLanguage("zh-Hans");
  label->setText("你好");
  std::string error;
  ASSERT_TRUE(run("until \"Hello\" 1\nuntil \"greeting_key\" 1\n", error)) << error;
  // The label keeps its Chinese text while the phone goes back to English. The step now has to
  // fail, because readings are made only for the language the phone is in, not for every language
  // the bundle has.
  foundation().setLanguage("en");
  EXPECT_FALSE(run("until \"Hello\" 1\n", error)) << "in English the step wants the English text";
}

// Marks in until's and tap's texts name times of day back or on from the clock's origin, in the phone's zone
// (Shanghai, eight hours east); a brace without a sign is text.
TEST_F(StepsRun, TimeMarksNameTheTimeOfDayFromTheClocksOrigin) {
  steps::StepsHooks hooks;
  hooks.clockOrigin = 1767225600;  // 2026-01-01 00:00:00 UTC
  // The origin is midnight UTC, 08:00:00 in the phone's zone. Ten minutes back is 07:50:00, thirty
  // seconds on is 08:00:30, and a day and two hours back is 06:00:00 of the day before, of which
  // only the time of day is written. {x} has no sign and stays as it is.
  label->setText("07:50:00 to 08:00:30, 06:00:00 {x}");
  std::string error;
  ASSERT_TRUE(run("until \"{-10m} to {+30s}, {-1d2h} {x}\" 1\n", error, hooks)) << error;
  label->setText("Go");
  EXPECT_FALSE(run("tap \"{-10m}\"", error, hooks));
  // The message shows the text after the mark was replaced, so a reader sees the time that was
  // really looked for and can compare it with the screen.
  EXPECT_EQ(error, "line 1: no visible view shows \"07:50:00\"");
  label->setText("07:50:00");
  ASSERT_TRUE(run("tap \"{-10m}\"", error, hooks)) << error;
}

TEST_F(StepsRun, TapIdAndHoldFindViewsByIdentifierOrTag) {
  std::string error;
  ASSERT_TRUE(run("hold shutter 2\n", error)) << error;
  // The hold is exact to the microsecond, since both stamps come from the virtual clock and
  // nothing but the step moves it between touch down and touch up.
  EXPECT_EQ(upAt - downAt, 2000000);
  // Cleared first, so that a value above 0 afterwards can come only from the tap that follows and
  // not from the hold before it.
  upAt = 0;
  ASSERT_TRUE(run("tapid 42\n", error)) << error;
  EXPECT_GT(upAt, 0);
  EXPECT_FALSE(run("wait 0\ntapid nothing", error));
  EXPECT_EQ(error, "line 2: no visible view has the identifier nothing");
}

TEST_F(StepsRun, TypeGoesToTheFieldBeingEdited) {
  std::string error;
  EXPECT_FALSE(run("type \"abc\"", error));
  EXPECT_EQ(error, "line 1: no text field is being edited");
  // Typing needs a field that is being edited, and here the tap on the field by its identifier
  // starts that. The second type adds to what is there instead of replacing it, so the field ends
  // with both texts.
  ASSERT_TRUE(run("tapid name\ntype \"abc\"\ntype \"de\"\n", error)) << error;
  EXPECT_EQ(field->text(), "abcde");
}

// An empty field is tapped by its placeholder; typed keys go one by one to whichever field edits at that
// moment, as a page that moves the focus on after each digit expects.
TEST_F(StepsRun, FieldsAreFoundByPlaceholderAndKeysFollowTheFocus) {
  // A delegate like that of a page for entering a code. It puts the character in itself, moves the
  // focus on, and returns false so that the field does not insert the same character a second
  // time.
  struct Hop : UITextFieldDelegate {
    // The field that takes over after a key; when it is null, the focus stays where it is.
    std::shared_ptr<UITextField> next;
    bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& f, NSRange,
                                                                 const std::string& s) override {
      f.setText(f.text() + s);
      if (next) next->becomeFirstResponder();
      return false;
    }
  };
  field->placeholder = "Your name";
  auto second = std::make_shared<UITextField>(CGRectMake(20, 450, 200, 40));
  nav->topViewController()->view()->addSubview(second);
  auto hop = std::make_shared<Hop>();
  hop->next = second;
  field->delegate = hop;
  runUntilIdle();
  std::string error;
  // The tap finds the field by its placeholder, as it has no text yet. Then x goes to the first
  // field, whose delegate moves the focus, and y goes to the second. If the step picked its field
  // once for the whole text, both letters would land in the first.
  ASSERT_TRUE(run("tap \"Your name\"\ntype \"xy\"\n", error)) << error;
  EXPECT_EQ(field->text(), "x");
  EXPECT_EQ(second->text(), "y");
}

TEST_F(StepsRun, BackPopsTheStackAndFailsWhenNothingIsLeft) {
  nav->pushViewController(std::make_shared<Page>(), false);
  runUntilIdle();
  std::string error;
  // The wait gives the pop time to finish before the controllers are counted. Without an own back
  // button on the page, back takes the page off the stack itself.
  ASSERT_TRUE(run("back\nwait 1\n", error)) << error;
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_FALSE(run("back", error));
  // The message is searched rather than compared whole, so it may go on after these words.
  EXPECT_NE(error.find("line 1: nothing to go back from"), std::string::npos) << error;
}

// back until goes back a screen at a time until the text shows: not at all when it already shows, and it fails
// when the stacks run out first.
TEST_F(StepsRun, BackUntilGoesBackTillTheTextShows) {
  // With the root below them the three pages make a stack of four. Going back to Page 0 takes off
  // two and leaves two; the same step again takes off none, because the text already shows.
  for (int i = 0; i < 3; ++i) {
    auto page = std::make_shared<Page>();
    auto l = std::make_shared<UILabel>(CGRectMake(20, 100, 200, 30));
    l->setText("Page " + std::to_string(i));
    page->view()->addSubview(l);
    nav->pushViewController(page, false);
  }
  runUntilIdle();
  std::string error;
  ASSERT_TRUE(run("back until \"Page 0\"\n", error)) << error;
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  ASSERT_TRUE(run("back until \"Page 0\"\n", error)) << error;
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_FALSE(run("back until \"Page 9\"\n", error));
  EXPECT_NE(error.find("line 1: nothing to go back from"), std::string::npos) << error;
  // Looking for Page 9 takes the last page off and fails at the root. The screens left on the way
  // are not brought back, so a failed back until leaves the stack shorter than it found it.
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  std::vector<Step> parsed;
  // Unlike tap until, this step takes no limit in seconds: it ends when the text shows or when
  // there is no screen left to go back from.
  EXPECT_FALSE(steps::parseSteps("back until \"a\" 3\n", parsed, error));
  EXPECT_EQ(error, "line 1: back until takes nothing after the text");
}

TEST_F(StepsRun, BackUsesTheScreensOwnBackButtonAndFindsStacksInsideASideMenu) {
  // The application's stacks sit in a side menu's content; a screen's back button runs its own leaving.
  auto root = std::make_shared<Page>();
  auto inner = UINavigationController::initWithRootViewController(root);
  // The window's root is the menu and not a navigation stack. To find the stack that back should
  // use, the step has to look into the menu's content controller.
  auto menu =
      SideMenuViewController::initWithContentViewControllerLeftMenuViewController(inner, std::make_shared<MenuPage>());
  window()->setRootViewController(menu);
  runUntilIdle();
  auto page = std::make_shared<Page>();
  int leaving = 0;
  auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
  button->addAction(
      [&](UIControl&) {
        // The count tells the two ways of leaving apart. A plain pop by the step would also bring
        // the stack down to one controller, but leaving would stay 0 and whatever a page does in
        // its own button would be skipped.
        ++leaving;
        inner->popViewControllerAnimated(false);
      },
      UIControlEventTouchUpInside);
  page->navigationItem().leftBarButtonItems = {UIBarButtonItem::itemWithCustomView(button)};
  inner->pushViewController(page, false);
  runUntilIdle();
  std::string error;
  ASSERT_TRUE(run("back\n", error)) << error;
  EXPECT_EQ(leaving, 1);
  EXPECT_EQ(inner->viewControllers().size(), 1u);

  // The open menu is the page a person has in front, though the content still answers for the screen.
  EXPECT_FALSE(steps::visibleViewTree({})["page"].isMember("menu"));
  menu->presentLeftMenuViewController();
  // Half a second on the virtual clock lets the opening animation finish before the tree is read.
  runForMs(500);
  const Json::Value facts = steps::visibleViewTree({})["page"];
  EXPECT_EQ(facts["menu"].asString(), "MenuPage");
  EXPECT_EQ(facts["controller"].asString(), "Page");
}

// A page presented over the stack names the pages it lies over, which stand open under it (a day's sheet over a
// playback page).
TEST_F(StepsRun, APresentedPageNamesThePagesItLiesOver) {
  nav->pushViewController(std::make_shared<MenuPage>(), false);
  runUntilIdle();
  // A pushed page covers the one below it on the same stack, and that does not count as lying over
  // it: under appears only for a presented page.
  EXPECT_FALSE(steps::visibleViewTree({})["page"].isMember("under"));
  nav->topViewController()->presentViewController(std::make_shared<SheetPage>(), false);
  runForMs(500);
  const Json::Value page = steps::visibleViewTree({})["page"];
  EXPECT_EQ(safe::text(page, "controller"), "SheetPage");
  EXPECT_EQ(safe::boolean(page, "presented"), true);
  // The size is asserted before the two entries are read. They come from the bottom of the stack
  // up: the root first, then the page that was on top when the sheet was presented.
  ASSERT_EQ(page["under"].size(), 2u);
  EXPECT_EQ(safe::text(safe::objectAtIndex(safe::objectForKey(page, "under"), 0)), "Page");
  EXPECT_EQ(safe::text(safe::objectAtIndex(safe::objectForKey(page, "under"), 1)), "MenuPage");
  nav->topViewController()->dismissViewControllerAnimated(false);
  nav->popViewControllerAnimated(false);
  runForMs(500);
}

TEST_F(StepsRun, RotateTurnsTheInterfaceOrSaysItCannot) {
  std::string error;
  const bool turned = run("rotate left\n", error);
  auto& app = UIApplication::sharedApplication();
  // Both outcomes are accepted, since it depends on the orientations the screen on top supports.
  // What is checked is that they agree: after a success the interface really stands in the new
  // orientation, and after a failure the message names the direction that was refused.
  if (turned) {
    EXPECT_EQ(app.statusBarOrientation(), UIInterfaceOrientationLandscapeLeft);
    ASSERT_TRUE(run("rotate portrait", error)) << error;
    EXPECT_EQ(app.statusBarOrientation(), UIInterfaceOrientationPortrait);
  } else {
    EXPECT_EQ(error, "line 1: the screen on top does not turn to left");
  }
}

TEST_F(StepsRun, SwipeDragsAcrossTheWindow) {
  auto scroll = std::make_shared<UIScrollView>(window()->bounds());
  // Three windows of width leave room to scroll sideways. The finger moves to the left, the
  // content follows it, and so the offset grows.
  scroll->setContentSize(CGSizeMake(window()->bounds().size.width * 3, window()->bounds().size.height));
  window()->addSubview(scroll);
  runUntilIdle();
  std::string error;
  ASSERT_TRUE(run("swipe left\nwait 1\n", error)) << error;
  EXPECT_GT(scroll->contentOffset().x, 0);
}

TEST_F(StepsRun, DragStopsWhereTheFingerLifts) {
  auto scroll = std::make_shared<UIScrollView>(window()->bounds());
  const CGSize size = window()->bounds().size;
  // With four heights of content the list can scroll three, far beyond what two strokes reach. The
  // end of the list can therefore not be what keeps the offset within the upper bound.
  scroll->setContentSize(CGSizeMake(size.width, size.height * 4));
  window()->addSubview(scroll);
  runUntilIdle();
  std::string error;
  ASSERT_TRUE(run("drag up\nwait 1\ndrag up\nwait 1\n", error)) << error;
  // Two strokes of 60 % of the height each (less what the pan takes to start), and no glide after them.
  EXPECT_GT(scroll->contentOffset().y, size.height);
  // Two strokes of 60 % give at most 1.2 heights, and more than one height shows that both of them
  // moved the list. A swipe would glide on after the finger lifts and could pass the bound; a drag
  // must not.
  EXPECT_LE(scroll->contentOffset().y, size.height * 1.2);
}

// A row far down a long list is reached stroke by stroke, and the strokes stop once it shows; a text no row
// shows fails after the bounded number of strokes.
TEST_F(StepsRun, DragUntilStrokesTillTheRowShows) {
  const CGSize size = window()->bounds().size;
  auto scroll = std::make_shared<UIScrollView>(window()->bounds());
  scroll->setContentSize(CGSizeMake(size.width, size.height * 8));
  // The top of the row enters the window once the offset passes 3.5 heights. At no more than 0.6
  // of a height for each stroke, five strokes reach 3.0 and are too few, so the step has to go on
  // for at least six, still within its bound of twelve.
  auto row = std::make_shared<UILabel>(CGRectMake(0, size.height * 4.5, size.width, 40));
  row->setText("Far row");
  scroll->addSubview(row);
  window()->addSubview(scroll);
  runUntilIdle();
  std::string error;
  ASSERT_TRUE(run("drag up until \"Far row\"\n", error)) << error;
  // The place of the row in the window is its place in the content less the offset. The two checks
  // after it ask that some part of the 40 point row lies between the top and the bottom edge.
  const double top = size.height * 4.5 - scroll->contentOffset().y;
  EXPECT_GT(top + 40, 0);
  EXPECT_LT(top, size.height);
  // Stopped at the first stroke that showed it: the list went no further than one stroke past.
  EXPECT_LT(scroll->contentOffset().y, size.height * 4.5);
  // Twelve strokes is where the step gives up. The bound makes it end even when the list can no
  // longer move or the text does not exist at all.
  EXPECT_FALSE(run("drag up until \"No such row\"\n", error));
  EXPECT_EQ(error, "line 1: no visible view showed \"No such row\" after 12 strokes up");
}

// Rows of one button each, all with the same identifier: "tapid ID in" taps the one in the named text's row.
TEST_F(StepsRun, TapIdInARowTapsThatRowsButton) {
  const CGSize size = window()->bounds().size;
  std::vector<int> taps(3, 0);
  for (int i = 0; i < 3; ++i) {
    // Each row holds its name and its button under one parent and at one height. The identifier
    // alone fits three buttons; the text of the row decides which of them is meant.
    auto row = std::make_shared<UIView>(CGRectMake(0, 60.0 * i, size.width, 50));
    auto name = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 50));
    name->setText("Row " + std::to_string(i));
    auto more = std::make_shared<UIButton>(CGRectMake(size.width - 50, 0, 50, 50));
    more->setAccessibilityIdentifier("moreBtn");
    // taps is held by reference, and i by value, since i changes and is gone after the loop while
    // the actions run later.
    more->addAction([&taps, i](UIControl&) { ++taps[i]; }, UIControlEventTouchUpInside);
    row->addSubview(name);
    row->addSubview(more);
    window()->addSubview(row);
  }
  runUntilIdle();
  std::string error;
  ASSERT_TRUE(run("tapid moreBtn in \"Row 1\"\n", error)) << error;
  EXPECT_EQ(taps, (std::vector<int>{0, 1, 0}));
  EXPECT_FALSE(run("tapid moreBtn in \"Row 7\"\n", error));
  // The message names both the identifier and the row's text, as opposed to the plain tapid, so it
  // is clear that the search was limited to that row.
  EXPECT_EQ(error, "line 1: no visible view has the identifier moreBtn beside \"Row 7\"");
}

// A stroke given a view's identifier crosses that view, wherever it lies: one below the window's middle scrolls,
// the one there stays; a missing view stops the steps with its identifier.
TEST_F(StepsRun, DragAcrossAViewByItsIdentifier) {
  const CGSize size = window()->bounds().size;
  // This strip is centred on the middle of the window, where a stroke across the whole window
  // would pass. It is here to catch a step that ignores the identifier: its offset would then
  // change.
  auto middle = std::make_shared<UIScrollView>(CGRectMake(0, size.height / 2 - 40, size.width, 80));
  auto low = std::make_shared<UIScrollView>(CGRectMake(0, size.height - 120, size.width, 100));
  for (auto& v : {middle, low}) {
    v->setContentSize(CGSizeMake(size.width * 3, v->bounds().size.height));
    window()->addSubview(v);
  }
  low->setAccessibilityIdentifier("lowStrip");
  runUntilIdle();
  std::string error;
  ASSERT_TRUE(run("drag left lowStrip\nwait 1\n", error)) << error;
  // 70 % of the strip's width, less what the pan takes to start, and no glide after it.
  EXPECT_GT(low->contentOffset().x, size.width * 0.5);
  // 71 % leaves a hair above the 70 % of the stroke for rounding. A glide would go beyond it, and
  // the wait of a second before gave such a glide time to show.
  EXPECT_LE(low->contentOffset().x, size.width * 0.71);
  EXPECT_EQ(middle->contentOffset().x, 0);
  // swipe looks its view up in the same way as drag, so the missing view gives the same message as
  // it does for tapid.
  EXPECT_FALSE(run("swipe left nowhere\n", error));
  EXPECT_EQ(error, "line 1: no visible view has the identifier nowhere");
}

// A list under a bar, with one button per row: a tap lands on the row it names once the list is at rest, even
// right after a fling or when the row is half under the bar.
TEST_F(StepsRun, TapWaitsForAGlidingListAndBringsACoveredRowOut) {
  const double w = window()->bounds().size.width;
  auto list = std::make_shared<UIScrollView>(CGRectMake(0, 64, w, 400));
  list->setContentSize(CGSizeMake(w, 20 * 100));
  std::vector<int> rows;
  for (int i = 0; i < 20; ++i) {
    auto b = std::make_shared<UIButton>(CGRectMake(0, i * 100, w, 100));
    b->setTitle("Row " + std::to_string(i), UIControlStateNormal);
    b->addAction([&rows, i](UIControl&) { rows.push_back(i); }, UIControlEventTouchUpInside);
    list->addSubview(b);
  }
  window()->addSubview(list);
  auto bar = std::make_shared<UIView>(CGRectMake(0, 0, w, 64));
  // The bar is added after the list and takes touches, so a touch at its place reaches the bar and
  // not the row below it. A step that touched a covered point would tap nothing and leave rows
  // empty.
  bar->setUserInteractionEnabled(true);
  window()->addSubview(bar);
  runUntilIdle();

  std::string error;
  // Row 3's middle sits under the bar.
  list->setContentOffset(CGPointMake(0, 330));
  ASSERT_TRUE(run("tap \"Row 3\"\n", error)) << error;
  EXPECT_EQ(rows, std::vector<int>{3});
  // Right after a fling the row the step names is the one touched, wherever the list comes to rest.
  list->setContentOffset(CGPointMake(0, 0));
  // Cleared so that the next check sees only the taps of the second run.
  rows.clear();
  // There is no wait between the two steps, so the tap meets a list that is still gliding. A place
  // computed while the list moves would belong to another row by the time the finger lands; the
  // step has to let the list come to rest first and then find Row 4.
  ASSERT_TRUE(run("swipe up\ntap \"Row 4\"\n", error)) << error;
  EXPECT_FALSE(list->isDecelerating());
  EXPECT_EQ(rows, std::vector<int>{4});
}

TEST_F(StepsRun, PushGoesThroughTheHookAndFailsWithoutOne) {
  std::string error;
  EXPECT_FALSE(run("push {\"atype\":14}", error));
  EXPECT_EQ(error, "line 1: this program takes no pushes");
  std::vector<std::string> sent;
  steps::StepsHooks hooks;
  // The hook takes the first push and refuses the second. What it writes into why becomes the text
  // of the error, with the line number put before it by the runner.
  hooks.push = [&](const std::string& json, std::string& why) {
    sent.push_back(json);
    if (sent.size() == 2) why = "refused";
    return sent.size() == 1;
  };
  EXPECT_FALSE(run("push {\"a\":1}\npush {\"a\":2}", error, hooks));
  EXPECT_EQ(error, "line 2: refused");
  // Both payloads reached the hook, so the second failed by the hook's answer and not earlier. The
  // order and the exact text are those of the steps file.
  EXPECT_EQ(sent, (std::vector<std::string>{"{\"a\":1}", "{\"a\":2}"}));
}

TEST_F(StepsRun, AnAccountPushGoesThroughItsOwnHookWithItsTypeAndAnAtssOfNow) {
  std::string error;
  EXPECT_FALSE(run("accountpush 7 {\"atype\":\"0\"}", error));
  EXPECT_EQ(error, "line 1: this program has no account session to push from");
  std::vector<std::pair<int, std::string>> sent;
  steps::StepsHooks hooks;
  // This hook refuses everything. The account pushes below can get through only when they go to
  // their own hook, so a mix-up of the two would fail on the first line. The comma operator sets
  // the reason and then yields false.
  hooks.push = [](const std::string&, std::string& why) { return why = "not a remote push", false; };
  hooks.accountPush = [&](int type, const std::string& json, std::string& why) {
    sent.emplace_back(type, json);
    if (sent.size() == 3) why = "no session";
    return sent.size() < 3;
  };
  // The types 0 and 255 are the ends of the allowed range, which the parser checks; 256 and -7 are
  // refused there before a hook is asked.
  EXPECT_FALSE(
      run("accountpush 7 {\"atss\": \"now\", \"dguid\": \"A1\"}\naccountpush 0 {\"a\":1}\n"
          "accountpush 255 {\"a\":2}",
          error, hooks));
  EXPECT_EQ(error, "line 3: no session");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].first, 7);
  Json::Value v;
  Json::Reader().parse(sent[0].second, v);
  NSDateFormatter f;
  f.setDateFormat("yyyy-MM-dd HH:mm:ss");
  // The word now has been replaced by a date and time in this format. Reading it back with the
  // same format and allowing 2 s of difference avoids a comparison with a text that changes from
  // run to run.
  const auto when = f.dateFromString(v["atss"].asString());
  ASSERT_TRUE(when.has_value()) << sent[0].second;
  EXPECT_NEAR(when->timeIntervalSince1970(), NSDate().timeIntervalSince1970(), 2);
  EXPECT_EQ(v["dguid"].asString(), "A1");
  // A payload without an atss of now goes on as it was written. Only the one that needs the time
  // is rewritten, and its other members, like dguid, keep their values.
  EXPECT_EQ(sent[1], std::make_pair(0, std::string("{\"a\":1}")));
  EXPECT_EQ(sent[2].first, 255);
}

TEST_F(StepsRun, NetworkTakesTheNamedDeviceAwayAndBringsItBackThroughItsHook) {
  std::string error;
  EXPECT_FALSE(run("network AB100001 off", error));
  EXPECT_EQ(error, "line 1: this program has no world to take a device off the network");
  std::vector<std::pair<std::string, bool>> told;
  steps::StepsHooks hooks;
  // The second argument tells whether the device goes away: off comes as true and on as false.
  // Mixing the two up would turn every network step into its opposite.
  hooks.deviceAway = [&](const std::string& number, bool away, std::string& why) {
    told.emplace_back(number, away);
    if (number == "X1") why = "no such device";
    return number != "X1";
  };
  EXPECT_FALSE(
      run("network AB100001 off\nnetwork 13435GARAGEW off # both\nnetwork AB100001 on\nnetwork X1 on", error, hooks));
  EXPECT_EQ(error, "line 4: no such device");
  EXPECT_EQ(told, (std::vector<std::pair<std::string, bool>>{
                      {"AB100001", true}, {"13435GARAGEW", true}, {"AB100001", false}, {"X1", false}}));
}

TEST_F(StepsRun, APushsAtimeOfNowBecomesThePhonesTimeAndOtherPayloadsGoAsWritten) {
  std::vector<std::string> sent;
  steps::StepsHooks hooks;
  hooks.push = [&](const std::string& json, std::string&) {
    sent.push_back(json);
    return true;
  };
  std::string error;
  NSDateFormatter f;
  f.setDateFormat("yyyy-MM-dd HH:mm:ss");
  // Taken before the steps run, so the time written into the payload can lie only a little after
  // it; the 2 s allowed below cover the run itself.
  const double before = NSDate().timeIntervalSince1970();
  ASSERT_TRUE(
      run("push {\"atype\": 3101, \"atime\": \"now\"}\npush {\"atime\": \"2026-01-01 10:00:00\"}", error, hooks))
      << error;
  ASSERT_EQ(sent.size(), 2u);
  Json::Value v;
  Json::Reader().parse(sent[0], v);
  const auto when = f.dateFromString(v["atime"].asString());
  ASSERT_TRUE(when.has_value()) << sent[0];
  EXPECT_NEAR(when->timeIntervalSince1970(), before, 2);
  // The rewritten payload keeps its other members with their types: atype is still a number after
  // the time was put in.
  EXPECT_EQ(v["atype"].asInt(), 3101);
  // A time given in full is left alone, and the text goes on character for character, spaces
  // included. Rewriting every payload would change its spacing and fail this check.
  EXPECT_EQ(sent[1], "{\"atime\": \"2026-01-01 10:00:00\"}");
}

// The host's own socket takes a payload from the driver's client and hands it to the application.
class PushCatcher : public RemoteNotificationDelegate {
 public:
  // Payloads are kept in the order of their arrival, so a test can count them as well as read
  // them.
  void didReceiveRemoteNotification(const Json::Value& payload) override { got.push_back(payload); }
  std::vector<Json::Value> got;
};

TEST_F(StepsRun, PushReachesTheApplicationThroughTheSocket) {
  auto& push = tv::services::RemotePush::shared();
  tk::TempDir sock;
  // The path is set before start(), because the service opens its socket there. A path in a
  // temporary folder keeps the test apart from any other program that listens.
  tv::services::RemotePush::setSocketPath(sock.path() + "/push.sock");
  ASSERT_TRUE(push.start());
  auto catcher = std::make_shared<PushCatcher>();
  push.finishLaunching(catcher);
  std::string error;
  // sendPushToSocket is the client's side: it succeeds when the host accepts the payload, and
  // otherwise gives the host's answer in error. An array is valid JSON but no payload, so the host
  // refuses it with bad-payload.
  ASSERT_TRUE(steps::sendPushToSocket(sock.path() + "/push.sock", "{\"atype\":14,\"nbr\":\"A1\"}", error)) << error;
  EXPECT_FALSE(steps::sendPushToSocket(sock.path() + "/push.sock", "[1]", error));
  EXPECT_EQ(error, "the host refused the push: bad-payload");
  // The payload reaches the delegate by way of the main loop, so the loop has to run before the
  // catcher is looked at. The one entry also shows that the refused payload was not handed on.
  runUntilIdle();
  ASSERT_EQ(catcher->got.size(), 1u);
  EXPECT_EQ(catcher->got[0]["nbr"].asString(), "A1");
  push.reset();
  tv::services::RemotePush::setSocketPath("");
  // After the reset no one listens at the old path. The client reports that in its error, in words
  // different from those for a refused payload.
  EXPECT_FALSE(steps::sendPushToSocket(sock.path() + "/push.sock", "{}", error));
  EXPECT_NE(error.find("does not answer"), std::string::npos) << error;
}

Json::Value readJson(const std::string& path) {
  std::ifstream f(path);
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  // A file that is missing or not JSON is reported as a failure of the calling test, with the path
  // and the reader's own message, and the test then goes on with whatever v holds.
  EXPECT_TRUE(Json::parseFromStream(b, f, &v, &errs)) << path << ": " << errs;
  return v;
}

// Turns a frame of the tree, an array of x, y, width and height, into a vector, so that a whole
// frame can be compared in one check and is printed in full when it differs.
std::vector<double> rect(const Json::Value& r) {
  std::vector<double> out;
  for (const auto& x : r) out.push_back(x.asDouble());
  return out;
}

// Every view entry of a window tree, depth first.
void flatten(const Json::Value& v, std::vector<Json::Value>& out) {
  // A view goes in before its subviews, so a parent stands ahead of everything it holds. A view
  // without subviews ends the recursion, since the missing member reads as null and a null value
  // has nothing to loop over.
  out.push_back(v);
  for (const auto& s : v["subviews"]) flatten(s, out);
}

TEST_F(StepsRun, ShotWritesThePictureAndTheVisibleViewTree) {
  // Forty points are far too few for this text, so the label has to cut it. The entry in the tree
  // must carry the full text and say beside it that it is truncated.
  auto cut = std::make_shared<UILabel>(CGRectMake(20, 440, 40, 20));
  cut->setText("Far too long for its label");
  label->superview()->addSubview(cut);
  // A label that shrinks its text to its width draws it in a smaller font than it was given.
  auto shrunk = std::make_shared<UILabel>(CGRectMake(20, 470, 45, 22));
  shrunk->setText("Copy card number");
  shrunk->setFont(UIFont::systemFontOfSize(13));
  shrunk->adjustsFontSizeToFitWidth = true;
  label->superview()->addSubview(shrunk);
  std::string error;
  ASSERT_TRUE(run("shot first\n", error)) << error;
  EXPECT_TRUE(std::filesystem::file_size(out.file("first.png")) > 100);
  const Json::Value tree = readJson(out.file("first.json"));
  EXPECT_EQ(tree["name"].asString(), "first");
  EXPECT_EQ(tree["screen"]["width"].asDouble(), window()->bounds().size.width);
  ASSERT_EQ(tree["windows"].size(), 1u);
  EXPECT_TRUE(tree["windows"][0]["key"].asBool());
  std::vector<Json::Value> views;
  flatten(tree["windows"][0], views);
  // The pointers lead into views, which does not change after this point. Adding to the vector
  // later would move its elements and leave them dangling.
  const Json::Value* hello = nullptr;
  const Json::Value* shut = nullptr;
  const Json::Value* vid = nullptr;
  for (const auto& v : views) {
    EXPECT_NE(v["text"].asString(), "Secret") << "a hidden view is not in the tree";
    if (v["text"].asString() == "Hello") hello = &v;
    if (v["accessibilityIdentifier"].asString() == "shutter") shut = &v;
    // video is set for this view because the fixture's showsVideo hook answers for it; the view
    // itself is a plain UIView.
    if (v["video"].asBool()) vid = &v;
  }
  ASSERT_TRUE(hello && shut && vid);
  EXPECT_EQ((*hello)["class"].asString(), "UILabel");
  EXPECT_FALSE(hello->isMember("truncated"));
  bool cutShown = false;
  for (const auto& v : views)
    cutShown |= v["text"].asString() == "Far too long for its label" && v["truncated"].asBool();
  EXPECT_TRUE(cutShown) << "a label that cuts its text short says so";
  double shrunkSize = 0;
  for (const auto& v : views)
    if (safe::text(v, "text") == "Copy card number") shrunkSize = safe::number(v, "fontSize").value_or(0);
  // The size stays 0 when no entry has the text or the entry has no fontSize. This check catches
  // that case, which the upper bound on the next line would let through.
  EXPECT_GT(shrunkSize, 0);
  EXPECT_LT(shrunkSize, 9) << "the size it draws in once shrunk, not the 13 points it was given";
  // A label that does not shrink reports the size of its own font, so the two labels together show
  // that the tree gives the size really drawn.
  EXPECT_EQ(safe::number(*hello, "fontSize"), label->font()->pointSize);
  EXPECT_EQ((*shut)["tag"].asInt(), 42);
  EXPECT_EQ((*vid)["tag"].asInt(), 9);
  // Frames are in window points, wherever the view sits in the tree.
  const CGRect r = label->convertRectToView(label->bounds(), nullptr);
  EXPECT_EQ((*hello)["frame"][0].asDouble(), r.origin.x);
  EXPECT_EQ((*hello)["frame"][1].asDouble(), r.origin.y);
  EXPECT_EQ((*hello)["frame"][2].asDouble(), 200);
}

}  // namespace

namespace {

TEST(StepsParse, TheVerbsAPersonsOtherMovesNeed) {
  const std::string text =
      "tapview UIButton\n"
      "tapview UIButton image nav_back nth 2\n"
      "tapview HVVideoView nth 3\n"
      "tab 2\n"
      "tab \"Me\"\n"
      "pull\n"
      "pull deviceTable\n"
      "scroll up\n"
      "scroll left UICollectionView nth 2\n"
      "background\n"
      "background 10\n"
      "turn left\n"
      "turn portrait\n"
      "threads\n";
  std::vector<Step> s;
  std::string error;
  ASSERT_TRUE(steps::parseSteps(text, s, error)) << error;
  ASSERT_EQ(s.size(), 14u);
  EXPECT_EQ(s[0].kind, StepKind::TapView);
  EXPECT_EQ(s[0].view.cls, "UIButton");
  // nth counts from 1 and is 1 when it is not written, so a bare class means the first such view
  // in reading order.
  EXPECT_EQ(s[0].view.nth, 1);
  EXPECT_EQ(s[1].view.image, "nav_back");
  EXPECT_EQ(s[1].view.nth, 2);
  EXPECT_EQ(s[2].view.cls, "HVVideoView");
  EXPECT_EQ(s[2].view.nth, 3);
  EXPECT_EQ(s[3].kind, StepKind::Tab);
  EXPECT_EQ(s[3].view.nth, 2);
  // A tab is named either by number, in view.nth, or by its text. An nth of 0 marks the second
  // form, and since tab 0 is refused, the two cannot be confused.
  EXPECT_EQ(s[4].view.nth, 0);
  EXPECT_EQ(s[4].text, "Me");
  EXPECT_EQ(s[5].kind, StepKind::Pull);
  EXPECT_EQ(s[6].target, "deviceTable");
  EXPECT_EQ(s[7].kind, StepKind::Scroll);
  EXPECT_EQ(s[7].text, "up");
  // An empty class leaves the choice of the scroll view to the step. With a class and nth the
  // steps file makes the choice itself, by the same fields that tapview uses.
  EXPECT_TRUE(s[7].view.cls.empty());
  EXPECT_EQ(s[8].view.cls, "UICollectionView");
  EXPECT_EQ(s[8].view.nth, 2);
  EXPECT_EQ(s[9].kind, StepKind::Background);
  EXPECT_DOUBLE_EQ(s[9].seconds, steps::kDefaultBackgroundSeconds);
  EXPECT_DOUBLE_EQ(s[10].seconds, 10);
  EXPECT_EQ(s[11].kind, StepKind::Turn);
  EXPECT_EQ(s[11].text, "left");
  EXPECT_EQ(s[12].text, "portrait");
  EXPECT_EQ(s[13].kind, StepKind::Threads);

  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"tapview", "line 1: tapview wants a class, then at most image NAME and nth N"},
      {"tapview UIButton image", "line 1: tapview wants a class"},
      {"tapview UIButton nth 0", "line 1: tapview wants a class"},
      {"tapview UIButton nth x", "line 1: tapview wants a class"},
      {"tapview UIButton colour red", "line 1: tapview wants a class"},
      {"tapview ../x", "line 1: tapview wants a class"},
      {"tab", "line 1: tab wants the tab's number from 1, or its text in double quotes"},
      {"tab 0", "line 1: tab wants the tab's number"},
      {"tab \"Me\" 2", "line 1: tab takes nothing after the text"},
      {"pull a b", "line 1: pull wants at most an identifier"},
      {"scroll", "line 1: scroll wants one of left right up down"},
      {"scroll up UITableView image x", "line 1: scroll takes a class and nth N, no image"},
      {"background -1", "line 1: wants a number of seconds"},
      {"background 1 2", "line 1: background wants at most a number of seconds"},
      {"turn upside", "line 1: turn wants one of left right portrait"},
      {"threads all", "line 1: threads takes nothing"},
  };
  // These rows are compared by their beginning like the ones of the first error table; several
  // give only the verb and the first words, as the refusals of tapview share one message.
  for (const auto& c : bad) {
    EXPECT_FALSE(steps::parseSteps(c.text, s, error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
  }
}

// A picture of its own with a name, as a named picture of the bundle carries it.
std::shared_ptr<UIImage> namedPicture(const std::string& name, int w = 20, int h = 20) {
  // Four bytes for each pixel, all 128, make an even half-transparent grey; what the picture looks
  // like does not matter, only its name and size do. The width is widened to size_t first, so the
  // product is not worked out in int.
  std::vector<uint8_t> rgba(size_t(w) * h * 4, 128);
  auto picture = UIImage::imageWithRGBA(rgba.data(), w, h, w * 4);
  picture->name = name;
  return picture;
}

// Image buttons with neither text nor identifier, found by class, picture and their place in reading order.
TEST_F(StepsRun, TapViewFindsAViewByWhatItIsInReadingOrder) {
  auto view = nav->topViewController()->view();
  std::vector<int> taps(3, 0);
  // The order of creation is not the reading order. Read by rows and then from left to right, the
  // button at x 20 comes first, the one at x 200 second, and the one at y 560 last, so the indexes
  // read 1, 0, 2.
  const CGRect frames[] = {CGRectMake(200, 500, 40, 40), CGRectMake(20, 500, 40, 40), CGRectMake(120, 560, 40, 40)};
  for (int i = 0; i < 3; ++i) {
    auto b = std::make_shared<UIButton>(frames[i]);
    b->setImage(namedPicture(i == 2 ? "other_icon" : "plain_icon"), UIControlStateNormal);
    b->addAction([&taps, i](UIControl&) { ++taps[size_t(i)]; }, UIControlEventTouchUpInside);
    view->addSubview(b);
  }
  runUntilIdle();
  std::string error;
  // Left to right across the row at y 500, then the row below; the picture narrows the count.
  ASSERT_TRUE(run("tapview UIButton image plain_icon nth 2\n", error)) << error;
  // Among the buttons with plain_icon the second in reading order is index 0. Counting in the
  // order in which the views were added would have tapped index 1.
  EXPECT_EQ(taps, (std::vector<int>{1, 0, 0}));
  ASSERT_TRUE(run("tapview UIButton image plain_icon\ntapview UIButton image other_icon\n", error)) << error;
  EXPECT_EQ(taps, (std::vector<int>{1, 1, 1}));
  EXPECT_FALSE(run("tapview UIButton image plain_icon nth 3\n", error));
  // The count in brackets says how many views fitted, so a number that is too high can be told
  // from a class or picture that is not there at all.
  EXPECT_EQ(error, "line 1: no visible view is the UIButton image plain_icon nth 3 (2 of its kind show)");
}

class Tab : public UIViewController {};

TEST_F(StepsRun, TabTapsATabBarButtonByNumberOrText) {
  auto tabs = std::make_shared<UITabBarController>();
  auto one = UINavigationController::initWithRootViewController(std::make_shared<Tab>());
  auto two = UINavigationController::initWithRootViewController(std::make_shared<Tab>());
  one->tabBarItem().title = "One";
  two->tabBarItem().title = "Two";
  tabs->setViewControllers({one, two});
  // The tab bar takes the place of the fixture's stack as the root, so that the step finds exactly
  // this one.
  window()->setRootViewController(tabs);
  runUntilIdle();
  std::string error;
  // Steps count tabs from 1 as a person does, while selectedIndex counts from 0: tab 2 selects
  // index 1.
  ASSERT_TRUE(run("tab 2\n", error)) << error;
  EXPECT_EQ(tabs->selectedIndex(), 1);
  ASSERT_TRUE(run("tab \"One\"\n", error)) << error;
  EXPECT_EQ(tabs->selectedIndex(), 0);
  EXPECT_FALSE(run("tab 3\n", error));
  EXPECT_EQ(error, "line 1: the tab bar has 2 tabs, not 3");
  EXPECT_FALSE(run("tab \"Three\"\n", error));
  EXPECT_EQ(error, "line 1: no tab shows \"Three\"");
  // With the plain stack back in place there is no tab bar, which has a message of its own,
  // different from the one for a wrong number or text.
  window()->setRootViewController(nav);
  runUntilIdle();
  EXPECT_FALSE(run("tab 1\n", error));
  EXPECT_EQ(error, "line 1: no tab bar shows");
}

// A pull drags a list down past its refresh header and lets go; a scroll strokes the largest list that can move.
TEST_F(StepsRun, PullRefreshesAListAndScrollMovesOne) {
  const CGSize size = window()->bounds().size;
  auto list = std::make_shared<UIScrollView>(CGRectMake(0, 64, size.width, size.height - 64));
  list->setContentSize(CGSizeMake(size.width, size.height * 3));
  list->setAccessibilityIdentifier("list");
  int refreshed = 0;
  // The callback stands for the loading of new data. It runs when a pull goes far enough for the
  // header to refresh, so its count tells a real refresh from a list that was merely moved.
  auto header = std::make_shared<PullRefreshHeader>([&] { ++refreshed; });
  header->attachTo(list);
  window()->addSubview(list);
  runUntilIdle();
  std::string error;
  ASSERT_TRUE(run("pull\nwait 1\n", error)) << error;
  EXPECT_EQ(refreshed, 1);
  // The header has to be told that the refresh is over. Only then does the next pull start from a
  // header at rest and count as a new refresh.
  header->endRefreshing();
  runUntilIdle();
  ASSERT_TRUE(run("pull list\nwait 1\n", error)) << error;
  EXPECT_EQ(refreshed, 2);
  header->endRefreshing();
  runForMs(1000);
  EXPECT_FALSE(run("pull nothing\n", error));
  EXPECT_EQ(error, "line 1: no visible scroll view has the identifier nothing");

  list->setContentOffset(CGPointMake(0, 0));
  runUntilIdle();
  // The direction is that of the finger and the content. At the top the content cannot come
  // further down, so no scroll view qualifies, and the step fails instead of making a stroke
  // without effect.
  EXPECT_FALSE(run("scroll down\n", error)) << "at the top nothing moves down";
  EXPECT_EQ(error, "line 1: no visible scroll view can move its content down");
  ASSERT_TRUE(run("scroll up\nwait 1\n", error)) << error;
  EXPECT_GT(list->contentOffset().y, size.height * 0.3);
  const double after = list->contentOffset().y;
  // Naming the class narrows the choice to scroll views of that kind. The finger goes down this
  // time, so the offset becomes smaller than it was.
  ASSERT_TRUE(run("scroll down UIScrollView\nwait 1\n", error)) << error;
  EXPECT_LT(list->contentOffset().y, after);
  list->removeFromSuperview();
}

// Off to the background and back: the application hears both, the time passes in between.
TEST_F(StepsRun, BackgroundLeavesForTheTimeAndComesBack) {
  auto& app = UIApplication::sharedApplication();
  std::vector<std::string> heard;
  // The value does not matter: the object serves only as the identity under which the two
  // observers are added, and by which they are removed at the end.
  auto observer = std::make_shared<int>(0);
  for (const char* name : {UIApplicationDidEnterBackgroundNotification, UIApplicationWillEnterForegroundNotification})
    NSNotificationCenter::defaultCenter().addObserver(
        observer, [&heard, name](const NSNotification&) { heard.push_back(name); }, name);
  const int64_t start = tv::RunLoop::main().nowUs();
  std::string error;
  ASSERT_TRUE(run("background 4\n", error)) << error;
  EXPECT_EQ(heard, (std::vector<std::string>{UIApplicationDidEnterBackgroundNotification,
                                             UIApplicationWillEnterForegroundNotification}));
  // The whole 4 s pass on the virtual clock and nothing beyond them, so going to the background
  // and coming back take no time of their own.
  EXPECT_EQ(tv::RunLoop::main().nowUs() - start, 4000000);
  EXPECT_EQ(app.applicationState(), UIApplicationStateActive);
  // The observers hold a reference to heard, a local of this test, and the notification center
  // outlives the test. They have to go before the variable does.
  NSNotificationCenter::defaultCenter().removeObserver(observer.get());
}

// A page that turns with the phone, on a stack whose root stays in portrait.
class Turning : public UIViewController {
 public:
  unsigned supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAllButUpsideDown; }
};
// The stack asks its top page which orientations it allows, and an empty stack stays in portrait.
// So one stack refuses to turn while a plain page is on top and turns once a Turning page is
// pushed.
class TurningStack : public UINavigationController {
 public:
  unsigned supportedInterfaceOrientations() const override {
    auto top = topViewController();
    return top ? top->supportedInterfaceOrientations() : UIInterfaceOrientationMaskPortrait;
  }
};

TEST_F(StepsRun, TurnIsThePhoneTurningTheInterfaceFollowsWhereThePageAllows) {
  auto& device = UIDevice::currentDevice();
  auto& app = UIApplication::sharedApplication();
  // The device keeps its orientation up to date only while someone has asked for it; the matching
  // end call near the end of the test gives that back.
  device.beginGeneratingDeviceOrientationNotifications();
  auto stack = std::make_shared<TurningStack>();
  stack->setViewControllers({std::make_shared<Page>()}, false);
  window()->setRootViewController(stack);
  runUntilIdle();
  std::string error;
  ASSERT_TRUE(run("turn left\n", error)) << error;
  // The device and the interface are looked at apart. turn succeeds although the page does not
  // follow, whereas rotate reports a page that cannot turn as a failure.
  EXPECT_EQ(device.orientation(), UIDeviceOrientationLandscapeLeft);
  EXPECT_EQ(app.statusBarOrientation(), UIInterfaceOrientationPortrait) << "a portrait page stays";
  ASSERT_TRUE(run("turn portrait\n", error)) << error;
  stack->pushViewController(std::make_shared<Turning>(), false);
  runUntilIdle();
  // The phone turned to its right shows the interface turned to its left, as on the phone.
  ASSERT_TRUE(run("turn right\n", error)) << error;
  EXPECT_EQ(app.statusBarOrientation(), UIInterfaceOrientationLandscapeLeft);
  ASSERT_TRUE(run("turn portrait\n", error)) << error;
  EXPECT_EQ(app.statusBarOrientation(), UIInterfaceOrientationPortrait);
  device.endGeneratingDeviceOrientationNotifications();
  window()->setRootViewController(nav);
  runUntilIdle();
}

// What the checks of what a person sees read from a shot's tree.
TEST_F(StepsRun, TheTreeTellsWhatAPersonSeesAndCanTap) {
  auto view = nav->topViewController()->view();
  auto disabled = std::make_shared<UIButton>(CGRectMake(20, 300, 100, 40));
  disabled->setTitle("Later", UIControlStateNormal);
  disabled->setEnabled(false);
  view->addSubview(disabled);
  // The holder is 100 by 50 and clips; the picture view inside is 100 by 100 and starts at x 50.
  // Only its upper left quarter, 50 by 50, is left to see, which keeps the full frame and the
  // visible one apart.
  auto clip = std::make_shared<UIView>(CGRectMake(0, 350, 100, 50));
  clip->setClipsToBounds(true);
  auto inside = std::make_shared<UIImageView>(CGRectMake(50, 0, 100, 100));
  inside->setImage(namedPicture("wide_picture", 40, 20));
  inside->setContentMode(UIViewContentModeScaleAspectFit);
  clip->addSubview(inside);
  view->addSubview(clip);
  // In this test the name tapped means this view and hides the fixture's list of taps. Its
  // recognizer has an action that does nothing: having one is enough to make the view tappable.
  auto tapped = std::make_shared<UIView>(CGRectMake(200, 350, 100, 50));
  auto recognizer = std::make_shared<UITapGestureRecognizer>();
  recognizer->addAction([](UIGestureRecognizer&) {});
  tapped->addGestureRecognizer(recognizer);
  view->addSubview(tapped);
  auto blur = std::make_shared<UIVisualEffectView>(UIBlurEffect::effectWithStyle(UIBlurEffectStyleDark));
  blur->setFrame(CGRectMake(0, 420, 375, 60));
  view->addSubview(blur);
  label->setTextAlignment(NSTextAlignmentCenter);
  struct Pop : UIView {
    Pop() : UIView(CGRectMake(0, 700, 375, 200)) {}
  };
  auto popup = std::make_shared<Pop>();
  view->addSubview(popup);
  // Two dialog cards that must lie whole in the window: one inside it, one cut a fifth at its right edge.
  auto card = std::make_shared<UIView>(CGRectMake(40, 200, 295, 200));
  // It runs from x 140 to 435 in a window 375 wide, so 235 of its 295 points are inside, just
  // under four fifths.
  auto cutCard = std::make_shared<UIView>(CGRectMake(140, 200, 295, 200));
  view->addSubview(card);
  view->addSubview(cutCard);
  runUntilIdle();

  steps::StepsHooks hooks;
  // The program tells which views are pop-ups through this hook, and nullopt means that a view is
  // none. The second flag asks for the pop-up to lie whole in the window and returns in the tree
  // as whole; the name Card returns as type, while the first pop-up is listed by its class.
  hooks.saysOpen = [&](const std::shared_ptr<UIView>& v) -> std::optional<steps::StepsHooks::Popup> {
    if (v == popup) return steps::StepsHooks::Popup{true, false, ""};
    if (v == card || v == cutCard) return steps::StepsHooks::Popup{true, true, "Card"};
    return std::nullopt;
  };
  hooks.busy = [&](const std::shared_ptr<UIView>& v) -> std::optional<steps::StepsHooks::Busy> {
    // A bound of 40 s is more than the tree reports: it is cut to kBusyBoundSeconds, as the check
    // below shows, so one busy view cannot announce an endless wait.
    if (v == tapped) return steps::StepsHooks::Busy{true, 40, true};
    return std::nullopt;
  };
  hooks.videoFrames = [&](const std::shared_ptr<UIView>& v) -> int64_t { return v == video ? 12 : -1; };
  hooks.showsVideo = [&](const std::shared_ptr<UIView>& v) { return v == video; };
  const Json::Value tree = steps::visibleViewTree(hooks);
  std::vector<Json::Value> views;
  for (const auto& w : tree["windows"]) flatten(w, views);
  // Gives a copy of the first entry that matches, depth first through all windows, or a null value
  // when none does.
  const auto find = [&](const std::function<bool(const Json::Value&)>& match) {
    for (const auto& v : views)
      if (match(v)) return v;
    return Json::Value();
  };
  const Json::Value later = find([](const Json::Value& v) { return v["class"] == "UIButton" && v["text"] == "Later"; });
  EXPECT_FALSE(later["enabled"].asBool());
  // The tree writes only what departs from the usual: a disabled button carries enabled as false
  // and no tappable, an enabled one tappable and no enabled. Code that reads the tree has to take
  // a missing enabled as true.
  EXPECT_FALSE(later.isMember("tappable"));
  const Json::Value go = find([](const Json::Value& v) { return v["class"] == "UIButton" && v["text"] == "Go"; });
  EXPECT_TRUE(go["tappable"].asBool());
  EXPECT_FALSE(go.isMember("enabled"));
  const Json::Value gesture =
      find([](const Json::Value& v) { return v["frame"][0].asDouble() == 200 && v["frame"][1].asDouble() == 350; });
  EXPECT_TRUE(gesture["tappable"].asBool());
  EXPECT_EQ(gesture["busy"]["bound"].asDouble(), steps::kBusyBoundSeconds) << "a bound is at most 15 s";
  EXPECT_TRUE(gesture["busy"]["blocksTouches"].asBool());
  EXPECT_EQ(safe::boolean(safe::objectForKey(gesture, "busy"), "panel"), true) << "the pages' busy panel says so";
  // The picture half outside its clipping holder: what shows of it, and where its picture lies (aspect fit).
  const Json::Value picture = find([](const Json::Value& v) { return v["image"] == "wide_picture"; });
  EXPECT_EQ(picture["draws"].asString(), "image");
  EXPECT_EQ(rect(picture["visibleFrame"]), (std::vector<double>{50, 350, 50, 50}));
  EXPECT_EQ(rect(picture["frame"]), (std::vector<double>{50, 350, 100, 100}));
  // The picture is 40 by 20 and is fitted into 100 by 100, so it is drawn 100 by 50, centred at y
  // 375. The holder ends at x 100 and y 400, which leaves 50 by 25 of it.
  EXPECT_EQ(rect(picture["pictureFrame"]), (std::vector<double>{50, 375, 50, 25})) << "a 2:1 picture fitted, clipped";
  // A blur paints over what lies under it, as a background colour does; a bare holder does not.
  EXPECT_TRUE(safe::boolean(find([](const Json::Value& v) { return v["class"] == "UIVisualEffectView"; }), "filled")
                  .value_or(false));
  EXPECT_FALSE(find([](const Json::Value& v) {
                 return safe::number(safe::at(v, "frame", 0)) == 0.0 && safe::number(safe::at(v, "frame", 1)) == 350.0;
               }).isMember("filled"));
  const Json::Value hello = find([](const Json::Value& v) { return v["text"] == "Hello"; });
  const double textWidth = hello["textFrame"][2].asDouble();
  EXPECT_GT(textWidth, 10);
  // The text's own width decides where it starts: a text 40 points wide would begin at 20 + (200 -
  // 40) / 2 = 100. The frame of the label alone would not tell where a person sees the words.
  EXPECT_NEAR(hello["textFrame"][0].asDouble(), 20 + (200 - textWidth) / 2, 0.01) << "centred in its label";
  const Json::Value vid = find([](const Json::Value& v) { return v["video"].asBool(); });
  EXPECT_EQ(vid["frames"].asInt(), 12);
  EXPECT_EQ(vid["draws"].asString(), "video");
  // Top: the page, the open pop-up wherever it is, the clock and the phone.
  EXPECT_EQ(tree["page"]["controller"].asString(), "Page");
  EXPECT_FALSE(tree["page"]["tabRoot"].asBool()) << "no tab bar";
  EXPECT_TRUE(tree["page"]["portraitOnly"].asBool());
  EXPECT_EQ(tree["page"]["navigationBar"][2].asDouble(), window()->bounds().size.width);
  // The three come in the order of the view tree, and the indexes below count on it: the Pop view
  // was added first, then the card that fits, then the one that is cut.
  ASSERT_EQ(tree["popups"].size(), 3u);
  EXPECT_EQ(tree["popups"][0]["type"].asString(), "Pop");
  EXPECT_FALSE(tree["popups"][0]["hidden"].asBool());
  EXPECT_FALSE(tree["popups"][0]["inWindow"].asBool()) << "it lies below the window";
  EXPECT_FALSE(tree["popups"][0].isMember("whole"));
  for (Json::ArrayIndex i : {1u, 2u}) {
    EXPECT_EQ(tree["popups"][i]["type"].asString(), "Card");
    EXPECT_TRUE(tree["popups"][i]["whole"].asBool());
  }
  EXPECT_TRUE(tree["popups"][1]["inWindow"].asBool());
  EXPECT_FALSE(tree["popups"][2]["inWindow"].asBool()) << "four fifths inside is not enough for a card";
  // A hidden view leaves the windows' trees but stays in the list of pop-ups, marked as hidden.
  // Together with the lasting id this lets two shots be compared to see that a pop-up has closed.
  popup->setHidden(true);
  const Json::Value again = steps::visibleViewTree(hooks);
  EXPECT_TRUE(again["popups"][0]["hidden"].asBool());
  EXPECT_EQ(again["popups"][0]["id"], tree["popups"][0]["id"]) << "a view keeps its id";
  // What a tap can land on: nothing while the two cards lie over the controls; without them Go, the shutter and the
  // tapped view (the disabled button is none).
  EXPECT_EQ(safe::integer<int>(tree, "reachable").value_or(-1), 0);
  card->setHidden(true);
  cutCard->setHidden(true);
  EXPECT_EQ(safe::integer<int>(steps::visibleViewTree(hooks), "reachable").value_or(-1), 3);
  // The time is in seconds, rounded to the millisecond: 1234567 µs become 1235 ms and then 1.235
  // s. Nothing runs the loop between the making of the tree and this line, so the clock still
  // reads the same.
  EXPECT_DOUBLE_EQ(tree["time"].asDouble(), std::round(tv::RunLoop::main().nowUs() / 1e3) / 1e3);
  EXPECT_EQ(tree["orientation"].asString(), "portrait");
  EXPECT_EQ(tree["language"].asString(), "en");
  EXPECT_FALSE(tree["debug"].asBool());
}

// Every choice the explorer is given taps the view it names when its line runs; a covered view is not given.
TEST_F(StepsRun, TapChoicesEachTapTheirOwnView) {
  // tapChoices lists the lines that could be the next step on this screen. The test takes lines
  // from that list, runs them as steps, and counts by name which control answered.
  auto view = nav->topViewController()->view();
  std::map<std::string, int> taps;
  const auto counted = [&](const std::shared_ptr<UIControl>& c, const std::string& name) {
    c->addAction([&taps, name](UIControl&) { ++taps[name]; }, UIControlEventTouchUpInside);
  };
  auto icon = std::make_shared<UIButton>(CGRectMake(300, 100, 40, 40));
  icon->setImage(namedPicture("plain_icon"), UIControlStateNormal);
  counted(icon, "icon");
  view->addSubview(icon);
  // The control has no text of its own; the label inside it does. The choice goes by that label's
  // text, and the tap on it has to reach the row around it.
  auto row = std::make_shared<UIControl>(CGRectMake(0, 150, 375, 44));
  auto rowName = std::make_shared<UILabel>(CGRectMake(10, 0, 200, 44));
  rowName->setText("A row");
  row->addSubview(rowName);
  counted(row, "row");
  view->addSubview(row);
  auto covered = std::make_shared<UIButton>(CGRectMake(20, 600, 100, 40));
  covered->setTitle("Under", UIControlStateNormal);
  counted(covered, "covered");
  view->addSubview(covered);
  // It spans y 590 to 667 over the full width and so lies over the whole button at y 600 to 640. A
  // tap meant for Under would land here, which is why the button must not be offered.
  auto cover = std::make_shared<UIControl>(CGRectMake(0, 590, 375, 77));
  counted(cover, "cover");
  view->addSubview(cover);
  // The shutter already has the fixture's actions; this one is added beside them and gives it a
  // count like the others.
  counted(shutter, "shutter");
  runUntilIdle();
  const auto choices = steps::tapChoices();
  std::vector<std::string> lines;
  for (const auto& c : choices) lines.push_back(c.line);
  for (const char* want : {"tap \"A row\"", "tapid shutter", "tapview UIButton image plain_icon", "tap \"Go\""})
    EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "tap \"Under\""), lines.end()) << "a covered button is not offered";
  std::string error;
  for (const char* line : {"tap \"A row\"", "tapid shutter", "tapview UIButton image plain_icon"})
    ASSERT_TRUE(run(line, error)) << line << ": " << error;
  // Exactly one each: every line reached its own control and none of the others, even with the
  // rest of the fixture's controls on the same screen.
  EXPECT_EQ(taps["row"], 1);
  EXPECT_EQ(taps["shutter"], 1);
  EXPECT_EQ(taps["icon"], 1);
  EXPECT_EQ(taps["covered"], 0);

  const steps::ScreenFacts root = steps::screenFacts();
  EXPECT_FALSE(root.canGoBack);
  EXPECT_EQ(root.tabs, 0);
  nav->pushViewController(std::make_shared<Page>(), false);
  runUntilIdle();
  EXPECT_TRUE(steps::screenFacts().canGoBack);
  // A page that hides its bar (a turned player) leaves no back button to a person: only its own controls.
  nav->setNavigationBarHidden(true, false);
  runUntilIdle();
  EXPECT_FALSE(steps::screenFacts().canGoBack) << "a back through the hidden bar's button is no person's";
  nav->setNavigationBarHidden(false, false);
  nav->popViewControllerAnimated(false);
  runUntilIdle();
}

// A shot shows every window a person sees, the one over the key window too.
TEST_F(StepsRun, AShotDrawsEveryShownWindow) {
  auto over = std::make_shared<UIWindow>(CGRectMake(0, 0, 100, 100));
  over->windowLevel = UIWindowLevelAlert;
  auto red = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
  red->setBackgroundColor(UIColor::colorWithRed(1, 0, 0, 1));
  over->addSubview(red);
  over->makeKeyAndVisible();
  // The small window was made key only to show it; now the main window is key again. The red
  // square can thus get into the shot only if windows other than the key one are drawn too, and by
  // their level.
  window()->makeKeyWindow();
  runUntilIdle();
  std::string error;
  ASSERT_TRUE(run("shot over\n", error)) << error;
  tk::checks::Picture p;
  ASSERT_TRUE(tk::checks::readPNG(out.file("over.png"), p));
  // Pixels for each point of the window, taken from the picture itself, so the test does not
  // depend on the scale of the screen.
  const double scale = p.width / window()->bounds().size.width;
  // The pixel at the point 20, 20, well inside the red square. The picture has three bytes a
  // pixel, row after row: at a scale of 2 this is row 40, column 40, at (40 * width + 40) * 3.
  const uint8_t* px = &p.rgb[(size_t(20 * scale) * size_t(p.width) + size_t(20 * scale)) * 3];
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  // Hidden again, so that the extra window does not lie over the screen of whatever runs next.
  over->setHidden(true);
}

}  // namespace
