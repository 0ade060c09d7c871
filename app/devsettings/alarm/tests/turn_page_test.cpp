// The connect-library camera's alarm page: operations by direct transmission from the device list, the
// camera's confirmation updating the cached record key by key, a refusal changing nothing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/HVDeviceManager.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/alarm/AlarmSettingsSdk.h"
#include "app/devsettings/alarm/HVIPCTurnAlarmSettingViewController.h"
#include "app/shell/DEMONavigationController.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class RecordingTurnSdk : public AlarmSettingsSdk {
 public:
  std::vector<std::string> calls;  // main thread only
  std::weak_ptr<nbrNetWorkHelpTextDataDelegate> text;
  void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) override { text = d; }
  void QLKNoNeedConnectSendIPCOperation(int ch, int type, int value, int connectType, const std::string& number,
                                        const std::string&, const std::string&) override {
    calls.push_back(std::to_string(ch) + " " + std::to_string(type) + "=" + std::to_string(value) + " via " +
                    std::to_string(connectType) + " " + number);
  }
};

class TurnAlarmTest : public tk::UIKitTest {
 protected:
  TurnAlarmTest() {
    sdk = std::make_shared<RecordingTurnSdk>();
    AlarmSettingsSdk::install(sdk);
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject("127.0.0.1:" + std::to_string(web.port()), "otherService");
    web.route("GET", "/csManage/csDetail.do", tk::webOk(R"({"status":1})"));
    web.route("GET", "/otherManage/getThridPartyAlarm.do", tk::webOk(R"({"thirdAlarm":[]})"));
    DEMONavigationController::withRoot(std::make_shared<UIViewController>())->view();
    nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
  }
  ~TurnAlarmTest() override {
    nav.reset();
    page.reset();
    ProgressHUD::dismiss();
    runUntilIdle();
    HVDeviceManager::deviceManagerDealloc();
    AlarmSettingsSdk::install(nullptr);
  }
  void open(const Json::Value& record) {
    if (!record.isNull()) NSUserDefaults::standardUserDefaults().setObject(record, devsettings::paramCacheKey("HV3"));
    page = std::make_shared<HVIPCTurnAlarmSettingViewController>();
    page->deviceModel = std::make_shared<DeviceInfoModel>();
    page->deviceModel->deviceGuid = "HV3";
    page->deviceModel->constyle = "1";
    nav->pushViewController(page, false);
    runUntilIdle();
  }
  // The page asks the services for the cloud state and the accessory kinds: a picture waits for both answers,
  // which come on the network's thread, however long the machine takes.
  void settleServices() {
    ASSERT_TRUE(foundation().runUntil([&] { return page->cloudStatus == 1 && page->getThirdAlarmSupport; }));
    ProgressHUD::dismiss();
    runForMs(5000);
  }
  void tap(const std::string& key) {
    auto rows = page->rows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i]->operationName == key)
        return page->tableViewDidSelectRowAtIndexPath(*page->tableView, NSIndexPath{long(i), 0});
    ADD_FAILURE() << "no row " << key;
  }
  void answer(int operation, int result) {
    Json::Value r(Json::objectValue);
    r["result"] = result;
    sdk->text.lock()->turnNetWorkHelpTextChatCallBack(1, operation, r);
    runUntilIdle();
  }
  Json::Value record() {
    return NSUserDefaults::standardUserDefaults().dictionaryForKey(devsettings::paramCacheKey("HV3"));
  }
  tk::HttpServer web;
  std::shared_ptr<RecordingTurnSdk> sdk;
  std::shared_ptr<DEMONavigationController> nav;
  std::shared_ptr<HVIPCTurnAlarmSettingViewController> page;
};

TEST_F(TurnAlarmTest, AlarmPushGoesByDirectTransmissionAndTheConfirmationSetsTheKey) {
  open(Json::Value());
  EXPECT_EQ(page->alarmType, 0);
  tap("bAlarmEnable");
  EXPECT_EQ(sdk->calls, std::vector<std::string>{"1 1050=1 via 0 HV3"});
  answer(1050, 1);
  EXPECT_EQ(record()["bAlarmEnable"].asInt(), 1);
  EXPECT_TRUE(page->openPush);
  EXPECT_EQ(ProgressHUD::shared()->label->text(), NSLocalizedString("operation_success"));
}

TEST_F(TurnAlarmTest, ARefusalShowsTheErrorAndChangesNothing) {
  Json::Value r(Json::objectValue);
  r["bAlarmEnable"] = "0";
  open(r);
  tap("bAlarmEnable");
  answer(1050, 0);
  EXPECT_EQ(record()["bAlarmEnable"].asString(), "0");
  EXPECT_FALSE(page->openPush);
  EXPECT_EQ(ProgressHUD::shared()->label->text(), NSLocalizedString("error_streamCat"));
}

