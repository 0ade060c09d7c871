// The cat-eye's device information page: its rows by kind and by cached parameters, their values, the clip length
// and resolution choices written to the cache, formatting, the countdowns, and the firmware check and upgrade of
// both kinds with their bounds, its dialog going with the page.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/cateye/CatEyeKeys.h"
#include "app/cateye/storage/HVCMemeryManagementViewController.h"
#include "app/cateye/tests/cateye_fixture.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace cattest {
namespace {

class StoragePage : public CatEyeTest {
 protected:
  std::shared_ptr<HVCMemeryManagementViewController> open(const std::string& constyle, const Json::Value& cache) {
    const std::string number = constyle == "1" ? kStream : kClassic;
    if (!cache.isNull()) cateye::storeParams(number, cache);
    // The service's answer waits while the test holds it (real time, bounded), as a slow server's does.
    web.route("GET", cateye::kVersionInfoPath, [this](const tk::HttpServer::Request&) {
      std::unique_lock<std::mutex> lk(versionMu_);
      versionCv_.wait_for(lk, std::chrono::seconds(10), [this] { return !versionHeld_; });
      return tk::webOk(R"({"deviceVersion":")" + servedVersion_ + R"("})");
    });
    page = std::make_shared<HVCMemeryManagementViewController>();
    page->deviceModel = catEye(number, constyle);
    page->selectLocalChannel = 2;
    push(page);
    return page;
  }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (const auto& r : page->getArrayList()) out.push_back(r->operationName);
    return out;
  }
  std::string value(const std::string& op) {
    for (const auto& r : page->getArrayList())
      if (r->operationName == op) return page->rowValue(*r);
    return "<no row>";
  }
  static Json::Value params(const std::map<std::string, Json::Value>& m) {
    Json::Value v(Json::objectValue);
    for (const auto& [k, x] : m) v[k] = x;
    return v;
  }
  void reply(int type, int result, const Json::Value& data = Json::Value(), int nParam = 0) {
    Json::Value d(Json::objectValue);
    d["result"] = result;
    d["data"] = data;
    d["nParam"] = nParam;
    sdk->reply(type, d);
    runUntilIdle();
  }
  void choose(long tag, int index) {
    auto alert = alertWithTag(tag);
    ASSERT_TRUE(alert) << tag;
    page->alertViewClickedButtonAtIndex(*alert, 1, "", index, "", 0);
    runUntilIdle();
  }
  void select(const std::string& op) {
    auto& r = page->getArrayList();
    for (size_t i = 0; i < r.size(); ++i)
      if (r[i]->operationName == op)
        page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath::indexPathForRow(0, long(i)));
    runUntilIdle();
  }

  void holdVersion(bool held) {
    {
      std::lock_guard<std::mutex> g(versionMu_);
      versionHeld_ = held;
    }
    versionCv_.notify_all();
  }
  void TearDown() override {
    holdVersion(false);
    CatEyeTest::TearDown();
  }
  // The server's handler reads this fixture's members: it stops before they go.
  ~StoragePage() override { web.stop(); }

  std::shared_ptr<HVCMemeryManagementViewController> page;
  std::mutex versionMu_;
  std::condition_variable versionCv_;
  bool versionHeld_ = false;              // guarded by versionMu_
  std::string servedVersion_ = "V1.2.3";  // guarded by versionMu_
};

