// Device passwords the database can no longer read (their key was lost): the shell asks the logged-in user
// for each such device's password with the device password alert, one device at a time; a gateway of the
// list is asked for its own login's password.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "app/shell/HVDatabaseHelper.h"
#include "app/shell/tests/shell_fixture.h"
#include "platform/base/crypto.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"

using namespace shelltest;

namespace {

class PasswordPromptTest : public ShellTest {
 protected:
  void addDevice(const std::string& guid, const std::string& user, bool unreadable, const std::string& type = "1",
                 const std::string& userName = "") {
    Json::Value d;
    d["deviceGuid"] = guid;
    d["deviceName"] = guid;
    d["groupId"] = "";
    d["user"] = user;
    d["devicePassword"] = "Pw-" + guid;
    d["deviceType"] = type;
    d["deviceUsername"] = userName;
    // The columns a launch adds first.
    HVDatabaseHelper::sqliteEngine().judgeToAddKeyword();
    HVDatabaseHelper::sqliteEngine().addRecordToDeviceInfoTable(d);
    if (!unreadable) return;
    // Sealed under a key that is gone: the form of a protected password whose check no longer holds.
    std::vector<uint8_t> sealed(64, 0x42);
    const std::string stored = "v2:" + tv::base64Encode(sealed.data(), sealed.size());
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(HVDatabaseHelper::sqliteEngine().databasePath().c_str(), &raw), SQLITE_OK);
    const std::string sql =
        "UPDATE HVDeviceInfoDataNew SET devicePassword = '" + stored + "' WHERE deviceGuid = '" + guid + "'";
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_changes(raw), 1);
    sqlite3_close(raw);
  }
  std::string passwordOf(const std::string& guid, const std::string& user = "alice") {
    for (const auto& d : HVDatabaseHelper::sqliteEngine().queryRecordsFromDeviceInfoDataInfoUser(user, ""))
      if (safe::text(d, "deviceGuid").value_or("") == guid) return safe::text(d, "devicePassword").value_or("");
    return "";
  }
  void reportLoss() {
    Json::Value info;
    info["reason"] = "lost";
    NSNotificationCenter::defaultCenter().postNotificationName(kDevicePasswordsUnavailableNotification,
                                                               NotificationObject(), info);
    runUntilIdle();
  }
};

}  // namespace

TEST_F(PasswordPromptTest, EachDeviceWhosePasswordIsGoneIsAskedForIt) {
  loggedIn("alice");
  addDevice("AB12", "alice", true);
  addDevice("CD34", "alice", false);
  addDevice("c777", "alice", true);
  addDevice("EF56", "bob", true);
  ASSERT_EQ(HVDatabaseHelper::sqliteEngine().devicesWithUnreadablePasswords("alice"),
            (std::vector<std::string>{"AB12", "c777"}));
  launch();
  reportLoss();
  // The first device without a password: the device password alert, its user fixed.
  ASSERT_EQ(ui->alerts.size(), 1u);
  const ShellAlert first = ui->alerts.back();
  EXPECT_EQ(first.tag, 200);
  EXPECT_TRUE(first.loginEntry);
  EXPECT_EQ(first.userName, "admin");
  EXPECT_FALSE(first.userEditable);
  EXPECT_EQ(first.message.substr(0, 5), "AB12\n");
  EXPECT_EQ(first.otherTitle, "Save");

  // A refused password keeps the alert up; an accepted one is stored and the next device is asked.
  ui->typed = {"admin", "   "};
  delegate->alertViewClickedButtonAtIndex(200, 1);
  EXPECT_TRUE(has(log, "toast The password contains characters that are not allowed"));
  EXPECT_EQ(ui->alerts.size(), 1u);
  ui->typed = {"admin", " Pw-again "};
  delegate->alertViewClickedButtonAtIndex(200, 1);
  EXPECT_EQ(passwordOf("AB12"), "Pw-again");
  ASSERT_EQ(ui->alerts.size(), 2u);
  EXPECT_EQ(ui->alerts.back().message.substr(0, 5), "c777\n");
  EXPECT_EQ(ui->alerts.back().userName, "quenlar");

  // A second report while asking adds no device twice; cancelling skips the device, and the other
  // user's device is never asked.
  reportLoss();
  EXPECT_EQ(ui->alerts.size(), 2u);
  delegate->alertViewClickedButtonAtIndex(200, 0);
  EXPECT_EQ(ui->alerts.size(), 2u);
  EXPECT_EQ(ui->hidden, (std::vector<long>{200, 200}));
  EXPECT_EQ(passwordOf("CD34"), "Pw-CD34");
}

TEST_F(PasswordPromptTest, AGatewayIsAskedForItsLoginPasswordUnderItsOwnAccount) {
  loggedIn("alice");
  addDevice("GW01", "alice", true, "gateWay", "gw-account");
  addDevice("R1234567", "alice", true, "", "R1234567");
  addDevice("R7654321", "alice", true, "", "");
  launch();
  reportLoss();

  // The older family's gateway: its account, fixed; the gateway's password, as typed and longer than a camera's.
  ASSERT_EQ(ui->alerts.size(), 1u);
  const ShellAlert older = ui->alerts.back();
  EXPECT_EQ(older.tag, 200);
  EXPECT_EQ(older.userName, "gw-account");
  EXPECT_FALSE(older.userEditable);
  EXPECT_EQ(older.message, "GW01\nEnter the gateway password");
  ui->typed = {"gw-account", std::string(21, 'x')};
  delegate->alertViewClickedButtonAtIndex(200, 1);
  EXPECT_TRUE(has(log, "toast The password contains characters that are not allowed"));
  EXPECT_EQ(ui->alerts.size(), 1u);
  ui->typed = {"gw-account", " gateway Pass 18 "};
  delegate->alertViewClickedButtonAtIndex(200, 1);
  EXPECT_EQ(passwordOf("GW01"), " gateway Pass 18 ");

  // The stand-alone gateways: the number is the account, whether kept or not; the four-character password.
  ASSERT_EQ(ui->alerts.size(), 2u);
  EXPECT_EQ(ui->alerts.back().userName, "R1234567");
  ui->typed = {"R1234567", "a1b2"};
  delegate->alertViewClickedButtonAtIndex(200, 1);
  EXPECT_EQ(passwordOf("R1234567"), "a1b2");
  ASSERT_EQ(ui->alerts.size(), 3u);
  EXPECT_EQ(ui->alerts.back().userName, "R7654321");
  ui->typed = {"R7654321", "c3d4"};
  delegate->alertViewClickedButtonAtIndex(200, 1);
  EXPECT_EQ(passwordOf("R7654321"), "c3d4");
  EXPECT_TRUE(HVDatabaseHelper::sqliteEngine().devicesWithUnreadablePasswords("alice").empty());
}
