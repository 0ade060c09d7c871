// The cat-eye's smart settings, device operation page (actions, password, upgrade, information pop-up), the
// gateway link and the action dialog, against the recording facade and a loopback web service.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "app/cateye/CatEyeKeys.h"
#include "app/cateye/HVCAboutCatViewController.h"
#include "app/cateye/HVCBindGateWayViewController.h"
#include "app/cateye/HVCCatSetView.h"
#include "app/cateye/HVSmartSettingViewController.h"
#include "app/cateye/storage/HVCMemeryManagementViewController.h"
#include "app/cateye/tests/cateye_fixture.h"
#include "app/devices/tests/call_over_page.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace {

using namespace cattest;

// Opens a page over the fixture's root and plays the device towards it. A reply can travel two
// ways. `sdk->result`, `sdk->reply` and `sdk->text` go through the delegate the page registered,
// so they reach nobody once the page has given that role up. `answer` and a direct
// `turnNetWorkHelpTextChatCallBack` call the page itself, whether or not it still holds the role.
class DevicePages : public CatEyeTest {
 protected:
  template <class Page>
  std::shared_ptr<Page> open(const std::shared_ptr<DeviceInfoModel>& record) {
    // The record and the channel are set before the push, because the page already sends requests
    // for its device while it is being shown. Channel 1 matches the default channel of the
    // recording facade's replies and the "1" that follows the verb in the logged calls.
    auto page = std::make_shared<Page>();
    page->deviceModel = record;
    page->selectLocalChannel = 1;
    push(page);
    return page;
  }
  // A connect-library reply of the upgrade: result and, for 1020, the percent.
  static Json::Value upgrade(int result, int percent = 0) {
    // Builds on the fixture's plain `result` reply and adds `nParam`, so the same helper serves
    // steps that carry no percent. `upgrade(1, 37)` gives result 1 with nParam 37, while
    // `upgrade(0)` is a refusal with nParam 0.
    Json::Value r = ok(result);
    r["nParam"] = percent;
    return r;
  }
  // Calls the page directly, then drains the main loop, because the screens move a reply to the
  // main queue themselves. Without the drain a check right after the call could still see the
  // state from before the reply.
  void answer(const std::shared_ptr<HVCAboutCatViewController>& page, int type, const Json::Value& reply) {
    page->turnNetWorkHelpTextChatCallBack(1, type, reply);
    runUntilIdle();
  }
  // An update message of a classic cat-eye, with its numbers as text. In the upgrade test param2
  // carries the percent of a type 4 message, and param1 carries the outcome of a type 8 message,
  // where 0 is a failure and 1 a success.
  static Json::Value message(int type, int param1 = 0, int param2 = 0) {
    Json::Value m(Json::objectValue);
    m["type"] = std::to_string(type);
    m["param1"] = std::to_string(param1);
    m["param2"] = std::to_string(param2);
    m["parma3"] = "0";
    return m;
  }
  // Gives an empty text when the dialog or its label is absent, so a comparison such as with "37%"
  // fails as an expectation and does not dereference a null pointer.
  std::string dialogPercent(const std::shared_ptr<HVCAboutCatViewController>& page) {
    return page->alertViewios7 && page->progressLabel ? page->progressLabel->text() : "";
  }
};

// --- Smart settings --------------------------------------------------------------------------------------------

TEST_F(DevicePages, SmartRowsFollowTheCacheAndOnlyAConfirmationMovesTheWdrSwitch) {
  // The parameters are stored before the page opens, since its rows are built from this cache. One
  // value is text and the other a number, and the page has to read both forms.
  Json::Value cache(Json::objectValue);
  cache["bEnableWdr"] = "0";
  cache["bAutoSwitch"] = -1;
  cateye::storeParams(kStream, cache);
  auto page = open<HVSmartSettingViewController>(catEye(kStream, "1"));
  ASSERT_EQ(page->arrayList.size(), 1u) << "-1 hides the memory switch";
  EXPECT_FALSE(page->arrayList[0]->isOpen);
  page->tableViewDidSelectRowAtIndexPath(*page->tableView, NSIndexPath{0, 0});
  runUntilIdle();
  EXPECT_EQ(sdk->count("send 1 1067 1"), 1) << "a tap asks for the opposite";
  EXPECT_FALSE(page->arrayList[0]->isOpen) << "no move before the answer";
  // This answer goes through the registered delegate, so the step also needs the page to hold the
  // text-data role. With no listener the reply would be dropped and the cache would stay at "0".
  sdk->result(1067, 1);
  runUntilIdle();
  EXPECT_EQ(cateye::cachedParams(kStream)["bEnableWdr"].asString(), "1") << "the inverse of the cached value";
  page->tableViewCellForRowAtIndexPath(*page->tableView, NSIndexPath{0, 0});
  EXPECT_TRUE(page->arrayList[0]->isOpen);
  // A refused change shows nothing without debug toasts and keeps the cache.
  page->tableViewDidSelectRowAtIndexPath(*page->tableView, NSIndexPath{0, 0});
  runUntilIdle();
  // Result 0 answers the second tap. The cache went from "0" to "1" with the first confirmation
  // and must still read "1" here, because only a result of 1 may invert it.
  sdk->result(1067, 0);
  runUntilIdle();
  EXPECT_EQ(cateye::cachedParams(kStream)["bEnableWdr"].asString(), "1");
  EXPECT_TRUE(toasts().empty());
}

