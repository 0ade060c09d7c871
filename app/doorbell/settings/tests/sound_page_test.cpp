// The sound and picture page on the virtual clock, with the service on loopback and the bell's side recorded: a
// change writes the whole record first and reaches the bell only while it is connected; the bell's answer, a
// sleeping bell, a failed write, a refusal and silence each end the change their own way.
#include <gtest/gtest.h>

#include "app/doorbell/settings/BellSetTableViewController.h"
#include "app/doorbell/settings/tests/bellsettings_fixture.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/bundle.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace bellsettest {
namespace {

class SoundPage : public BellSettingsTest {
 protected:
  std::shared_ptr<BellSetTableViewController> open(const BellConfigPtr& rec, int channel = 1) {
    auto page = std::make_shared<BellSetTableViewController>();
    page->paramMuDic = rec;
    page->deviceModel = bell;
    page->selectLocalChannel = channel;
    show(page);
    return page;
  }
  // Opens the ring-tone list and confirms position `choice`.
  void chooseRing(const std::shared_ptr<BellSetTableViewController>& page, int choice) {
    page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{0, 0});
    ASSERT_TRUE(page->commonAlert);
    page->alertViewClickedButtonAtIndex(*page->commonAlert, 1, "", choice, "", 0);
    runUntilIdle();
  }
  std::string ringText(const std::shared_ptr<BellSetTableViewController>& page) {
    return page->arrayList()[0]->detailText;
  }
};

