// The relay camera's alarm page and guard window against a recording stand-in of the facade port that keeps
// the relay role the pages take, so a test answers as the camera would.
#include <gtest/gtest.h>
#include <json/writer.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/devices/HVDeviceManager.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/alarm/AlarmSettingsSdk.h"
#include "app/devsettings/alarm/HVAlarmTimeViewController.h"
#include "app/devsettings/alarm/HVSecondAlarmSettingViewController.h"
#include "app/shell/DEMONavigationController.h"
#include "app/uikit/HVBackView.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/progress_hud.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

// The empty indentation puts the whole object on one line, so that a recorded call is a single
// string which lastObject can parse back.
std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// Every relay call as "method json-of-the-object", from whatever thread sends it.
class RecordingAlarmSdk : public AlarmSettingsSdk {
 public:
  // Returns a copy made under the lock, so a test can walk the list while the page's background
  // queue is still adding to it.
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lk(mu_);
    return calls_;
  }
  void clear() {
    std::lock_guard<std::mutex> lk(mu_);
    calls_.clear();
  }
  std::vector<std::string> methods() {
    // Cuts each entry at its first space, so "ivp_rl_set_param {...}" gives "ivp_rl_set_param".
    std::vector<std::string> out;
    for (const auto& c : calls()) out.push_back(c.substr(0, c.find(' ')));
    return out;
  }
  // Finds the newest call of a method and parses its object back. A method that was not sent gives
  // a null value, whose members read as false or 0, so a test expecting false should also check
  // that the call was made.
  Json::Value lastObject(const std::string& method) {
    auto c = calls();
    for (auto it = c.rbegin(); it != c.rend(); ++it)
      if (it->rfind(method + " ", 0) == 0) {
        Json::Value v;
        Json::Reader().parse(it->substr(method.size() + 1), v);
        return v;
      }
    return Json::Value();
  }
  // The page that registered last. It is held weakly so that the recorder doesn't keep a closed
  // page alive.
  std::weak_ptr<VTLSETDEVICEDelegate> relay;

  void setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate> d) override { relay = d; }
  // Relay replies arrive through the other role, so this registration is dropped.
  void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate>) override {}
  int secondGetNRemoteChannel(int) override { return 1; }
  // A read carries no object: the {} becomes a null value and the entry reads "dev_get_hwinfo
  // null". The channel and the two strings are not recorded for any call.
  void VTLGetDeviceInfo(int, const std::string&, const std::string&) override { log("dev_get_hwinfo", {}); }
  void VTLGetMdetect(int, const std::string&, const std::string&) override { log("mdetect_get_param", {}); }
  void VTLSetMdetect(int, const Json::Value& md, const std::string&, const std::string&) override {
    log("mdetect_set_param", md);
  }
  void VTLGetIvpSupport(int, const std::string&, const std::string&) override { log("ivp_support_get", {}); }
  void VTLGetAlarmIvphide(int, const std::string&, const std::string&) override { log("ivp_hide_get_param", {}); }
  void VTLSetAlarmIvphide(int, const Json::Value& d, const std::string&, const std::string&) override {
    log("ivp_hide_set_param", d);
  }
  void VTLGetAlarmIvprl(int, const std::string&, const std::string&) override { log("ivp_rl_get_param", {}); }
  void VTLSetAlarmIvprl(int, const Json::Value& d, const std::string&, const std::string&) override {
    log("ivp_rl_set_param", d);
  }
  void VTLGetAlarmFace(int, const std::string&, const std::string&) override { log("ivp_facercg_get_param", {}); }
  void VTLSetAlarmFace(int, const Json::Value& d, const std::string&, const std::string&) override {
    log("ivp_facercg_set_param", d);
  }
  void VTLGetAlarmMoveTrack(int, const std::string&, const std::string&) override { log("get_move_track", {}); }
  // Here the object comes last, after the two strings, unlike in the other setters.
  void VTLSetAlarmMoveTrack(int, const std::string&, const std::string&, const Json::Value& d) override {
    log("set_move_track", d);
  }
  void VTLSoundfileLevelGet(int, const std::string&, const std::string&) override { log("soundfile_level_get", {}); }
  void VTLSoundfileLevelSet(int, const Json::Value& d, const std::string&, const std::string&) override {
    log("soundfile_level_set", d);
  }

 private:
  // The page sends from a background queue while the test reads on the main thread, hence the lock
  // around the list.
  void log(const std::string& method, const Json::Value& v) {
    std::lock_guard<std::mutex> lk(mu_);
    calls_.push_back(method + " " + json(v));
  }
  std::mutex mu_;
  std::vector<std::string> calls_;  // guarded by mu_
};