TEST_F(DevicePages, SmartSettingsOfAnotherStyleHaveNoRowsAndWaitForTextChatDataNotForTime) {
  auto page = open<HVSmartSettingViewController>(catEye(kClassic, "0"));
  EXPECT_TRUE(page->arrayList.empty());
  EXPECT_EQ(sdk->count("cat 1 1043"), 1);
  // Thirty seconds on the virtual clock bring no time-out for a classic cat-eye. What ends the
  // waiting picture is the text-chat callback, a different delegate method from the one
  // `sdk->result` uses, and an empty dictionary is enough.
  runForMs(30000);
  EXPECT_TRUE(hudShows());
  sdk->text(1051, Json::Value(Json::objectValue));
  runUntilIdle();
  EXPECT_FALSE(hudShows());
}

TEST_F(DevicePages, TheMemorySwitchStoresTheValueSentAndAnAnswerAfterTheCountdownChangesNothing) {
  Json::Value cache(Json::objectValue);
  cache["bEnableWdr"] = "2";
  cache["bAutoSwitch"] = 0;
  cateye::storeParams(kStream, cache);
  auto page = open<HVSmartSettingViewController>(catEye(kStream, "1"));
  ASSERT_EQ(page->arrayList.size(), 2u);
  EXPECT_TRUE(page->arrayList[0]->isOpen) << "a 2 shows on";
  // Unlike the WDR switch, which is inverted from the cache, this switch passes on the state it is
  // given: true is sent as 1, and the confirmation stores that same "1".
  page->changeBtnStatus(true, NSIndexPath{1, 0});
  runUntilIdle();
  EXPECT_EQ(sdk->count("send 1 1004 1"), 1);
  sdk->result(1004, 1);
  runUntilIdle();
  EXPECT_EQ(cateye::cachedParams(kStream)["bAutoSwitch"].asString(), "1");
  // This second change gets no answer. After 11.5 s the text-data role is empty, so a reply sent
  // through the facade would find no listener to act on it.
  page->changeBtnStatus(false, NSIndexPath{1, 0});
  runForMs(11500);
  EXPECT_EQ(sdk->textData.lock(), nullptr) << "the countdown gave the role up";
  EXPECT_FALSE(hudShows());
}

// --- Device operation page -------------------------------------------------------------------------------------

TEST_F(DevicePages, TheRowsAndTheirActionsByFamily) {
  auto classic = catEye(kClassic, "0");
  auto page = open<HVCAboutCatViewController>(classic);
  ASSERT_EQ(page->arrayList.size(), 3u);
  EXPECT_EQ(page->arrayList[2]->itemName, NSLocalizedString("about_cat_close"));
  EXPECT_EQ(sdk->count("send 1 1043 0"), 1) << "the IP request, for every family";
  page->tableViewDidSelectRowAtIndexPath(*page->tableView, NSIndexPath{0, 2});
  runUntilIdle();
  auto confirm = alertWithTag(103);
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->message(), NSLocalizedString("about_cat_close_des"));
  // The button press is delivered by calling the alert's delegate method with index 1, the
  // confirming button, so no touch has to be injected. The alert was looked up by its tag first,
  // which shows that the row's tap asks before anything is sent.
  page->alertViewClickedButtonAtIndex(*confirm, 1, "", 0, "", 0);
  runUntilIdle();
  EXPECT_EQ(sdk->count("cat 1 1054"), 1);
  EXPECT_FALSE(stacked(page)) << "a classic action leaves the device's screens";
  // The log is cleared after the first page has left, so calls made by the classic cat-eye's page
  // cannot be counted for the connect-library one that follows.
  nav->popToRootViewControllerAnimated(false);
  sdk->clear();
  auto stream = catEye(kStream, "1");
  // The fixture's record logs in as "admin". Changing the name before the page opens takes the
  // password row away, which leaves two of the three rows.
  stream->setDeviceUsername(std::string("viewer"));
  page = open<HVCAboutCatViewController>(stream);
  EXPECT_EQ(page->arrayList.size(), 2u) << "no password row for another user";
  page->tableViewDidSelectRowAtIndexPath(*page->tableView, NSIndexPath{0, 0});
  runUntilIdle();
  page->alertViewClickedButtonAtIndex(*alertWithTag(103), 1, "", 0, "", 0);
  runUntilIdle();
  EXPECT_EQ(sdk->count("send 1 1012 0"), 1);
  EXPECT_TRUE(stacked(page)) << "a connect-library cat-eye keeps the page";
  // The page stays, but its channel is closed a little later. The wait of 1100 ms on the virtual
  // clock covers that delay, and by then the flag under `kNeedBack` is set too.
  runForMs(1100);
  EXPECT_EQ(sdk->count("disconnect 1"), 1);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey(cateye::kNeedBack));
  // A refused restart holds the page on "holdon_please" and sends nothing more.
  sdk->clear();
  answer(page, 1012, ok(0));
  EXPECT_EQ(hudText(), NSLocalizedString("holdon_please"));
  EXPECT_TRUE(sdk->calls().empty());
}

