// The about page with its hidden entry, and the log viewer: the list and its switches, the folder and show
// pages, clearing, and the device information.
#include <gtest/gtest.h>

#include "app/web/HVAboutOurViewController.h"
#include "app/web/HVWebViewController.h"
#include "app/web/QLKIPAddresses.h"
#include "app/web/QLKLogListViewController.h"
#include "app/web/tests/web_fixture.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"

namespace {

using webtest::WebTest;

// Opens the about page and the log viewer in a navigation stack and follows the user from the
// hidden code prompt to the log list, a folder, a file and its clearing. Rows are selected by
// calling the table's delegate method with a position in the log list, so the order of that list
// carries the other log tests. Results are read from the page on top, from alerts found by their
// tag, from toasts and from the files on disk. Stored settings, service hooks and the address
// table are replaced to make the outcome fixed.
class DiagnosticsTest : public WebTest {
 protected:
  // The table source is static and would outlive the test, so the stub is taken out again here.
  ~DiagnosticsTest() override { QLKIPAddresses::setTableSource(nullptr); }
  // Counts alerts that are in the window and still showing; one that is closed but not yet removed
  // is left out.
  std::vector<std::shared_ptr<QLAlertView>> alerts(long tag) {
    std::vector<std::shared_ptr<QLAlertView>> out;
    for (auto& a : tk::findAll<QLAlertView>(window()))
      if (a->tag() == tag && a->isOnShowing()) out.push_back(a);
    return out;
  }
  // A switch carries its row number as its tag. The result is null when the row has no cell or the
  // tagged view is no button.
  std::shared_ptr<UIButton> switchOf(QLKLogListViewController& list, long row) {
    auto cell = list.tableView()->cellForRowAtIndexPath({0, row});
    return cell ? std::dynamic_pointer_cast<UIButton>(tk::findByTag(cell, row)) : nullptr;
  }
  std::vector<std::string> alertTexts() {
    std::vector<std::string> out;
    for (auto& a : UIAlertView::visibleAlerts()) out.push_back(a->message);
    return out;
  }
};

// --- About page ---------------------------------------------------------------------------------------------------

TEST_F(DiagnosticsTest, OnlyAPressOfASecondOnTheIconAsksForTheCodeAndOnce) {
  auto about = std::make_shared<HVAboutOurViewController>();
  push(about);
  tk::TouchInjector touch;
  touch.longPress(touch.centerOf(about->iconView), 0.8);
  runUntilIdle();
  EXPECT_TRUE(alerts(101).empty());
  // Well past the limit, while the 0.8 seconds above fall short of it. Holding on after the prompt
  // has opened must not open a second one.
  touch.longPress(touch.centerOf(about->iconView), 2.5);
  runUntilIdle();
  EXPECT_EQ(alerts(101).size(), 1u);
}

TEST_F(DiagnosticsTest, EachConfiguredCodeOpensTheLogListAndAnyOtherTextIsRefused) {
  account.logViewerCodes = {"135790", "24680", "11223", "44556", "77889", "99001"};
  auto about = std::make_shared<HVAboutOurViewController>();
  push(about);
  // Opens the prompt without the long press, fills in the code and presses a button: 1 confirms, 0
  // cancels.
  auto enter = [&](const std::string& code, long button) {
    about->showpassword();
    auto field = std::dynamic_pointer_cast<UITextField>(about->alertView->viewWithTag(712));
    EXPECT_TRUE(field && field->secureTextEntry);
    if (field) field->setText(code);
    about->alertViewClickedButtonAtIndex(*about->alertView, button, "", 0, "", 0);
    runUntilIdle();
  };
  for (const auto& code : account.logViewerCodes) {
    enter(code, 1);
    EXPECT_EQ(web::screenName(nav->topViewController()), "QLKLogListViewController") << code;
    EXPECT_TRUE(alerts(101).empty());
    // Back to the about page, so the next code starts from the same place and the name on top is
    // not left over from this one.
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
  // The code is compared whole: surrounding spaces are not trimmed, a shorter beginning is not
  // enough, and an empty entry is refused too.
  for (const std::string wrong : {" 24680", "24680 ", "2468", ""}) {
    // Each wrong code has to raise its own toast, so the previous one is forgotten first.
    toasts.clear();
    enter(wrong, 1);
    EXPECT_EQ(nav->topViewController(), about) << wrong;
    EXPECT_TRUE(toasted("Connection failed (20)")) << wrong;
  }
  toasts.clear();
  enter("24680", 0);  // cancel
  EXPECT_EQ(nav->topViewController(), about);
  // Cancelling says nothing, even though the code entered was a right one.
  EXPECT_TRUE(toasts.empty());
}

TEST_F(DiagnosticsTest, TheAgreementRowsOpenTheirPagesAndThePrivacyPageFollowsTheLanguage) {
  // Points the policy address at the test's own server, so opening the page does not leave the
  // machine.
  account.privacyHost = host();
  struct Case {
    const char* language;
    const char* path;
  } cases[] = {{"zh-Hans", "/privacy/PrivacyProtocol.html"},
               {"zh-Hant", "/privacy/PrivacyProtocol_tw.html"},
               {"en", "/privacy/PrivacyProtocol_en.html"},
               {"it", "/privacy/PrivacyProtocol_en.html"}};
  for (const auto& c : cases)
    EXPECT_EQ(HVAboutOurViewController::privacyAddress(c.language), "http://" + host() + c.path);
  auto about = std::make_shared<HVAboutOurViewController>();
  push(about);
  EXPECT_EQ(about->tableView()->numberOfRowsInSection(0), 3);
  about->tableViewDidSelectRowAtIndexPath(*about->tableView(), {0, 2});
  runUntilIdle();
  auto privacy = std::dynamic_pointer_cast<HVWebViewController>(nav->topViewController());
  ASSERT_TRUE(privacy);
  EXPECT_EQ(privacy->title(), "Privacy Policy");
  // Keeps the row's title; otherwise the loaded document's own title could replace it.
  EXPECT_TRUE(privacy->noChangeTitle);
  EXPECT_EQ(privacy->link.URL, url("/privacy/PrivacyProtocol_en.html"));
  nav->popViewControllerAnimated(false);
  about->tableViewDidSelectRowAtIndexPath(*about->tableView(), {0, 0});
  runUntilIdle();
  // Row 0 answers with an alert on the same page instead of pushing a new one.
  EXPECT_EQ(alerts(102).size(), 1u);
}

TEST_F(DiagnosticsTest, BackReturnsToTheRootAndTheVersionShowsTheBuildInDebug) {
  NSUserDefaults::standardUserDefaults().setBool(true, web::kLogDebug);
  // A page in between, so that going back to the root differs from going back one step.
  push(std::make_shared<UIViewController>());
  auto about = std::make_shared<HVAboutOurViewController>();
  push(about);
  const std::string version =
      web::textValue(NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString"));
  const std::string build = web::textValue(NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleVersion"));
  // In debug the build follows the version after a dot: version 1.4 with build 7 would read
  // "Version 1.4.7".
  EXPECT_EQ(about->versionLabel->text(), "Version " + version + "." + build);
  about->back();
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), root);
}

// --- Log viewer ---------------------------------------------------------------------------------------------------

TEST_F(DiagnosticsTest, TheListShowsItsEntriesInOrderAndTheSwitchesTheirSettings) {
  auto& d = NSUserDefaults::standardUserDefaults();
  // Stored before the list opens, so row 12 has to start switched on while row 9 starts off.
  d.setBool(true, web::kPermission);
  auto list = std::make_shared<QLKLogListViewController>();
  push(list);
  // The positions matter: tests select row 3 for the account log, 5 for the log folder, 6 and 7
  // for single files and 10 for the device information.
  EXPECT_EQ(list->maLogList, (std::vector<std::string>{"applog.md", "DeviceManagerLog.md", "pushLOG",
                                                       "AccountLOGPath.md", "accountServiceConfig.md", "NimbrelLOG",
                                                       "NimbrelLOG/dl.log", "CatchCrash.md", "nbrnumber.md", "isDebug",
                                                       "deviceInfor", "onAdPushTest", "onPermission", "VideoAES"}));
  EXPECT_EQ(list->tableView()->cellForRowAtIndexPath({0, 3})->textLabel()->text(), "Account log");
  // Stops here if a switch is missing, since the lines below dereference it.
  for (long row : {9L, 11L, 12L, 13L}) ASSERT_TRUE(switchOf(*list, row)) << row;
  EXPECT_TRUE(switchOf(*list, 12)->isSelected());
  EXPECT_FALSE(switchOf(*list, 9)->isSelected());

  std::vector<std::string> calls;
  auto& s = web::Services::shared();
  s.initAccountSDK = [&] { calls.push_back("init"); };
  s.autoLogin = [&] { calls.push_back("login"); };
  struct Case {
    long row;
    const char* key;
  } cases[] = {{9, web::kLogDebug}, {11, web::kAdPushTest}, {12, web::kPermission}, {13, web::kVideoAES}};
  for (const auto& c : cases) {
    // Read before the tap, so the check is for a flip in either direction: three settings turn on
    // and the permission one turns off.
    const bool before = d.boolForKey(c.key);
    tk::TouchInjector().tap(switchOf(*list, c.row));
    EXPECT_EQ(d.boolForKey(c.key), !before) << c.key;
    // A tap on the row beside its switch does nothing.
    list->tableViewDidSelectRowAtIndexPath(*list->tableView(), {0, c.row});
    EXPECT_EQ(nav->topViewController(), list);
  }
  // Four switches are tapped, yet set-up and login each run once, set-up first.
  EXPECT_EQ(calls, (std::vector<std::string>{"init", "login"}));
}

TEST_F(DiagnosticsTest, FileEntriesOpenTheShowPageAndClearingIsReportedHonestly) {
  // Makes the folder along with an empty file; the next line replaces that file with the text to
  // be shown.
  writeDocument("NimbrelLOG/dl.log", 0);
  tv::writeFileAtomically(tv::sandbox::documents() + "/NimbrelLOG/dl.log", std::string("connect ok\n"));
  auto list = std::make_shared<QLKLogListViewController>();
  push(list);
  list->tableViewDidSelectRowAtIndexPath(*list->tableView(), {0, 6});
  runUntilIdle();
  auto show = std::dynamic_pointer_cast<QLKLogShowViewController>(nav->topViewController());
  ASSERT_TRUE(show);
  EXPECT_EQ(show->strLogPath, "NimbrelLOG/dl.log");
  EXPECT_EQ(show->title(), "Connect library log");
  EXPECT_EQ(show->textView->text(), "connect ok\n");
  show->clear();
  runUntilIdle();
  // Clearing deletes the file rather than emptying it, then reports and returns to the list.
  EXPECT_FALSE(std::filesystem::exists(tv::sandbox::documents() + "/NimbrelLOG/dl.log"));
  EXPECT_EQ(alertTexts(), (std::vector<std::string>{"The log was cleared"}));
  EXPECT_EQ(nav->topViewController(), list);
  // Closes the first message, so the later comparison sees the second one alone.
  for (auto& a : UIAlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(0, false);

  // A file that is not there is not said to be cleared.
  list->tableViewDidSelectRowAtIndexPath(*list->tableView(), {0, 7});
  runUntilIdle();
  auto missing = std::dynamic_pointer_cast<QLKLogShowViewController>(nav->topViewController());
  ASSERT_TRUE(missing);
  // A missing file opens as an empty page; the failure is told when clearing is tried.
  EXPECT_EQ(missing->textView->text(), "");
  missing->clear();
  runUntilIdle();
  EXPECT_EQ(alertTexts(),
            (std::vector<std::string>{"The log could not be cleared: it is missing or cannot be deleted"}));
}

TEST_F(DiagnosticsTest, TheFolderPageListsEverythingBelowAndForgetsAClearedFile) {
  writeDocument("NimbrelLOG/a.log", 3);
  writeDocument("NimbrelLOG/sub/b.log", 4);
  auto list = std::make_shared<QLKLogListViewController>();
  push(list);
  list->tableViewDidSelectRowAtIndexPath(*list->tableView(), {0, 5});
  runUntilIdle();
  auto folder = std::dynamic_pointer_cast<QLKLogFolderListViewController>(nav->topViewController());
  ASSERT_TRUE(folder);
  // Paths are relative to the folder and reach into subfolders, and a subfolder is listed as an
  // entry before its files.
  EXPECT_EQ(folder->logFolderArr, (std::vector<std::string>{"a.log", "sub", "sub/b.log"}));
  folder->tableViewDidSelectRowAtIndexPath(*folder->tableView(), {0, 2});
  runUntilIdle();
  auto show = std::dynamic_pointer_cast<QLKLogShowViewController>(nav->topViewController());
  ASSERT_TRUE(show);
  // The folder's name is put back in front of the relative entry, since the show page starts from
  // the documents folder.
  EXPECT_EQ(show->strLogPath, "NimbrelLOG/sub/b.log");
  show->clear();
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), folder);
  // Coming back reads the folder again: the cleared file is gone and its now empty subfolder
  // stays.
  EXPECT_EQ(folder->logFolderArr, (std::vector<std::string>{"a.log", "sub"}));
  EXPECT_EQ(folder->tableView()->numberOfRowsInSection(0), 2);
}

TEST_F(DiagnosticsTest, TheShowPageDecodesUTF8ElseByteByByte) {
  struct Case {
    std::string bytes, text;
  } cases[] = {{"", ""}, {"plain", "plain"}, {"中文", "中文"}, {std::string("a\xe9z", 3), "a\xc3\xa9z"}};
  for (const auto& c : cases) EXPECT_EQ(QLKLogShowViewController::textOfBytes(c.bytes), c.text);
  // Never pushed: the allowed menu actions must be answered without a loaded view.
  QLKLogShowViewController page;
  for (const char* no : {"paste:", "cut:", "copy:", "delete:"}) EXPECT_FALSE(page.canPerformAction(no));
  for (const char* yes : {"select:", "selectAll:", "share"}) EXPECT_TRUE(page.canPerformAction(yes));
}

TEST_F(DiagnosticsTest, TheDeviceInformationShowsTheTokenAndAddressesOnceTheyAreLookedUp) {
  NSUserDefaults::standardUserDefaults().setObject("ab12cd", web::kUserToken);
  QLKIPAddresses::setTableSource([] {
    return std::optional<QLKIPAddresses::Table>(QLKIPAddresses::Table{{"en0/ipv4", "192.168.1.20"}});
  });
  server.route("GET", "/json", tk::HttpServer::Response{200, {}, R"({"ip":"1.2.3.4"})"});
  // The setting holds just the base of the address; the request has to arrive at the /json route
  // set up above.
  web::settings().publicAddressService = url("");
  auto list = std::make_shared<QLKLogListViewController>();
  push(list);
  list->tableViewDidSelectRowAtIndexPath(*list->tableView(), {0, 10});
  // The alert waits for the public address, which comes over the network, so the run loop is given
  // up to ten seconds.
  ASSERT_TRUE(foundation().runUntil([&] { return !alerts(101).empty(); }, 10000));
  auto text = tk::findAll<UITextView>(alerts(101)[0]);
  ASSERT_EQ(text.size(), 1u);
  // The reply is shown as it came, braces and all, without being parsed.
  EXPECT_EQ(text[0]->text(), "Push token: ab12cd\nPhone address: 192.168.1.20\nPublic address: {\"ip\":\"1.2.3.4\"}");
  tk::TouchInjector().tap(tk::findByTitle(alerts(101)[0], "Cancel"));
  EXPECT_TRUE(alerts(101).empty());
}

}  // namespace