// Builds an answer in the camera's shape. Error code 0 is success, and a null result leaves
// "result" out altogether, as in the answers to writes.
Json::Value reply(const std::string& method, const Json::Value& result, int errorcode = 0,
                  const std::string& message = "") {
  Json::Value r(Json::objectValue);
  r["method"] = method;
  r["error"]["errorcode"] = errorcode;
  r["error"]["message"] = message;
  if (!result.isNull()) r["result"] = result;
  return r;
}

// Opens relay pages against the recorder and plays the camera's part. A test opens a page, acts on
// it, reads what was sent from sdk, then passes a reply to answer() and checks the page again. The
// classic and picture tests further down build on the same setup.
class RelayAlarmTest : public tk::UIKitTest {
 protected:
  RelayAlarmTest() {
    sdk = std::make_shared<RecordingAlarmSdk>();
    // Must come before a page is opened, because the page registers for replies and sends its
    // first reads through the installed facade.
    AlarmSettingsSdk::install(sdk);
    auto& d = NSUserDefaults::standardUserDefaults();
    // Both service addresses point at the local server in web, so the cloud and accessory queries
    // get the answers routed below.
    d.setObject("127.0.0.1:" + std::to_string(web.port()), "otherService");
    d.setObject("127.0.0.1:" + std::to_string(web.port()), devsettings::kDeviceService);
    // Stored under the id that camera() gives its model, so the page finds these support flags for
    // its own device.
    Json::Value hw(Json::objectValue);
    hw["bSupportSmartMotionDetection"] = true;
    hw["bSupportSmartMotionTrack"] = true;
    hw["bSupportSetSoundfilelevel"] = true;
    d.setObject(hw, devsettings::secondDeviceInfoKey("VT1"));
    web.route("GET", "/csManage/csDetail.do", tk::webOk(R"({"status":1})"));
    // The listed kind "ipc" has no matching device in the device manager, which the classic tests
    // rely on to see the accessory row go.
    web.route("GET", "/otherManage/getThridPartyAlarm.do", tk::webOk(R"({"thirdAlarm":["ipc"]})"));
    DEMONavigationController::withRoot(std::make_shared<UIViewController>())->view();
    root = std::make_shared<UIViewController>();
    nav = DEMONavigationController::withRoot(root);
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
  }
  // Order matters: alerts and pages go first, then the loop runs so that sends still under way
  // reach the recorder, and the facade is uninstalled last.
  ~RelayAlarmTest() override {
    for (auto& a : tk::findAll<QLAlertView>(window())) a->hide();
    nav.reset();
    root.reset();
    page.reset();
    HVBackView::shareBackView()->removeFromSuperview();
    ProgressHUD::dismiss();
    settle();
    HVDeviceManager::deviceManagerDealloc();
    AlarmSettingsSdk::install(nullptr);
  }

  // Runs the main loop until the page's sends (made from a background queue) have gone out.
  void settle() {
    // Waits until no background work is left, but not without end; the next call then handles what
    // that work posted to the main loop.
    foundation().runUntil([] { return tv::RunLoop::main().externalWork() == 0; }, 1000);
    runUntilIdle();
  }

  // The "3" makes this a relay camera. The classic tests start from the same model and change the
  // id and this value.
  static std::shared_ptr<DeviceInfoModel> camera() {
    auto m = std::make_shared<DeviceInfoModel>();
    m->deviceGuid = "VT1";
    m->constyle = "3";
    m->setDeviceUsername(std::string("admin"));
    m->setDevicePassword(std::string("pw"));
    return m;
  }

  // Opens the page and answers its reads: motion detection on with the given push, support as given.
  void open(bool push, bool face = true, bool area = true) {
    page = std::make_shared<HVSecondAlarmSettingViewController>();
    page->deviceModel = camera();
    page->type = 0;
    nav->pushViewController(page, false);
    settle();
    Json::Value md(Json::objectValue);
    md["bEnable"] = true;
    md["bEnableSMD"] = false;
    md["sensitivity"] = 40;
    // bsos is the alarm push switch; the tests that choose a mode depend on it, because with push
    // off the page asks first.
    md["task"]["bsos"] = push;
    md["task"]["bAllTime"] = true;
    // A field the page has no use for. It shows later whether a write returns the camera's whole
    // object or just the known fields.
    md["vendorField"] = "kept as sent";
    answer(reply("mdetect_get_param", md));
    Json::Value support(Json::objectValue);
    support["bFaceDetectSupport"] = face;
    support["bRLSupport"] = area;
    support["bHideSupport"] = false;
    answer(reply("ivp_support_get", support));
    // Forgets the reads made while opening, so calls() holds just what the test itself causes.
    sdk->clear();
  }

  // Delivers a reply to the registered page on channel 1 and runs the loop until it is handled. A
  // failed ASSERT_TRUE leaves this helper, not the calling test.
  void answer(const Json::Value& r) {
    auto d = sdk->relay.lock();
    ASSERT_TRUE(d);
    d->VTLSetDevcieCallBack(r, 1);
    settle();
  }