TEST_F(DevicePages, APasswordThatWouldChangeTheLoginTextIsRefusedAndATrimmedOneGoesToDeviceAndService) {
  struct Case {
    const char* typed;
    bool accepted;
  };
  // Each text is trimmed first and then judged. Thirteen letters are refused and twelve digits
  // accepted, which fixes the upper limit at 12. Three blanks trim to nothing and are refused, and
  // so are `;`, `=` and the control character, each in a text short enough that length cannot be
  // the reason.
  for (const Case& c : {Case{"abcdefghijklm", false}, Case{"   ", false}, Case{"ab;c", false}, Case{"a=b", false},
                        Case{"ab\x01", false}, Case{"123456789012", true}})
    EXPECT_EQ(HVCAboutCatViewController::acceptablePassword(HVCAboutCatViewController::trimmed(c.typed)), c.accepted)
        << c.typed;
  auto record = catEye(kStream, "1");
  auto page = open<HVCAboutCatViewController>(record);
  ASSERT_EQ(page->arrayList.size(), 3u);
  page->tableViewDidSelectRowAtIndexPath(*page->tableView, NSIndexPath{0, 2});
  runUntilIdle();
  auto dialog = alertWithTag(200);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->userName(), "admin");
  EXPECT_EQ(dialog->password(), "old1");
  // This text is 17 characters long and also contains `;` and `=`, so it breaks more than one
  // rule. The short texts in the table above show that the separators are refused on their own.
  dialog->setPassword("pw;user_name=root");
  page->alertViewClickedButtonAtIndex(*dialog, 1, "", 0, "", 0);
  runUntilIdle();
  EXPECT_TRUE(toasted("modifyDevicePassword_error"));
  EXPECT_TRUE(dialog->isOnShowing()) << "the dialog stays open";
  EXPECT_EQ(sdk->count("login 1 admin pw;user_name=root 1 admin C100005 old1"), 0);
  dialog->setPassword("  new2 ");
  page->alertViewClickedButtonAtIndex(*dialog, 1, "", 0, "", 0);
  runUntilIdle();
  // The logged fields are channel, user, new password, connect type, login user, device number and
  // old password. The typed "  new2 " arrives as "new2", and "old1" is still sent because the
  // record keeps the old password until the device confirms.
  EXPECT_EQ(sdk->count("login 1 admin new2 1 admin C100005 old1"), 1);
  // The device's confirmation updates the record and the service, over HTTPS. The service here is a listener
  // that never accepts: the request stays in flight until the listener closes, which refuses it, so the
  // check below cannot race a refusal that comes back at once.
  int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  // Closes the listener when an assertion leaves the test early. It holds a reference to the
  // descriptor, not a copy, so setting `silent` to -1 later turns this close off.
  struct Closer {
    int& fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{silent};
  sockaddr_in at{};
  at.sin_family = AF_INET;
  // The port stays 0 from the zero initialisation, so the system picks a free one and
  // `getsockname` reads it back below. The kernel completes connections to a listening socket up
  // to its backlog even if nobody accepts, so the client connects and then waits for a TLS answer
  // that does not come.
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t atLength = sizeof at;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&at), &atLength), 0);
  // Replaces the fixture's loopback web service as the device service. It has to happen before the
  // confirmation is delivered, since that reply starts the request.
  NSUserDefaults::standardUserDefaults().setObject("127.0.0.1:" + std::to_string(ntohs(at.sin_port)),
                                                   cateye::kDeviceService);
  answer(page, 1055, ok(1));
  EXPECT_EQ(record->devicePassword(), "new2");
  // A snapshot of the requests under way, keyed by path with the full address as the value. It can
  // be looked at safely after the request itself has ended.
  const auto inFlight = HVAFNetWorkingHelp::sharedAFNetWorking().requestDict();
  auto it = inFlight.find(cateye::kDeviceModifyPath);
  ASSERT_NE(it, inFlight.end());
  EXPECT_EQ(it->second.rfind("https://", 0), 0u) << it->second;
  ::close(silent);
  // Marks the descriptor as closed, so `Closer` does not close the same number again when it may
  // already belong to another socket.
  silent = -1;
  // The closed listener makes the request fail, and this waits until it has left the table. The
  // refusal of the next step is then judged with no earlier request still under way.
  runUntil([] { return HVAFNetWorkingHelp::sharedAFNetWorking().requestDict().count(cateye::kDeviceModifyPath) == 0; });
  answer(page, 1055, ok(0));
  EXPECT_TRUE(toasted("device_modify_failed"));
}

