// The video tile: which library and address each device is connected through, the cat-eye's LAN wake-up,
// the texts of connect results, swipe pan-tilt, and the look of its texts.
#include <gtest/gtest.h>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/uikit/LSProgressHUD.h"
#include "app/video/HVVideoView.h"
#include "app/video/MultiScreenKeys.h"
#include "app/video/tests/multiscreen_rig.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/legibility.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

using mstest::device;

// Tiles are built here one by one, outside the manager's own array, and given a device directly.
// The manager is shared by the whole process, so it is reset on both sides of a test.
class VideoTileTest : public tk::UIKitTest {
 protected:
  void SetUp() override { mstest::resetManager(); }
  void TearDown() override { mstest::resetManager(); }

  std::shared_ptr<HVVideoView> tile(const std::shared_ptr<DeviceInfoModel>& d, int channel = 1) {
    auto t = HVVideoView::initWithFrame(CGRectMake(0, 0, 375, 254));
    t->deviceModel = d;
    t->nLocalChannelNumber = channel;
    window()->addSubview(t);
    return t;
  }
  // Replaces the whole LAN dictionary, so only the last number set has an entry. Address and port
  // come as JSON values because a port may be stored as a number or as a string, and both must
  // work.
  void setLan(const std::string& number, const Json::Value& ip, const Json::Value& port) {
    Json::Value lan;
    lan[number]["dvip"] = ip;
    lan[number]["dvport"] = port;
    NSUserDefaults::standardUserDefaults().setObject(lan, multiscreen::kSearchLanDict);
  }
  // Returns the arguments of the one connect call. Settling after the wait lets a second request
  // appear before the count is taken. EXPECT does not stop the test, so an empty log yields
  // default arguments instead of an index into nothing.
  QLKConnectArgs onlyConnect() {
    EXPECT_TRUE(scope.port->waitForCalls(1));
    EXPECT_TRUE(mstest::settleGlobalQueue());
    auto c = scope.port->named("connect");
    EXPECT_EQ(c.size(), 1u);
    return c.empty() ? QLKConnectArgs{} : c[0].connect;
  }
  mstest::PortScope scope;
};

