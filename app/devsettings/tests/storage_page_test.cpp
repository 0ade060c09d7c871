// The storage page: classic replies by their size, the no-card notice, rows of relay devices, record-mode
// changes, the format refusal while recording and the relay format poll, which ends with the page.
#include <gtest/gtest.h>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/HVMemeryManagementViewController.h"
#include "app/devsettings/tests/devsettings_fixture.h"

namespace {

using settingstest::parse;
using settingstest::relayReply;
using settingstest::SettingsTest;

// Plays camera replies to the storage page by hand and reads back its rows, alerts, toasts and the
// calls recorded by the fake SDK. The constyle string given to open picks the generation: "3" is a
// relay device, answered through relay, and "0" a classic one, answered through classic. Both
// helpers lock a weak delegate that must be alive, so a page has to be open first, and both run
// the loop until idle so that the reply is handled before the next check. Alerts are found by tag
// and confirmed on the page itself.
class StoragePage : public SettingsTest {
 protected:
  std::shared_ptr<HVMemeryManagementViewController> open(const std::string& constyle) {
    page = std::make_shared<HVMemeryManagementViewController>();
    page->deviceModel = camera(constyle == "3" ? "13435GARAGEW" : "AB100001", constyle);
    page->selectLocalChannel = 4;
    push(page);
    return page;
  }
  void classic(const Json::Value& d) {
    auto td = sdk->textData.lock();
    ASSERT_TRUE(td);
    // Card information and the parameter set are both fed under 1025, the operation the page names
    // in its own sdInfo request, so the operation number cannot tell them apart.
    td->nbrNetWorkHelpTextChatCallBack(4, 1025, d);
    runUntilIdle();
  }
  void relay(const Json::Value& reply) {
    auto r = sdk->relay.lock();
    ASSERT_TRUE(r);
    r->VTLSetDevcieCallBack(reply, 4);
    runUntilIdle();
  }
  // The three named fields count towards n, so the filler starts at k3: entries(10) holds 3 named
  // and 7 filler fields. An n below 3 still gives three entries.
  static Json::Value entries(int n) {
    Json::Value d(Json::objectValue);
    d["nTotalSize"] = "32000";
    d["nUsedSize"] = "8000";
    d["nStatus"] = "3";
    for (int i = 3; i < n; ++i) d[std::string("k") + std::to_string(i)] = "1";
    return d;
  }
  // One disk, whose number 1 and name mmcblk0 are the values the format test expects back in the
  // storage_format call.
  static Json::Value card(const std::string& status) {
    return parse(R"({"disk":[{"status":")" + status +
                 R"(","sizeMB":64000,"usedMB":16000,"diskNum":1,"devName":"mmcblk0"}]})");
  }
  // The "other" member and the untouched fields matter: the mode-change test compares the whole
  // object sent, so a page that rebuilt it from the flags alone would lose "kept" and fail.
  static Json::Value record(bool extract, bool alarm = false) {
    Json::Value r = parse(R"({"other":"kept","record_params":[{"disconnect_record":false,"normal_record":false,
      "alarm_record":false,"extract_record":false,"extract_sec":20,"stream":1}]})");
    r["record_params"][0]["extract_record"] = extract;
    r["record_params"][0]["alarm_record"] = alarm;
    return r;
  }
  std::string value(size_t row) { return page->arrayList.at(row)->detailText; }
  // Calls the selection handler directly, so no cell has to be on the screen.
  void tap(long section, long row) {
    page->tableViewDidSelectRowAtIndexPath(*page->tableView, NSIndexPath::indexPathForRow(row, section));
    runUntilIdle();
  }
  // For the record-mode list, index is the chosen option counted from 0: option 1 sets
  // normal_record in the relay test, and option 2 is the alarm mode in the classic one.
  void confirm(long tag, int index = 0) {
    auto a = alertWithTag(tag);
    ASSERT_TRUE(a) << tag;
    page->alertViewClickedButtonAtIndex(*a, 1, "", index, "", 0);
    runUntilIdle();
  }

  std::shared_ptr<HVMemeryManagementViewController> page;
};

