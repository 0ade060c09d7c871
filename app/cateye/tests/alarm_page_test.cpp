// The cat-eye alarm settings page: its rows by family, firmware and cache, the descriptions, the changes sent to
// both families with their answers and time-out, the PIR precondition and the account's alarm-push tip.
#include <map>
#include <utility>

#include "app/cateye/CatEyeKeys.h"
#include "app/cateye/HVCAlarmSettingViewController.h"
#include "app/cateye/tests/cateye_fixture.h"
#include "app/shell/HVDatabaseHelper.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace {

using namespace cattest;

// Opens the alarm page and drives it by calling its table, switch and alert callbacks directly,
// without touches. Rows are addressed by key because their positions change with family, cache and
// PIR state. The helpers act on the page opened last.
class AlarmPage : public CatEyeTest {
 protected:
  // The cache of a connect-library cat-eye with PIR on or off and every alarm key.
  static Json::Value allKeys(int pir) {
    Json::Value c(Json::objectValue);
    c["bAlarmType"] = "0";
    c["bPirEnable"] = pir;
    c["PirTime"] = 0;
    c["bMDetect"] = 0;
    c["bCoverEn"] = 0;
    c["nSceneMode"] = 1;
    c["bGsensorEnable"] = 1;
    c["bFriendAlarmEnable"] = 0;
    c["Version"] = "V2.3.5295";
    return c;
  }
  // Stores the cache before the page is created, so the page finds it while loading. A null cache
  // stores nothing and does not erase an earlier entry: a test that wants no cache needs a number
  // not used before.
  std::shared_ptr<HVCAlarmSettingViewController> open(const std::string& number, const std::string& constyle,
                                                      const Json::Value& cache = Json::Value()) {
    auto record = catEye(number, constyle);
    if (!cache.isNull()) cateye::storeParams(number, cache);
    page = std::make_shared<HVCAlarmSettingViewController>();
    page->deviceModel = record;
    page->selectLocalChannel = 1;
    push(page);
    return page;
  }
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    for (const auto& r : page->list) out.push_back(r->operationName);
    return out;
  }
  // Position of a key among the current rows, or -1 when it is absent. Callers pass the result on
  // unchecked, so the key has to be present unless its absence is what is tested.
  long row(const std::string& key) {
    auto k = keys();
    auto it = std::find(k.begin(), k.end(), key);
    return it == k.end() ? -1 : long(it - k.begin());
  }
  // Asks the page to build the row anew, so the texts come from its present state and not from a
  // cell already on screen. The result is null when the cell is of another type.
  std::shared_ptr<HVAlarmSettingCell> cell(const std::string& key) {
    return std::dynamic_pointer_cast<HVAlarmSettingCell>(
        page->tableViewCellForRowAtIndexPath(*page->tableView, NSIndexPath{row(key), 0}));
  }
  void tapRow(const std::string& key) {
    page->tableViewDidSelectRowAtIndexPath(*page->tableView, NSIndexPath{row(key), 0});
    runUntilIdle();
  }
  void flip(const std::string& key, bool on) {
    page->changeBtnStatus(on, NSIndexPath{row(key), 0});
    runUntilIdle();
  }
  // Confirms the alert with button 1 and the given entry of its list. A missing alert fails the
  // test, but the assertion returns from this helper alone and the caller runs on.
  void choose(long tag, int index) {
    auto alert = alertWithTag(tag);
    ASSERT_NE(alert, nullptr) << tag;
    page->alertViewClickedButtonAtIndex(*alert, 1, "", index, "", 0);
    runUntilIdle();
  }

  std::shared_ptr<HVCAlarmSettingViewController> page;
};

