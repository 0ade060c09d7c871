// The device pop-up: its items by kind and permissions, the hand-back of items, and the alarm switch's read
// and set for the classic, connect-library and relay-service families.
#include <gtest/gtest.h>

#include <thread>

#include "app/home/tests/home_fixture.h"
#include "app/shell/PELLIXIntModel.h"
#include "platform/foundation/bundle.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/touch_injector.h"

namespace {

using hometest::HomeTest;

std::shared_ptr<DeviceInfoModel> record(const std::string& number, const std::string& constyle = "0",
                                        const std::string& permission = "0") {
  auto r = std::make_shared<DeviceInfoModel>();
  r->deviceGuid = number;
  r->constyle = constyle;
  r->permission = permission;
  r->setDeviceUsername("admin");
  r->setDevicePassword("pw");
  return r;
}

TEST(PopupItems, ByKindAndPermissions) {
  using Items = std::vector<std::string>;
  const struct {
    const char* number;
    const char* permission;
    const char* allSwitch;  // nullptr: absent
    const char* fish;
    bool cloud;
    Items items;
  } cases[] = {
      {"R1234567", "0", nullptr, "", false, {"upDate"}},
      {"r1", "0", nullptr, "", true, {"upDate"}},
      {"M1", "0", nullptr, "", true, {"alarm", "cloud", "share", "setting"}},
      {"M1", "0", nullptr, "", false, {"share", "setting"}},
      {"AB1", "1", "0011", "", false, {"alarmList", "playback"}},
      {"AB1", "1", "0001", "", false, {"alarmList"}},
      {"AB1", "1", "001", "", false, {"playback"}},
      {"AB1", "1", "", "", false, {}},
      {"C1", "1", "0000", "", false, {"alarmList"}},
      {"C1", "0", nullptr, "", true, {"alarm", "alarmList", "share", "setting"}},
      {"AB1", "0", nullptr, "1", true, {"share"}},
      {"AB1", "0", nullptr, "", true, {"alarm", "alarmList", "playback", "cloud", "share", "setting"}},
      {"AB1", "0", nullptr, "", false, {"alarm", "alarmList", "playback", "share", "setting"}},
  };
  for (const auto& c : cases) {
    auto r = record(c.number, "0", c.permission);
    if (c.allSwitch) r->all_switch = c.allSwitch;
    r->isFish = c.fish;
    EXPECT_EQ(HVMoreBtnView::itemsFor(*r, c.cloud), c.items) << c.number << " " << c.permission;
  }
}

class PopupTest : public HomeTest {
 protected:
  std::shared_ptr<HVMoreBtnView> open(const std::shared_ptr<DeviceInfoModel>& r) {
    auto v = HVMoreBtnView::initWithFrame(CGRectMake(15, 100, 345, 175), r);
    back = std::make_shared<UIView>(window()->bounds());
    back->addSubview(v);
    window()->addSubview(back);
    v->cellIndex = NSIndexPath::indexPathForRow(4, 0);
    listener = std::make_shared<Listener>();
    v->delegate = listener;
    return v;
  }
  void tapCell(const std::shared_ptr<HVMoreBtnView>& v, long tag) {
    tk::TouchInjector touch(window());
    touch.tap(v->viewWithTag(tag));
    runUntilIdle();
  }
  // The pop-up of `r` with its connecting overlay (the alarm item's read; `closed`: the connection answers that it
  // closed, which leaves the overlay waiting) or its setting overlay (a switch) up, then the pop-up taken away: the
  // overlay left on the window, which must go by itself.
  std::shared_ptr<UIView> overlayLeftBy(const std::shared_ptr<DeviceInfoModel>& r, bool connecting, bool closed) {
    auto v = open(r);
    if (connecting) {
      tapCell(v, 666);
      if (closed) sdk->connection.lock()->ConnectMessageCallBackMath("", 1, 2);
    } else {
      v->HVSwitchChange(true, 0);
    }
    runUntilIdle();
    auto overlay = connecting ? v->connectBackView : v->settingBackView;
    EXPECT_TRUE(overlay && overlay->superview());
    back->removeFromSuperview();
    back.reset();
    return overlay;
  }
  struct Listener : HVMoreBtnViewButtonClickDelegate {
    std::vector<int> indexes;
    void HVMoreBtnViewButtonClickDelegateClickDelegate(NSIndexPath, int index, int) override {
      indexes.push_back(index);
    }
  };
  std::shared_ptr<UIView> back;
  std::shared_ptr<Listener> listener;
};

TEST_F(PopupTest, ItemsReportTheirIndexAndAGatewayUpdateKeepsThePopupOpen) {
  auto shared = record("AB1", "0", "1");
  shared->all_switch = "0011";
  auto v = open(shared);
  tapCell(v, 667);  // playback, the second cell
  EXPECT_EQ(listener->indexes, std::vector<int>{2});
  EXPECT_FALSE(back->superview()) << "an item closes the pop-up";
  EXPECT_TRUE(sdk->has("disconnect 1"));
  auto gateway = open(record("R1234567"));
  tapCell(gateway, 666);
  EXPECT_EQ(listener->indexes, std::vector<int>{0});
  EXPECT_TRUE(back->superview()) << "the update item leaves the pop-up open";
}

// A classic camera with the alarm on and motion detection off reads as off; switching on sends only the
// motion-detection command, and its answer turns the switch on. Every answer lands in the parameter cache.
TEST_F(PopupTest, ClassicCameraReadAndSet) {
  auto v = open(record("AB100001"));
  tapCell(v, 666);
  EXPECT_TRUE(sdk->has("connect AB100001"));
  auto connection = sdk->connection.lock();
  ASSERT_TRUE(connection);
  connection->ConnectMessageCallBackMath("", 1, 1);
  connection->RequestTextChatCallback(1, 0, false);
  connection->RequestTextChatStatusCallBack(1, 0);
  EXPECT_TRUE(sdk->has("basic 1 1027"));
  EXPECT_EQ(sdk->count("message 1 80"), 2);
  Json::Value params(Json::objectValue);
  params["bAlarmEnable"] = 1;
  params["bMDEnable"] = 0;
  sdk->textData.lock()->nbrNetWorkHelpTextChatCallBack(1, 1002, params);
  runUntilIdle();
  ASSERT_TRUE(v->alarmSwitch());
  EXPECT_FALSE(v->alarmSwitch()->isHidden());
  EXPECT_FALSE(v->alarmSwitch()->isOn());
  auto title = std::dynamic_pointer_cast<UILabel>(v->viewWithTag(888));
  EXPECT_EQ(title->text(), NSLocalizedString("move_zhence"));
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().dictionaryForKey("DeviceParamInfo-1-AB100001"), params);

