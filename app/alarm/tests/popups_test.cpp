// The promotional notice view and its record, and the cloud alarm pop-up: which pushes show, the two looks and the
// offer's parts, the buttons and what they report, the addresses the notice may open; the pop-up's watch button by
// the alarm's age, its picture download, its hand-over and closing; both as pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/alarm/AlarmScreens.h"
#include "app/alarm/HVADAlarmModel.h"
#include "app/alarm/HVAlarmTipView.h"
#include "app/alarm/QLKCloudStorageSignleAlarmDisplayView.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ShellUiPortImpl.h"
#include "app/uikit/AlarmLayout.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/text.h"
#include "platform/uikit/window.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

// Each call builds a fresh object, so a test may overwrite the outer atype or anything under parm
// without touching another case. The atype decides whether the push is a notice at all; the type
// inside parm picks its look.
Json::Value notice(const std::string& type, const std::string& content) {
  Json::Value push(Json::objectValue);
  push["atype"] = "200";
  push["parm"]["title"] = "Cloud storage";
  push["parm"]["content"] = content;
  push["parm"]["btn"] = "Get it";
  push["parm"]["url"] = "www.example.com/offer";
  push["parm"]["type"] = type;
  // A key the record has no field for: the fill must pass over it, and dictionary() must not give
  // it back.
  push["parm"]["colour"] = "ignored";
  return push;
}

// Keeps the last notice but each index, so a test can tell one report from two, or from none.
class Recorder : public QLKReadAlarmDelegate {
 public:
  void QLKADAlarmCallBack(const std::shared_ptr<HVADAlarmModel>& n, long index) override {
    got = n;
    indexes.push_back(index);
  }
  std::shared_ptr<HVADAlarmModel> got;
  std::vector<long> indexes;
};

// The tip starts hidden and showAlarm starts true, the reverse of what a shown notice leaves
// behind, so both effects can be seen.
class TipView : public tk::UIKitTest {
 protected:
  TipView() {
    tip = std::make_shared<HVAlarmTipView>(window()->bounds());
    tip->setHidden(true);
    // The recorder is declared below tip, yet it is ready here: member initialisers run before the
    // constructor's body.
    tip->qlkReadAlarmDelegate = recorder;
    window()->addSubview(tip);
    NSUserDefaults::standardUserDefaults().setBool(true, "showAlarm");
  }
  bool showAlarm() { return NSUserDefaults::standardUserDefaults().boolForKey("showAlarm"); }
  // Without a card or an image this gives an empty name, so a comparison fails plainly instead of
  // following a null pointer.
  std::string cardImage() { return tip->cardView && tip->cardView->image() ? tip->cardView->image()->name : ""; }