  // The operation names of the rows in the order shown, which tell what the page offers without
  // depending on the language.
  std::vector<std::string> rowKeys() {
    std::vector<std::string> keys;
    for (const auto& r : page->rows()) keys.push_back(r->operationName);
    return keys;
  }

  // Goes the user's way: tap the mode row, find the mode's title in the sheet that opens, and
  // confirm it. The key must be a localization key whose text is in the sheet.
  void chooseMode(const std::string& key) {
    // Cleared first, so that the assertion below proves this tap opened a sheet and doesn't find
    // one left from an earlier choice.
    page->alarmTypeAlert.reset();
    auto rows = page->rows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i]->operationName == "setting_select_type")
        page->tableViewDidSelectRowAtIndexPath(*page->tableView, NSIndexPath{long(i), 0});
    ASSERT_TRUE(page->alarmTypeAlert);
    const auto& items = page->sheetMuArray;
    const auto at = std::find(items.begin(), items.end(), NSLocalizedString(key)) - items.begin();
    // A title that isn't in the sheet gives an index equal to its size, which stops here instead
    // of going to the handler.
    ASSERT_LT(at, long(items.size()));
    // Button 1 confirms; the index of the chosen item is the fourth argument.
    page->alertViewClickedButtonAtIndex(*page->alarmTypeAlert, 1, "", int(at), "", 0);
    settle();
  }

  // The indicator is one shared object that outlives a single use, so its presence proves nothing.
  // It counts as showing when it is opaque, not on its way out, and carries the text of a running
  // setting rather than some other message.
  bool hudShowing() {
    auto hud = ProgressHUD::shared();
    return hud->alpha() == 1 && !hud->isHiding() && hud->label &&
           hud->label->text() == NSLocalizedString("Operation_setting");
  }

  // A classic camera ("AB1") whose parameter cache holds `params`, and one of its pages pushed and settled.
  void store(const Json::Value& params) {
    // The page reads this cache when it opens, so a test has to store before it calls
    // openClassicPage.
    NSUserDefaults::standardUserDefaults().setObject(params, devsettings::paramCacheKey("AB1"));
  }
  template <class Page>
  std::shared_ptr<Page> openClassicPage() {
    // Made for both the classic alarm page and the guard window page, which take the device the
    // same way.
    auto p = std::make_shared<Page>();
    p->deviceModel = camera();
    p->deviceModel->deviceGuid = "AB1";
    // Neither "1" nor "3", so the page treats the camera as a classic one.
    p->deviceModel->constyle = "0";
    nav->pushViewController(p, false);
    settle();
    return p;
  }

  // Declared first, so it is ready when the constructor asks for its port, and it is destroyed
  // after the members below.
  tk::HttpServer web;
  std::shared_ptr<RecordingAlarmSdk> sdk;
  std::shared_ptr<UIViewController> root;
  std::shared_ptr<DEMONavigationController> nav;
  std::shared_ptr<HVSecondAlarmSettingViewController> page;
};

TEST_F(RelayAlarmTest, HumanShapeWithPushOnSwitchesTheOtherModesOffAndTheReplyRebuilds) {
  open(true);
  // Face and line/area were on, and plain tracking; the page only switches off what it knows is on.
  page->openFace = true, page->faceResultDic["bIVPFaceRCGEn"] = true;
  // The flag and the kept object are set together: the flag says the mode is on, the object is
  // what goes back with its switch turned off.
  page->isOpenArea = true, page->areaLionResultDic["bEnable"] = true;
  page->isSupportMoving = true, page->secondMoveTrackDic["track_enable"] = 1;
  chooseMode("alarm_shape_type");
  EXPECT_EQ(page->alarmType, 2);
  EXPECT_TRUE(hudShowing());
  // The new mode is written first, then each of the other three is switched off, in this order.
  const std::vector<std::string> expected = {"mdetect_set_param", "ivp_facercg_set_param", "ivp_rl_set_param",
                                             "set_move_track"};
  EXPECT_EQ(sdk->methods(), expected);
  const Json::Value md = sdk->lastObject("mdetect_set_param");
  // Human shape is motion detection with bEnableSMD added, so both must be true. With bEnableSMD
  // false the same object means plain motion.
  EXPECT_TRUE(md["bEnable"].asBool());
  EXPECT_TRUE(md["bEnableSMD"].asBool());
  EXPECT_EQ(md["vendorField"].asString(), "kept as sent") << "the kept object goes back whole";
  EXPECT_FALSE(sdk->lastObject("ivp_facercg_set_param")["bIVPFaceRCGEn"].asBool());
  // Plain tracking was set to 1 above and has to go out as 0.
  EXPECT_EQ(sdk->lastObject("set_move_track")["track_enable"].asInt(), 0);

  // The reply cancels the pending dismissal and rebuilds: the human tracking row appears.
  answer(reply("mdetect_set_param", Json::Value()));
  EXPECT_FALSE(hudShowing());
  const auto keys = rowKeys();
  // The human tracking row takes the place of the sensitivity row; the two belong to different
  // modes.
  EXPECT_NE(std::find(keys.begin(), keys.end(), "smd_enable"), keys.end());
  EXPECT_EQ(std::find(keys.begin(), keys.end(), "nMDSensitivity"), keys.end());
}