// With PIR off the rows for PirTime, bMDetect and bCoverEn are gone, although the cache holds
// their keys.
TEST_F(AlarmPage, TheRowsFollowTheFamilyTheCacheAndPirInduction) {
  const std::vector<std::string> pirOff = {"bAlarmType", "bPirEnable", "bGsensorEnable", "bFriendAlarmEnable"};
  open(kStream, "1", allKeys(0));
  EXPECT_EQ(keys(), pirOff);
  nav->popToRootViewControllerAnimated(false);
  auto c = allKeys(1);
  // A value of -1 hides the cover row even with PIR on, whereas the 0 from allKeys shows it
  // switched off.
  c["bCoverEn"] = -1;
  open(kStream, "1", c);
  EXPECT_EQ(keys(), (std::vector<std::string>{"bAlarmType", "bPirEnable", "PirTime", "bMDetect", "bGsensorEnable",
                                              "bFriendAlarmEnable"}));
  EXPECT_TRUE(page->list[1]->isOpen);
  EXPECT_EQ(page->list[3]->type, 2u) << "a choice row on style 1";
  nav->popToRootViewControllerAnimated(false);
  // No cache: nothing to show.
  open("C300001", "1");
  EXPECT_TRUE(keys().empty());
  nav->popToRootViewControllerAnimated(false);
  // Classic cat-eyes: five rows at once, read with 1043; the motion row is a switch on style "0" only.
  open(kClassic, "0");
  EXPECT_EQ(keys(), (std::vector<std::string>{"bAlarmType", "bPirEnable", "bMDetect", "nSceneMode", "bGsensorEnable"}));
  EXPECT_EQ(page->list[2]->type, 4u);
  EXPECT_EQ(page->list[2]->itemName, NSLocalizedString("move_zhence"));
  EXPECT_EQ(sdk->count("cat 1 1043"), 1);
  // No reply has been delivered yet: the classic rows appear while their values are still being
  // read.
  EXPECT_TRUE(hudShows());
  nav->popToRootViewControllerAnimated(false);
  open("C200007", "2");
  EXPECT_EQ(page->list[2]->type, 2u);
  EXPECT_EQ(page->list[2]->itemName, NSLocalizedString("PirMode"));
}

TEST_F(AlarmPage, TheFirmwareVersionDecidesTheImmediatelyChoice) {
  struct Case {
    const char* version;
    bool four;
  };
  // 5295 and 5294 pin the boundary. V2.4.0 passes because its higher middle number outweighs the
  // lower last one. V3.1, with just two numbers, is refused although V3.0.1 passes.
  for (const Case& c : {Case{"V2.3.5295", true}, Case{"V2.3.5294", false}, Case{"V3.1", false}, Case{"V2.4.0", true},
                        Case{"V3.0.1", true}, Case{"V", false}, Case{"", false}})
    EXPECT_EQ(HVCAlarmSettingViewController::versionSupportsImmediately(c.version), c.four) << c.version;
  auto cache = allKeys(1);
  cache["Version"] = "V2.3.5295";
  // The stored value is not the list index: 3 is shown by entry 0, and 0 by entry 1.
  cache["PirTime"] = 3;
  open(kStream, "1", cache);
  ASSERT_EQ(page->modelHongwaiValue.size(), 4u);
  EXPECT_EQ(page->modelHongwaiValue[0], NSLocalizedString("Immediately"));
  EXPECT_EQ(cell("PirTime")->desLabelTitle->text(), NSLocalizedString("Immediately"));
  // "Immediately" (index 0) sends 3; after the success the cache holds "3".
  cateye::updateParam(kStream, "PirTime", 0);
  // The cache was changed behind the open page, so its own copy has to be refreshed by hand before
  // the row is built again.
  page->streamDict = cateye::cachedParams(kStream);
  cell("PirTime");
  tapRow("PirTime");
  ASSERT_NE(alertWithTag(103), nullptr);
  EXPECT_EQ(alertWithTag(103)->tableViewIndex(), 1) << "the 5-second entry";
  choose(103, 0);
  EXPECT_EQ(sdk->count("send 1 1064 3"), 1);
  // The second argument is the outcome: 1 for success here, 0 for failure in the last behaviour
  // test.
  sdk->result(1064, 1);
  runUntilIdle();
  EXPECT_EQ(cateye::cachedParams(kStream)["PirTime"].asString(), "3");
  EXPECT_EQ(cell("PirTime")->desLabelTitle->text(), NSLocalizedString("Immediately"));
  nav->popToRootViewControllerAnimated(false);
  // With the older version the list has three entries, so a stored 3 must give an empty text and
  // not an index outside the list.
  cache["Version"] = "V2.3.5294";
  open(kStream, "1", cache);
  EXPECT_EQ(page->modelHongwaiValue.size(), 3u);
  EXPECT_EQ(cell("PirTime")->desLabelTitle->text(), "") << "3 has no entry among three";
}