  std::shared_ptr<HVAlarmTipView> tip;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(TipView, OnlyANoticeOfType200IsShown) {
  struct Case {
    Json::Value atype;
    bool shown;
  };
  // The number may come as text, integer or real, but text has to match exactly: "0200" and "200 "
  // would both read as 200 and are still ignored.
  for (const Case& c : {Case{"200", true}, Case{200, true}, Case{200.0, true}, Case{"0200", false}, Case{"200 ", false},
                        Case{201, false}, Case{"17", false}, Case{Json::Value(), false}}) {
    SCOPED_TRACE(c.atype.toStyledString());
    tip->setHidden(true);
    // One view serves all the cases. A card left by an earlier one would make an ignored push look
    // shown.
    tip->cardView.reset();
    NSUserDefaults::standardUserDefaults().setBool(true, "showAlarm");
    Json::Value push = notice("1", "Ten days free");
    push["atype"] = c.atype;
    tip->initCurrentAlarmOrADView(push);
    EXPECT_EQ(!tip->isHidden(), c.shown);
    EXPECT_EQ(tip->cardView != nullptr, c.shown);
    EXPECT_EQ(showAlarm(), !c.shown) << "an ignored push leaves the setting alone";
  }
  // Fields that are not a dictionary cannot fill a notice.
  Json::Value odd = notice("1", "x");
  // The atype is still "200", so the shape of parm alone keeps the tip hidden. The last case above
  // left it hidden, which makes the check below meaningful.
  odd["parm"] = "title";
  tip->initCurrentAlarmOrADView(odd);
  EXPECT_TRUE(tip->isHidden());
}

TEST_F(TipView, TheNoticeFillsByKeyAndItsTypePicksTheLook) {
  auto n = HVADAlarmModel::fromDictionary(notice("1", "x")["parm"]);
  EXPECT_EQ(n->title, "Cloud storage");
  EXPECT_EQ(n->btn, "Get it");
  EXPECT_EQ(n->content_noti, "") << "a missing key leaves its field empty";
  EXPECT_FALSE(n->dictionary().isMember("colour"));
  // The results fit a reading as a number, where "" and "abc" count as 0 and give the offer look,
  // while 1 and -1 give the message look. The first pair names the element type; the bare braces
  // after it rely on that.
  for (auto [type, offer] : {std::pair{"0", true}, {"", true}, {"abc", true}, {"1", false}, {"-1", false}})
    EXPECT_EQ(HVAlarmTipView::isOfferLook(type), offer) << type;
  tip->initCurrentAlarmOrADView(notice("0", "x"));
  EXPECT_EQ(cardImage(), "bg_push_main1");
  tip->initCurrentAlarmOrADView(notice("-1", "x"));
  EXPECT_EQ(cardImage(), "bg_push_main_2");
}

TEST_F(TipView, TheOfferSplitsItsBodyIntoHeadlineSmallLineAndAmount) {
  struct Case {
    const char* content;
    const char* head;
    const char* small;
    const char* amount;
  };
  // The body is cut at each hyphen. Missing parts come out empty, and what follows the third part
  // is dropped: "a-b-c-d" gives a, b and c.
  for (const Case& c : {Case{"Half price-Today only-30", "Half price", "Today only", "30"},
                        Case{"Half price-Today only", "Half price", "Today only", ""},
                        Case{"Half price", "Half price", "", ""}, Case{"a-b-c-d", "a", "b", "c"}}) {
    SCOPED_TRACE(c.content);
    tip->initCurrentAlarmOrADView(notice("0", c.content));
    EXPECT_EQ(tip->bodyLabel->text(), c.head);
    EXPECT_EQ(tip->smallLabel->text(), c.small);
    EXPECT_EQ(tip->amountLabel->text(), c.amount);
  }
}

TEST_F(TipView, TheMessageSetsItsDigitsInBoldAndATallBodyMakesATallCard) {
  tip->initCurrentAlarmOrADView(notice("1", "Get 7 days"));
  auto body = tip->bodyLabel->attributedText();
  ASSERT_TRUE(body);
  // Both at() and std::get throw when the character has no font, so a missing attribute ends the
  // test instead of reading something else.
  auto fontAt = [&](unsigned long i) {
    return std::get<std::shared_ptr<UIFont>>(body->attributesAtIndex(i).at(NSFontAttributeName));
  };
  // In "Get 7 days" index 4 is the 7 and index 0 the G: the digit is set at 23 points, the words
  // around it at 16.
  EXPECT_DOUBLE_EQ(fontAt(4)->pointSize, 23);
  EXPECT_DOUBLE_EQ(fontAt(0)->pointSize, 16);
  EXPECT_DOUBLE_EQ(tip->cardView->frame().size.height, 200);
  tip->initCurrentAlarmOrADView(
      notice("1", "Every camera of the home gets thirty days of cloud recording for free this month"));
  EXPECT_DOUBLE_EQ(tip->cardView->frame().size.height, 240);
}

TEST_F(TipView, TheActionHandsTheNoticeOverAndCloseOnlyDismisses) {
  tip->initCurrentAlarmOrADView(notice("1", "first"));
  // The second notice arrives while the first is still up. It has to replace the card, not lie
  // over it, and the later hand-over must carry its content.
  tip->initCurrentAlarmOrADView(notice("1", "second"));
  EXPECT_EQ(tk::findByText(window(), "first"), nullptr) << "only the later notice is built";
  EXPECT_FALSE(showAlarm());
  tk::TouchInjector(window()).tap(tip->actionButton);
  runUntilIdle();
  EXPECT_EQ(tip->superview(), nullptr);
  EXPECT_TRUE(showAlarm());
  ASSERT_TRUE(recorder->got);
  EXPECT_EQ(recorder->got->content, "second");
  EXPECT_EQ(recorder->indexes, std::vector<long>{1});

  // The action took the tip out of the window, so it goes back in before it can be tapped again.
  window()->addSubview(tip);
  // Showing a notice turns showAlarm off again, so the true found after closing comes from the
  // close button and not from the action above.
  tip->initCurrentAlarmOrADView(notice("0", "x"));
  tk::TouchInjector(window()).tap(tip->closeButton);
  runUntilIdle();
  EXPECT_EQ(tip->superview(), nullptr);
  EXPECT_TRUE(showAlarm());
  EXPECT_EQ(recorder->indexes.size(), 1u) << "closing reports nothing";
}

TEST_F(TipView, OnlyWebPagesOpen) {
  // The scheme is matched whatever its case, and a bare www address counts as a web page. Local
  // files, scripts, the app's own scheme and an empty address do not.
  for (auto [url, opens] : {std::pair{"http://example.com/a", true},
                            {"HTTPS://example.com", true},
                            {"www.example.com/offer", true},
                            {"file:///etc/passwd", false},
                            {"javascript:alert(1)", false},
                            {"tollivane://settings", false},
                            {"", false}})
    EXPECT_EQ(HVAlarmTipView::opensAsWebPage(url), opens) << url;
}

TEST_F(TipView, TheShellsTipViewShowsTheNoticeAndItsActionOpensOnlyAWebPage) {
  auto ui = std::make_shared<ShellUiPortImpl>();
  std::vector<std::string> opened;
  // Stands in for the web page screen and notes each address it is asked to open, so no page is
  // loaded.
  ui->registerScreen("HVWebViewController", [&](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    opened.push_back(p["indexUrl"].asString());
    return std::make_shared<UIViewController>();
  });
  registerAlarmScreens(*ui);
  auto app = std::make_shared<AppDelegate>(std::make_shared<AccountFacadePort>(), nullptr, ui, nullptr);
  app->window = window();
  app->alarmTipView = std::make_shared<UIView>(window()->bounds());  // the shell's own stand-in until a notice
  AppDelegate::setShared(app);
  for (auto [url, opens] : {std::pair{"www.example.com/offer", true}, {"file:///etc/passwd", false}}) {
    Json::Value push = notice("1", "x");
    push["parm"]["url"] = url;
    ui->showAdvertTip(push);
    auto shown = std::dynamic_pointer_cast<HVAlarmTipView>(app->alarmTipView);
    ASSERT_TRUE(shown);
    window()->addSubview(shown);
    shown->sureCurrentView();
    runUntilIdle();
    EXPECT_EQ(!opened.empty() && opened.back() == "http://" + std::string(url), opens) << url;
  }
  EXPECT_EQ(opened.size(), 1u);
  // The shared delegate outlives the test body, so it is cleared lest a later test meet this app
  // and its window.
  AppDelegate::setShared(nullptr);
}

TEST_F(TipView, WithoutANoticeTouchesGoThrough) {
  // The tip covers the whole window. If it answered touches while visible but empty, the screen
  // beneath could not be used.
  tip->setHidden(false);
  EXPECT_EQ(tip->hitTest(CGPointMake(100, 100)), nullptr);
}

TEST_F(TipView, BothLooksAsPictures) {
  tip->initCurrentAlarmOrADView(notice("0", "Cloud recording-Seven days free-30"));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "alarm_notice_offer"));
  tip->initCurrentAlarmOrADView(notice("1", "Seven days of cloud recording for 30 yuan"));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "alarm_notice_message"));
}