TEST_F(StoragePage, RowsFollowTheKindAndTheCachedParametersAndReadTheirValues) {
  open("0", Json::Value());
  EXPECT_EQ(rows(),
            (std::vector<std::string>{"memeryInfo", "deviceUsage", "catBatteryLevel", "version", "nRecordTime"}));
  EXPECT_EQ(sdk->count("cat 2 1048"), 1);
  EXPECT_EQ(sdk->count("cat 2 1051"), 1);
  EXPECT_TRUE(hudShows());
  Json::Value storage(Json::objectValue);
  storage["nTotalSize"] = "4096";
  storage["nUsedSize"] = "1024";
  storage["nRecordTime"] = "7";
  sdk->text(1048, storage);
  Json::Value version(Json::objectValue);
  version["BatteryVal"] = "64";
  version["Version"] = "V3.1";
  sdk->text(1051, version);
  runUntilIdle();
  EXPECT_FALSE(hudShows());
  EXPECT_EQ(value("memeryInfo"), "4 GB");
  EXPECT_EQ(value("deviceUsage"), NSLocalizedString("device_cardUsed") + "25.00%");
  EXPECT_EQ(value("catBatteryLevel"), "64%");
  EXPECT_EQ(value("version"), "V3.1");
  EXPECT_EQ(value("nRecordTime"), NSLocalizedString("5second")) << "7 s is none of the choices";
  EXPECT_EQ(page->selectedIndex, -1);
  nav->popViewControllerAnimated(false);
  runUntilIdle();

  // A connect-library cat-eye: the rows its cache reports, nothing for -1 or a missing key.
  sdk->clear();
  open("1", params({{"nRecordTime", 10}, {"nStorageResolution", -1}, {"bSupportStorageFormat", 1}, {"nTotalSize", 0}}));
  EXPECT_EQ(rows(), (std::vector<std::string>{"memeryInfo", "deviceUsage", "catBatteryLevel", "deviceIP", "version",
                                              "nRecordTime", "bSupportStorageFormat"}));
  EXPECT_EQ(sdk->count("send 2 1044 0"), 1);
  EXPECT_EQ(sdk->count("send 2 1043 0"), 1);
  EXPECT_EQ(value("memeryInfo"), NSLocalizedString("memory_no_sdCard"));
  EXPECT_EQ(value("deviceUsage"), NSLocalizedString("memory_no_sdCard"));
  EXPECT_EQ(value("catBatteryLevel"), NSLocalizedString("unknown"));
  EXPECT_EQ(value("nRecordTime"), NSLocalizedString("10second"));
  reply(1043, 1, "192.168.1.45");
  EXPECT_EQ(value("deviceIP"), "192.168.1.45");
  reply(1044, 1, params({{"nTotalSize", 0}, {"nUsedSize", 0}}));
  EXPECT_TRUE(toasted("noSDCard"));
  select("bSupportStorageFormat");
  EXPECT_EQ(alertWithTag(103), nullptr) << "nothing to format without a card";
  // The record takes the device's version from the service.
  EXPECT_TRUE(runUntil([&] { return page->deviceModel->deviceVersion == "V1.2.3"; }));
}

// A cat-eye on a fast link answers the page's first reads before the page has finished loading: the page listens
// before it asks, so the address still reaches it.
TEST_F(StoragePage, ReadsAnsweredBeforeThePageAppearsStillReachIt) {
  sdk->answerAtOnce = [this](int, int type) {
    if (type != 1043) return;
    Json::Value d(Json::objectValue);
    d["result"] = 1;
    d["data"] = "192.168.1.45";
    sdk->reply(1043, d);
  };
  open("1", params({{"nRecordTime", 10}}));
  EXPECT_EQ(value("deviceIP"), "192.168.1.45");
}

TEST_F(StoragePage, AnAcceptedChoiceIsWrittenUnderChannelOneAndSilenceEndsInTwelveOrTenSeconds) {
  open("1", params({{"nRecordTime", 5},
                    {"nStorageResolution", 0},
                    {"bSupportStorageFormat", 1},
                    {"nTotalSize", 4096},
                    {"nUsedSize", 1024}}));
  select("nRecordTime");
  choose(101, 1);
  EXPECT_EQ(sdk->count("send 2 1003 10"), 1);
  EXPECT_TRUE(hudShows());
  reply(1003, 1);
  EXPECT_EQ(hudText(), NSLocalizedString("settingSuccess"));
  EXPECT_EQ(cateye::cachedParams(kStream)["nRecordTime"].asString(), "10") << "the cache of local channel 1";
  EXPECT_EQ(value("nRecordTime"), NSLocalizedString("10second"));
  select("nStorageResolution");
  choose(102, 2);
  EXPECT_EQ(sdk->count("send 2 1002 2"), 1);
  reply(1002, 0);
  EXPECT_TRUE(toasted("settingFaild"));
  EXPECT_EQ(cateye::cachedParams(kStream)["nStorageResolution"].asInt(), 0);
  // No answer: the message 12 s after the request, not before.
  select("nRecordTime");
  choose(101, 2);
  runForMs(11500);
  EXPECT_FALSE(toasted("error_streamCat"));
  runForMs(1000);
  EXPECT_TRUE(toasted("error_streamCat"));
  EXPECT_FALSE(hudShows());
  // Formatting: the confirmation, 1005, the device list reloaded, 10 s of waiting.
  select("bSupportStorageFormat");
  choose(103, 0);
  EXPECT_EQ(sdk->count("send 2 1005 0"), 1);
  runForMs(3000);
  reply(1005, 1);
  EXPECT_EQ(hudText(), NSLocalizedString("formatting_success"));
  EXPECT_EQ(sdk->count("send 2 1001 0"), 1);
  runForMs(10000);
  EXPECT_EQ(page->timer, nullptr) << "the reply stopped the countdown";
}