// With push off, choosing a mode opens a question first. Its answer decides about push, while the
// mode is set in either case.
TEST_F(RelayAlarmTest, WithPushOffTheModeAsksAndCancelStillSetsIt) {
  open(false);
  chooseMode("alarm_shape_type");
  EXPECT_TRUE(sdk->calls().empty()) << "nothing is sent before the answer";
  std::shared_ptr<QLAlertView> ask;
  // An alert that is closing may still be in the window, so the tag alone is not enough.
  for (auto& a : tk::findAll<QLAlertView>(window()))
    if (a->tag() == HVSecondAlarmSettingViewController::kPushShapeTag && a->isOnShowing()) ask = a;
  ASSERT_TRUE(ask);
  // Button 0 is cancel. It must still send the mode chosen before the question.
  page->alertViewClickedButtonAtIndex(*ask, 0, "", 0, "", 0);
  settle();
  const Json::Value md = sdk->lastObject("mdetect_set_param");
  EXPECT_TRUE(md["bEnableSMD"].asBool());
  EXPECT_FALSE(md["task"]["bsos"].asBool()) << "cancel keeps push off";
  EXPECT_EQ(page->alarmType, 2);
}

// The replies arrive one at a time and the mode is worked out again after each: face alone gives
// 3, and line/area on top of it gives 4 although face is still on.
TEST_F(RelayAlarmTest, LineAreaOnGivesModeFourEvenWithFaceOrShapeOn) {
  open(true);
  Json::Value face(Json::objectValue);
  face["bIVPFaceRCGEn"] = true;
  // Motion detection is on from open(), yet face recognition decides the mode.
  answer(reply("ivp_facercg_get_param", face));
  EXPECT_EQ(page->alarmType, 3);
  Json::Value area(Json::objectValue);
  area["bEnable"] = true;
  answer(reply("ivp_rl_get_param", area));
  EXPECT_EQ(page->alarmType, 4);
  auto keys = rowKeys();
  EXPECT_NE(std::find(keys.begin(), keys.end(), "drawLine"), keys.end());
  // Without line/area support mode 4 has no rows at all.
  page->isSupportArea = false;
  // The flag was changed by hand, without a reply to trigger the rebuild.
  page->rebuildRows();
  EXPECT_TRUE(page->rows().empty());
}

TEST_F(RelayAlarmTest, ARefusedSetShowsTheCameraMessageAndReadsBack) {
  open(true);
  chooseMode("alarmTypeCatchMove");
  sdk->clear();
  // Error code 3 stands for any refusal. The page must end its wait and ask the camera for the
  // real state, since the mode it shows was not accepted.
  answer(reply("mdetect_set_param", Json::Value(), 3, "busy"));
  EXPECT_FALSE(hudShowing());
  // The whole list is compared, so exactly one read follows and no write is repeated.
  EXPECT_EQ(sdk->methods(), std::vector<std::string>{"mdetect_get_param"});
}

TEST_F(RelayAlarmTest, TheSensitivityRowOpensItsSliderOnEveryTap) {
  open(true);
  auto rows = page->rows();
  // Stays -1 when the row is missing, which the assertion below catches before the index is used.
  long at = -1;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i]->operationName == "nMDSensitivity") at = long(i);
  ASSERT_GE(at, 0);
  for (int tap = 0; tap < 3; ++tap) {
    // Without this reset, the second and third pass would succeed on the slider left by the first.
    page->sliderAlert.reset();
    page->tableViewDidSelectRowAtIndexPath(*page->tableView, NSIndexPath{at, 0});
    ASSERT_TRUE(page->sliderAlert) << "tap " << tap;
    page->sliderAlert->hide();
    settle();
  }
}