// ---- The cloud alarm pop-up ----

class Owner : public playVideoDelegate {
 public:
  void qlkCloudStrorageSingleAlarmClickBackGroundCallBack() override { ++closed; }
  int closed = 0;
};

// Owner leaves the play callback to the base class's default, and this one overrides it. The pair
// lets a test compare an owner that plays clips with one that does not.
class Player : public Owner {
 public:
  void QLKCloudStroragePlayVideoCallBack(const std::shared_ptr<HVAlarmModel>& a) override { played = a; }
  std::shared_ptr<HVAlarmModel> played;
};

class CloudPopUp : public tk::UIKitTest {
 protected:
  // A picture left on disk would count as already downloaded in the next test. The error_code form
  // keeps a missing file from throwing out of a destructor.
  ~CloudPopUp() override {
    std::error_code ec;
    std::filesystem::remove(local, ec);
  }
  // An alarm `age` seconds old (now in the phone's zone).
  std::string atssAgo(double age) {
    // A negative age gives a time in the future. The text has whole seconds, so an alarm may read
    // up to a second older than asked.
    NSDateFormatter f;
    f.setDateFormat("yyyy-MM-dd HH:mm:ss");
    return f.stringFromDate(NSDate(NSDate().timeIntervalSince1970() - age));
  }
  std::shared_ptr<QLKCloudStorageSignleAlarmDisplayView> show(const std::string& atss, const std::string& picUrl,
                                                              std::shared_ptr<playVideoDelegate> owner = nullptr) {
    auto a = std::make_shared<HVAlarmModel>();
    a->atss = atss;
    a->cloudSavePicUrl = picUrl;
    // This path is where a picture already on the phone would lie. Nothing is there until a test
    // writes it.
    a->strAlarmLocalPicURL = local;
    a->strAlarmLocalVideoUrl = "a/b/clip.m3u8";
    auto v = std::make_shared<QLKCloudStorageSignleAlarmDisplayView>(window()->bounds());
    v->tAlarmModel = a;
    if (owner) v->palyVideoDelegate = owner;
    v->initView();
    window()->addSubview(v);
    return v;
  }
  bool watchable(const std::shared_ptr<QLKCloudStorageSignleAlarmDisplayView>& v) {
    // False can mean a missing button, a disabled one or another title, so a test that expects
    // waiting also checks the waiting title.
    auto b = v->watchButton();
    return b && b->isEnabled() && b->titleForState(UIControlStateNormal) == alarms::text("home_alarm_watch_video");
  }
  std::string local = tv::sandbox::documents() + "/cloud-alarm.jpg";
  tk::HttpServer web;
};

