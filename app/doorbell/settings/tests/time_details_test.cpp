// The time and language page (the zone from the shared list, the pickers) and the details page (the five reads,
// the quality words and battery pictures, the cache entry the answers build).
#include <gtest/gtest.h>

#include "app/doorbell/settings/BellDeviceDetailViewController.h"
#include "app/doorbell/settings/BellSettingsKeys.h"
#include "app/doorbell/settings/BellTimeViewController.h"
#include "app/doorbell/settings/tests/bellsettings_fixture.h"
#include "app/screens/Screens.h"
#include "app/shell/ShellUiPortImpl.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"

namespace bellsettest {
namespace {

// The page and its record are kept as members because chooseZone drives the page by hand and the
// tests read the record after each answer. The destructor takes the screens out of the registry
// again, so a later test starts without them.
class TimePage : public BellSettingsTest {
 protected:
  // The zone list is the device time pages' own: the programs' registry opens it by class name.
  TimePage() : ui(std::make_shared<ShellUiPortImpl>()) {
    registerScreens(*ui);
    // Copied by value, since the next statement replaces the delegate it comes from; the new one
    // keeps the fixture's settings and gains the registry.
    const ShellSettings settings = app->settings();
    app = std::make_shared<AppDelegate>(std::make_shared<AccountFacadePort>(), nullptr, ui, nullptr, settings);
    AppDelegate::setShared(app);
  }
  ~TimePage() override { unregisterScreens(); }

  std::shared_ptr<BellTimeViewController> open(const Json::Value& values) {
    // The page gets this same shared record, so what an accepted answer stores can be read from
    // rec without asking the page.
    rec = record(values);
    page = std::make_shared<BellTimeViewController>();
    page->paramMuDic = rec;
    page->deviceModel = bell;
    show(page);
    return page;
  }
  // Opens the zone list from the page and chooses its entry `i`.
  void chooseZone(long i) {
    // Row 1 is the zone row, the one the tests read as arrayList()[1].
    page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{0, 1});
    runUntilIdle();
    auto list = nav->topViewController();
    ASSERT_EQ(shellScreenName(list), "HVTimeZoneViewController");
    auto tables = tk::findAll<UITableView>(list->view());
    ASSERT_EQ(tables.size(), 1u);
    // The table holds its delegate weakly, so it is locked before use. Choosing through the
    // delegate needs no knowledge of the list's own class. A failed ASSERT in here leaves only
    // this helper; the test itself goes on.
    auto choose = tables.front()->delegate.lock();
    ASSERT_TRUE(choose);
    choose->tableViewDidSelectRowAtIndexPath(*tables.front(), NSIndexPath{1, i});
    runUntilIdle();
  }
  std::shared_ptr<ShellUiPortImpl> ui;
  BellConfigPtr rec;
  std::shared_ptr<BellTimeViewController> page;
};

TEST_F(TimePage, ZoneEntryFourWritesEightAndTheBellsAnswerShowsIt) {
  setConnected(true);
  open(serviceRecord());
  // A record without a zone shows UTC.
  EXPECT_EQ(page->arrayList()[1]->detailText, NSLocalizedString("HomeTimeZone_13"));
  // Three numbers are at work: entry 4 counts from zero, its text is HomeTimeZone_5, and the value
  // written and sent is 8. A mix-up of position and value would show in the write, the send or the
  // row.
  chooseZone(4);
  ASSERT_TRUE(waitForCalls("send", 1));
  EXPECT_EQ(writes().at(0).at("nTimeZone"), "8");
  // A key the page never touches travels along, because a change writes the whole record and not
  // just the changed key.
  EXPECT_EQ(writes().at(0).at("nLedPattern"), "3");
  EXPECT_EQ(facade->calls("send"), std::vector<std::string>{"send 1 1037 8"});
  // The choice has closed the list by itself, and this page is in front again while the bell's
  // answer is still due.
  EXPECT_EQ(nav->topViewController(), page);
  reply(1037, 1);
  EXPECT_EQ(rec->values["nTimeZone"].asInt(), 8);
  EXPECT_EQ(page->arrayList()[1]->detailText, NSLocalizedString("HomeTimeZone_5"));
  // The zone already set again: nothing is shown or written.
  chooseZone(4);
  // A write that must not happen cannot be waited for, so the clock runs on long enough for one to
  // show; the count stays at the first change's one.
  runForMs(300);
  EXPECT_EQ(writes().size(), 1u);
  EXPECT_TRUE(hudGone());
}

TEST_F(TimePage, TheFormatPickerWritesItsChoiceAndARefusalLeavesTheServiceAsTheBellIs) {
  setConnected(true);
  Json::Value v = serviceRecord();
  v["nTimeFormat"] = 1;
  v["nLanguage"] = 1;
  open(v);
  EXPECT_EQ(page->arrayList()[0]->detailText, "YYYY-MM-DD");
  EXPECT_EQ(page->arrayList()[2]->detailText, NSLocalizedString("bell_en"));
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{0, 2});
  EXPECT_EQ(page->commonAlert->tableViewIndex(), 1);  // the record's language is marked
  // Both pickers are reached through commonAlert, so the language one is closed before the format
  // one takes its place.
  page->commonAlert->hide();
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{0, 0});
  // Button 1 confirms and 2 is the chosen position, which goes out unchanged as the value 2.
  page->alertViewClickedButtonAtIndex(*page->commonAlert, 1, "", 2, "", 0);
  ASSERT_TRUE(waitForCalls("send", 1));
  EXPECT_EQ(facade->calls("send"), std::vector<std::string>{"send 1 1038 2"});
  reply(1038, 0);
  // The service took format 2 before the bell was asked, so the refusal causes a second write that
  // puts 1 back. The record never held 2, as it changes only on an accepted answer.
  ASSERT_TRUE(waitForWrites(2));
  EXPECT_EQ(writes()[0].at("nTimeFormat"), "2");
  EXPECT_EQ(writes()[1].at("nTimeFormat"), "1");
  EXPECT_EQ(rec->values["nTimeFormat"].asInt(), 1);
  EXPECT_TRUE(shows("error_streamCat"));
}