TEST_F(StoragePage, AClassicCatEyeThatNeverAnswersItsFirstReadsEndsTheWaitAfterItsBound) {
  open("0", Json::Value());
  EXPECT_TRUE(hudShows());
  runForMs(int64_t(HVCMemeryManagementViewController::kFirstReadBoundSeconds * 1000) - 500);
  EXPECT_TRUE(hudShows());
  runForMs(1000);
  EXPECT_FALSE(hudShows());
  EXPECT_TRUE(toasted("error_streamCat"));
  // An empty storage reply is the no-card notice.
  sdk->text(1048, Json::Value(Json::objectValue));
  runUntilIdle();
  EXPECT_TRUE(alertWithTag(104));
}

TEST_F(StoragePage, TheStoragePopUpReadsGigabytesByKind) {
  EXPECT_EQ(HVCMemeryAlertView::gigabytes("U ", 2048, true), "U 2 GB");
  EXPECT_EQ(HVCMemeryAlertView::gigabytes("F ", 10240 - 2048, false), "F 8 GB");
  open("1", params({{"nTotalSize", 0}}));
  sdk->clear();
  page->showMemeryInfoView();
  runUntilIdle();
  EXPECT_TRUE(toasted("reloadDeviceStorgeInfo"));
  EXPECT_EQ(sdk->count("send 2 1044 0"), 1);
  cateye::storeParams(kStream, params({{"nTotalSize", 10240}, {"nUsedSize", 2048}}));
  page->streamDict = cateye::cachedParams(kStream);
  page->showMemeryInfoView();
  auto alert = alertWithTag(105);
  ASSERT_TRUE(alert);
}

TEST_F(StoragePage, TheVersionCheckDropsTheLeadingVAndAnUpToDateCatEyeGetsOnlyTheSuccessText) {
  web.route("GET", cateye::kDeviceUpdatePath, tk::webOk(R"({"refresh":false,"log":""})"));
  open("1", params({{"nTotalSize", 4096}}));
  runUntil([&] { return page->deviceModel->deviceVersion == "V1.2.3"; });
  select("version");
  ASSERT_TRUE(runUntil([&] { return !queries(cateye::kDeviceUpdatePath).empty(); }));
  const std::string q = queries(cateye::kDeviceUpdatePath)[0];
  EXPECT_NE(q.find("version=1.2.3"), std::string::npos) << q;
  EXPECT_NE(q.find("language=ch"), std::string::npos) << q;
  ASSERT_TRUE(runUntil([&] { return hudText() == NSLocalizedString("cat_newVersion"); }));
  EXPECT_EQ(alertWithTag(106), nullptr);
}