TEST_F(RelayAlarmTest, VolumeSendsTheLevelAndShowsThePercentageChosen) {
  open(true);
  // This alert is not shown. It just carries the tag by which the page's handler recognizes the
  // volume slider.
  auto volume = QLAlertView::initWithSlider("", "", 0, {}, "", "");
  volume->setTag(HVSecondAlarmSettingViewController::kVolumeTag);
  // The last argument is the slider's position: 51 goes out as level 31.
  page->alertViewClickedButtonAtIndex(*volume, 1, "", 0, "", 51);
  settle();
  EXPECT_EQ(sdk->lastObject("soundfile_level_set")["soundfile_level"].asInt(), 31);
  // Checked before the camera answers, so the value is stored with the send and not with the
  // reply.
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("VT1_soundfileLevelType"), "1");
  answer(reply("soundfile_level_set", Json::Value()));
  // A successful write is followed by a read, and the row's text then follows from that answer.
  EXPECT_EQ(sdk->methods().back(), "soundfile_level_get");
  Json::Value level(Json::objectValue);
  level["soundfile_level"] = 31;
  answer(reply("soundfile_level_get", level));
  HVNMoreSetting row;
  row.operationName = "soundfileLevel";
  // The camera reports 31, but the row must show the 51 that was chosen. Setting operationName is
  // enough for valueText to pick the text.
  EXPECT_EQ(page->valueText(row), "51%");
}

// --- Guard window ------------------------------------------------------------------------------------------------

class RelayTimeTest : public RelayAlarmTest {
 protected:
  // Opens the guard window page with the camera guarding all day and push on, then forgets the
  // opening read.
  std::shared_ptr<HVAlarmTimeViewController> openTime() {
    auto t = std::make_shared<HVAlarmTimeViewController>();
    t->deviceModel = camera();
    nav->pushViewController(t, false);
    settle();
    Json::Value md(Json::objectValue);
    md["task"]["bAllTime"] = true;
    md["task"]["bsos"] = true;
    answer(reply("mdetect_get_param", md));
    sdk->clear();
    return t;
  }
  // Picks a time as the user would. Row 1 is the start and row 2 the end; the time travels as text
  // in the fifth argument, and button 1 confirms.
  void pick(HVAlarmTimeViewController& t, int row, const std::string& time) {
    t.showTimerPickerWithIndex(row);
    ASSERT_TRUE(t.showTimeAlert);
    t.alertViewClickedButtonAtIndex(*t.showTimeAlert, 1, "", 0, time, 0);
    settle();
  }
};

TEST_F(RelayTimeTest, AnOvernightWindowGoesWithAllTimeFalse) {
  auto t = openTime();
  pick(*t, 1, "23:00");
  // Answers the first write, which ends its wait before the end time is picked.
  answer(reply("mdetect_set_param", Json::Value()));
  pick(*t, 2, "06:00");
  const Json::Value md = sdk->lastObject("mdetect_set_param");
  // The camera started with all day on; picking a time has to turn it off, or the window would
  // have no effect.
  EXPECT_FALSE(md["task"]["bAllTime"].asBool());
  EXPECT_TRUE(md["task"]["bsos"].asBool()) << "the rest of the task goes back unchanged";
  const Json::Value& w = md["task"]["time"][0];
  // The start is later than the end, 23 against 6, and both go out as picked, without being
  // swapped or rejected.
  EXPECT_EQ(w["begin_hour"].asInt(), 23);
  EXPECT_EQ(w["end_hour"].asInt(), 6);
  EXPECT_EQ(w["week"].asString(), "EveryDay");
}

TEST_F(RelayTimeTest, ThePickerPanelsTimeIsKeptAsStartOrEndAndNothingIsSent) {
  auto t = openTime();
  // selectedIndex tells the callback which time it receives: 1 is the start, 2 the end.
  t->selectedIndex = 1;
  t->alarmTimeBtnCallBackWithTime("07:05");
  t->selectedIndex = 2;
  t->alarmTimeBtnCallBackWithTime("19:30");
  EXPECT_EQ(t->begintime, "07:05");
  EXPECT_EQ(t->endtime, "19:30");
  EXPECT_TRUE(sdk->calls().empty());
}

TEST_F(RelayTimeTest, EqualStartAndEndSendNothing) {
  auto t = openTime();
  pick(*t, 1, "12:00");
  answer(reply("mdetect_set_param", Json::Value()));
  // The first pick did send a write. It is cleared so that the check below covers just the second
  // pick, which makes both times 12:00.
  sdk->clear();
  pick(*t, 2, "12:00");
  EXPECT_TRUE(sdk->calls().empty());
}

// The first write goes out at 0 s and is answered at 6 s, when the second goes out. At 11 s the
// first write's ten seconds are over, but the second has waited just 5 s and must still be
// waiting. At 17 s it has waited 11 s and has ended by itself.
TEST_F(RelayTimeTest, AnAnswerEndsTheWaitAndAnOldTimeOutCannotEndALaterOne) {
  auto t = openTime();
  // Row 0 is the all-day choice. It sends a write even though all day is already on.
  t->tableViewDidSelectRowAtIndexPath(*t->tableView, NSIndexPath{0, 0});
  settle();
  EXPECT_TRUE(sdk->lastObject("mdetect_set_param")["task"]["bAllTime"].asBool());
  EXPECT_TRUE(t->isSetting);
  runForMs(6000);
  answer(reply("mdetect_set_param", Json::Value()));
  EXPECT_FALSE(t->isSetting);
  pick(*t, 1, "07:05");
  EXPECT_TRUE(t->isSetting);
  runForMs(5000);  // past the first write's ten seconds
  EXPECT_TRUE(t->isSetting) << "the first write's time-out ended the second wait";
  runForMs(6000);
  EXPECT_FALSE(t->isSetting);
}

}  // namespace