TEST_F(StoragePage, BeforeTheFirstReplyTheCardRowsReadNoCard) {
  open("0");
  EXPECT_EQ(sdk->count("sdInfo 4 1025"), 1);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(value(i), NSLocalizedString("memory_no_sdCard"));
  // With no record information yet, the mode row falls back to recording stopped.
  EXPECT_EQ(value(3), NSLocalizedString("qlk_Stop_video"));
}

// Up to 10 entries are the card; 11 or more are the device's parameter set, which replaces the cache only.
TEST_F(StoragePage, ClassicRepliesAreToldApartBySize) {
  open("0");
  classic(entries(11));
  // These 11 entries carry the same nTotalSize, nUsedSize and nStatus as a card reply, yet no card
  // is reported, so the fields alone must not be taken as proof of a card.
  EXPECT_FALSE(page->hasSDCard);
  EXPECT_EQ(devsettings::cachedParams("AB100001").size(), 11u);
  classic(entries(10));
  EXPECT_TRUE(page->hasSDCard);
  // The total is 32000 / 1024 = 31.25 GB and the used share is 8000 / 32000 = 25.00%; status 3
  // reads as in use.
  EXPECT_EQ(value(0), "31.25 GB" + NSLocalizedString("device_totalSiz"));
  EXPECT_EQ(value(1), NSLocalizedString("Using"));
  EXPECT_EQ(value(2), NSLocalizedString("device_cardUsed") + "25.00%");
  EXPECT_EQ(page->arrayList.back()->detailText, "V1.2.3");
}

TEST_F(StoragePage, NoEntriesMeansNoCardAndTheNotice) {
  open("0");
  classic(Json::Value());
  EXPECT_FALSE(page->hasSDCard);
  EXPECT_TRUE(alertWithTag(HVMemeryManagementViewController::kNoCardTag));
  tap(0, 3);  // record mode
  tap(1, 0);  // format
  EXPECT_TRUE(toasted("noSDCard"));
  // The toast could come from either tap, so the two zero counts are what prove that neither row
  // sent its command.
  EXPECT_EQ(sdk->countPrefix("record "), 0);
  EXPECT_EQ(sdk->countPrefix("format "), 0);
}

TEST_F(StoragePage, ClassicModeChangeSendsItsOperationThenReadsAgain) {
  // The 11 entries and the three keys added here make 14, and 15 once bRecAlarmEnable joins them,
  // so feeding this object back later counts as a parameter set and not as a card.
  Json::Value cache = entries(11);
  cache["bRecEnable"] = "1";
  cache["bRecChFrameEnable"] = "0";
  cache["chFrameSec"] = "20";
  devsettings::storeParams("AB100001", cache);
  open("0");
  classic(entries(10));
  EXPECT_EQ(page->videoMode, 1);
  ASSERT_EQ(page->typeValue.size(), 4u);  // the cache offers frame extraction
  tap(0, 3);
  confirm(HVMemeryManagementViewController::kRecordAlertTag, 2);
  EXPECT_EQ(sdk->last("record "), "record 4 1028 20");
  EXPECT_EQ(page->serviceType, 2);
  // Drops the sdInfo request made on opening, so the count of 1 below belongs to the reading that
  // follows the changed parameter set.
  sdk->clear();
  cache["bRecEnable"] = "0";
  cache["bRecAlarmEnable"] = "1";
  classic(cache);  // the changed parameter set
  EXPECT_EQ(sdk->count("sdInfo 4 1025"), 1);
  // The new mode is checked after the card reply has arrived as well, so the row is read once both
  // halves of the re-read are in.
  classic(entries(10));
  EXPECT_EQ(page->videoMode, 2);
  EXPECT_EQ(value(3), NSLocalizedString("qlk_Alarm_video"));
}

TEST_F(StoragePage, FormattingIsRefusedWhileRecording) {
  // One recording flag is enough for a refusal. Each pass caches a single key, so a check that
  // forgot one of the three would show the format alert for that key.
  for (const char* key : {"bRecEnable", "bRecAlarmEnable", "bRecChFrameEnable"}) {
    Json::Value cache(Json::objectValue);
    cache[key] = "1";
    devsettings::storeParams("AB100001", cache);
    open("0");
    classic(entries(10));
    tap(1, 0);
    EXPECT_TRUE(toasted("stopVideoFirst")) << key;
    EXPECT_FALSE(alertWithTag(HVMemeryManagementViewController::kFormatAlertTag)) << key;
    nav->popToRootViewControllerAnimated(false);
    runForMs(5000);
  }
}