TEST_F(AlarmPage, AlarmTypeConfirmsSendOnlyAChangeOnStyleOneAndAlwaysOnClassicCatEyes) {
  open(kStream, "1", allKeys(1));
  EXPECT_EQ(cell("bAlarmType")->desLabelTitle->text(), NSLocalizedString("photo"));
  tapRow("bAlarmType");
  // Entry 0 is already the cached value, so confirming it sends nothing and starts no spinner.
  choose(101, 0);
  EXPECT_EQ(sdk->count("send 1 1008 0"), 0);
  EXPECT_FALSE(hudShows());
  tapRow("bAlarmType");
  choose(101, 1);
  EXPECT_EQ(sdk->count("send 1 1008 1"), 1);
  sdk->result(1008, 1);
  runUntilIdle();
  EXPECT_EQ(cateye::cachedParams(kStream)["bAlarmType"].asString(), "1");
  EXPECT_EQ(hudText(), NSLocalizedString("settingSuccess"));
  nav->popToRootViewControllerAnimated(false);
  open(kClassic, "0");
  Json::Value info(Json::objectValue);
  info["bAlarmType"] = "1";
  // Makes 1 the current value, so that choosing entry 1 below is a confirm without a change.
  sdk->text(1040, info);
  runUntilIdle();
  tapRow("bAlarmType");
  choose(101, 1);
  EXPECT_EQ(sdk->count("cat 1 1044 bAlarmType=1"), 1) << "sent also when unchanged";
}

TEST_F(AlarmPage, SwitchesSendByFamilyAndAnUnansweredChangeEndsOnTheTwelfthTick) {
  open(kStream, "1", allKeys(1));
  flip("bFriendAlarmEnable", true);
  EXPECT_EQ(sdk->count("send 1 1045 1"), 1) << "friend alarm on a connect-library cat-eye";
  EXPECT_TRUE(hudShows());
  // The two waits bracket the limit: the spinner is still up at 10.9 s and gone by 11.2 s. One
  // tick a second, the first at once, puts the twelfth at 11 s.
  runForMs(10900);
  EXPECT_TRUE(hudShows());
  runForMs(300);
  EXPECT_FALSE(hudShows()) << "the spinner goes about 11 s after the change";
  EXPECT_EQ(sdk->textData.lock(), nullptr) << "and the page stops listening";
  nav->popToRootViewControllerAnimated(false);
  open(kClassic, "0");
  for (const char* key : {"bPirEnable", "bGsensorEnable"}) flip(key, true);
  // Command numbers differ by family: 1045 switches PIR here, but the friend alarm on the
  // connect-library cat-eye above.
  EXPECT_EQ(sdk->count("cat 1 1045 bPirEnable=1"), 1);
  EXPECT_EQ(sdk->count("cat 1 1046 bGsensorEnable=1"), 1);
  // A classic change ends with the first text-chat reply.
  sdk->text(1040, Json::Value(Json::objectValue));
  runUntilIdle();
  EXPECT_FALSE(hudShows());
  EXPECT_EQ(page->timer, nullptr);
}

TEST_F(AlarmPage, PirOffKeepsCoverAndMotionBackAndTurningItOffRebuildsTheRows) {
  auto c = allKeys(1);
  open(kStream, "1", c);
  flip("bPirEnable", false);
  EXPECT_EQ(sdk->count("send 1 1009 0"), 1);
  sdk->result(1009, 1);
  runUntilIdle();
  EXPECT_EQ(keys(), (std::vector<std::string>{"bAlarmType", "bPirEnable", "bGsensorEnable", "bFriendAlarmEnable"}));
  nav->popToRootViewControllerAnimated(false);
  // PIR turned off meanwhile (the cache as another page left it): the cover alarm refuses.
  open(kStream, "1", allKeys(1));
  // Changes the page's copy alone, so the cover row is still listed while the check behind its
  // switch finds PIR off.
  page->streamDict["bPirEnable"] = 0;
  // Forgets the commands sent so far, so the counts below see just this refusal.
  sdk->clear();
  flip("bCoverEn", true);
  EXPECT_TRUE(toasted("plaease_open_personAlarm_first"));
  EXPECT_FALSE(page->list[size_t(row("bCoverEn"))]->isOpen) << "the switch returns to off";
  EXPECT_EQ(sdk->count("send 1 1066 1"), 0);
  nav->popToRootViewControllerAnimated(false);
  // Classic: the motion row's tap with PIR off in the smart information.
  open(kClassic, "0");
  Json::Value info(Json::objectValue);
  info["bPirEnable"] = "0";
  info["bMDetect"] = "1";
  sdk->text(1040, info);
  runUntilIdle();
  sdk->clear();
  tapRow("bMDetect");
  // Motion was on, so an accepted tap would have sent 0.
  EXPECT_EQ(sdk->count("cat 1 1047 bMDetect=0"), 0);
  EXPECT_TRUE(page->list[size_t(row("bMDetect"))]->isOpen) << "the switch stays as it was";
}