TEST_F(DevicePages, ALoginChangeReachesAPlainServiceOnlyWhereTheSettingsSaySo) {
  // A world of plain-HTTP services on loopback says so outright; the change is saved there and told.
  web.route("GET", cateye::kDeviceModifyPath, tk::webOk("{}"));
  // The loopback service speaks plain HTTP, while the preceding test shows the change going out
  // over HTTPS when this setting is not given. It must be off before the device confirms, or the
  // request would not reach the route above.
  NSUserDefaults::standardUserDefaults().setBool(false, "webServiceHTTPS");
  auto record = catEye(kStream, "1");
  auto page = open<HVCAboutCatViewController>(record);
  page->tableViewDidSelectRowAtIndexPath(*page->tableView, NSIndexPath{0, 2});
  runUntilIdle();
  auto dialog = alertWithTag(200);
  ASSERT_NE(dialog, nullptr);
  dialog->setPassword("new3");
  page->alertViewClickedButtonAtIndex(*dialog, 1, "", 0, "", 0);
  runUntilIdle();
  answer(page, 1055, ok(1));
  ASSERT_TRUE(runUntil([&] { return hudText() == NSLocalizedString("changeSuccess"); })) << hudText();
  const auto asked = queries(cateye::kDeviceModifyPath);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("devicePassword=new3"), std::string::npos) << asked[0];
  EXPECT_TRUE(toasts().empty());
}

TEST_F(DevicePages, AConnectLibraryUpgradePollsShowsTheProgressAndEndsWithTheWrite) {
  web.route("GET", cateye::kVersionInfoPath, tk::webOk(R"({"deviceVersion":"V2.3.5295"})"));
  auto record = catEye(kStream, "1");
  auto page = open<HVCAboutCatViewController>(record);
  ASSERT_TRUE(runUntil([&] { return record->deviceVersion == "V2.3.5295"; }));
  // Starts a chain in which each answer triggers the next request: 1016, then 1018, then 1020
  // repeated for the percent, then 1017 and finally 1021 with command 1. Every reply here is given
  // by hand, so the log can be checked between two steps.
  page->update("V3.0.0");
  runUntilIdle();
  EXPECT_EQ(sdk->count("send 1 1016 0"), 1);
  answer(page, 1016, upgrade(1));
  EXPECT_EQ(sdk->count("send 1 1018 0"), 1);
  answer(page, 1018, upgrade(1));
  EXPECT_TRUE(page->isDownloading);
  EXPECT_EQ(sdk->count("send 1 1020 0"), 1);
  answer(page, 1020, upgrade(1, 37));
  EXPECT_EQ(dialogPercent(page), "37%") << "the dialog opens at the first percent";
  runForMs(1600);
  EXPECT_EQ(sdk->count("send 1 1020 0"), 2) << "polled again 1.5 s later";
  // A percent above the range is shown as 100% but does not end the download, and the dialog is
  // still there to be read. Only the reported 100 that follows closes it and sends 1017.
  answer(page, 1020, upgrade(1, 120));
  EXPECT_EQ(dialogPercent(page), "100%");
  answer(page, 1020, upgrade(1, 100));
  EXPECT_EQ(page->alertViewios7, nullptr);
  EXPECT_FALSE(page->isDownloading);
  EXPECT_EQ(sdk->count("send 1 1017 0"), 1);
  answer(page, 1017, upgrade(1));
  EXPECT_EQ(sdk->count("send 1 1021 1"), 1);
  EXPECT_EQ(sdk->count("updateAlready C100005"), 1);
  // The cat-eye took the firmware: the record takes the version the device service now knows.
  web.route("GET", cateye::kVersionInfoPath, tk::webOk(R"({"deviceVersion":"V3.0.0"})"));
  answer(page, 1021, upgrade(1));
  EXPECT_TRUE(runUntil([&] { return record->deviceVersion == "V3.0.0"; })) << record->deviceVersion;
  runForMs(3100);
  EXPECT_EQ(sdk->count("disconnect 1"), 1);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey(cateye::kNeedBack));
}