TEST_F(VideoTileTest, ConnectPicksLibraryAndAddressFromStyleNumberAndLanEntry) {
  // Style "3" means device type 2 and sub-stream 2, "1" means type 3 and "0" type 1, both with
  // sub-stream 1. A missing style is settled by the number and written back to the model: "7712"
  // starts with a digit and becomes "3". For a direct device the access point replaces the LAN
  // entry, even one with port 1. isAp is set there for relay and the connect library, but not for
  // classic.
  struct Case {
    const char* what;
    std::string number, style;
    bool direct;
    Json::Value ip, port;  // LAN entry, null for none
    int devType, withoutIp;
    std::string address, devicePort;
    int isAp, subStream;
    std::string styleAfter;
  } cases[] = {
      {"relay by number", "AB10", "3", false, {}, {}, 2, 1, "", "", 0, 2, "3"},
      {"connect library", "AB11", "1", false, {}, {}, 3, 1, "", "", 0, 1, "1"},
      {"a digit first is relay", "7712", "", false, {}, {}, 2, 1, "", "", 0, 2, "3"},
      {"classic by number", "AB12", "0", false, {}, {}, 1, 1, "", "", 0, 1, "0"},
      {"classic at its LAN address", "AB13", "0", false, "127.0.0.9", 9101, 1, 0, "127.0.0.9", "9101", 0, 1, "0"},
      {"relay at its LAN address", "AB14", "3", false, "127.0.0.9", "18320", 2, 0, "127.0.0.9", "18320", 0, 2, "3"},
      {"an empty dvip counts as no entry", "AB15", "0", false, "", 9101, 1, 1, "", "", 0, 1, "0"},
      {"access point, relay", "AB16", "3", true, "127.0.0.9", 1, 2, 0, "10.10.0.1", "18320", 1, 2, "3"},
      {"access point, classic", "AB17", "0", true, {}, {}, 1, 0, "10.10.0.1", "9101", 0, 1, "0"},
      {"access point, connect library", "AB18", "1", true, {}, {}, 3, 0, "10.10.0.1", "", 1, 1, "1"},
      {"access point wins over the cat-eye's wake-up", "CE19", "0", true, "127.0.0.9", 9101, 1, 0, "10.10.0.1", "9101",
       0, 1, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scope.port->clear();
    auto d = device(c.number, c.style);
    d->isDirect = c.direct;
    d->permission = "1";  // shared: an own cat-eye would also look its lock up
    // A null ip leaves the device without a LAN entry, while an empty string writes an entry whose
    // address is blank. The two are separate cases that must end in the same request.
    if (!c.ip.isNull()) setLan(c.number, c.ip, c.port);
    auto t = tile(d, 3);
    t->connectVideo();
    const QLKConnectArgs a = onlyConnect();
    EXPECT_EQ(a.devType, c.devType);
    EXPECT_EQ(a.isWithoutIp, c.withoutIp);
    EXPECT_EQ(a.deviceIp, c.address);
    EXPECT_EQ(a.devicePort, c.devicePort);
    EXPECT_EQ(a.isAp, c.isAp);
    EXPECT_EQ(a.subStream, c.subStream);
    // The tile's channel goes into the local number only; the remote channel stays 1 for a tile on
    // channel 3.
    EXPECT_EQ(a.nLocalChannel, 3);
    EXPECT_EQ(a.nRemoteChannel, 1);
    EXPECT_EQ(a.deviceNbrNumber, c.number);
    EXPECT_EQ(a.connectType, 5);
    EXPECT_EQ(a.showView, t->videoView) << "the tile's video view is the drawing surface";
    EXPECT_EQ(d->constyle, c.styleAfter);
    EXPECT_EQ(t->videoStatus, 2);
    // The cat-eye row has a usable LAN entry that would normally trigger the wake-up, so this line
    // is what proves that direct access skips it.
    EXPECT_TRUE(scope.port->named("wakeup").empty());
    NSUserDefaults::standardUserDefaults().removeObjectForKey(multiscreen::kSearchLanDict);
    t->removeFromSuperview();
  }
}

// The setting's address reaches all three styles, but its port just one: classic takes 40123,
// relay keeps 18320 and the connect library gets an empty port.
TEST_F(VideoTileTest, AccessPointSetElsewhereIsWhereDirectDevicesAreReached) {
  multiscreen::setAccessPoint({"127.0.0.1", "40123"});
  struct Case {
    std::string number, style, devicePort;
  } cases[] = {{"AB21", "0", "40123"}, {"AB22", "3", "18320"}, {"AB23", "1", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    scope.port->clear();
    auto d = device(c.number, c.style);
    d->isDirect = true;
    d->permission = "1";
    auto t = tile(d, 3);
    t->connectVideo();
    const QLKConnectArgs a = onlyConnect();
    EXPECT_EQ(a.deviceIp, "127.0.0.1");
    EXPECT_EQ(a.devicePort, c.devicePort) << "only the classic port is the setting's";
    t->removeFromSuperview();
  }
  // The setting does not belong to a tile and would reach direct devices in later tests. The
  // checks above use EXPECT, so a failed one cannot return before this line.
  multiscreen::setAccessPoint({});
}

// Connecting takes two steps here. The tile sends a wake-up packet, reports itself as connecting
// and listens for the cat-eye's answer, which arrives as a notification; only that notification
// starts the request.
TEST_F(VideoTileTest, CatEyeOnTheLanIsWokenAndConnectedOnlyAfterItAnswers) {
  auto d = device("CE100001", "0");
  d->permission = "1";  // shared: no lock look-up
  setLan("CE100001", "127.0.0.7", 9100);
  auto t = tile(d, 2);
  t->connectVideo();
  ASSERT_TRUE(scope.port->waitForCalls(1));
  ASSERT_TRUE(mstest::settleGlobalQueue());
  auto wake = scope.port->named("wakeup");
  ASSERT_EQ(wake.size(), 1u);
  EXPECT_EQ(wake[0].text, "127.0.0.7");
  // The packet's length and the port from the LAN entry. The packet is 56 bytes, the first 140 and
  // the rest zero.
  EXPECT_EQ(wake[0].ints, (std::vector<long>{56, 9100}));
  std::vector<uint8_t> want(56, 0);
  want[0] = 140;
  EXPECT_EQ(wake[0].bytes, want);
  EXPECT_TRUE(scope.port->named("connect").empty()) << "nothing is requested before the cat-eye answers";
  EXPECT_EQ(t->videoStatus, 2);

  // Posted by hand in place of the cat-eye's answer.
  NSNotificationCenter::defaultCenter().postNotificationName(multiscreen::kCatCallback);
  runUntilIdle();
  // The log was not cleared, so the wake-up is call one and the connect request is call two.
  ASSERT_TRUE(scope.port->waitForCalls(2));
  auto c = scope.port->named("connect");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].connect.devType, 1);
  EXPECT_EQ(c[0].connect.isWithoutIp, 0);
  EXPECT_EQ(c[0].connect.deviceIp, "127.0.0.7");
  // The wake-up went to 9100, the port in the LAN entry, but the video connection goes to 9101.
  // Using the entry's port for both would fail here.
  EXPECT_EQ(c[0].connect.devicePort, "9101");

  // The tile stopped listening: a second answer connects nothing more.
  NSNotificationCenter::defaultCenter().postNotificationName(multiscreen::kCatCallback);
  runUntilIdle();
  ASSERT_TRUE(mstest::settleGlobalQueue());
  EXPECT_EQ(scope.port->named("connect").size(), 1u);
}

