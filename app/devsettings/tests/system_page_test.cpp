// The system page: the password rule, the login change of both generations with the device first and the
// server after, restart and reset, and the refusal to report success without an open channel.
#include <gtest/gtest.h>

#include "app/devsettings/HVSystemControlViewController.h"
#include "app/devsettings/tests/devsettings_fixture.h"
#include "platform/foundation/secure_store.h"

namespace {

using settingstest::parse;
using settingstest::relayReply;
using settingstest::SettingsTest;

// Opens the system page over a device record that the device manager holds as well, then confirms
// its alerts and plays the camera's answers by hand. Sections are tapped by number: 0 restarts, 1
// resets and 2 changes the login. The test, the page and the manager share the one record, so a
// changed login can be read straight from it. Camera commands are recorded by the fake SDK and
// server requests by web; the latter go out asynchronously, so tests run the loop until a request
// has arrived.
class SystemPage : public SettingsTest {
 protected:
  std::shared_ptr<HVSystemControlViewController> open(const std::string& constyle) {
    page = std::make_shared<HVSystemControlViewController>();
    record = camera(constyle == "3" ? "13435GARAGEW" : "AB100001", constyle);
    HVDeviceManager::sharedInstance()->devDict[record->deviceGuid] = record;
    page->deviceModel = record;
    page->selectLocalChannel = 1;
    push(page);
    return page;
  }
  void tap(long section) {
    page->tableViewDidSelectRowAtIndexPath(*page->tableView, NSIndexPath::indexPathForRow(0, section));
    runUntilIdle();
  }
  void confirm(long tag) {
    auto a = alertWithTag(tag);
    // A fatal assertion leaves this helper and not the calling test, so after a missing alert the
    // test runs on with the failure recorded.
    ASSERT_TRUE(a) << tag;
    page->alertViewClickedButtonAtIndex(*a, 1, "", 0, "", 0);
    runUntilIdle();
  }
  // Confirming does not finish the change: the camera's answer has to be played afterwards before
  // the record is updated.
  void typeLogin(const std::string& user, const std::string& password) {
    tap(2);
    auto a = alertWithTag(HVSystemControlViewController::kLoginTag);
    ASSERT_TRUE(a);
    a->userTextField->setText(user);
    a->pwdTextField->setText(password);
    confirm(HVSystemControlViewController::kLoginTag);
  }
  bool waitForRequest(const std::string& path, long n = 1) {
    return foundation().runUntil([&] { return requestsTo(path) >= n; }, 5000);
  }
  std::string lastQuery(const std::string& path) {
    // Each match overwrites q, so the latest request to the path wins; with no match the result is
    // an empty string.
    std::string q;
    for (const auto& r : web.requests())
      if (r.path == path) q = r.query;
    return q;
  }
  std::shared_ptr<HVSystemControlViewController> page;
  std::shared_ptr<DeviceInfoModel> record;
};

TEST_F(SystemPage, PasswordRule) {
  // The cases sit on the edges of the rule: 1 and 12 characters pass while 0 and 13 fail, the
  // marks ()_+.- pass, and a space or an exclamation mark fails.
  struct Case {
    const char* password;
    bool ok;
  } cases[] = {{"a", true}, {"abc123", true},   {"A1()_+.-", true},  {"abcdefghijkl", true}, {"abcdefghijklm", false},
               {"", false}, {"abc 123", false}, {"pass!word", false}};
  open("0");
  for (const auto& c : cases) {
    // Without clearing, commands from accepted passwords would add up and the expected count of 0
    // or 1 would fail in later passes.
    sdk->clear();
    typeLogin("admin", c.password);
    EXPECT_EQ(sdk->countPrefix("modifyLogin"), c.ok ? 1 : 0) << c.password;
    // A refused password keeps the alert open with what was typed.
    auto a = alertWithTag(HVSystemControlViewController::kLoginTag);
    EXPECT_EQ(a != nullptr, !c.ok) << c.password;
    if (a) {
      EXPECT_TRUE(toasted("modifyDevicePassword_error"));
      EXPECT_EQ(a->pwdTextField->text(), c.password);
      // The refused alert is still up and has to be hidden by hand, or the next pass could find it
      // by its tag instead of the alert it opened itself.
      a->hide();
    }
    runForMs(4000);
  }
}

TEST_F(SystemPage, ClassicLoginChangeGoesToTheDeviceThenTheRecordThenTheServer) {
  open("0");
  typeLogin("", "abc123");
  // The two spaces enclose the empty user name, which is passed on as it is and not replaced by a
  // default.
  EXPECT_EQ(sdk->last("modifyLogin"), "modifyLogin 1  abc123");
  EXPECT_EQ(record->devicePassword(), "old1");  // nothing before the device accepts
  EXPECT_EQ(requestsTo(devsettings::kDeviceModifyPath), 0);
  // The camera's acceptance is what updates the record and starts the server request, so
  // everything below depends on this callback.
  sdk->modify.lock()->modifyDeviceInfoSuccessCallBack();
  runUntilIdle();
  EXPECT_EQ(record->deviceUsername(), "");
  EXPECT_EQ(record->devicePassword(), "abc123");
  ASSERT_TRUE(waitForRequest(devsettings::kDeviceModifyPath));
  const std::string q = lastQuery(devsettings::kDeviceModifyPath);
  EXPECT_NE(q.find("deviceGuid=AB100001"), std::string::npos) << q;
  EXPECT_NE(q.find("devicePassword=abc123"), std::string::npos) << q;
  EXPECT_NE(q.find("sid=sid-1"), std::string::npos) << q;
  // The result of this wait is ignored because the next line checks the same condition and reports
  // the failure.
  foundation().runUntil([&] { return toasted("dev_opeartion_changePwd_sucess"); }, 5000);
  EXPECT_TRUE(toasted("dev_opeartion_changePwd_sucess"));
}

TEST_F(SystemPage, RelayLoginChangeAuthenticatesWithTheCurrentPassword) {
  open("3");
  typeLogin("admin", "new9");
  EXPECT_EQ(sdk->last("account_modify_user"), "account_modify_user 1 admin old1 new9");
  // Code 1 is a refusal and must leave the record as it was. The same change is then accepted with
  // code 0, without typing it again.
  sdk->relay.lock()->VTLSetDevcieCallBack(relayReply("account_modify_user", Json::Value(), 1), 1);
  runUntilIdle();
  EXPECT_TRUE(toasted("changeFaild"));
  EXPECT_EQ(record->devicePassword(), "old1");
  sdk->relay.lock()->VTLSetDevcieCallBack(relayReply("account_modify_user", Json::Value(), 0), 1);
  runUntilIdle();
  EXPECT_EQ(record->devicePassword(), "new9");
  ASSERT_TRUE(waitForRequest(devsettings::kDeviceModifyPath));
  // The SDK's password update may come later than the server request, so it gets a wait of its
  // own.
  foundation().runUntil([&] { return sdk->countPrefix("updatePassword") > 0; }, 5000);
  EXPECT_EQ(sdk->last("updatePassword"), "updatePassword new9 1");
}

// In AP direct mode the new password goes to the secure store, never the plain settings, and no server
// request is made.
TEST_F(SystemPage, DirectModeKeepsPasswordsInTheSecureStore) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setBool(true, devsettings::kIsDirect);
  open("0");
  record->isNeedShowAp = true;
  typeLogin("admin", "abc123");
  sdk->modify.lock()->modifyDeviceInfoSuccessCallBack();
  runUntilIdle();
  // The password is kept twice: once under the fixed name DirectPwd, and once per device in
  // ApDeviceDic under its guid. A missing entry becomes an empty string and fails the comparison.
  EXPECT_EQ(tv::SecureStore::passwordForService("DirectPwd", "DirectPwd").value_or(""), "abc123");
  EXPECT_EQ(tv::SecureStore::passwordForService("ApDeviceDic", "AB100001").value_or(""), "abc123");
  const Json::Value ap = d.dictionaryForKey("ApDeviceDic");
  EXPECT_EQ(ap["AB100001"]["constyle"].asString(), "0");
  EXPECT_FALSE(ap["AB100001"].isMember("devicePassword"));
  EXPECT_TRUE(d.objectForKey("DirectPwd").isNull());
  // apDeviceDic() joins the two stores again: the plain settings hold the entry without its
  // password, and the result carries the one from the secure store.
  EXPECT_EQ(HVSystemControlViewController::apDeviceDic()["AB100001"]["devicePassword"].asString(), "abc123");
  EXPECT_EQ(requestsTo(devsettings::kDeviceModifyPath), 0);
  EXPECT_TRUE(toasted("dev_opeartion_changePwd_sucess"));
}