// The offer of a newer firmware says its version on the same line as its words, in every table: wrapped, the
// version stood alone under them. The storage row is named as on the cameras' storage pages.
TEST_F(StoragePage, TheFirmwareOfferIsOneLineAndTheStorageRowIsNamedAsTheCamerasIs) {
  web.route("GET", cateye::kDeviceUpdatePath, tk::webOk(R"({"refresh":true,"log":"2.4.0"})"));
  for (const char* language : {"en", "zh-Hans", "zh-Hant"}) {
    foundation().usePhoneLanguage(language);
    open("1", params({{"nTotalSize", 4096}}));
    ASSERT_FALSE(page->getArrayList().empty());
    EXPECT_EQ(page->getArrayList()[0]->itemName, NSLocalizedString("device_list_m")) << language;
    ASSERT_TRUE(runUntil([&] { return page->deviceModel->deviceVersion == "V1.2.3"; }));
    select("version");
    ASSERT_TRUE(runUntil([&] { return alertWithTag(106) != nullptr; })) << language;
    auto offer = alertWithTag(106);
    ASSERT_TRUE(offer->messageLable);
    EXPECT_EQ(offer->messageLable->text(), NSLocalizedString("newVersionConTip") + "2.4.0");
    EXPECT_EQ(offer->messageLable->currentLayout().lineCount(), 1u) << language << " " << offer->messageLable->text();
    offer->hide();
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
}

// Left during a download and released last by a library thread's delegate call: the progress dialog on the window
// is closed on the main queue (the test build aborts on a view change off the main thread).
TEST_F(StoragePage, ReleasedLastOnALibraryThreadTheProgressDialogClosesOnTheMainQueue) {
  open("1", params({{"nTotalSize", 4096}}));
  page->update("4.0.0");
  reply(1016, 1);
  reply(1018, 1);
  reply(1020, 1, Json::Value(), 40);
  ASSERT_TRUE(page->progressDialog);
  const std::weak_ptr<UIView> dialog = page->progressDialog;
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  ASSERT_EQ(page.use_count(), 1) << "only the library thread's call holds the page now";
  std::thread([last = std::move(page)]() mutable { last.reset(); }).join();
  runUntilIdle();
  EXPECT_TRUE(dialog.expired()) << "the dialog is off the window";
}

TEST_F(StoragePage, AConnectLibraryUpgradeShowsTheProgressClosesAtExactlyAHundredAndIsBounded) {
  open("1", params({{"nTotalSize", 4096}}));
  // The version row's first value comes from the device service over loopback: wait for it, so that the row read
  // after the write is known to change from it.
  ASSERT_TRUE(runUntil([&] { return value("version") == "V1.2.3"; })) << value("version");
  page->update("4.0.0");
  EXPECT_EQ(sdk->count("send 2 1016 0"), 1);
  reply(1016, 0);  // refused: asked again at once
  EXPECT_EQ(sdk->count("send 2 1016 0"), 2);
  EXPECT_EQ(hudText(), NSLocalizedString("holdon_please"));
  reply(1016, 1);
  reply(1018, 1);
  EXPECT_TRUE(page->isDownloading);
  EXPECT_EQ(sdk->count("send 2 1020 0"), 1);
  reply(1020, 1, Json::Value(), 40);
  ASSERT_TRUE(page->progressDialog);
  EXPECT_EQ(page->progressLabel->text(), "40%");
  runForMs(1400);
  EXPECT_EQ(sdk->count("send 2 1020 0"), 1);
  runForMs(200);
  EXPECT_EQ(sdk->count("send 2 1020 0"), 2) << "polled again 1.5 s later";
  reply(1020, 1, Json::Value(), 40);
  EXPECT_EQ(page->progressLabel->text(), "40%");
  reply(1020, 1, Json::Value(), 130);
  EXPECT_EQ(page->progressLabel->text(), "100%") << "above a hundred shows full and goes on";
  EXPECT_EQ(sdk->count("send 2 1017 0"), 0);
  reply(1020, 1, Json::Value(), 100);
  EXPECT_FALSE(page->progressDialog);
  EXPECT_EQ(sdk->count("send 2 1017 0"), 1);
  reply(1017, -2);
  EXPECT_TRUE(toasted("checkError"));
  reply(1017, 1);
  EXPECT_EQ(sdk->count("send 2 1021 1"), 1);
  EXPECT_EQ(sdk->count("updateAlready C100005"), 1);
  // The cat-eye took the firmware: the version row shows the one the device service now knows.
  EXPECT_EQ(value("version"), "V1.2.3");
  {
    std::lock_guard<std::mutex> g(versionMu_);
    servedVersion_ = "V4.0.0";
  }
  reply(1021, 1);
  EXPECT_TRUE(runUntil([&] { return value("version") == "V4.0.0"; })) << value("version");
  runForMs(3100);
  EXPECT_EQ(sdk->count("disconnect 2"), 1);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey(cateye::kNeedBack));

  // A device that keeps refusing is asked a bounded number of times, then the upgrade is given up.
  sdk->clear();
  page->update("4.0.0");
  for (int i = 0; i < HVCMemeryManagementViewController::kUpdateRetries + 3; ++i) reply(1018, 0);
  EXPECT_EQ(sdk->count("send 2 1018 0"), HVCMemeryManagementViewController::kUpdateRetries);
  EXPECT_TRUE(toasted("cat_update_fail"));
}

// The upgrade's dialog has no button and lies on the window, over everything. Covered (a ring's call page,
// pushed at once or sliding in) or left during the download, the page left it over the pages after, holding their
// touches until the download ended or a minute passed without progress.
TEST_F(StoragePage, TheUpgradeDialogGoesWithItsPageAndComesBackWithIt) {
  for (const bool sliding : {false, true}) {
    SCOPED_TRACE(sliding ? "sliding" : "at once");
    open("1", params({{"nTotalSize", 4096}}));
    page->update("4.0.0");
    reply(1016, 1);
    reply(1018, 1);
    reply(1020, 1, Json::Value(), 40);
    ASSERT_TRUE(downloadDialogShown());
    checkTheDownloadDialogFollowsItsPage(
        sliding, [&](int percent) { reply(1020, 1, Json::Value(), percent); },
        [&] { return page->progressLabel->text(); }, [&] { return page->isDownloading.load(); });
    page.reset();
    EXPECT_FALSE(downloadDialogShown());
  }
}