  sdk->clear();
  v->HVSwitchChange(true, 0);
  EXPECT_EQ(sdk->calls(), std::vector<std::string>{"remote 1 1016 1"});
  EXPECT_EQ(v->oneSetType, 3);
  params["bMDEnable"] = 1;
  sdk->textData.lock()->nbrNetWorkHelpTextChatCallBack(1, 1002, params);
  runUntilIdle();
  EXPECT_TRUE(v->alarmSwitch()->isOn());
}

// The pop-up of a relay camera names itself the listener right before it reads the motion setting. When that runs
// late, after a newer page has named itself the listener (the pop-up still shown, or closed meanwhile), the newer
// page keeps its answers.
TEST_F(PopupTest, AMotionReadLeavingLateLeavesANewerPageTheAnswers) {
  struct NewerPage : VTLSETDEVICEDelegate {};
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "shown");
    auto v = open(record("VT100002", "3"));
    sdk->offMain.close();
    std::thread library([&] { v->sendStreamInfoChannel(1); });
    library.join();
    if (closed) back->removeFromSuperview();
    runUntilIdle();
    auto newer = std::make_shared<NewerPage>();
    sdk->setVTLSETDEVICEDelegate(newer);  // on the main loop, as a page opened since does
    sdk->offMain.open();
    EXPECT_TRUE(foundation().runUntil([] { return tv::RunLoop::main().externalWork() == 0; }, 5000));
    runUntilIdle();
    EXPECT_EQ(sdk->relaySet.lock().get(), newer.get()) << "the newer page lost its answers";
    back->removeFromSuperview();
  }
}