// The cat-eye's answer that it took the new firmware closes its channel 3 s later. A call screen answered over the
// page within those seconds connects its device on the same channel 1 and takes the facade's roles: the late stop
// took the call's channel, and the call went black. Covered, the page's stop is dated to when it went under and
// leaves the call's session alone; in front it still closes the channel.
TEST_F(DevicePages, TheUpgradesLateStopUnderACallLeavesTheCallItsChannel) {
  // The recording facade, whose stops reach the real one, where the call holds its session.
  class Forwarding : public RecordingSdk {
   public:
    // The comma first records the stop and drops that result, then calls the real facade and
    // returns its answer. `RecordingSdk` alone would only log the stop, and the call's session
    // could not be lost. The overload below also hands on the time at which the stop was issued.
    bool disconnect(int ch) override { return RecordingSdk::disconnect(ch), CatEyeSdk::disconnect(ch); }
    bool disconnect(int ch, uint64_t issued) override {
      return RecordingSdk::disconnect(ch), CatEyeSdk::disconnect(ch, issued);
    }
  };
  auto forwarding = std::make_shared<Forwarding>();
  CatEyeSdk::install(forwarding);
  const struct {
    const char* page;
    std::function<std::shared_ptr<UIViewController>()> tookTheFirmware;  // opens the page and answers 1017
  } rows[] = {
      {"device operation page",
       [this] {
         auto page = open<HVCAboutCatViewController>(catEye(kStream, "1"));
         answer(page, 1017, upgrade(1));
         return page;
       }},
      {"storage page",
       [this] {
         auto page = open<HVCMemeryManagementViewController>(catEye(kStream, "1"));
         // `answer` takes only the device operation page, so this page gets the same reply by a
         // direct call and its own drain of the main loop.
         page->turnNetWorkHelpTextChatCallBack(1, 1017, upgrade(1));
         runUntilIdle();
         return page;
       }},
  };
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  for (const auto& r : rows)
    for (const bool covered : {true, false}) {
      SCOPED_TRACE(std::string(r.page) + (covered ? ", under a call" : ", in front"));
      auto page = r.tookTheFirmware();
      std::shared_ptr<callover::CallOverPage> call;
      if (covered) {
        // The call is pushed after the page has taken the reply to 1017, which places it inside
        // the 3 s before the stop. It connects while the stop is already pending.
        call = std::make_shared<callover::CallOverPage>();
        push(call);
      } else {
        QLKConnectArgs a;
        a.devType = 1;
        a.nLocalChannel = 1;
        a.nRemoteChannel = 1;
        a.isWithoutIp = 1;
        a.deviceNbrNumber = callover::kCallDevice;
        sdk->deviceConnectVideobyDeviceInfoDevType(a);  // the page's own connection, standing in
      }
      // Both cases must start from a live connection. Without this check the expectation below
      // that the channel is closed could hold simply because it was never open.
      ASSERT_TRUE(sdk->channelCarriesLiveConnection(1, callover::kCallDevice));
      // The facade is shared by all four rounds and its log keeps growing, so each round compares
      // with its own starting count and expects exactly one stop more.
      const long stops = forwarding->count("disconnect 1");
      runForMs(3100);
      EXPECT_EQ(forwarding->count("disconnect 1"), stops + 1) << "the page still asks";
      if (covered) {
        call->expectIntact();
        callover::CallOverPage::hangUp();
      } else {
        EXPECT_FALSE(sdk->channelCarriesLiveConnection(1, callover::kCallDevice));
      }
      nav->popToRootViewControllerAnimated(false);
      runUntilIdle();
    }
  // The member needs `this->`, because the local `sdk` above hides it and names the real library
  // object. The fixture's recording facade is put back in place of the forwarding one.
  CatEyeSdk::install(this->sdk);
}

// A new firmware found after a back is offered on no page; the page still open offers it.
TEST_F(DevicePages, AnUpdateFoundAfterTheBackOffersNothing) {
  web.route("GET", cateye::kDeviceUpdatePath, tk::webOk(R"({"refresh":true,"version":"9.9.9","log":"9.9.9"})"));
  struct Case {
    const char* name;
    std::function<std::shared_ptr<UIViewController>()> check;  // opens the page and asks
    long tag;                                                  // the offer's
  };
  const Case cases[] = {
      {"device operation page",
       [this] {
         auto page = open<HVCAboutCatViewController>(catEye(kClassic, "0"));
         page->checkVersion();
         return page;
       },
       102},
      {"storage page",
       [this] {
         auto page = open<HVCMemeryManagementViewController>(catEye(kClassic, "0"));
         page->checkUpdate();
         return page;
       },
       106},
  };
  for (const Case& c : cases)
    for (const bool left : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (left ? ", left" : ", still open"));
      // The web service keeps the requests of earlier rounds, so a new one is recognised by the
      // count rising above this value.
      const size_t asked = queries(cateye::kDeviceUpdatePath).size();
      auto page = c.check();
      // The page is left right after it asked, before the main loop runs again. The local `page`
      // still keeps it alive, so the answer can find a living page that is off the stack, which is
      // the case under test.
      if (left) nav->popToRootViewControllerAnimated(false);
      // Asked, and the answer has come back (no work of the web client's left).
      ASSERT_TRUE(runUntil([&] {
        return queries(cateye::kDeviceUpdatePath).size() > asked && tv::RunLoop::main().externalWork() == 0;
      }));
      runUntilIdle();
      auto offer = alertWithTag(c.tag);
      EXPECT_EQ(offer != nullptr, !left);
      // The offer lies on the window and is found by its tag. Left open, the offer of the "still
      // open" round would be found again in the "left" round that follows with the same tag.
      if (offer) offer->hide();
      ProgressHUD::dismiss();
      nav->popToRootViewControllerAnimated(false);
      page.reset();
      runUntilIdle();
    }
}

// The upgrade's dialog has no button and lies on the window, over everything. Covered (a ring's call page,
// pushed at once or sliding in) or left during the download, the page left it over the pages after, holding their
// touches until the download ended or a minute passed without progress.
TEST_F(DevicePages, TheUpgradeDialogGoesWithItsPageAndComesBackWithIt) {
  for (const bool sliding : {false, true}) {
    SCOPED_TRACE(sliding ? "sliding" : "at once");
    auto page = open<HVCAboutCatViewController>(catEye(kStream, "1"));
    page->update("V3.0.0");
    answer(page, 1016, upgrade(1));
    answer(page, 1018, upgrade(1));
    answer(page, 1020, upgrade(1, 40));
    ASSERT_TRUE(downloadDialogShown());
    // The helper takes the figure from 40 through 55, which must show when the page returns, to
    // 60, which is answered after the page has left. The local `page` keeps it alive for that last
    // reply.
    checkTheDownloadDialogFollowsItsPage(
        sliding, [&](int percent) { answer(page, 1020, upgrade(1, percent)); }, [&] { return dialogPercent(page); },
        [&] { return page->isDownloading.load(); });
    page.reset();
    EXPECT_FALSE(downloadDialogShown());
  }
}