TEST_F(StoragePage, RelayExtractionShowsTheIntervalRow) {
  open("3");
  EXPECT_EQ(sdk->count("storage_get_info 4"), 1);
  EXPECT_EQ(sdk->count("record_get 4"), 1);
  relay(relayReply("storage_get_info", card("using")));
  relay(relayReply("record_get", record(false)));
  // Without extraction there are five rows. Switching it on puts the interval at index 4, right
  // behind the mode row at index 3, so code that finds later rows by a fixed index would go wrong.
  EXPECT_EQ(page->arrayList.size(), 5u);
  relay(relayReply("record_get", record(true)));
  EXPECT_EQ(page->arrayList.size(), 6u);
  EXPECT_EQ(page->videoMode, 3);
  EXPECT_EQ(value(4), "20" + NSLocalizedString("second"));
  EXPECT_EQ(page->typeValue.size(), 4u);
}

TEST_F(StoragePage, RelayModeChangeSendsTheLastRecordResultWithOnlyTheEntryChanged) {
  open("3");
  relay(relayReply("storage_get_info", card("using")));
  // The camera starts in alarm mode, so choosing option 1 has to clear alarm_record as well as set
  // normal_record. Starting with every mode off would not show the clearing.
  relay(relayReply("record_get", record(false, true)));
  tap(0, 3);
  confirm(HVMemeryManagementViewController::kRecordAlertTag, 1);
  const std::string call = sdk->last("record_set ");
  ASSERT_FALSE(call.empty());
  Json::Value expected = record(false, true);
  expected["record_params"][0]["alarm_record"] = false;
  expected["record_params"][0]["normal_record"] = true;
  // The text behind the prefix is parsed before it is compared, so key order and spacing do not
  // matter, while a lost or added member does.
  EXPECT_EQ(parse(call.substr(std::string("record_set 4 ").size())), expected);
  sdk->clear();
  relay(relayReply("record_set", Json::Value()));
  EXPECT_EQ(sdk->count("storage_get_info 4"), 1);
  EXPECT_EQ(sdk->count("record_get 4"), 1);
}

// A change confirmed while the last record information holds no record entry sends nothing, says so, asks
// again, and leaves the page free: the format row still answers.
TEST_F(StoragePage, ARelayChangeWithoutARecordEntryLeavesThePageFree) {
  // Three shapes without a usable entry: no record_params at all, an empty list, and a list whose
  // first element is a number instead of an object.
  for (const char* result : {R"({})", R"({"record_params":[]})", R"({"record_params":[7]})"}) {
    open("3");
    relay(relayReply("storage_get_info", card("idle")));
    relay(relayReply("record_get", parse(result)));
    // The page already sent record_get on opening; clearing here makes the count of 1 below the
    // repeated question.
    sdk->clear();
    tap(0, 3);
    confirm(HVMemeryManagementViewController::kRecordAlertTag, 1);
    EXPECT_EQ(sdk->countPrefix("record_set"), 0) << result;
    EXPECT_TRUE(toasted("settingFaild")) << result;
    EXPECT_EQ(sdk->count("record_get 4"), 1) << result;
    EXPECT_FALSE(page->isSetting) << result;
    tap(1, 0);
    EXPECT_TRUE(alertWithTag(HVMemeryManagementViewController::kFormatAlertTag)) << result;
    nav->popToRootViewControllerAnimated(false);
    runForMs(5000);
  }
}