TEST_F(TurnAlarmTest, MotionOnStoresTrackingOffAndTheLivePageUsesTheChannel) {
  Json::Value r(Json::objectValue);
  r["bSupportMTrack"] = "1";
  r["bMDEnable"] = "1";
  r["bMoveTrackEn"] = "1";
  r["bSupportHVCloud"] = 1;
  open(r);
  EXPECT_EQ(page->alarmType, 2) << "tracking wins when both are on";
  page->needConnectDev = true;
  page->send(1011, 1);
  EXPECT_EQ(sdk->calls.back(), "1 1011=1 via 1 HV3");
  answer(1011, 1);
  EXPECT_EQ(record()["bMDEnable"].asInt(), 1);
  EXPECT_EQ(record()["bMoveTrackEn"].asInt(), 0);
}

TEST_F(TurnAlarmTest, Golden) {
  Json::Value r(Json::objectValue);
  r["bSupportMTrack"] = "1";
  r["bAlarmEnable"] = "1";
  r["bMoveTrackEn"] = "1";
  r["mtrack_sens"] = "40";
  r["mtrack_track_sec"] = "30";
  r["alarmTime0SE"] = "22:00:00-06:59:59";
  r["bSupportHVCloud"] = 1;
  open(r);
  settleServices();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "alarmsettings_turn"));
}

// The page in its other modes: motion detection, and no detection at all.
TEST_F(TurnAlarmTest, GoldensOfMotionAndOff) {
  const struct {
    const char *motion, *name;
    int mode;
  } cases[] = {{"1", "alarmsettings_turn_motion", 1}, {"0", "alarmsettings_turn_off", 0}};
  for (const auto& c : cases) {
    Json::Value r(Json::objectValue);
    r["bSupportMTrack"] = "1";
    r["bAlarmEnable"] = "1";
    r["bMDEnable"] = c.motion;
    r["bMoveTrackEn"] = "0";
    r["nMDSensitivity"] = "60";
    r["alarmTime0SE"] = "00:00:00-23:59:59";
    r["bSupportHVCloud"] = 1;
    open(r);
    EXPECT_EQ(page->alarmType, c.mode) << c.name;
    settleServices();
    EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), c.name));
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
}

}  // namespace

// --- Guard window ------------------------------------------------------------------------------------------------

#include "app/devsettings/SettingsBusy.h"
#include "app/devsettings/alarm/AlarmSettingsUtil.h"
#include "app/devsettings/alarm/HVIPCTurnAlarmTimeViewController.h"