TEST_F(AlarmPage, TurningPirOnWithThePushOffOffersTheAccountsAlarmPushAndStoresTheConfirmedResult) {
  NSUserDefaults::standardUserDefaults().setObject("demo", cateye::kUser);
  // The account needs a record with push off before PIR is turned on; that state is what brings up
  // the tip.
  HVDatabaseHelper::sqliteEngine().addRecordToUserInfoTable("demo");
  HVDatabaseHelper::sqliteEngine().setUserInfo("demo", "push", "0");
  open(kStream, "1", allKeys(0));
  flip("bPirEnable", true);
  EXPECT_EQ(sdk->count("send 1 1009 1"), 1) << "sent whatever the tip's answer";
  auto tip = alertWithTag(105);
  ASSERT_NE(tip, nullptr);
  page->alertViewClickedButtonAtIndex(*tip, 1, "", 0, "", 0);
  runUntilIdle();
  EXPECT_EQ(account->count("alarm push on"), 1);
  // The codes run the other way from the device results: here 1 is a refusal and 0 is success. The
  // stored push value changes on 0 alone.
  account->pushSwitch.lock()->pushSDKCallBack(1);
  runUntilIdle();
  EXPECT_EQ(HVDatabaseHelper::sqliteEngine().queryRecords("push", "demo").value_or(""), "0") << "refused";
  EXPECT_TRUE(toasted("error_streamCat"));
  account->pushSwitch.lock()->pushSDKCallBack(0);
  runUntilIdle();
  EXPECT_EQ(HVDatabaseHelper::sqliteEngine().queryRecords("push", "demo").value_or(""), "1");
}

TEST_F(AlarmPage, AnAnswerOfAnotherTypeOnlyRefreshesAndAFailureKeepsTheCache) {
  open(kStream, "1", allKeys(1));
  flip("bGsensorEnable", false);
  sdk->result(0, 1);
  runUntilIdle();
  EXPECT_TRUE(hudShows()) << "an answer of another type leaves the spinner";
  EXPECT_EQ(page->timer, nullptr);
  // The answer matches the change but reports failure, so the cache keeps 1 although off was asked
  // for.
  sdk->result(1010, 0);
  runUntilIdle();
  EXPECT_TRUE(toasted("error_streamCat"));
  EXPECT_EQ(cateye::cachedParams(kStream)["bGsensorEnable"].asInt(), 1);
}

// Every row's explanation stays one line beside the longest value its row can show (or its switch), in every
// table and on both families: a wrapped one leaves its last word alone under the rest.
TEST_F(AlarmPage, EveryRowsExplanationIsOneLineBesideItsValue) {
  for (const char* language : {"en", "zh-Hans", "zh-Hant"}) {
    // Set before the page opens, so its titles and value lists are made in this language.
    foundation().usePhoneLanguage(language);
    for (const auto& [number, style] : {std::pair<const char*, const char*>{kStream, "1"}, {kClassic, "0"}}) {
      open(number, style, allKeys(1));
      // The texts that each choice row can show; a row without an entry is measured once, as it
      // stands.
      const std::map<std::string, std::vector<std::string>> values = {{"bAlarmType", page->alertArray},
                                                                      {"PirTime", page->modelHongwaiValue},
                                                                      {"bMDetect", page->MArray},
                                                                      {"nSceneMode", page->modelTypeArray}};
      for (const auto& r : page->list) {
        auto c = cell(r->operationName);
        ASSERT_TRUE(c && c->labelInfo) << r->operationName;
        if (c->labelInfo->text().empty()) continue;
        // A width of 10000 keeps the text from wrapping, which gives the height of one line. The
        // extra 0.5 absorbs rounding: a 17-point line allows 17.5, and two lines would need 34.
        const double oneLine = c->labelInfo->sizeThatFits(CGSizeMake(10000, 1000)).height + 0.5;
        const auto shown = values.find(r->operationName);
        // The motion row has an entry in the map but is a switch on the classic cat-eye, so it is
        // measured beside its switch.
        if (shown == values.end() || c->switchBtn) {
          EXPECT_LE(c->labelInfo->frame().size.height, oneLine) << language << " " << c->labelInfo->text();
          continue;
        }
        for (const std::string& value : shown->second) {
          // The value shares the row with the explanation, so the height is checked again after
          // each text and not just for the first.
          c->setValueText(value);
          EXPECT_LE(c->labelInfo->frame().size.height, oneLine)
              << language << " " << c->labelInfo->text() << " beside " << value;
        }
      }
      nav->popToRootViewControllerAnimated(false);
      runUntilIdle();
    }
  }
}

TEST_F(AlarmPage, TheAlarmPageInEnglish) {
  open(kStream, "1", allKeys(1));
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cateye_alarm"));
}

}  // namespace