TEST_F(SystemPage, ClassicRestartAndResetNeedAnOpenChannel) {
  open("0");
  // The channel is closed after the page has opened, so the refusal has to come from the commands
  // themselves.
  sdk->connected = false;
  tap(0);
  confirm(HVSystemControlViewController::kRestartTag);
  tap(1);
  confirm(HVSystemControlViewController::kResetTag);
  EXPECT_EQ(sdk->countPrefix("textChat"), 0);
  EXPECT_EQ(sdk->countPrefix("disconnect"), 0);
  EXPECT_TRUE(toasted("device_connect_err"));
  EXPECT_FALSE(toasted("dev_opeartion_reStart_sucess"));
  // A successful classic restart sets this flag, and the connection hub can go back two pages
  // because of it, so a refused command must leave it unset.
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey(devsettings::kNeedBack));
}

TEST_F(SystemPage, ClassicRestartSendsItsCommandAndEndsTheConnection) {
  open("0");
  tap(0);
  confirm(HVSystemControlViewController::kRestartTag);
  // The whole call list is compared, which fixes the order: the command has to leave before the
  // disconnect ends the connection that carries it.
  EXPECT_EQ(sdk->calls(), (std::vector<std::string>{"textChat 1 1073", "disconnect 1"}));
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey(devsettings::kNeedBack));
  EXPECT_TRUE(toasted("dev_opeartion_reStart_sucess"));
}