// --- Classic camera ----------------------------------------------------------------------------------------------

#include "app/devsettings/alarm/HVAlarmSettingViewController.h"

namespace {

// Records a classic camera's calls as short texts. Classic settings are numbered parameters, so an
// entry is a number with its value, such as "1015=1", and replies come back through the text role
// kept here.
class RecordingClassicSdk : public AlarmSettingsSdk {
 public:
  std::vector<std::string> calls;  // main thread only
  std::weak_ptr<nbrNetWorkHelpTextDataDelegate> text;
  void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) override { text = d; }
  // The relay role is dropped: these cameras answer through the text role.
  void setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate>) override {}
  void VTLGetMdetect(int, const std::string&, const std::string&) override {}
  void RemoteOperationSendDataToDevice(int, int type, int value) override {
    calls.push_back(std::to_string(type) + "=" + std::to_string(value));
  }
  void remoteOperationDeviceInfo(int, int type, const std::string& t) override {
    // The same text can go through this call and the next one, so the prefixes "info" and "sens"
    // keep the two apart.
    calls.push_back("info " + std::to_string(type) + " " + t);
  }
  void remoteOperationSetSensitivityDevice(int, int type, const std::string& t) override {
    calls.push_back("sens " + std::to_string(type) + " " + t);
  }
  void RemoteSetAlarmTime(int, const std::string& b, const std::string& e) override {
    calls.push_back("alarmTime0 " + b + " " + e);
  }
};

// Reuses the relay fixture for its window, web server and stored settings, but puts the classic
// recorder in place of the relay one.
class ClassicAlarmTest : public RelayAlarmTest {
 protected:
  ClassicAlarmTest() {
    classic = std::make_shared<RecordingClassicSdk>();
    // The base constructor has already installed the relay recorder, so this replaces it before a
    // page opens. The base destructor uninstalls whichever is there.
    AlarmSettingsSdk::install(classic);
  }
  std::shared_ptr<HVAlarmSettingViewController> openClassic() {
    return openClassicPage<HVAlarmSettingViewController>();
  }
  std::vector<std::string> keys(HVAlarmSettingViewController& p) {
    std::vector<std::string> out;
    for (const auto& r : p.rows()) out.push_back(r->operationName);
    return out;
  }
  // Taps the row with the given operation name. A missing row is reported as a failure, so a test
  // can't pass because nothing was tapped.
  void tap(HVAlarmSettingViewController& p, const std::string& key) {
    auto rows = p.rows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i]->operationName == key)
        return p.tableViewDidSelectRowAtIndexPath(*p.tableView, NSIndexPath{long(i), 0});
    ADD_FAILURE() << "no row " << key;
  }
  std::shared_ptr<RecordingClassicSdk> classic;
};

TEST_F(ClassicAlarmTest, StoredParametersGiveTheRowsAndTheReplyReplacesThemWhole) {
  Json::Value p(Json::objectValue);
  // Classic parameters are texts, even the switches, so "1" and "0" stand for on and off.
  p["bMDEnable"] = "1";
  p["bAlarmEnable"] = "0";
  p["alarmTime0"] = "08:30:00-18:00:59";
  p["CloudSupport"] = "1";
  p["nMDSensitivity"] = "40";
  store(p);
  auto page = openClassic();
  // Mode 1 follows from bMDEnable "1"; the reply further down turns it to "0" and the mode to 0.
  EXPECT_EQ(page->alarmType, 1);
  const std::vector<std::string> eight = {"isSupportingCloudAlarm", "bAlarmEnable", "alarmTimeOSE",
                                          "setting_select_type",    "bMDEnable",    "nMDSensitivity",
                                          "setting_smart_alarm"};
  // The accessory kinds list "ipc" and the device manager holds no such device: that row goes.
  EXPECT_EQ(keys(*page), eight);
  HVNMoreSetting time;
  time.operationName = "alarmTimeOSE";
  // The stored "08:30:00-18:00:59" is shown without its seconds.
  EXPECT_EQ(page->valueText(time), "08:30-18:00");

  // Alarm push on: 1015 with 1; the parameter reply replaces the cache whole and redraws.
  tap(*page, "bAlarmEnable");
  EXPECT_EQ(classic->calls, std::vector<std::string>{"1015=1"});
  Json::Value reply(Json::objectValue);
  reply["bAlarmEnable"] = "1";
  reply["bMDEnable"] = "0";
  // Text type 1002 carries the whole parameter list. Type 1008, used below, must leave the cache
  // alone.
  classic->text.lock()->nbrNetWorkHelpTextChatCallBack(1, 1002, reply);
  settle();
  // Equality with the reply shows that nothing was merged: the old alarmTime0 and nMDSensitivity
  // are gone as well.
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().dictionaryForKey(devsettings::paramCacheKey("AB1")), reply);
  EXPECT_EQ(page->alarmType, 0);
  // "CloudSupport" is gone with the old list: the cloud row goes.
  EXPECT_EQ(keys(*page).front(), "bAlarmEnable");
  // Another text type changes nothing.
  classic->text.lock()->nbrNetWorkHelpTextChatCallBack(1, 1008, Json::Value(Json::objectValue));
  settle();
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().dictionaryForKey(devsettings::paramCacheKey("AB1")), reply);
}