TEST_F(StoragePage, RelayFormatPollsEveryThreeSecondsUntilFinished) {
  open("3");
  relay(relayReply("storage_get_info", card("idle")));
  relay(relayReply("record_get", record(false)));
  tap(1, 0);
  confirm(HVMemeryManagementViewController::kFormatAlertTag);
  EXPECT_EQ(sdk->last("storage_format "), R"(storage_format 4 {"diskName":"mmcblk0","diskNum":1,"partionNum":-1})");
  relay(relayReply("storage_format", Json::Value()));
  EXPECT_EQ(sdk->countPrefix("storage_format_get_progress"), 1);  // at once
  // The clock stands at 2900 ms with one question sent, and 200 ms later, at 3100 ms, the second
  // has gone out, which pins the interval between those two marks.
  runForMs(2900);
  EXPECT_EQ(sdk->countPrefix("storage_format_get_progress"), 1);
  runForMs(200);
  EXPECT_EQ(sdk->countPrefix("storage_format_get_progress"), 2);
  relay(relayReply("storage_format_get_progress", parse(R"({"status":"normal","finished":false})")));
  // An unfinished reply keeps the poll going: this brings the clock to 6100 ms, past the third
  // question at 6 seconds.
  runForMs(3000);
  EXPECT_EQ(sdk->countPrefix("storage_format_get_progress"), 3);
  sdk->clear();
  relay(relayReply("storage_format_get_progress", parse(R"({"status":"normal","finished":true})")));
  EXPECT_EQ(sdk->count("storage_get_info 4"), 1);
  // Ten seconds would leave room for three more questions, so a count of 0 shows that the finished
  // reply ended the poll.
  runForMs(10000);
  EXPECT_EQ(sdk->countPrefix("storage_format_get_progress"), 0);
}

// The success of a relay format stays up for its own time: the replies to the re-read it starts find no busy
// indicator to take down and leave it, and once it has hidden itself nothing dims the page.
TEST_F(StoragePage, TheRelayFormatSuccessOutlivesTheReread) {
  auto hud = ProgressHUD::shared();
  // A message counts as showing while its label holds the text and hiding has not begun; without
  // the last condition a message already fading out would pass.
  const auto showing = [&](const std::string& key) {
    return hud->hud && hud->label && hud->label->text() == NSLocalizedString(key) && !hud->isHiding();
  };
  open("3");
  relay(relayReply("storage_get_info", card("idle")));
  relay(relayReply("record_get", record(false)));
  runForMs(300);  // past the fade
  EXPECT_FALSE(hud->hud) << "the load's busy indicator stays up after its replies";
  page->formatSDCard();
  relay(relayReply("storage_format", Json::Value()));
  relay(relayReply("storage_format_get_progress", parse(R"({"status":"normal","finished":true})")));
  ASSERT_TRUE(showing("formatting_success"));
  relay(relayReply("storage_get_info", card("idle")));
  relay(relayReply("record_get", record(false)));
  EXPECT_TRUE(showing("formatting_success")) << "the re-read took the success down at once";
  EXPECT_TRUE(page->hasSDCard);
  runForMs(3000);
  EXPECT_FALSE(hud->hud);
  EXPECT_FALSE(hud->background) << "a dimmer stays over the page";
}

// The poll stops when the page leaves instead of questioning the device for ever.
TEST_F(StoragePage, TheFormatPollEndsWithThePage) {
  open("3");
  relay(relayReply("storage_get_info", card("idle")));
  relay(relayReply("record_get", record(false)));
  page->formatSDCard();
  // The accepted format starts the poll, so it is running when the page is popped. Without this
  // reply the zero count at the end would prove nothing.
  relay(relayReply("storage_format", Json::Value()));
  nav->popToRootViewControllerAnimated(false);
  runUntilIdle();
  sdk->clear();
  runForMs(10000);
  EXPECT_EQ(sdk->countPrefix("storage_format_get_progress"), 0);
}

TEST_F(StoragePage, ARelayFormatErrorShowsTheDeviceMessage) {
  open("3");
  relay(relayReply("storage_get_info", card("idle")));
  page->formatSDCard();
  // With a non-zero code the reply's own message is shown, and no progress timer may exist because
  // the format did not start.
  relay(relayReply("storage_format", Json::Value(), 5, "card busy"));
  auto t = toasts();
  EXPECT_NE(std::find(t.begin(), t.end(), "card busy"), t.end());
  EXPECT_FALSE(page->getProgressTimer);
}

}  // namespace