TEST_F(SystemPage, ClassicResetSetsTheServerBackToTheFactoryLogin) {
  NSUserDefaults::standardUserDefaults().setObject("AB100001", devsettings::kGuid);
  open("0");
  tap(1);
  confirm(HVSystemControlViewController::kResetTag);
  EXPECT_EQ(sdk->calls(), (std::vector<std::string>{"textChat 1 1072", "disconnect 1"}));
  ASSERT_TRUE(waitForRequest(devsettings::kDeviceModifyPath));
  const std::string q = lastQuery(devsettings::kDeviceModifyPath);
  // isNull=1 goes with the empty password left in the record. The parts are searched one by one,
  // so their order in the query does not matter.
  for (const char* part : {"deviceUsername=admin", "isNull=1", "deviceGuid=AB100001"})
    EXPECT_NE(q.find(part), std::string::npos) << q;
  EXPECT_EQ(record->devicePassword(), "");
}

TEST_F(SystemPage, DirectModeResetLeavesTheServerAlone) {
  NSUserDefaults::standardUserDefaults().setBool(true, devsettings::kIsDirect);
  open("0");
  tap(1);
  confirm(HVSystemControlViewController::kResetTag);
  EXPECT_EQ(sdk->count("textChat 1 1072"), 1);
  // A request would go out asynchronously, so a zero count taken at once could pass too early.
  runForMs(500);
  EXPECT_EQ(requestsTo(devsettings::kDeviceModifyPath), 0);
  EXPECT_EQ(record->devicePassword(), "old1");
}

TEST_F(SystemPage, RelayRestartWaitsForTheDevice) {
  open("3");
  tap(0);
  confirm(HVSystemControlViewController::kRestartTag);
  // Only the reboot command is out at this point. The classic restart disconnects right after its
  // command, while here the disconnect follows the camera's reply.
  EXPECT_EQ(sdk->calls(), (std::vector<std::string>{"dev_reboot 1"}));
  sdk->relay.lock()->VTLSetDevcieCallBack(relayReply("dev_reboot", Json::Value()), 1);
  runUntilIdle();
  EXPECT_EQ(sdk->count("disconnect 1"), 1);
  EXPECT_TRUE(toasted("dev_opeartion_reStart_sucess"));
}

}  // namespace