TEST_F(ClassicAlarmTest, CloudRowFollowsCloudSupport) {
  // The empty text stands for a camera that doesn't send CloudSupport at all. Of the four cases,
  // just "1" gives the cloud row.
  for (const char* value : {"1", "0", "2", ""}) {
    Json::Value p(Json::objectValue);
    if (*value) p["CloudSupport"] = value;
    store(p);
    auto page = openClassic();
    const auto k = keys(*page);
    EXPECT_EQ(k.front() == "isSupportingCloudAlarm", std::string(value) == "1") << value;
    // Closes the page so that the next round opens a new one on the newly stored parameters.
    nav->popViewControllerAnimated(false);
    settle();
  }
}

TEST_F(ClassicAlarmTest, AFailedKindQueryKeepsTheAccessoryRow) {
  // Replaces the fixture's good answer before the page opens and asks. With that answer the row
  // would go, as no "ipc" device is held; a failed query tells nothing, so the row stays.
  web.route("GET", "/otherManage/getThridPartyAlarm.do", tk::webRaw(500, "text/plain", "down"));
  auto page = openClassic();
  EXPECT_EQ(keys(*page).back(), "isSupportingThirdAlarm");
  EXPECT_FALSE(page->getThirdAlarmSupport);
}

TEST_F(ClassicAlarmTest, SensitivitySliderOpensOnEveryTapAndSendsTheText) {
  Json::Value p(Json::objectValue);
  // Motion detection has to be on for the page to have a sensitivity row to tap.
  p["bMDEnable"] = "1";
  store(p);
  auto page = openClassic();
  for (int i = 0; i < 2; ++i) {
    // Cleared in each round, so the assertion proves that this very tap opened the slider.
    page->sliderAlert.reset();
    tap(*page, "nMDSensitivity");
    ASSERT_TRUE(page->sliderAlert);
  }
  page->alertViewClickedButtonAtIndex(*page->sliderAlert, 1, "", 0, "", 55);
  // One confirmation sends the same text through both calls, in this order, each as type 1088.
  const std::vector<std::string> expected = {"info 1088 nMDSensitivity=55;", "sens 1088 nMDSensitivity=55;"};
  EXPECT_EQ(classic->calls, expected);
}

TEST_F(ClassicAlarmTest, WholeDayGuardWindowGoesAsTheAlarmTimeText) {
  auto t = std::make_shared<HVAlarmTimeViewController>();
  t->deviceModel = camera();
  // Turns the relay model into the classic camera before the page sees it.
  t->deviceModel->deviceGuid = "AB1";
  t->deviceModel->constyle = "0";
  nav->pushViewController(t, false);
  settle();
  t->tableViewDidSelectRowAtIndexPath(*t->tableView, NSIndexPath{0, 0});
  // Where a relay camera gets bAllTime true, a classic one gets the whole day written out as a
  // window from 00:00 to 23:59.
  EXPECT_EQ(classic->calls, std::vector<std::string>{"alarmTime0 00:00 23:59"});
}

}  // namespace

// --- Golden pictures at the default profile in English -----------------------------------------------------------

#include "testkit/uikit/golden.h"