// A library thread's delegate call can hold the page's last reference after it left during a download: the page
// then goes on that thread, and its progress dialog, on the window, is closed on the main queue (the test build
// aborts on a view change off the main thread).
TEST_F(DevicePages, ReleasedLastOnALibraryThreadTheProgressDialogClosesOnTheMainQueue) {
  auto page = open<HVCAboutCatViewController>(catEye(kStream, "1"));
  page->update("V3.0.0");
  answer(page, 1016, upgrade(1));
  answer(page, 1018, upgrade(1));
  answer(page, 1020, upgrade(1, 10));
  ASSERT_NE(page->alertViewios7, nullptr);
  // A weak pointer watches the dialog without owning it, so it can show at the end that nobody
  // holds the dialog any more.
  const std::weak_ptr<UIView> dialog = page->alertViewios7;
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  ASSERT_EQ(page.use_count(), 1) << "only the library thread's call holds the page now";
  // Moving the pointer into the thread makes it the last owner, so the page is destroyed there.
  // The join comes before the drain below, so whatever the destructor handed to the main queue is
  // already waiting when that queue runs.
  std::thread([last = std::move(page)]() mutable { last.reset(); }).join();
  runUntilIdle();
  EXPECT_TRUE(dialog.expired()) << "the dialog is off the window";
}

TEST_F(DevicePages, RefusalsAreBoundedTheDialogGivesUpAndTheBackgroundCancels) {
  auto page = open<HVCAboutCatViewController>(catEye(kStream, "1"));
  page->update("V3.0.0");
  runUntilIdle();
  // The first request went out with `update`. Each refusal repeats it until `kUpdateRetries`
  // repeats are used up, and the three refusals beyond that must send nothing more.
  for (int i = 0; i < HVCAboutCatViewController::kUpdateRetries + 3; ++i) answer(page, 1016, upgrade(0));
  EXPECT_EQ(sdk->count("send 1 1016 0"), 1 + HVCAboutCatViewController::kUpdateRetries);
  EXPECT_TRUE(toasted("cat_update_fail"));
  // A download that stops reporting closes its dialog after a minute and cancels.
  page->update("V3.0.0");
  answer(page, 1016, upgrade(1));
  answer(page, 1018, upgrade(1));
  answer(page, 1020, upgrade(1, 10));
  ASSERT_NE(page->alertViewios7, nullptr);
  sdk->clear();
  // The first wait passes the 1.5 s poll, which gets no answer, and the second passes the minute
  // without progress. The log was cleared before, so the single 1019 with command 1 is the cancel
  // sent by this time-out.
  runForMs(1600);
  runForMs(61000);
  EXPECT_EQ(page->alertViewios7, nullptr);
  EXPECT_EQ(sdk->count("send 1 1019 1"), 1);
  // The background during a download cancels it; the answer closes the dialog and the channel.
  page->update("V3.0.0");
  answer(page, 1016, upgrade(1));
  answer(page, 1018, upgrade(1));
  answer(page, 1020, upgrade(1, 10));
  sdk->clear();
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
  runUntilIdle();
  EXPECT_EQ(sdk->count("send 1 1019 1"), 1);
  // Going to the background only sends the cancel. The dialog and the channel are closed when the
  // device answers it.
  answer(page, 1019, upgrade(1));
  EXPECT_EQ(page->alertViewios7, nullptr);
  EXPECT_EQ(sdk->count("disconnect 1"), 1);
  // A write that fails tells why.
  answer(page, 1017, upgrade(-2));
  EXPECT_TRUE(toasted("checkError"));
}

TEST_F(DevicePages, AClassicUpgradeAnswersEachMessageAndIgnoresProgressAfterTheFull) {
  auto record = catEye(kClassic, "0");
  NSUserDefaults::standardUserDefaults().setObject(kClassic, cateye::kGuid);
  auto page = open<HVCAboutCatViewController>(record);
  page->update("V2.0.1");
  // The update listener is named from a pooled thread, so the request is waited for and not simply
  // read after one drain of the main loop. Unlike a connect-library upgrade, the dialog is already
  // open at 0% before any progress arrives.
  ASSERT_TRUE(runUntil([&] { return sdk->count("textChat 1 1075") == 1; }));
  EXPECT_EQ(sdk->count("update set"), 1);
  EXPECT_EQ(dialogPercent(page), "0%");
  page->QLKNimbrelIPCUpdate(message(2));
  page->QLKNimbrelIPCUpdate(message(4, 0, 99));
  runUntilIdle();
  ASSERT_TRUE(runUntil([&] { return sdk->count("textChat 1 1076") == 1; }));
  EXPECT_EQ(dialogPercent(page), "99%");
  // The full percent is reported twice, but 1077 may go out only once and the dialog closes with
  // it. The count of 1076 also stays at one.
  page->QLKNimbrelIPCUpdate(message(4, 0, 100));
  page->QLKNimbrelIPCUpdate(message(4, 0, 100));
  runUntilIdle();
  ASSERT_TRUE(runUntil([&] { return sdk->count("textChat 1 1077") == 1; }));
  EXPECT_EQ(sdk->count("textChat 1 1076"), 1);
  EXPECT_EQ(page->alertViewios7, nullptr);
  page->QLKNimbrelIPCUpdate(message(8, 0));
  runUntilIdle();
  EXPECT_TRUE(toasted("cat_update_fail"));
  EXPECT_EQ(record->deviceVersion, "V2.3.5295") << "a failed upgrade keeps the version";
  // Success writes the version that was passed to `update`, here "V2.0.1". The connect-library
  // upgrade instead takes the version its device service reports.
  page->QLKNimbrelIPCUpdate(message(8, 1));
  runUntilIdle();
  EXPECT_EQ(record->deviceVersion, "V2.0.1");
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey(cateye::kRefreshToLink));
}