TEST_F(CloudPopUp, TheWatchButtonWaitsOnlyWhileAFreshAlarmHasNoPicture) {
  struct Case {
    std::string atss;
    bool waits;
  };
  // A time that cannot be read and one in the future do not hold the button back; neither does an
  // age of 11 seconds.
  for (const Case& c :
       {Case{"not a time", false}, Case{atssAgo(-30), false}, Case{atssAgo(4), true}, Case{atssAgo(11), false}}) {
    SCOPED_TRACE(c.atss);
    auto v = show(c.atss, "");
    EXPECT_EQ(watchable(v), !c.waits);
    if (c.waits) {
      EXPECT_EQ(v->watchButton()->titleForState(UIControlStateNormal), alarms::text("home_upload_Alarm_video"));
      // The wait ends when the alarm is about ten seconds old. Starting at 4, five seconds more
      // bring it to about 9 and the button still waits; another 1.1 make it 10.1 and the button is
      // ready.
      runForMs(5000);
      EXPECT_FALSE(watchable(v));
      runForMs(1100);
      EXPECT_TRUE(watchable(v));
    }
    v->removeFromSuperview();
  }
  EXPECT_TRUE(web.requests().empty()) << "without a cloud address nothing is fetched";
}

TEST_F(CloudPopUp, ThePictureComesFromTheCloudAddressOrTheFileAlreadyThere) {
  const auto bytes = UIImagePNGRepresentation(UIImage::imageNamed("alarmDefault"));
  const std::string png(bytes.begin(), bytes.end());
  web.route("GET", "/pic.jpg", tk::webRaw(200, "image/png", png));
  web.route("GET", "/gone.jpg", tk::webRaw(404, "text/plain", "no"));
  const std::string base = "http://127.0.0.1:" + std::to_string(web.port());
  auto v = show(atssAgo(3), base + "/pic.jpg");
  // A bundled picture carries its name, while one decoded from downloaded bytes has none, so an
  // empty name means the download is on screen.
  ASSERT_TRUE(foundation().runUntil([&] { return v->imageView->image() && v->imageView->image()->name.empty(); }));
  EXPECT_FALSE(watchable(v)) << "the clip is still on its way";
  // The alarm started at 3 seconds, so 7.1 more take it past ten. The picture's arrival alone did
  // not end the wait.
  runForMs(7100);
  EXPECT_TRUE(watchable(v));

  auto failing = show(atssAgo(20), base + "/gone.jpg");
  // The counter shows that the failed fetch has been dealt with. At 20 seconds the alarm is past
  // the wait, and the 404 must not take the button away.
  ASSERT_TRUE(foundation().runUntil([&] { return failing->countPicNum == 1; }));
  runUntilIdle();
  EXPECT_TRUE(watchable(failing));

  // The temporary stream closes at the end of this statement, so the file is complete before the
  // next pop-up looks for it. At 2 seconds old that alarm would otherwise wait.
  std::ofstream(local, std::ios::binary) << png;
  const size_t asked = web.requests().size();
  auto cached = show(atssAgo(2), base + "/pic.jpg");
  EXPECT_TRUE(watchable(cached)) << "a picture on the phone means the clip is there";
  runForMs(500);
  EXPECT_EQ(web.requests().size(), asked);
}