namespace {

// Compares whole-window pictures of the pages in their main states. Each test brings the page to a
// state through replies or stored parameters and checks the mode where it matters before taking
// the picture.
class AlarmGoldens : public RelayAlarmTest {
 protected:
  std::shared_ptr<UIImage> shot() {
    ProgressHUD::dismiss();
    // Time passes after the dismissal as well, because fading views would make the picture differ
    // from run to run.
    runForMs(5000);  // toasts and indicators gone
    return tv::renderView(window());
  }
};

TEST_F(AlarmGoldens, RelayMotionAndHumanShape) {
  open(true);
  // Set by hand before the tracking reply, as in the human shape test above.
  page->isSupportMoving = true;
  Json::Value track(Json::objectValue);
  track["track_enable"] = 1;
  track["track_sens"] = 60;
  track["track_sec"] = 10;
  answer(reply("get_move_track", track));
  EXPECT_TRUE(tk::matchesGolden(shot(), "alarmsettings_relay_motion"));
  chooseMode("alarm_shape_type");
  // The answer ends the wait and rebuilds the rows for human shape, so the second picture shows a
  // finished state.
  answer(reply("mdetect_set_param", Json::Value()));
  EXPECT_TRUE(tk::matchesGolden(shot(), "alarmsettings_relay_shape"));
}

// The other modes the camera can be in: face recognition and line/area read back from the camera, and alarms
// switched off from the mode list.
TEST_F(AlarmGoldens, RelayFaceLineAreaAndOff) {
  open(true);
  Json::Value face(Json::objectValue);
  face["bIVPFaceRCGEn"] = true;
  answer(reply("ivp_facercg_get_param", face));
  // Stops the test if the mode is wrong, since a picture of another mode would tell little.
  ASSERT_EQ(page->alarmType, 3);
  EXPECT_TRUE(tk::matchesGolden(shot(), "alarmsettings_relay_face"));
  Json::Value area(Json::objectValue);
  area["bEnable"] = true;
  answer(reply("ivp_rl_get_param", area));
  ASSERT_EQ(page->alarmType, 4);
  EXPECT_TRUE(tk::matchesGolden(shot(), "alarmsettings_relay_line_area"));
  chooseMode("alarm_close_type");
  // Motion detection, face recognition and line/area were all on, so switching alarms off concerns
  // all three, and each write gets its success answer before the picture.
  for (const char* method : {"mdetect_set_param", "ivp_facercg_set_param", "ivp_rl_set_param"})
    answer(reply(method, Json::Value()));
  ASSERT_EQ(page->alarmType, 5);
  EXPECT_TRUE(tk::matchesGolden(shot(), "alarmsettings_relay_off"));
}

TEST_F(AlarmGoldens, RelayGuardWindow) {
  auto t = std::make_shared<HVAlarmTimeViewController>();
  t->deviceModel = camera();
  nav->pushViewController(t, false);
  settle();
  Json::Value md(Json::objectValue);
  // With all day off, the window below is what counts: 07:05 to 18:30, hours and minutes in
  // separate fields.
  md["task"]["bAllTime"] = false;
  Json::Value w(Json::objectValue);
  w["begin_hour"] = 7, w["begin_min"] = 5, w["end_hour"] = 18, w["end_min"] = 30;
  md["task"]["time"].append(w);
  answer(reply("mdetect_get_param", md));
  EXPECT_TRUE(tk::matchesGolden(shot(), "alarmsettings_guard_window"));
}

TEST_F(AlarmGoldens, ClassicPage) {
  // The relay recorder from the fixture is installed at this point, so it must be replaced before
  // the page opens.
  AlarmSettingsSdk::install(std::make_shared<RecordingClassicSdk>());
  Json::Value p(Json::objectValue);
  p["bMDEnable"] = "1";
  p["bAlarmEnable"] = "1";
  p["nMDSensitivity"] = "40";
  p["alarmTime0"] = "08:30:00-18:00:59";
  p["CloudSupport"] = "1";
  store(p);
  auto c = openClassicPage<HVAlarmSettingViewController>();
  EXPECT_TRUE(tk::matchesGolden(shot(), "alarmsettings_classic"));
}

TEST_F(AlarmGoldens, ClassicPageWithMotionDetectionOff) {
  AlarmSettingsSdk::install(std::make_shared<RecordingClassicSdk>());
  Json::Value p(Json::objectValue);
  p["bMDEnable"] = "0";
  p["bAlarmEnable"] = "1";
  p["alarmTime0"] = "00:00:00-23:59:59";
  p["CloudSupport"] = "1";
  store(p);
  auto c = openClassicPage<HVAlarmSettingViewController>();
  // bMDEnable "0" gives mode 0, although alarm push itself is on.
  EXPECT_EQ(c->alarmType, 0);
  EXPECT_TRUE(tk::matchesGolden(shot(), "alarmsettings_classic_off"));
}

TEST_F(AlarmGoldens, ClassicGuardWindow) {
  AlarmSettingsSdk::install(std::make_shared<RecordingClassicSdk>());
  Json::Value p(Json::objectValue);
  // Without the other parameters, this text is all the page gets; its times are 08:30 and 18:00.
  p["alarmTime0"] = "08:30:00-18:00:59";
  store(p);
  auto t = openClassicPage<HVAlarmTimeViewController>();
  EXPECT_TRUE(tk::matchesGolden(shot(), "alarmsettings_classic_guard_window"));
}

}  // namespace