// The look-up is a real HTTP request to a local server, so both its query and the number of
// requests can be checked. The server's address has to be in the defaults and the session set
// before connectVideo, which sends the request.
TEST_F(VideoTileTest, OwnCatEyeLooksItsLockUpOnce) {
  tk::HttpServer server;
  Json::Value reply;
  reply["root"]["result"] = "true";
  reply["root"]["data"]["deviceGuid"] = "LK000001";
  reply["root"]["data"]["deviceUsername"] = "admin";
  server.route("GET", "/gateWay/binderDevice",
               tk::HttpServer::Response{200, {{"Content-Type", "application/json"}}, reply.toStyledString()});
  auto& defaults = NSUserDefaults::standardUserDefaults();
  defaults.setObject(Json::Value("127.0.0.1:" + std::to_string(server.port())), "ThirdService");
  AccountSessionStore::setUserSession("sid-9");
  auto t = tile(device("CE200001", "0"));
  t->connectVideo();
  // The reply comes over a socket, outside the virtual clock, so the test waits for the flag
  // rather than for a span of time.
  ASSERT_TRUE(foundation().runUntil([&] { return t->supportOpenDoor; }));
  EXPECT_EQ(t->bindDeviceDict["deviceGuid"].asString(), "LK000001");
  const auto req = server.requests().at(0);
  for (const char* part : {"sid=sid-9", "deviceGuid=CE200001", "deviceType=cat"})
    EXPECT_NE(req.query.find(part), std::string::npos) << part;
  t->connectVideo();  // the answer is kept: no second look-up
  runUntilIdle();
  EXPECT_EQ(server.requests().size(), 1u);
}