TEST_F(DevicePages, TheInformationCardAndTheVersionCheckWithoutTheLeadingV) {
  web.route("GET", cateye::kDeviceUpdatePath, tk::webOk(R"({"refresh":true,"version":"4.0.0"})"));
  Json::Value cache(Json::objectValue);
  cache["nBatteryVal"] = "80";
  cateye::storeParams(kStream, cache);
  auto record = catEye(kStream, "1");
  record->deviceVersion = "V1.2.3";
  auto page = open<HVCAboutCatViewController>(record);
  page->getCatVersionInfo();
  runUntilIdle();
  auto card = alertWithTag(101);
  ASSERT_NE(card, nullptr);
  EXPECT_NE(tk::findByText(card, NSLocalizedString("BatteryVal") + " 80%"), nullptr);
  EXPECT_NE(tk::findByText(card, NSLocalizedString("about_cat_info_version") + " V1.2.3"), nullptr);
  EXPECT_EQ(card->buttonTitleAtIndex(1), NSLocalizedString("about_cat_info_checkversion"));
  page->alertViewClickedButtonAtIndex(*card, 1, "", 0, "", 0);
  ASSERT_TRUE(runUntil([&] { return alertWithTag(102) != nullptr; }));
  const auto q = queries(cateye::kDeviceUpdatePath);
  ASSERT_EQ(q.size(), 1u);
  // The record holds "V1.2.3". A query that kept the letter would read "version=V1.2.3" and would
  // not contain this text.
  EXPECT_NE(q[0].find("version=1.2.3"), std::string::npos) << q[0];
  EXPECT_EQ(q[0].find("sid="), std::string::npos) << "no session id goes to the update service";
  EXPECT_TRUE(page->isUpdate);
  // The check has set `isUpdate`, so the same card opened again offers the upgrade on button 1
  // where it offered the check before.
  page->showMemeryInfoView();
  runUntilIdle();
  EXPECT_EQ(alertWithTag(101)->buttonTitleAtIndex(1), NSLocalizedString("cat_update"));
  // A classic cat-eye's card without a battery value.
  auto card2 = HVCVersionView::initWithFrame(CGRectMake(0, 0, 280, 208), Json::Value(Json::objectValue), false, "");
  EXPECT_EQ(card2->lines[0]->text(), NSLocalizedString("BatteryVal") + " " + NSLocalizedString("unknown"));
  EXPECT_EQ(card2->lines.size(), 4u) << "no IP line without an address";
}

TEST_F(DevicePages, TheForegroundPopsToTheRootWhileThePageObserves) {
  auto page = open<HVCAboutCatViewController>(catEye(kStream, "1"));
  // The operation page is covered by another page here, so the return to the root shows that it
  // also observes the foreground while it is not in front.
  push(std::make_shared<UIViewController>());
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillEnterForegroundNotification);
  runUntilIdle();
  EXPECT_TRUE(onTop(root));
}

// --- Gateway link ----------------------------------------------------------------------------------------------

TEST_F(DevicePages, TheGatewayLinkListsGatewaysBindsAndUnbinds) {
  // With the flag already set the first-visit notice stays away. The next test leaves it unset,
  // sees the notice and finds the flag set afterwards.
  NSUserDefaults::standardUserDefaults().setBool(true, cateye::kLinkShowAlert);
  auto cat = catEye(kStream, "1");
  for (const char* n : {"R1", "r2"}) {
    auto g = std::make_shared<DeviceInfoModel>();
    g->deviceGuid = n;
    g->setDeviceName(std::string(n[0] == 'R' ? "Hall" : "r2"));
    HVDeviceManager::sharedInstance()->devDict[n] = g;
  }
  web.route("GET", cateye::kGcBinderPath, tk::webOk(R"({"deviceGuid":"R1"})"));
  web.route("GET", cateye::kGcBindPath, tk::webOk("{}"));
  web.route("GET", cateye::kGcReleasePath, tk::webOk("{}"));
  auto page = open<HVCBindGateWayViewController>(cat);
  ASSERT_TRUE(runUntil([&] { return !page->bindGateWays.empty(); }));
  EXPECT_EQ(page->numberOfSectionsInTableView(*page->tableView), 2);
  auto other = std::dynamic_pointer_cast<cateye::HVBindCatTableViewCell>(
      page->tableViewCellForRowAtIndexPath(*page->tableView, NSIndexPath{1, 0}));
  EXPECT_EQ(other->nameLabel->text(), "r2") << "a nickname equal to the number is left out";
  EXPECT_EQ(other->cellType, 1) << "greyed while a gateway is bound";
  // While R1 is bound, it has a section of its own and r2 is in the second one. Once R1 is
  // released both are in `gateWayArr`, and the tap on section 0 binds one of them and leaves one.
  page->deleteBind("R1");
  ASSERT_TRUE(runUntil([&] { return page->bindGateWays.empty(); }));
  EXPECT_EQ(page->gateWayArr.size(), 2u);
  EXPECT_NE(queries(cateye::kGcReleasePath)[0].find("catId=C100005"), std::string::npos);
  page->tableViewDidSelectRowAtIndexPath(*page->tableView, NSIndexPath{0, 0});
  ASSERT_TRUE(runUntil([&] { return page->bindGateWays.size() == 1; }));
  EXPECT_EQ(page->gateWayArr.size(), 1u);
}

