/*
 * Runs HVDatabaseHelper against a real SQLite file and checks its schema, its column upgrade, the
 * rows it reads back and the way it stores device passwords. SetUp names a user, opens the
 * database and then runs the upgrade, so a test starts with the current tables unless it replaces
 * the file. The helper works through db_, while columns() and sql() open the same path on a second
 * connection to see or change what is on disk behind its back. The password tests change the key
 * in the secure store, mostly with a new helper, and collect the notifications about keys that are
 * lost or cannot be saved.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/shell/HVDatabaseHelper.h"
#include "platform/base/crypto.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/secure_store.h"
#include "platform/foundation/user_defaults.h"
#include "testkit/foundation/foundation_fixture.h"

namespace {
class DatabaseTest : public tk::FoundationTest {
 protected:
  void SetUp() override {
    // The tests ask for this user's rows. GroupRenameTouchesOnlyThatGroupOfThatUser adds groups
    // without naming a user and expects to find them under alice.
    NSUserDefaults::standardUserDefaults().setObject("alice", "user");
    ASSERT_TRUE(db_.openDB());
    db_.judgeToAddKeyword();
  }
  // Opens the same file on its own, as the test's view of what is on disk.
  std::vector<std::string> columns(const std::string& table) {
    sqlite3* c = nullptr;
    sqlite3_open(db_.databasePath().c_str(), &c);
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(c, ("PRAGMA table_info(" + table + ")").c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) out.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    sqlite3_close(c);
    return out;
  }
  // Opening creates the file when there is none, which the upgrade tests use to build an old
  // database from nothing. A failed assertion returns from this helper only; the calling test is
  // marked as failed but runs on.
  void sql(const std::string& statement) {
    sqlite3* c = nullptr;
    sqlite3_open(db_.databasePath().c_str(), &c);
    ASSERT_EQ(sqlite3_exec(c, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << statement;
    sqlite3_close(c);
  }
  // The name holds both kinds of quote, so a statement put together without binding or escaping
  // would break on it. The password is made from the guid, so AB12 gets "Pw-of-AB12" and can be
  // told from other devices' passwords.
  static Json::Value device(const std::string& guid, const std::string& user = "alice") {
    Json::Value d;
    d["deviceGuid"] = guid;
    d["deviceName"] = "Porch \"front\" 'cam'";
    d["deviceAddTime"] = "2026-01-01 10:00:00";
    d["permission"] = "0";
    d["groupId"] = "";
    d["user"] = user;
    d["devicePassword"] = "Pw-of-" + guid;
    d["deviceType"] = "1";
    return d;
  }
  HVDatabaseHelper db_;
};
}  // namespace

// ID and the 25 detail columns make 26, with the last at index 25. A second upgrade must find
// every column there and add none, since SQLite refuses to add a column whose name exists.
TEST_F(DatabaseTest, FreshSchemaHas25DeviceDetailColumnsAndTheUpgradeIsIdempotent) {
  auto cols = columns("HVDeviceInfoDataNew");
  ASSERT_EQ(cols.size(), 26u);  // ID first
  EXPECT_EQ(cols[0], "ID");
  EXPECT_EQ(cols[24], "alarmSwitch");
  EXPECT_EQ(cols[25], "all_switch");
  db_.judgeToAddKeyword();
  EXPECT_EQ(columns("HVDeviceInfoDataNew"), cols);
  EXPECT_EQ(columns("HVDeviceListData").size(), 7u);
  EXPECT_EQ(columns("HVUserInfoData").size(), 11u);
  EXPECT_EQ(columns("HVGateWayAndLockInfoData").size(), 11u);
  EXPECT_EQ(columns("HVDevcieGroupInfoData").size(), 5u);
}

TEST_F(DatabaseTest, AnOldDatabaseGainsTheLaterColumns) {
  // SetUp has already made a current file, so it is closed and removed before the old tables are
  // built in its place.
  db_.closeDB();
  std::filesystem::remove(db_.databasePath());
  sql("CREATE TABLE HVDeviceListData (ID INTEGER PRIMARY KEY AUTOINCREMENT, deviceAddTime TEXT, deviceGuid TEXT, "
      "deviceName TEXT, permission TEXT, user TEXT)");
  // Starts with three columns. The upgrade appends 13, so the list grows to 16 and the first new
  // one, constyle, lands at index 3.
  sql("CREATE TABLE HVDeviceInfoDataNew (ID INTEGER PRIMARY KEY AUTOINCREMENT, deviceGuid TEXT, user TEXT)");
  // Put in before the upgrade, to show that existing rows survive it. The new groupId of such a
  // row reads as NULL, not as an empty text.
  sql("INSERT INTO HVDeviceListData (deviceGuid, user) VALUES ('OLD1', 'alice')");
  ASSERT_TRUE(db_.openDB());
  db_.judgeToAddKeyword();
  auto list = columns("HVDeviceListData");
  EXPECT_EQ(list.back(), "groupId");
  auto info = columns("HVDeviceInfoDataNew");
  EXPECT_EQ(info.size(), 3u + 13u);
  EXPECT_EQ(info[3], "constyle");
  EXPECT_EQ(info.back(), "all_switch");
  sqlite3* c = nullptr;
  sqlite3_open(db_.databasePath().c_str(), &c);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(c, "SELECT groupId FROM HVDeviceListData", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_type(st, 0), SQLITE_NULL);
  sqlite3_finalize(st);
  sqlite3_close(c);
}

// The upgrade reads and alters the file of the current sandbox, through the connection already open on it or,
// when none is, through one of its own: never through a connection left open on another sandbox's file.
TEST_F(DatabaseTest, TheUpgradeReachesTheCurrentSandboxsFileWhicheverConnectionIsOpen) {
  struct Case {
    const char* what;
    bool moveSandbox;  // the helper's connection stays on the first sandbox's file
  } cases[] = {{"no connection open", false}, {"a connection open on another sandbox's file", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a connection opened on the home sandbox's file. The first case then
    // closes it, while the second leaves it open and moves the sandbox away.
    db_.closeDB();
    ASSERT_TRUE(db_.openDB());
    const std::string first = db_.databasePath();
    if (c.moveSandbox) {
      tv::Environment::setSandboxRoot(foundation().scratch("moved-home"));
      tv::sandbox::prepare();
      // If the path had not changed, the open connection would be on the right file anyway and the
      // case would show nothing.
      ASSERT_NE(db_.databasePath(), first);
    } else {
      db_.closeDB();
    }
    // SQLite creates a missing file but not a missing folder.
    std::filesystem::create_directories(std::filesystem::path(db_.databasePath()).parent_path());
    std::filesystem::remove(db_.databasePath());
    sql("CREATE TABLE HVDeviceListData (ID INTEGER PRIMARY KEY AUTOINCREMENT, deviceGuid TEXT, user TEXT)");
    db_.judgeToAddKeyword();
    // columns() opens the path as it is now. Had the upgrade gone through the connection on the
    // first file, this table would still lack groupId.
    EXPECT_EQ(columns("HVDeviceListData").back(), "groupId");
    // The sandbox goes back first, so that the reopened helper is on the original file for the
    // next case.
    tv::Environment::setSandboxRoot(foundation().home());
    db_.closeDB();
    ASSERT_TRUE(db_.openDB());
    EXPECT_EQ(db_.databasePath(), first);
  }
}

TEST_F(DatabaseTest, ABatchDeleteFailingAtItsSecondRowRemovesNone) {
  for (auto g : {"A1", "B2", "C3"}) db_.addRecordToDeviceListTable(device(g));
  // RAISE(ABORT) undoes only the statement that failed. A1 has been deleted by then, so it comes
  // back only if the helper runs the batch as one transaction and rolls it back.
  sql("CREATE TRIGGER refuse BEFORE DELETE ON HVDeviceListData WHEN old.deviceGuid = 'B2' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  Json::Value pairs(Json::arrayValue);
  for (auto g : {"A1", "B2", "C3"}) {
    Json::Value p;
    p["deviceGuid"] = g;
    p["user"] = "alice";
    pairs.append(p);
  }
  db_.delRecordFromDeviceListDataInfo(pairs);
  EXPECT_EQ(db_.queryRecordsFromDeviceListDataInfoUser("alice", "").size(), 3u);
  sql("DROP TRIGGER refuse");
  // The same batch goes through once nothing refuses it, so the failed attempt has left no
  // transaction open.
  db_.delRecordFromDeviceListDataInfo(pairs);
  EXPECT_EQ(db_.queryRecordsFromDeviceListDataInfoUser("alice", "").size(), 0u);
}

TEST_F(DatabaseTest, DevicePasswordsAreNeverInTheFileInClear) {
  db_.addRecordToDeviceInfoTable(device("AB12"));
  Json::Value gw = device("GW1");
  gw["devicePassword"] = "Gateway-Secret";
  db_.addRecordToGatewayTable(gw);
  // Through the helper the passwords come back as entered; only the file itself must not show
  // them.
  auto rows = db_.queryRecordsFromDeviceInfoDataInfoUser("alice", "");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["devicePassword"].asString(), "Pw-of-AB12");
  EXPECT_EQ(db_.queryRecordsFromGatewayDataInfoUser("alice")[0]["devicePassword"].asString(), "Gateway-Secret");
  // Closed first, so that the file is read when the helper has finished with it.
  db_.closeDB();
  std::ifstream f(db_.databasePath(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find("Pw-of-AB12"), std::string::npos);
  EXPECT_EQ(bytes.find("Gateway-Secret"), std::string::npos);
  // The guid is stored as plain text. Finding it shows that the bytes read do hold the row,
  // without which the two searches above would prove little.
  EXPECT_NE(bytes.find("AB12"), std::string::npos);
}

namespace {
// Counts the database's reports that stored passwords cannot be read back.
struct KeyTroubleReports {
  // The block captures this, so the object must stay where it was made and not be copied or moved.
  // It has to exist before the helper does the work that may send a report.
  KeyTroubleReports() {
    token = NSNotificationCenter::defaultCenter().addObserverForName(
        kDevicePasswordsUnavailableNotification, NotificationObject(),
        [this](const NSNotification& n) { reasons.push_back(n.userInfo["reason"].asString()); });
  }
  // Without this the notification center would go on calling a block that points to a destroyed
  // object.
  ~KeyTroubleReports() { NSNotificationCenter::defaultCenter().removeObserver(token.get()); }
  std::vector<std::string> reasons;
  std::shared_ptr<NSNotificationObserver> token;
};
}  // namespace

// The two cases differ in what is reported: with no key the helper says "lost", with a different
// key it sends nothing and devicePasswordsLost() stays false. In both the row itself is still
// returned, without a readable password.
TEST_F(DatabaseTest, ALostKeyIsReportedOnceAndAWrongKeyReadsNothingRatherThanGarbage) {
  db_.addRecordToDeviceInfoTable(device("AB12"));
  db_.closeDB();
  struct Case {
    const char* what;
    bool replaceKey;  // another key where the old one was, rather than none
  } cases[] = {{"key gone", false}, {"other key", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Runs in both cases; the second then puts a key of its own in the empty place.
    tv::SecureStore::deletePasswordForService("Tollivane.database", "devicePasswordKey");
    if (c.replaceKey)
      tv::SecureStore::setPasswordData(std::vector<uint8_t>(32, 0x5A), "Tollivane.database", "devicePasswordKey");
    KeyTroubleReports reports;
    // A new helper is opened after the change, so it cannot be using a key that an earlier one had
    // already read.
    HVDatabaseHelper again;
    ASSERT_TRUE(again.openDB());
    // Asks twice, because the report must come once and not with each query.
    for (int i = 0; i < 2; ++i) {
      auto rows = again.queryRecordsFromDeviceInfoDataInfoUser("alice", "");
      ASSERT_EQ(rows.size(), 1u);
      // The password may be missing, of another type or empty. Any text in it would be garbage
      // from the wrong key.
      EXPECT_FALSE(rows[0].isMember("devicePassword") && rows[0]["devicePassword"].isString() &&
                   !rows[0]["devicePassword"].asString().empty())
          << rows[0]["devicePassword"].toStyledString();
    }
    EXPECT_EQ(again.devicePasswordsLost(), !c.replaceKey);
    EXPECT_EQ(reports.reasons, c.replaceKey ? std::vector<std::string>{} : std::vector<std::string>{"lost"});
    // A password entered again is stored under the key now in use and reads back.
    again.setDeviceOnline("AB12", "devicePassword", "Pw-new");
    EXPECT_EQ(again.queryRecordsFromDeviceInfoDataInfoUser("alice", "")[0]["devicePassword"].asString(), "Pw-new");
    // Writes the password again under the key now in use, so the next case starts with a readable
    // row and makes it unreadable by changing that key.
    again.setDeviceOnline("AB12", "devicePassword", "Pw-of-AB12");
    again.closeDB();
  }
}

TEST_F(DatabaseTest, RowsOfTheEarlierUnauthenticatedFormStillReadBack) {
  // Adding a device with a password also makes sure there is a key in the store, which the next
  // lines need.
  db_.addRecordToDeviceInfoTable(device("AB12"));
  auto key = tv::SecureStore::passwordDataForService("Tollivane.database", "devicePasswordKey");
  ASSERT_TRUE(key && key->size() == 32);
  std::string clear = "Old-Pw";
  std::vector<uint8_t> plain(clear.begin(), clear.end());
  // Padding fills the last block with bytes that each hold the padding's length: "Old-Pw" has 6
  // bytes, so 10 bytes of value 10 follow. A text of exactly 16 bytes would get a whole block
  // more.
  plain.insert(plain.end(), 16 - plain.size() % 16, uint8_t(16 - plain.size() % 16));
  uint8_t iv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // The stored form is the IV followed by the ciphertext, here 16 + 16 = 32 bytes, in base64
  // behind the "v1:" mark.
  std::vector<uint8_t> out(iv, iv + 16), ct(plain.size());
  uint8_t ivCopy[16];
  std::copy(iv, iv + 16, ivCopy);
  ASSERT_TRUE(tv::aesCbc(true, key->data(), key->size(), ivCopy, plain.data(), plain.size(), ct.data()));
  out.insert(out.end(), ct.begin(), ct.end());
  // Base64 has no quote characters, so it can stand in the statement as it is. The table has one
  // row, so no WHERE is needed.
  sql("UPDATE HVDeviceInfoDataNew SET devicePassword = 'v1:" + tv::base64Encode(out.data(), out.size()) + "'");
  EXPECT_EQ(db_.queryRecordsFromDeviceInfoDataInfoUser("alice", "")[0]["devicePassword"].asString(), "Old-Pw");
}

TEST_F(DatabaseTest, AKeyTheStoreCannotKeepIsReported) {
  // With the old key gone, the new helper has to make one, and it is the saving of that key which
  // then fails.
  tv::SecureStore::deletePasswordForService("Tollivane.database", "devicePasswordKey");
  // A folder where the store's file should be: nothing can be written there.
  std::filesystem::remove(tv::SecureStore::storePath());
  std::filesystem::create_directories(tv::SecureStore::storePath());
  KeyTroubleReports reports;
  HVDatabaseHelper fresh;
  ASSERT_TRUE(fresh.openDB());
  fresh.addRecordToDeviceInfoTable(device("CD34"));
  // The password reads back through the same helper even though its key was never written to the
  // store.
  EXPECT_EQ(fresh.queryRecordsFromDeviceInfoDataInfoUser("alice", "")[0]["devicePassword"].asString(), "Pw-of-CD34");
  EXPECT_EQ(reports.reasons, std::vector<std::string>{"unsaved"});
  fresh.closeDB();
  // A folder left at this path would keep the store from being written later on.
  std::filesystem::remove_all(tv::SecureStore::storePath());
}

TEST_F(DatabaseTest, DeviceRowsReadBackAsWritten) {
  db_.addRecordToDeviceListTable(device("AB12"));
  auto list = db_.queryRecordsFromDeviceListDataInfoUser("alice", "");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["deviceName"].asString(), "Porch \"front\" 'cam'");
  db_.addRecordToDeviceInfoTable(device("AB12"));
  auto info = db_.queryRecordsFromDeviceInfoDataInfoUser("alice", "")[0];
  EXPECT_EQ(info["deviceIP"].asString(), "");
  EXPECT_EQ(info["devicePort"].asString(), "");
  EXPECT_EQ(info["dev_netstr"].asString(), "");
  // A column never written is left out of the result, unlike the three above that come back as
  // empty texts.
  EXPECT_FALSE(info.isMember("battery"));
  EXPECT_EQ(info.size(), 8u);  // the five values written, and three empty texts
  db_.setDeviceOnline("AB12", "online", "1");
  // SQL cannot bind a column name as a parameter, so this text must not reach the statement. The
  // call has to change nothing, and online still reads "1" below.
  db_.setDeviceOnline("AB12", "online = 1; DROP TABLE x; --", "1");
  // The two switches get different values, so a mix-up of the arguments would show.
  db_.updateDeviceAlarmSwitchAll_switchUser("AB12", "1", "0", "alice");
  db_.updateDeviceIpPortUser("AB12", "10.0.0.2", "34567", "alice");
  info = db_.queryRecordsFromDeviceInfoDataInfoUser("alice", "")[0];
  EXPECT_EQ(info["online"].asString(), "1");
  EXPECT_EQ(info["alarmSwitch"].asString(), "1");
  EXPECT_EQ(info["all_switch"].asString(), "0");
  EXPECT_EQ(db_.queryDeviceIpFromDeviceInfo("AB12")["devicePort"].asString(), "34567");
  // An unknown guid gives an empty value and not an error.
  EXPECT_TRUE(db_.queryDeviceIpFromDeviceInfo("ZZ99").empty());
  db_.delRecordFromDeviceInfoDataInfo("AB12", "alice");
  EXPECT_EQ(db_.queryRecordsFromDeviceInfoDataInfoUser("alice", "").size(), 0u);
}

// Adding the same user twice makes two rows, with IDs 1 and 2. They get different texts here, so
// the answer "second" shows that the later row counts.
TEST_F(DatabaseTest, UserPreferencesTakeTheLastRow) {
  EXPECT_FALSE(db_.queryRecords("voice", "alice").has_value());
  db_.addRecordToUserInfoTable("alice");
  db_.addRecordToUserInfoTable("alice");
  sql("UPDATE HVUserInfoData SET voice = 'first' WHERE ID = 1");
  sql("UPDATE HVUserInfoData SET voice = 'second' WHERE ID = 2");
  EXPECT_EQ(db_.queryRecords("voice", "alice").value_or("?"), "second");
  db_.setUserInfo("alice", "voice", "0");
  // An unknown column is ignored on writing and gives no value on reading, while voice keeps its
  // "0".
  db_.setUserInfo("alice", "nosuchcolumn", "x");
  EXPECT_EQ(db_.queryRecords("voice", "alice").value_or("?"), "0");
  EXPECT_FALSE(db_.queryRecords("nosuchcolumn", "alice").has_value());
  // Lists one name per row, so a user added twice appears twice.
  EXPECT_EQ(db_.queryRecordsFromUserInfo(), (std::vector<std::string>{"alice", "alice"}));
  EXPECT_EQ(db_.queryNameFromUserInfo("alice").value_or(""), "alice");
  // Removes both rows at once; had one been left, the name would still be found.
  db_.delRecordFromUserInfo("alice");
  EXPECT_FALSE(db_.queryNameFromUserInfo("alice").has_value());
}

TEST_F(DatabaseTest, GroupRenameTouchesOnlyThatGroupOfThatUser) {
  Json::Value g;
  g["groupId"] = "7";
  g["groupName"] = "Home";
  g["sendSwitch"] = "1";
  db_.addRecordToDeviceGroupListTable(g);
  g["groupId"] = "8";
  g["groupName"] = "Shop";
  db_.addRecordToDeviceGroupListTable(g);
  db_.updateDeviceGroupDataInfo("7", "groupName", "Cottage", "alice");
  // Group 8 exists but is not bob's, so its name must stay "Shop". A rename that matched the group
  // id alone would change it.
  db_.updateDeviceGroupDataInfo("8", "groupName", "Other", "bob");
  auto groups = db_.queryRecordsFromDeviceGroupDataInfoUser("alice");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]["groupName"].asString(), "Cottage");
  EXPECT_EQ(groups[1]["groupName"].asString(), "Shop");
  db_.delRecordFromDeviceGroupDataInfo("7", "alice");
  EXPECT_EQ(db_.queryRecordsFromDeviceGroupDataInfoUser("alice").size(), 1u);
}

// After closeDB() each call has to return quietly: the write is dropped, lists come back empty and
// the name has no value.
TEST_F(DatabaseTest, AClosedDatabaseAnswersEmpty) {
  db_.closeDB();
  db_.addRecordToUserInfoTable("alice");
  EXPECT_TRUE(db_.queryRecordsFromUserInfo().empty());
  EXPECT_TRUE(db_.queryRecordsFromDeviceInfoDataInfoUser("alice", "").empty());
  EXPECT_FALSE(db_.queryNameFromUserInfo("alice").has_value());
}