// The label is first set to "before" wherever a result should show nothing, so an untouched label
// differs from one that was emptied. kShowDismiss must be true for failures to show their text at
// all.
TEST_F(VideoTileTest, ResultsShowTheirTextsOnlyWhereTheyHaveOne) {
  NSUserDefaults::standardUserDefaults().setBool(true, multiscreen::kShowDismiss);
  auto t = tile(device("AB20", "0"));
  auto label = t->connectInfoLabel();
  t->showConnectERR("30");
  // The text key is the error number plus 1: "30" reads connectErr31 and "0" reads connectErr1.
  EXPECT_EQ(label->text(), NSLocalizedString("connectErr31"));
  // NSLocalizedString returns the key itself when there is no translation, so the comparison above
  // would also pass with the text missing.
  EXPECT_NE(label->text(), "connectErr31") << "the key has an English text";
  EXPECT_EQ(t->videoStatus, 1);
  t->showConnectERR("0");
  EXPECT_EQ(label->text(), NSLocalizedString("connectErr1"));

  for (int type : {2, 14, 15, -1}) {
    SCOPED_TRACE(type);
    t->showSingleLabel("before");
    // Set back to connecting in each round, so that a result which changes the state to 1 can be
    // told from one that leaves it.
    t->videoStatus = 2;
    t->changeConnectionStatue(type);
    EXPECT_EQ(label->text(), "before");
    EXPECT_EQ(t->videoStatus, type == 2 ? 1 : 2) << "result 2 marks the tile idle without a text";
  }

  t->changeConnectionStatue(4);
  EXPECT_EQ(label->text(), NSLocalizedString("connectResultInfo_4"));
  t->videoStatus = 2;
  t->changeConnectionStatue(13);
  EXPECT_EQ(label->text(), NSLocalizedString("playback_nofile"));
  EXPECT_EQ(t->videoStatus, 2) << "no file leaves the state";
  t->changeConnectionStatue(1);
  EXPECT_EQ(t->videoStatus, 3);

  // The flag works once: the first failure 8 uses it up silently and the second shows its text.
  t->resetButtonState = true;
  t->showSingleLabel("before");
  t->changeConnectionStatue(8);
  EXPECT_EQ(label->text(), "before") << "a manual retry swallows its first failure";
  t->changeConnectionStatue(8);
  EXPECT_EQ(label->text(), NSLocalizedString("connectResultInfo_8"));

  NSUserDefaults::standardUserDefaults().setBool(false, multiscreen::kShowDismiss);
  t->showSingleLabel("before");
  t->changeConnectionStatue(4);
  EXPECT_EQ(label->text(), "before") << "in the background failures only mark the tile";
}

TEST_F(VideoTileTest, ADismissedTextLeavesNeitherItsRetrySignNorItsTapsBehindATakenPicture) {
  auto t = tile(device("AB22", "0"));
  auto label = t->connectInfoLabel();
  std::shared_ptr<UIView> sign;
  for (const auto& v : t->subviews())
    if (v->accessibilityIdentifier() == "reconnect") sign = v;
  ASSERT_TRUE(sign);
  // Text and retry sign have to appear and vanish together. Both are checked as shown first,
  // otherwise the hidden checks after the dismissal would pass on a tile that never showed them.
  t->showSingleLabel(NSLocalizedString("playback_nofile"));
  EXPECT_FALSE(label->isHidden());
  EXPECT_FALSE(sign->isHidden());
  // The page takes its picture away (the picture view is clear) and dismisses the text.
  t->dismissStatusLabel();
  EXPECT_TRUE(label->isHidden()) << "an empty label kept the taps meant for what lies over the tile";
  EXPECT_TRUE(sign->isHidden()) << "the retry sign stood alone on the black tile";
  t->showSingleLabel(NSLocalizedString("playback_nofile"));
  EXPECT_FALSE(label->isHidden()) << "the next text shows both again";
  EXPECT_FALSE(sign->isHidden());
}

// The two obstacles are tried one at a time: first a running layout change with test mode off,
// then test mode with the layout finished. Each has to refuse the retry alone.
TEST_F(VideoTileTest, RetryTapWaitsForTheLayoutLocksAndTestMode) {
  NSUserDefaults::standardUserDefaults().setBool(true, multiscreen::kShowDismiss);
  auto t = tile(device("AB21", "0"));
  t->changeConnectionStatue(4);
  auto& m = *QLKAllConnectViewController::shareAllVideoManageVC();
  m.isChangeSingle = false;
  t->resetConnect();
  t->videoTest = true;
  m.isChangeSingle = true;
  t->resetConnect();
  // Both refused retries are followed by a drained queue, since a request that was wrongly sent
  // might still be under way.
  ASSERT_TRUE(mstest::settleGlobalQueue());
  EXPECT_TRUE(scope.port->named("connect").empty());
  t->videoTest = false;
  t->resetConnect();
  ASSERT_TRUE(scope.port->waitForCalls(1));
  EXPECT_EQ(t->videoStatus, 2);
}