namespace {

class RecordingTurnTextSdk : public RecordingTurnSdk {
 public:
  void QLKSendOperationText(int, int type, const std::string& text, int connectType, const std::string& number,
                            const std::string&, const std::string&) override {
    calls.push_back(std::to_string(type) + " " + text + " via " + std::to_string(connectType) + " " + number);
  }
};

// The time page of the connect-library camera "HV3", on `channel` when one is given, pushed on `nav`.
std::shared_ptr<HVIPCTurnAlarmTimeViewController> pushTimePage(const std::shared_ptr<DEMONavigationController>& nav,
                                                               std::optional<int> channel) {
  auto t = std::make_shared<HVIPCTurnAlarmTimeViewController>();
  t->deviceInfoModel = std::make_shared<DeviceInfoModel>();
  t->deviceInfoModel->deviceGuid = "HV3";
  if (channel) t->selectLocalChannel = *channel;
  nav->pushViewController(t, false);
  return t;
}

TEST_F(TurnAlarmTest, GuardWindowGoesAsOneTextAndIsCachedOnSuccess) {
  auto text = std::make_shared<RecordingTurnTextSdk>();
  AlarmSettingsSdk::install(text);
  auto t = pushTimePage(nav, 2);
  runUntilIdle();
  t->showTimerPickerWithIndex(1);
  t->alertViewClickedButtonAtIndex(*t->showTimeAlert, 1, "", 0, "22:00", 0);
  Json::Value ok(Json::objectValue);
  ok["result"] = 1;
  text->text.lock()->turnNetWorkHelpTextChatCallBack(2, 1052, ok);
  runUntilIdle();
  t->showTimerPickerWithIndex(2);
  t->alertViewClickedButtonAtIndex(*t->showTimeAlert, 1, "", 0, "06:59", 0);
  EXPECT_EQ(text->calls.back(), "1052 22:00:00-06:59:59 via 0 HV3");
  text->text.lock()->turnNetWorkHelpTextChatCallBack(2, 1052, ok);
  runUntilIdle();
  EXPECT_EQ(record()["alarmTime0SE"].asString(), "22:00:00-06:59:59") << "channel 2 still uses entry 1";
  // A refusal leaves the cache as it was.
  t->tableViewDidSelectRowAtIndexPath(*t->tableView, NSIndexPath{0, 0});
  EXPECT_EQ(text->calls.back(), "1052 00:00:00-23:59:59 via 0 HV3");
  Json::Value refused(Json::objectValue);
  refused["result"] = 0;
  text->text.lock()->turnNetWorkHelpTextChatCallBack(2, 1052, refused);
  runUntilIdle();
  EXPECT_EQ(record()["alarmTime0SE"].asString(), "22:00:00-06:59:59");
  EXPECT_FALSE(t->isSetting);
}

// A kept window that is no time of day ("99:99:99") shows as the whole day, and what goes back is a valid time.
TEST_F(TurnAlarmTest, AGuardWindowThatIsNoTimeOfDayShowsAndGoesBackAsTheWholeDay) {
  for (const char* kept : {"99:99:99-06:59:59", "22:00:00-99:99:99", "2x:00:00-06:59:59", "24:00:00-06:60:59"}) {
    Json::Value r(Json::objectValue);
    r["alarmTime0SE"] = kept;
    NSUserDefaults::standardUserDefaults().setObject(r, devsettings::paramCacheKey("HV3"));
    auto text = std::make_shared<RecordingTurnTextSdk>();
    AlarmSettingsSdk::install(text);
    auto t = pushTimePage(nav, 2);
    runUntilIdle();
    t->refreshTimes();
    EXPECT_EQ(t->begintime + "-" + t->endtime, "00:00-23:59") << kept;
    t->showTimerPickerWithIndex(1);
    t->alertViewClickedButtonAtIndex(*t->showTimeAlert, 1, "", 0, "22:00", 0);
    ASSERT_FALSE(text->calls.empty()) << kept;
    EXPECT_EQ(text->calls.back(), "1052 22:00:00-23:59:59 via 0 HV3") << kept;
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
  EXPECT_TRUE(alarmsettings::isClockTime("23:59"));
  EXPECT_TRUE(alarmsettings::isClockTime("00:00"));
}

TEST_F(TurnAlarmTest, GuardWindowGolden) {
  Json::Value r(Json::objectValue);
  r["alarmTime0SE"] = "22:00:00-06:59:59";
  NSUserDefaults::standardUserDefaults().setObject(r, devsettings::paramCacheKey("HV3"));
  auto t = pushTimePage(nav, std::nullopt);
  runUntilIdle();
  ProgressHUD::dismiss();
  runForMs(5000);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "alarmsettings_turn_guard_window"));
}

}  // namespace

// --- Smart alarm -------------------------------------------------------------------------------------------------

#include "app/devsettings/alarm/HVSmartAlarmSettingViewController.h"

namespace {

// The smart alarm page of the connect-library camera "HV3", its cache holding `record`, pushed on `nav`.
std::shared_ptr<HVSmartAlarmSettingViewController> pushSmartPage(const std::shared_ptr<DEMONavigationController>& nav,
                                                                 const Json::Value& record) {
  NSUserDefaults::standardUserDefaults().setObject(record, devsettings::paramCacheKey("HV3"));
  auto s = std::make_shared<HVSmartAlarmSettingViewController>();
  s->deviceModel = std::make_shared<DeviceInfoModel>();
  s->deviceModel->deviceGuid = "HV3";
  s->deviceModel->constyle = "1";
  nav->pushViewController(s, false);
  return s;
}

TEST_F(TurnAlarmTest, SmartAlarmRowsFollowTheRecordAndAConfirmedWriteIsKept) {
  Json::Value r(Json::objectValue);
  r["bAlarmSound"] = 1;
  r["bSupportRedWhiteCtrl"] = "0";
  auto s = pushSmartPage(nav, r);
  runUntilIdle();
  ASSERT_EQ(s->arrayList.size(), 1u) << "no light row without light support";
  EXPECT_EQ(s->arrayList[0]->operationName, "bAlarmSound");
  EXPECT_TRUE(s->arrayList[0]->isOpen);
  s->tableViewDidSelectRowAtIndexPath(*s->tableView, NSIndexPath{0, 0});
  EXPECT_EQ(sdk->calls.back(), "1 1051=0 via 0 HV3");
  Json::Value ok(Json::objectValue);
  ok["result"] = 1;
  sdk->text.lock()->turnNetWorkHelpTextChatCallBack(1, 1051, ok);
  runUntilIdle();
  EXPECT_EQ(record()["bAlarmSound"].asInt(), 0);
  EXPECT_FALSE(s->arrayList[0]->isOpen);
  ProgressHUD::dismiss();
  runForMs(5000);  // messages gone
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "alarmsettings_smart"));
}