TEST_F(StoragePage, TheBackgroundCancelsOnlyATransferAndItsAnswerClosesTheConnection) {
  open("1", params({{"nTotalSize", 4096}}));
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
  runUntilIdle();
  EXPECT_EQ(sdk->count("send 2 1019 1"), 0);
  page->update("4.0.0");
  reply(1016, 1);
  reply(1018, 1);
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
  runUntilIdle();
  EXPECT_EQ(sdk->count("send 2 1019 1"), 1);
  reply(1019, 1);
  EXPECT_FALSE(page->isDownloading);
  EXPECT_EQ(sdk->count("disconnect 2"), 1);
  EXPECT_FALSE(page->backGroundBack);
}

// The service's answer to the page's version request may come at any moment: here only after the upgrade
// succeeded, where the old version it names must not replace the new one the upgrade gave the record.
TEST_F(StoragePage, AClassicUpgradeSendsOneFinishAndItsSuccessEndsTheWaitSilently) {
  holdVersion(true);
  open("0", Json::Value());
  sdk->text(1051, Json::Value(Json::objectValue));
  runUntilIdle();
  NSUserDefaults::standardUserDefaults().setObject(kClassic, cateye::kGuid);
  page->update("V5.0");
  runUntilIdle();
  ASSERT_TRUE(runUntil([&] { return sdk->count("textChat 2 1075") == 1; }));
  auto update = sdk->update.lock();
  ASSERT_TRUE(update);
  auto say = [&](int type, int p1, int p2) {
    Json::Value m(Json::objectValue);
    m["type"] = std::to_string(type);
    m["param1"] = std::to_string(p1);
    m["param2"] = std::to_string(p2);
    m["parma3"] = "0";
    update->QLKNimbrelIPCUpdate(m);
    runUntilIdle();
  };
  say(2, 0, 0);
  ASSERT_TRUE(runUntil([&] { return sdk->count("textChat 2 1074") == 1; }));
  say(4, 0, 60);
  ASSERT_TRUE(runUntil([&] { return sdk->count("textChat 2 1076") == 1; }));
  EXPECT_EQ(page->progressLabel->text(), "60%");
  say(4, 0, 100);
  say(4, 0, 100);
  runUntil([&] { return sdk->count("textChat 2 1077") >= 1; });
  runForMs(100);
  EXPECT_EQ(sdk->count("textChat 2 1077"), 1) << "a second full progress sends nothing";
  say(8, 1, 0);
  EXPECT_TRUE(runUntil([&] { return HVDeviceManager::sharedInstance()->devDict[kClassic]->deviceVersion == "V5.0"; }))
      << HVDeviceManager::sharedInstance()->devDict[kClassic]->deviceVersion;
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey(cateye::kRefreshToLink));
  holdVersion(false);
  ASSERT_TRUE(runUntil([] { return tv::RunLoop::main().externalWork() == 0; }, 3000));
  runUntilIdle();
  EXPECT_EQ(HVDeviceManager::sharedInstance()->devDict[kClassic]->deviceVersion, "V5.0")
      << "the late answer of the version request came after the upgrade";
  runForMs(11000);
  EXPECT_FALSE(toasted("error_streamCat")) << "the restart wait after a success ends without a message";
  EXPECT_FALSE(hudShows());
}

TEST_F(StoragePage, TheStoragePageInEnglish) {
  open("1", params({{"nRecordTime", 10},
                    {"nStorageResolution", 1},
                    {"bSupportStorageFormat", 1},
                    {"nTotalSize", 30720},
                    {"nUsedSize", 7680},
                    {"nBatteryVal", 80}}));
  reply(1043, 1, "192.168.1.45");
  reply(1044, 1, params({{"nTotalSize", 30720}, {"nUsedSize", 7680}}));
  runForMs(2000);
  // Every row has a title, and no row speaks of another kind of device.
  for (const auto& r : page->getArrayList()) {
    SCOPED_TRACE(r->operationName);
    EXPECT_NE(r->itemName.find_first_not_of(' '), std::string::npos);
    EXPECT_NE(r->infoName.find_first_not_of(' '), std::string::npos);
    for (const std::string& t : {r->itemName, r->infoName}) EXPECT_EQ(t.find("door bell"), std::string::npos) << t;
  }
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cateye_storage"));
}

}  // namespace
}  // namespace cattest