// While the tile is connecting (status 2) no disconnect goes to the port. From status 3 exactly
// one does, carrying the tile's channel 5, and the tile ends idle at 1.
TEST_F(VideoTileTest, DisconnectOfAConnectingTileOnlyMarksItIdle) {
  auto t = tile(device("AB22", "0"), 5);
  t->videoStatus = 2;
  t->disconnectVideo();
  t->videoStatus = 3;
  t->disconnectVideo();
  ASSERT_TRUE(scope.port->waitForCalls(1));
  ASSERT_TRUE(mstest::settleGlobalQueue());
  auto d = scope.port->named("disconnect");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].ints[0], 5);
  EXPECT_EQ(t->videoStatus, 1);
}

// MatchLetter is true for a whole number with an optional sign, and false for letters, for "1a",
// for a lone sign and for empty text. The library kind changes between 2007917, which gives 1, and
// 2007918, which gives 0; an unknown version counts with the lower one.
TEST_F(VideoTileTest, MatchLetterAndNetworkLibraryKind) {
  for (auto [text, want] : std::vector<std::pair<std::string, bool>>{
           {"7", true}, {"-12", true}, {"+3", true}, {"", false}, {"C", false}, {"1a", false}, {"+", false}})
    EXPECT_EQ(HVVideoView::MatchLetter(text), want) << text;
  auto t = tile(device("AB23", "1"));
  for (auto [net, want] : std::vector<std::pair<std::string, int>>{{"2007918", 0}, {"2007917", 1}, {"", 1}}) {
    t->deviceModel->dev_net = net;
    EXPECT_EQ(t->getConnectType(), want) << net;
  }
}