TEST_F(TimePage, Golden) {
  Json::Value v = serviceRecord();
  v["nTimeZone"] = 8;
  v["nTimeFormat"] = 2;
  open(v);
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "bell_settings_time"));
}

class DetailsPage : public BellSettingsTest {
 protected:
  std::shared_ptr<BellDeviceDetailViewController> open() {
    page = std::make_shared<BellDeviceDetailViewController>();
    page->deviceModel = bell;
    show(page);
    return page;
  }
  // Reads the stored entry itself, so a test can tell what was saved from what the rows show.
  Json::Value cache() {
    return NSUserDefaults::standardUserDefaults().dictionaryForKey(bellset::bellDeviceInfoKey(kBell));
  }
  std::shared_ptr<BellDeviceDetailViewController> page;
};

TEST_F(DetailsPage, FiveReadsGoOutInOrderAndTheAnswersBuildTheCache) {
  Json::Value cached(Json::objectValue);
  cached["nBatteryVal"] = 80;
  cached["IP"] = "10.0.0.2";
  cached["nNetQuality"] = 55;
  // Stored before the page opens, because the rows show the cached values ahead of the first
  // answer: quality 55 lies between 41 and 70 and reads as the middle word.
  NSUserDefaults::standardUserDefaults().setObject(cached, bellset::bellDeviceInfoKey(kBell));
  open();
  ASSERT_TRUE(waitForCalls("send", 5));
  EXPECT_EQ(facade->calls("send"), (std::vector<std::string>{"send 1 1094 0", "send 1 1043 0", "send 1 1095 0",
                                                             "send 1 1096 0", "send 1 1097 0"}));
  const auto& rows = page->arrayList();
  EXPECT_EQ(rows[1]->detailText, kBell);
  EXPECT_EQ(rows[2]->detailText, "10.0.0.2");
  EXPECT_EQ(rows[3]->detailText, NSLocalizedString("bell_middle"));
  // The cache entry has no version and nothing has answered yet, so this row depends on neither.
  EXPECT_EQ(page->secondArrayList()[0]->detailText, "V2.1.0");
  // The first answer starts a fresh entry: the seeded address and quality are gone from the cache,
  // although the address row goes on showing its old value.
  reply(1094, 1, 42);
  Json::Value expected(Json::objectValue);
  expected["nBatteryVal"] = 42;
  EXPECT_EQ(cache(), expected);  // only what the bell has told
  reply(1043, 0, "10.0.0.9");    // refused: the row keeps its value, the others still come
  EXPECT_EQ(rows[2]->detailText, "10.0.0.2");
  EXPECT_TRUE(shows("error_streamCat"));
  reply(1043, 1, Json::Value(Json::objectValue));  // not a value: refused too
  EXPECT_EQ(rows[2]->detailText, "10.0.0.2");
  reply(1095, 1, 71);
  reply(1096, 1, "192.168.1.1");
  reply(1097, 1, "1280x720");
  EXPECT_EQ(rows[3]->detailText, NSLocalizedString("bell_high"));
  EXPECT_EQ(rows[4]->detailText, "192.168.1.1");
  // The address is missing because both of its answers were refused. JsonCpp returns member names
  // sorted, so the order here says nothing about the order of the answers.
  EXPECT_EQ(cache().getMemberNames(),
            (std::vector<std::string>{"CloudRecResolution", "GateWay", "nBatteryVal", "nNetQuality"}));
}