TEST_F(DevicePages, WithNoGatewayAndNoneBoundOnlyTheEmptyViewShows) {
  web.route("GET", cateye::kGcBinderPath, tk::webOk("{}"));
  auto page = open<HVCBindGateWayViewController>(catEye(kStream, "1"));
  ASSERT_TRUE(runUntil([&] { return !queries(cateye::kGcBinderPath).empty(); }));
  // The wait above ends when the service has received the request. This extra time lets the answer
  // reach the page before its empty view is checked.
  runForMs(200);
  EXPECT_FALSE(page->noDataView->isHidden());
  EXPECT_NE(alertWithTag(0), nullptr) << "the first-visit notice";
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey(cateye::kLinkShowAlert));
}

// --- The action dialog -----------------------------------------------------------------------------------------

class Listener : public gotoRootViewDelegate {
 public:
  std::vector<int> codes;
  void gotoRootView(int code) override { codes.push_back(code); }
};

TEST_F(DevicePages, TheActionDialogSendsOnSureOnlyAndAlwaysRemovesItsContainer) {
  struct Case {
    const char* constyle;
    bool sure;
    const char* sent;  // "" nothing
    int told;
  };
  // All three records use the same device number, so the family can only come from `constyle`.
  // Operation 0 becomes 1012 through one facade call for "1" and 1052 through another for "0". The
  // third case leaves `told` at 0, which below means that the listener hears nothing.
  for (const Case& c :
       {Case{"1", true, "send 1 1012 0", 1012}, Case{"0", true, "cat 1 1052", 1052}, Case{"1", false, "", 0}}) {
    sdk->clear();
    auto container = std::make_shared<UIView>(CGRectMake(0, 0, 300, 300));
    window()->addSubview(container);
    auto dialog = HVCCatSetView::initWithFrame(CGRectMake(0, 0, 300, 260), 0, catEye(kStream, c.constyle));
    auto listener = std::make_shared<Listener>();
    dialog->gotoRootDelegate = listener;
    container->addSubview(dialog);
    dialog->btnClicked(c.sure ? dialog->sureButton : dialog->cancelButton);
    EXPECT_EQ(container->superview(), nullptr);
    if (*c.sent)
      EXPECT_EQ(sdk->calls(), std::vector<std::string>{c.sent});
    else
      EXPECT_TRUE(sdk->calls().empty());
    EXPECT_EQ(listener->codes, c.told ? std::vector<int>{c.told} : std::vector<int>{});
  }
  // A result of 0 means that the family has no such operation. The second argument is true for a
  // connect-library cat-eye.
  EXPECT_EQ(HVCCatSetView::operationOf(2, true), 0) << "no close for a connect-library cat-eye";
  EXPECT_EQ(HVCCatSetView::operationOf(3, true), 1005);
}

// --- Pictures --------------------------------------------------------------------------------------------------

TEST_F(DevicePages, TheDevicePagesInEnglish) {
  Json::Value cache(Json::objectValue);
  cache["bEnableWdr"] = 1;
  cache["bAutoSwitch"] = 0;
  cateye::storeParams(kStream, cache);
  open<HVSmartSettingViewController>(catEye(kStream, "1"));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cateye_smart"));
  nav->popToRootViewControllerAnimated(false);
  runUntilIdle();
  auto about = open<HVCAboutCatViewController>(catEye(kStream, "1"));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cateye_operation"));
  // The address is set by hand because no reply to the IP request is given here. With it the card
  // in the picture has its IP line, which is left out when the address is empty.
  about->deviceIp = "192.168.1.20";
  about->getCatVersionInfo();
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cateye_information"));
  nav->popToRootViewControllerAnimated(false);
  runUntilIdle();
  // Keeps the first-visit notice from lying over the gateway page in the picture.
  NSUserDefaults::standardUserDefaults().setBool(true, cateye::kLinkShowAlert);
  auto g = std::make_shared<DeviceInfoModel>();
  g->deviceGuid = "R1";
  g->setDeviceName(std::string("Hall gateway"));
  HVDeviceManager::sharedInstance()->devDict["R1"] = g;
  web.route("GET", cateye::kGcBinderPath, tk::webOk("{}"));
  auto link = open<HVCBindGateWayViewController>(catEye(kStream, "1"));
  runUntil([&] { return !queries(cateye::kGcBinderPath).empty(); });
  runForMs(100);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cateye_gateway_link"));
  push(std::make_shared<HVCBindGateWayExplainViewController>());
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cateye_gateway_link_help"));
}

}  // namespace