// A relay-service camera whose "bsos" is off reads as off whatever "bEnable" says; switching on sends "bsos"
// first and "bEnable" after its success.
TEST_F(PopupTest, RelayCameraEnablesInTwoSteps) {
  auto v = open(record("VT100002", "3"));
  tapCell(v, 666);
  auto connection = sdk->connection.lock();
  ASSERT_TRUE(connection);
  connection->ConnectMessageCallBackMath("", 1, 1);
  runUntilIdle();
  EXPECT_TRUE(sdk->has("mdGet 1"));
  Json::Value reply(Json::objectValue);
  reply["method"] = "mdetect_get_param";
  reply["error"]["errorcode"] = 0;
  reply["result"]["task"]["bsos"] = false;
  reply["result"]["bEnable"] = true;
  sdk->relaySet.lock()->VTLSetDevcieCallBack(reply, 1);
  runUntilIdle();
  EXPECT_FALSE(v->alarmSwitch()->isOn());
  sdk->clear();
  v->HVSwitchChange(true, 0);
  ASSERT_EQ(sdk->calls().size(), 1u);
  EXPECT_NE(sdk->calls()[0].find("\"bsos\":true"), std::string::npos) << sdk->calls()[0];
  EXPECT_TRUE(v->openMoveAlarm());
  Json::Value ok(Json::objectValue);
  ok["method"] = "mdetect_set_param";
  ok["error"]["errorcode"] = 0;
  sdk->relaySet.lock()->VTLSetDevcieCallBack(ok, 1);
  runUntilIdle();
  ASSERT_EQ(sdk->calls().size(), 2u);
  EXPECT_NE(sdk->calls()[1].find("\"bEnable\":true"), std::string::npos) << sdk->calls()[1];
}

// A connect-library camera reads with 1001 and never switches anything on by itself when its text chat is
// ready; switching on with both values off sends 1050, then 1011 on its answer.
TEST_F(PopupTest, ConnectLibraryCameraReadsAndEnablesInTwoSteps) {
  auto v = open(record("PH100004", "1"));
  tapCell(v, 666);
  EXPECT_TRUE(sdk->has("direct 1 1001 0 0 PH100004"));
  sdk->connection.lock()->RequestTextChatCallback(1, 0, false);
  EXPECT_FALSE(sdk->has("direct 1 1050")) << "text chat ready must not turn the alarm on";
  EXPECT_FALSE(sdk->has("op 1 1050"));
  Json::Value answer(Json::objectValue);
  answer["data"]["bAlarmEnable"] = 0;
  answer["data"]["bMDEnable"] = 0;
  sdk->textData.lock()->turnNetWorkHelpTextChatCallBack(1, 1001, answer);
  runUntilIdle();
  EXPECT_FALSE(v->alarmSwitch()->isOn());
  sdk->clear();
  v->HVSwitchChange(true, 0);
  EXPECT_EQ(sdk->calls(), std::vector<std::string>{"direct 1 1050 1 0 PH100004"});
  sdk->textData.lock()->turnNetWorkHelpTextChatCallBack(1, 1050, Json::Value(Json::objectValue));
  runUntilIdle();
  EXPECT_TRUE(sdk->has("direct 1 1011 1 0 PH100004"));
  EXPECT_TRUE(v->alarmSwitch()->isOn());
}

TEST_F(PopupTest, AFailedConnectionLeavesTheItemUnread) {
  auto v = open(record("AB1"));
  tapCell(v, 666);
  ASSERT_TRUE(v->connectBackView && v->connectBackView->superview());
  sdk->connection.lock()->ConnectMessageCallBackMath("", 1, 3);
  runUntilIdle();
  EXPECT_FALSE(v->connectBackView->superview());
  EXPECT_TRUE(v->alarmSwitch()->isHidden());
  EXPECT_EQ(v->bellConnectStatus, 4);
}