TEST_F(DetailsPage, PercentagesOutsideZeroToAHundredReadAsMissingOnes) {
  Json::Value cached(Json::objectValue);
  // Far beyond a 32-bit integer, so the range has to be checked before the number is narrowed. A
  // quality of 1000 would pass a plain "above 70" test as high; it must read as low, like a
  // missing one.
  cached["nBatteryVal"] = 1e12;
  cached["nNetQuality"] = 1000;
  NSUserDefaults::standardUserDefaults().setObject(cached, bellset::bellDeviceInfoKey(kBell));
  open();
  ASSERT_TRUE(waitForCalls("send", 5));
  const auto& rows = page->arrayList();
  EXPECT_EQ(rows[0]->detailText, "");
  EXPECT_EQ(rows[3]->detailText, NSLocalizedString("bell_low"));
  // The largest unsigned 64-bit number does not fit a signed one, and a careless conversion could
  // make it -1 or fail.
  reply(1094, 1, Json::Value(Json::UInt64(18446744073709551615ull)));
  EXPECT_EQ(rows[0]->detailText, "");
  reply(1095, 1, -5);
  EXPECT_EQ(rows[3]->detailText, NSLocalizedString("bell_low"));
  // A number sent as text counts as well, and a good answer replaces the blank that the bad ones
  // left.
  reply(1094, 1, "64");
  reply(1095, 1, 71);
  EXPECT_EQ(rows[0]->detailText, "64");
  EXPECT_EQ(rows[3]->detailText, NSLocalizedString("bell_high"));
}

TEST(DetailsWords, QualityAndBatteryByTheirBounds) {
  // Each pair of neighbours stands on both sides of a bound: low up to 40, middle from 41 to 70,
  // high from 71.
  const std::pair<long, const char*> quality[] = {
      {0, "bell_low"}, {40, "bell_low"}, {41, "bell_middle"}, {70, "bell_middle"}, {71, "bell_high"}};
  for (const auto& [q, key] : quality)
    EXPECT_EQ(BellDeviceDetailViewController::qualityWord(q), NSLocalizedString(key)) << q;
  // Levels go up to the next quarter, so 26 takes the 50 picture; only 10 and below have a picture
  // of their own.
  const std::pair<long, const char*> battery[] = {{10, "10"}, {11, "25"}, {25, "25"}, {26, "50"},
                                                  {50, "50"}, {51, "75"}, {75, "75"}, {76, "100"}};
  for (const auto& [level, picture] : battery)
    EXPECT_EQ(BellDeviceDetailViewController::batteryImageName(level), std::string("batteryM-") + picture + "%")
        << level;
}

TEST_F(DetailsPage, Golden) {
  Json::Value cached(Json::objectValue);
  // Text on purpose, so the picture also covers a battery level stored as a string. No answer is
  // sent, and the rows are drawn from the cache alone.
  cached["nBatteryVal"] = "60";
  cached["IP"] = "192.168.1.23";
  cached["nNetQuality"] = 80;
  cached["GateWay"] = "192.168.1.1";
  cached["CloudRecResolution"] = "1280x720";
  NSUserDefaults::standardUserDefaults().setObject(cached, bellset::bellDeviceInfoKey(kBell));
  open();
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "bell_settings_details"));
}

}  // namespace
}  // namespace bellsettest