TEST_F(SoundPage, AVolumeOutsideZeroToAHundredPerCentShowsNoValue) {
  for (const auto& [volume, shown] :
       std::initializer_list<std::pair<Json::Value, const char*>>{{Json::Value(1e12), ""},
                                                                  {Json::Value(-5), ""},
                                                                  {Json::Value("101"), ""},
                                                                  {Json::Value(100), "100%"},
                                                                  {Json::Value("0"), "0%"}}) {
    SCOPED_TRACE(shown);
    Json::Value v = serviceRecord();
    v["nBellVolume"] = volume;
    auto page = open(record(v));
    EXPECT_EQ(page->arrayList()[1]->detailText, shown);
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
}

TEST_F(SoundPage, ConfirmingARingToneWritesTheWholeRecordThenTellsTheBellAndTakesItsAnswer) {
  setConnected(true);
  auto rec = record(serviceRecord());
  auto page = open(rec);
  EXPECT_EQ(ringText(page), NSLocalizedString("bell_ding"));
  tapText("bell_bells_selected");
  tapText("bell_ding_ling");
  tapText("confirm");
  ASSERT_TRUE(waitForCalls("send", 1));
  const auto w = writes();
  ASSERT_EQ(w.size(), 1u);
  const Query expected = {{"nBellRing", "2"},   {"nBellVolume", "60"}, {"bDismantleAlarmEnable", "0"},
                          {"bEnableWdr", "0"},  {"nLedPattern", "3"},  {"sid", "sid-1"},
                          {"deviceGuid", kBell}};
  EXPECT_EQ(w[0], expected);
  EXPECT_EQ(facade->calls("send"), std::vector<std::string>{"send 1 1084 2"});
  // The bell decides: until it answers the row and the record keep the old tone.
  EXPECT_TRUE(hudShowing("Operation_setting"));
  EXPECT_EQ(ringText(page), NSLocalizedString("bell_ding"));
  EXPECT_EQ(rec->values["nBellRing"].asInt(), 1);
  reply(1084, 1);
  EXPECT_EQ(ringText(page), NSLocalizedString("bell_ding_ling"));
  EXPECT_EQ(rec->values["nBellRing"].asInt(), 2);
  EXPECT_TRUE(hudGone());
  // The record is the opener's own: the next page opened with it shows the new tone.
  auto next = std::make_shared<BellSetTableViewController>();
  next->paramMuDic = rec;
  EXPECT_EQ(ringText(next), NSLocalizedString("bell_ding_ling"));
}

TEST_F(SoundPage, ASleepingBellAFailedWriteAndARefusalEachEndTheChange) {
  struct Case {
    const char* name;
    bool connected, webFails;
    int deviceResult;  // -1: the bell is not asked
    const char* toast;
    int recordAfter;
    size_t sends, writes;
  };
  const Case cases[] = {
      {"asleep", false, false, -1, "bell_outLion_effect", 2, 0, 1},
      {"web failure", true, true, -1, "error_streamCat", 1, 0, 1},
      // The service took the new tone before the bell refused it: it gets the old one back.
      {"refused", true, false, 0, "error_streamCat", 1, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setConnected(c.connected);
    failWrites = c.webFails;
    auto rec = record(serviceRecord());
    auto page = open(rec);
    facade->clear();
    const size_t before = writes().size();
    chooseRing(page, 2);
    ASSERT_TRUE(waitForWrites(before + 1));
    if (c.deviceResult >= 0) {
      ASSERT_TRUE(waitForCalls("send", 1));
      reply(1084, c.deviceResult);
    } else {
      ASSERT_TRUE(runUntil([&] { return hudGone(); }));
    }
    ASSERT_TRUE(waitForWrites(before + c.writes));
    runForMs(100);
    EXPECT_TRUE(shows(c.toast));
    EXPECT_EQ(facade->calls("send").size(), c.sends);
    EXPECT_EQ(rec->values["nBellRing"].asInt(), c.recordAfter);
    EXPECT_EQ(writes().size(), before + c.writes);
    if (c.writes == 2) {
      EXPECT_EQ(writes().back().at("nBellRing"), "1");
      EXPECT_EQ(writes().back().at("nLedPattern"), "3");
    }
    EXPECT_EQ(ringText(page), NSLocalizedString(c.recordAfter == 2 ? "bell_ding_ling" : "bell_ding"));
    EXPECT_TRUE(hudGone());
    nav->popToRootViewControllerAnimated(false);
    runForMs(4000);  // the toast goes
  }
}

TEST_F(SoundPage, WithoutAnAnswerThePanelGoesSilentlyElevenSecondsAfterTheChangeBegan) {
  setConnected(true);
  auto rec = record(serviceRecord());
  auto page = open(rec);
  const int64_t start = foundation().clock().nowUs();
  chooseRing(page, 3);
  ASSERT_TRUE(waitForCalls("send", 1));
  ASSERT_LT(foundation().clock().nowUs() - start, 5000000);
  reply(1085, 1);  // another operation's answer does not end the wait
  runForMs((start + 10900000 - foundation().clock().nowUs()) / 1000);
  EXPECT_TRUE(hudShowing("Operation_setting"));
  runForMs(200);
  EXPECT_TRUE(hudGone());
  EXPECT_FALSE(shows("error_streamCat"));
  EXPECT_EQ(rec->values["nBellRing"].asInt(), 1);
  // This page keeps listening: an answer of the change's kind that comes late is still taken.
  reply(1084, 1);
  EXPECT_EQ(rec->values["nBellRing"].asInt(), 3);
}

TEST_F(SoundPage, SwitchesSendTheOppositeOfTheRecordOnChannelOneWhateverTheyReport) {
  setConnected(true);
  Json::Value values = serviceRecord();
  values["bAutoUpdate"] = true;
  auto rec = record(values);
  auto page = open(rec, 3);
  page->changeBtnStatus(false, NSIndexPath{0, 3});  // WDR off in the record: on, whatever the switch says
  ASSERT_TRUE(waitForCalls("send", 1));
  reply(1067, 1);
  EXPECT_TRUE(rec->values["bEnableWdr"].isBool());
  EXPECT_TRUE(rec->values["bEnableWdr"].asBool());
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{0, 5});  // a tap on the row does the same
  ASSERT_TRUE(waitForCalls("send", 2));
  reply(1099, 1);
  chooseRing(page, 4);
  ASSERT_TRUE(waitForCalls("send", 3));
  EXPECT_EQ(facade->calls("send"), (std::vector<std::string>{"send 1 1067 1", "send 1 1099 0", "send 3 1084 4"}));
  EXPECT_EQ(writes()[1].at("bAutoUpdate"), "0");
  EXPECT_EQ(writes()[1].at("bEnableWdr"), "1");  // what the first change stored travels with the next
}

TEST_F(SoundPage, NothingIsWrittenBeforeTheRecordArrivesAndTheRowsFollowItWhenItDoes) {
  setConnected(true);
  auto rec = std::make_shared<BellConfigRecord>();  // the root's, still empty
  auto page = open(rec);
  EXPECT_EQ(ringText(page), NSLocalizedString("bell_silence"));
  chooseRing(page, 2);
  EXPECT_TRUE(shows("holdon_please"));
  runForMs(500);
  EXPECT_TRUE(writes().empty());
  EXPECT_TRUE(facade->calls("send").empty());
  rec->values = serviceRecord();
  rec->loaded = true;
  page->recordArrived();
  EXPECT_EQ(ringText(page), NSLocalizedString("bell_ding"));
  EXPECT_EQ(page->arrayList()[1]->detailText, "60%");
}

TEST_F(SoundPage, APageThatLeftWhileWaitingDisturbsNoOtherAndLeavesTheServiceAsTheBellIs) {
  setConnected(true);
  writeDelayMs = 300;
  auto rec = record(serviceRecord());
  {
    auto page = open(rec);
    chooseRing(page, 2);
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
  // Another screen takes the receiver and shows its own busy panel.
  auto other = std::make_shared<BellSetTableViewController>();
  other->paramMuDic = rec;
  show(other);
  ProgressHUD::show(NSLocalizedString("device_connecting"), false);
  ASSERT_TRUE(waitForWrites(2));
  runForMs(12000);
  // The bell was never told: the service got the old tone back, and the record kept it.
  EXPECT_TRUE(facade->calls("send").empty());
  EXPECT_EQ(writes()[1].at("nBellRing"), "1");
  EXPECT_EQ(rec->values["nBellRing"].asInt(), 1);
  EXPECT_EQ(facade->receiver().get(), static_cast<nbrNetWorkHelpTextDataDelegate*>(other.get()));
  EXPECT_TRUE(hudShowing("device_connecting"));
}

TEST_F(SoundPage, Golden) {
  Json::Value values = serviceRecord();
  values["nBellRing"] = 2;
  values["bAutoUpdate"] = 1;
  open(record(values));
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "bell_settings_sound"));
}

}  // namespace
}  // namespace bellsettest