// Swipes step the camera only in landscape on a connected tile; the stop follows the start 200 ms later on
// the virtual clock, without holding the main thread in between.
TEST_F(VideoTileTest, SwipeStepsTheCameraByStyle) {
  auto& defaults = NSUserDefaults::standardUserDefaults();
  struct Yt : HVVideoYTBtnClickDelegate {
    std::vector<std::pair<int, bool>> hints;
    std::vector<bool> privacy;
    void swipChangeYTAlertViewAtIndex(int i, bool hidden) override { hints.push_back({i, hidden}); }
    void showPrivacyHideAlertWithStatus(bool s) override { privacy.push_back(s); }
  };
  auto yt = std::make_shared<Yt>();
  // Hands the recognizer straight to the handler, so no touches are involved and the direction is
  // exactly the one given.
  auto swipe = [](const std::shared_ptr<HVVideoView>& t, unsigned dir) {
    UISwipeGestureRecognizer r;
    r.direction = dir;
    t->handleSwipeFrom(r);
  };

  auto t = tile(device("AB30", "1"), 4);
  t->ytDelegate = yt;
  t->videoStatus = 3;
  // The tile is connected here and only the orientation is wrong; the next swipe is in landscape
  // with only the connection missing. Each condition is thus shown to block by itself.
  swipe(t, UISwipeGestureRecognizerDirectionUp);  // portrait
  defaults.setBool(true, multiscreen::kHVLand);
  t->videoStatus = 2;
  swipe(t, UISwipeGestureRecognizerDirectionUp);  // not connected
  ASSERT_TRUE(mstest::settleGlobalQueue());
  EXPECT_TRUE(scope.port->calls().empty());
  EXPECT_TRUE(yt->hints.empty());

  t->videoStatus = 3;
  swipe(t, UISwipeGestureRecognizerDirectionUp);
  ASSERT_TRUE(scope.port->waitForCalls(1));
  auto first = scope.port->calls();
  ASSERT_EQ(first.size(), 1u);
  // The camera moves against the finger: a swipe up sends 1060, whereas the pan-tilt panel's up
  // arrow sends 1059. The stop code 1063 is the same for both.
  EXPECT_EQ(first[0].ints, (std::vector<long>{4, 1060, 3, 1}));
  // One millisecond short of the delay, then the last one below: together they pin the stop to 200
  // ms after the start.
  runForMs(199);
  ASSERT_TRUE(mstest::settleGlobalQueue());
  EXPECT_EQ(scope.port->calls().size(), 1u) << "the stop waits 200 ms";
  runForMs(1);
  ASSERT_TRUE(scope.port->waitForCalls(2));
  EXPECT_EQ(scope.port->calls()[1].ints, (std::vector<long>{4, 1063, 0, 1}));
  runForMs(400);
  // The hint is shown and taken away again once per swipe, and both reports are in by 600 ms after
  // it. The two refused swipes added none.
  EXPECT_EQ(yt->hints, (std::vector<std::pair<int, bool>>{{2, false}, {2, true}}));

  // Classic and relay devices with a stored speed.
  struct Case {
    std::string style;
    unsigned dir;
    std::string start, stop;
    std::vector<long> startInts, stopInts;
  } cases[] = {
      {"0", UISwipeGestureRecognizerDirectionLeft, "classicPTZ", "classicPTZ", {4, 0, 4, 6}, {4, 0, 24, 6}},
      {"3", UISwipeGestureRecognizerDirectionDown, "relayStart", "relayStop", {4, 1, 6}, {4, 21}},
  };
  // A swipe left sends command 4, which is what the panel sends for its right arrow, and the stop
  // adds 20 to give 24. The relay swipe down sends 1 and stops with 21, without a speed. The same
  // tile serves both cases, so the channel stays 4 while the device changes.
  for (const auto& c : cases) {
    scope.port->clear();
    auto d = device("AB3" + c.style, c.style);
    // This is the key the pan-tilt panel saves its speed under, so a speed chosen there also
    // governs swipes. A plain "6" has to be read as well as the panel's "6.000000" form.
    defaults.setObject(Json::Value("6"), d->deviceGuid + "_ytSpeed");
    t->deviceModel = d;
    swipe(t, c.dir);
    runForMs(200);
    ASSERT_TRUE(scope.port->waitForCalls(2));
    auto calls = scope.port->calls();
    EXPECT_EQ(calls[0].name, c.start);
    EXPECT_EQ(calls[0].ints, c.startInts);
    EXPECT_EQ(calls[1].name, c.stop);
    EXPECT_EQ(calls[1].ints, c.stopInts);
  }

  scope.port->clear();
  // With the mask open a swipe moves nothing and the delegate is asked to show an alert instead.
  // Its flag tells a shared device (permission "1", true) from an own one ("0", false).
  t->isPrivacyHideOpen = true;
  t->permission = "1";
  swipe(t, UISwipeGestureRecognizerDirectionUp);
  t->permission = "0";
  swipe(t, UISwipeGestureRecognizerDirectionUp);
  // Longer than the 200 ms stop delay, so a stop command sent without its start would also be
  // caught.
  runForMs(700);
  ASSERT_TRUE(mstest::settleGlobalQueue());
  EXPECT_TRUE(scope.port->calls().empty());
  EXPECT_EQ(yt->privacy, (std::vector<bool>{true, false}));
}

// The mask moves through three stages: a setting period with animated text, the closed cover, and
// a fade. The flag for the setting period can be raised before the mask views exist; they are
// created once support is reported.
TEST_F(VideoTileTest, PrivacyMaskCoverAndItsTexts) {
  auto t = tile(device("AB40", "3"));
  t->showPrivacyHideView();  // no mask views yet: only the flags
  EXPECT_TRUE(t->isPrivacyHideSetting);
  EXPECT_FALSE(t->privacyHideView);
  // The setting period lasts up to four seconds, as the check further down shows. Letting the
  // first one run out keeps its end from clearing the flag of the second.
  runForMs(4000);
  t->setBSupportPrivacyHide(true);
  auto cover = t->privacyHideView;
  auto timer = t->privacyHideTimer;
  // Support may be reported again on the same tile. A second cover would stack over the first and
  // a second timer would speed up the dots, so both must be the ones already made.
  t->setBSupportPrivacyHide(true);
  EXPECT_EQ(t->privacyHideView, cover);
  EXPECT_EQ(t->privacyHideTimer, timer);
  EXPECT_TRUE(cover->isHidden());

  t->showPrivacyHideView();
  runUntilIdle();
  EXPECT_FALSE(cover->isHidden());
  EXPECT_EQ(t->privacyHideLabel->text(), NSLocalizedString("privacy_hide_openg_ing") + ".");
  runForMs(2000);
  // The number of dots grows with the mask timer: one at the start, three after two seconds.
  EXPECT_EQ(t->privacyHideLabel->text(), NSLocalizedString("privacy_hide_openg_ing") + "...");
  // The cover suppresses the connecting text but not others.
  t->changeStatusLabel(NSLocalizedString("video_connecting"));
  EXPECT_FALSE(LSProgressHUD::existFromView(t));
  t->changeStatusLabel(NSLocalizedString("video_disconnecting"));
  EXPECT_TRUE(LSProgressHUD::existFromView(t));
  runForMs(2000);
  EXPECT_FALSE(t->isPrivacyHideSetting);
  t->hidePrivacyHideView();
  // The fade is bracketed: still covered at 3.9 s, clear at 4.1 s.
  runForMs(3900);
  EXPECT_FALSE(cover->isHidden()) << "the cover goes only when the fade ends";
  runForMs(200);
  EXPECT_TRUE(cover->isHidden());
}