TEST_F(TurnAlarmTest, SmartAlarmAnAnsweredWriteLeavesNoTimeOutToEndALaterWait) {
  Json::Value r(Json::objectValue);
  r["bAlarmSound"] = 1;
  auto s = pushSmartPage(nav, r);
  runUntilIdle();
  auto waiting = [] {
    auto hud = ProgressHUD::shared();
    return hud->alpha() == 1 && !hud->isHiding() && hud->label &&
           hud->label->text() == NSLocalizedString("Operation_setting");
  };
  s->tableViewDidSelectRowAtIndexPath(*s->tableView, NSIndexPath{0, 0});
  EXPECT_TRUE(waiting());
  runForMs(6000);
  Json::Value ok(Json::objectValue);
  ok["result"] = 1;
  sdk->text.lock()->turnNetWorkHelpTextChatCallBack(1, 1051, ok);
  runForMs(3000);  // the confirmation's message goes
  s->tableViewDidSelectRowAtIndexPath(*s->tableView, NSIndexPath{0, 0});
  EXPECT_TRUE(waiting());
  runForMs(4000);  // past the first write's ten seconds
  EXPECT_TRUE(waiting()) << "the answered write's time-out ended the later wait";
  runForMs(7000);
  EXPECT_FALSE(waiting());
  nav->popViewControllerAnimated(false);
  runUntilIdle();
}

TEST_F(TurnAlarmTest, SmartAlarmOfARelayCameraSendsTheKeptObjectAndTellsTheOpener) {
  class RelaySdk : public AlarmSettingsSdk {
   public:
    std::weak_ptr<VTLSETDEVICEDelegate> relay;
    Json::Value sent;
    int gets = 0;
    void setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate> d) override { relay = d; }
    void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate>) override {}
    void VTLGetMdetect(int, const std::string&, const std::string&) override { ++gets; }
    void VTLSetMdetect(int, const Json::Value& md, const std::string&, const std::string&) override { sent = md; }
  };
  auto relay = std::make_shared<RelaySdk>();
  AlarmSettingsSdk::install(relay);
  auto s = std::make_shared<HVSmartAlarmSettingViewController>();
  s->deviceModel = std::make_shared<DeviceInfoModel>();
  s->deviceModel->deviceGuid = "VT2";
  s->deviceModel->constyle = "3";
  Json::Value told;
  s->SmartBackBlock = [&told](const Json::Value& md) { told = md; };
  nav->pushViewController(s, false);
  runUntilIdle();
  Json::Value md(Json::objectValue);
  md["bAlarmSoundEnable"] = false;
  md["vendor"] = 7;
  Json::Value reply(Json::objectValue);
  reply["method"] = "mdetect_get_param";
  reply["result"] = md;
  relay->relay.lock()->VTLSetDevcieCallBack(reply, 1);
  runUntilIdle();
  ASSERT_EQ(s->arrayList.size(), 1u) << "no light row without dual-light support";
  s->tableViewDidSelectRowAtIndexPath(*s->tableView, NSIndexPath{0, 0});
  EXPECT_TRUE(relay->sent["bAlarmSoundEnable"].asBool());
  EXPECT_EQ(relay->sent["vendor"].asInt(), 7);
  reply["method"] = "mdetect_set_param";
  reply.removeMember("result");
  relay->relay.lock()->VTLSetDevcieCallBack(reply, 1);
  runUntilIdle();
  EXPECT_EQ(relay->gets, 2) << "the write is read back";
  EXPECT_TRUE(told["bAlarmSoundEnable"].asBool());
}

// "Setting..." lies on the window and takes every touch: a back before the camera answers takes it with the
// page. Left, it held the settings page under it until the countdown of a page no longer there, or for good.
TEST_F(TurnAlarmTest, SettingGoesWithTheGuardWindowAndSmartAlarmPages) {
  const std::string setting = NSLocalizedString("Operation_setting");
  const struct {
    const char* page;
    std::function<std::shared_ptr<UIViewController>()> openAndSet;
  } cases[] = {
      {"guard window",
       [&] {
         auto t = pushTimePage(nav, 2);
         runUntilIdle();
         t->tableViewDidSelectRowAtIndexPath(*t->tableView, NSIndexPath{0, 0});
         return std::static_pointer_cast<UIViewController>(t);
       }},
      {"smart alarm",
       [&] {
         Json::Value r(Json::objectValue);
         r["bAlarmSound"] = 1;
         auto s = pushSmartPage(nav, r);
         runUntilIdle();
         s->tableViewDidSelectRowAtIndexPath(*s->tableView, NSIndexPath{0, 0});
         return std::static_pointer_cast<UIViewController>(s);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    auto page = c.openAndSet();
    ASSERT_TRUE(devsettings::busyShows(setting));
    nav->popViewControllerAnimated(false);
    runUntilIdle();
    EXPECT_FALSE(devsettings::busyShows(setting)) << "the left page's indicator lies over the page under it";
    ProgressHUD::dismiss();
    runForMs(500);
  }
}

}  // namespace