TEST_F(CloudPopUp, TheWatchTapHandsTheAlarmToAnOwnerThatPlaysClipsAndCloses) {
  auto silent = std::make_shared<Owner>();
  auto v = show(atssAgo(60), "", silent);
  v->clickedToGetCloudStroragePlayView();
  // Longer than the closing animation, so a pop-up that had begun to close would be gone by now.
  runForMs(1500);
  EXPECT_EQ(v->superview(), window()) << "an owner that plays no clips keeps the pop-up open";

  auto player = std::make_shared<Player>();
  v = show(atssAgo(60), "", player);
  v->clickedToGetCloudStroragePlayView();
  // The alarm is handed over within the tap call itself, before the closing animation has run.
  EXPECT_EQ(player->played, v->tAlarmModel);
  runForMs(900);
  EXPECT_EQ(v->superview(), window()) << "the closing animation lasts a second";
  runForMs(200);
  EXPECT_EQ(v->superview(), nullptr);
  EXPECT_EQ(player->closed, 1);

  // An MP4 clip is not handed over.
  auto other = std::make_shared<Player>();
  v = show(atssAgo(60), "", other);
  // The view shares this record, so the change made after it was built is still seen by the tap.
  v->tAlarmModel->strAlarmLocalVideoUrl = "a/clip.mp4";
  v->clickedToGetCloudStroragePlayView();
  runForMs(1500);
  EXPECT_EQ(other->played, nullptr);
  EXPECT_EQ(v->superview(), window());
}

TEST_F(CloudPopUp, ATapOutsideTheCardClosesItWhileItsPictureIsOnItsWay) {
  web.route("GET", "/slow.jpg", [](const tk::HttpServer::Request&) { return tk::webRaw(200, "image/jpeg", "x"); });
  auto v = show(atssAgo(60), "http://127.0.0.1:" + std::to_string(web.port()) + "/slow.jpg");
  tk::TouchInjector(window()).tap(CGPointMake(20, 20));
  runForMs(1100);
  EXPECT_EQ(v->superview(), nullptr);
  runForMs(500);  // the late answer only touches the detached view
}

TEST_F(CloudPopUp, ACloudAnswerFillsTheAlarmsCloudFields) {
  HVAlarmModel a;
  // The host is cut off and leaves the path "2024/pic.jpg"; the clip's address is relative already
  // and stays as it is. The function works on a bare record, with no view.
  a.strAlarmLocalPicURL = "https://bucket.oss.example.com/2024/pic.jpg";
  a.strAlarmLocalVideoUrl = "records/clip.m3u8";
  Json::Value r(Json::objectValue);
  r["cshost"] = "oss.example.com";
  r["csid"] = "id";
  r["cskey"] = "key";
  r["csspace"] = "space";
  QLKCloudStorageSignleAlarmDisplayView::dealWithCLoudAlarmInShowView(a, r);
  EXPECT_EQ(a.strcshost, "oss.example.com");
  EXPECT_EQ(a.strsspace, "space");
  EXPECT_EQ(a.strAlarmLocalPicURL, "2024/pic.jpg");
  EXPECT_EQ(a.strAlarmLocalVideoUrl, "records/clip.m3u8");
  EXPECT_NE(a.cloudSavePicUrl.find("2024/pic.jpg"), std::string::npos);
}

TEST_F(CloudPopUp, AsAPicture) {
  // A fixed time keeps the drawn text the same on each run, and being long past it shows the
  // button ready.
  show("2024-02-29 10:00:00", "");
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "alarm_cloud_popup"));
}

}  // namespace