// The final text lies on the picture (a playback's last frame stays under "Playback finished"): its white text
// keeps a backing of its own that reads over the brightest picture, at the size of each window count, with the
// label where the tile lays it.
TEST_F(VideoTileTest, TheFinalTextReadsOverAWhitePicture) {
  for (int windows : {1, 4, 16}) {
    SCOPED_TRACE(windows);
    auto t = tile(device("AB60", "0"));
    // White text straight on this view would have a contrast ratio of 1, so the ratio required
    // below can only come from the label's own backing.
    auto white = std::make_shared<UIView>(t->videoView->bounds());
    white->setBackgroundColor(UIColor::whiteColor());
    t->videoView->addSubview(white);
    // Set before the text is shown, because the font size checked below depends on the window
    // count.
    t->currentWindowNumber = windows;
    t->showSingleLabel(NSLocalizedString("connectResultInfo_14"));
    runUntilIdle();
    // The whole window is drawn, not just the tile, because the contrast is measured with the
    // label's place in the window.
    const auto shot = tv::renderView(window());
    const auto label = t->connectInfoLabel();
    EXPECT_EQ(label->text(), "Playback finished");
    const tk::Rgb colour = tk::rgbOf(*label->textColor());
    EXPECT_EQ(colour.r + colour.g + colour.b, 3 * 255) << "white";
    EXPECT_EQ(label->font()->pointSize, HVVideoView::fontSizeForWindowNumber(windows));
    // The label leaves 10 points free on either side of the 375 wide tile, is one line of 17 high
    // and sits in the centre.
    EXPECT_EQ(label->frame().size.width, 375 - 20);
    EXPECT_EQ(label->frame().size.height, 17);
    EXPECT_EQ(label->center().x, 375 / 2.0);
    EXPECT_EQ(label->center().y, 254 / 2.0);
    EXPECT_GE(tk::textContrast(*shot, label, window()), 4.5);
    t->removeFromSuperview();
  }
}

TEST_F(VideoTileTest, TextsLookAsDrawn) {
  // Two tiles of 254 with a gap of 2 between them, so the second starts at 256 and the white host
  // shows through as a line. One carries a final text, the other the text of a connection in
  // progress.
  auto host = std::make_shared<UIView>(CGRectMake(0, 0, 375, 254 * 2 + 2));
  host->setBackgroundColor(UIColor::whiteColor());
  window()->addSubview(host);
  auto a = HVVideoView::initWithFrame(CGRectMake(0, 0, 375, 254));
  a->deviceModel = device("AB50", "0");
  host->addSubview(a);
  a->showConnectERR("30");
  auto b = HVVideoView::initWithFrame(CGRectMake(0, 256, 375, 254));
  b->deviceModel = device("AB51", "0");
  host->addSubview(b);
  b->changeStatusLabel(NSLocalizedString("video_connecting"));
  // Shown texts are laid out on a later turn of the main loop, so the icon's frame and the picture
  // are taken after it is idle.
  runUntilIdle();
  // The final text's retry icon sits left of the centred text, as tall as one line.
  EXPECT_LT(a->retryIcon()->frame().origin.x + a->retryIcon()->frame().size.width, 187.5);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(host), "multiscreen_tile_texts"));
}

}  // namespace