// A wait no answer ends (the connection closed, as the application's going to the background closes it; a device
// that never answers) takes its overlay down after its bound, also when the pop-up itself is gone by then.
TEST_F(PopupTest, AWaitOverlayWithoutAnAnswerGoesAfterItsBound) {
  for (const bool connecting : {true, false}) {
    SCOPED_TRACE(connecting ? "connecting overlay" : "setting overlay");
    const auto overlay = overlayLeftBy(record("AB1"), connecting, true);
    ASSERT_TRUE(overlay);
    const auto boundMs = int64_t(HVMoreBtnView::kOverlayBoundSeconds * 1000);
    runForMs(boundMs - 500);
    EXPECT_TRUE(overlay->superview()) << "taken down before its bound, while an answer may still come";
    runForMs(1000);
    EXPECT_FALSE(overlay->superview()) << "left over the screen with nothing to end it";
  }
}

// Going to the background closes the connection a wait overlay waits on and takes the pop-up down: the overlay
// goes at once, also when the pop-up is gone, rather than keep the list from the person on their return.
TEST_F(PopupTest, GoingToTheBackgroundTakesAWaitOverlayDown) {
  auto& app = UIApplication::sharedApplication();
  for (const bool connecting : {true, false}) {
    SCOPED_TRACE(connecting ? "connecting overlay" : "setting overlay");
    const auto overlay = overlayLeftBy(record("C30000001", "1"), connecting, false);
    ASSERT_TRUE(overlay);
    app.enterBackground();
    runForMs(1000);
    app.enterForeground();
    runUntilIdle();
    EXPECT_FALSE(overlay->superview()) << "left waiting for a connection the background closed";
  }
}

// A door bell's PIR switch lives in its web configuration: the read shows it, a toggle writes the whole
// configuration back with the new value (and, with the door bell connected, sets it on the device too).
TEST_F(PopupTest, DoorBellPirSwitchReadsAndWritesTheWebConfiguration) {
  struct CloudOn {
    bool was = PELLIXIntModel::sharedInstance().showCloud();
    CloudOn() { PELLIXIntModel::sharedInstance().setShowCloud(true); }
    ~CloudOn() { PELLIXIntModel::sharedInstance().setShowCloud(was); }
  } cloud;
  Json::Value config(Json::objectValue);
  config["bPirEnable"] = 0;
  config["sens"] = 3;
  web.route("GET", "/ThirdService/doorbell/config4APP", tk::webOk(hometest::json(config)));
  web.route("GET", "/doorbell/modifyConfig", tk::webOk("{}"));
  auto bell = record("M100001", "1");
  bell->cloudStorage = "1";
  auto v = open(bell);
  ASSERT_EQ(v->typeArr().front(), "alarm");
  tapCell(v, 666);
  ASSERT_TRUE(runUntil([&] { return !v->alarmSwitch()->isHidden(); }));
  EXPECT_FALSE(v->alarmSwitch()->isOn());
  EXPECT_EQ(std::dynamic_pointer_cast<UILabel>(v->viewWithTag(888))->text(), NSLocalizedString("home_alarm_15"));
  EXPECT_FALSE(sdk->has("connect")) << "an offline door bell is read through the web alone";
  v->HVSwitchChange(true, 0);
  ASSERT_TRUE(runUntil([&] { return requestsTo("/doorbell/modifyConfig") == 1; }));
  for (const auto& r : web.requests()) {
    if (r.path == "/doorbell/modifyConfig") {
      EXPECT_NE(r.query.find("bPirEnable=1"), std::string::npos) << r.query;
      EXPECT_NE(r.query.find("sens=3"), std::string::npos) << r.query;
      EXPECT_NE(r.query.find("deviceGuid=M100001"), std::string::npos) << r.query;
    }
  }
  EXPECT_TRUE(runUntil([&] { return !(v->settingBackView && v->settingBackView->superview()); }));
  EXPECT_FALSE(sdk->has("op 1 1009")) << "not connected: the device is not set directly";
}

}  // namespace
