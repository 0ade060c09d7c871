// The local SQLite database: device lists, device details, users, gateways and locks, device groups, one
// row set per account. Every statement binds its values; a column name a caller passes must be one of the
// table's columns. Device passwords are stored encrypted under a key kept in the secure store; callers see
// clear text. One lock serialises all operations on the one connection; deletes of one call share one
// transaction, so a failing row removes none.
#pragma once
#include <json/value.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

// Posted once (on the thread that found it) when stored device passwords cannot be read back: userInfo
// "reason" is "lost" (the key went missing from the secure store; the user enters the passwords again) or
// "unsaved" (the key could not be stored, so passwords saved now last only this run).
inline constexpr const char* kDevicePasswordsUnavailableNotification = "HVDevicePasswordsUnavailable";

class HVDatabaseHelper {
 public:
  static HVDatabaseHelper& sqliteEngine();
  HVDatabaseHelper();
  ~HVDatabaseHelper();

  bool openDB();
  void closeDB();
  static bool addSkipBackupAttributeToFileAtPath(const std::string& path);
  void createTables();
  void judgeToAddKeyword();
  // Where the file lives: <application support>/Tollivane/Tollivane.
  std::string databasePath() const;
  // True once a lost password key was found: passwords stored before read back absent.
  bool devicePasswordsLost();
  // The devices of `user` whose stored password cannot be read back (its key was lost), by device number.
  std::vector<std::string> devicesWithUnreadablePasswords(const std::string& user);
  // The same devices with what asking for the password again needs: the kind (a gateway's login is its own
  // account, not the camera's fixed user) and the login user name kept beside the lost password.
  struct UnreadablePassword {
    std::string deviceGuid;
    std::string deviceType;
    std::string deviceUsername;
  };
  std::vector<UnreadablePassword> unreadablePasswords(const std::string& user);

  // Device list.
  void addRecordToDeviceListTable(const Json::Value& record);
  void delRecordFromDeviceListDataInfo(const Json::Value& pairs);
  void delRecordFromDeviceListDataInfo(const std::string& deviceGuid, const std::string& user);
  Json::Value queryRecordsFromDeviceListDataInfoUser(const std::string& user, const std::string& groupId);

  // Device details.
  void addRecordToDeviceInfoTable(const Json::Value& record);
  void updateDeviceAlarmSwitchAll_switchUser(const std::string& deviceGuid, const std::string& alarmSwitch,
                                             const std::string& allSwitch, const std::string& user);
  void updateDeviceIpPortUser(const std::string& deviceGuid, const std::string& ip, const std::string& port,
                              const std::string& user);
  Json::Value queryDeviceIpFromDeviceInfo(const std::string& deviceGuid);
  void delRecordFromDeviceInfoDataInfo(const std::string& deviceGuid, const std::string& user);
  Json::Value queryRecordsFromDeviceInfoDataInfoUser(const std::string& user, const std::string& groupId);
  void setDeviceOnline(const std::string& deviceGuid, const std::string& key, const std::string& value);

  // Users.
  void addRecordToUserInfoTable(const std::string& user);
  void delRecordFromUserInfo(const std::string& user);
  std::vector<std::string> queryRecordsFromUserInfo();
  std::optional<std::string> queryNameFromUserInfo(const std::string& user);
  void setUserInfo(const std::string& user, const std::string& key, const std::string& value);
  std::optional<std::string> queryRecords(const std::string& key, const std::string& user);

  // Gateways and locks.
  void addRecordToGatewayTable(const Json::Value& record);
  void delRecordFromGatewayDataInfo(const std::vector<std::string>& deviceGuids);
  void delRecordFromGatewayDataInfo(const std::string& deviceGuid, const std::string& user);
  Json::Value queryRecordsFromGatewayDataInfoUser(const std::string& user);

  // Device groups.
  void addRecordToDeviceGroupListTable(const Json::Value& record);
  void delRecordFromDeviceGroupDataInfo(const std::string& groupId, const std::string& user);
  Json::Value queryRecordsFromDeviceGroupDataInfoUser(const std::string& user);
  void updateDeviceGroupDataInfo(const std::string& groupId, const std::string& keyName, const std::string& keyValue,
                                 const std::string& user);

  const std::string dbName = "Tollivane";
  const std::string tableNameOfDeviceListDataInfo = "HVDeviceListData";
  const std::string tableNameOfDeviceInfo = "HVDeviceInfoDataNew";
  const std::string tableNameOfUserInfo = "HVUserInfoData";
  const std::string tableNameOfGateWayAndLock = "HVGateWayAndLockInfoData";
  const std::string tableNameOfDeviceGroup = "HVDevcieGroupInfoData";

 private:
  using Binds = std::vector<std::optional<std::string>>;
  using Row = std::vector<std::optional<std::string>>;
  void createTablesLocked();
  // One row of `columns` taken from `record`; a device password is stored protected.
  void insertRecord(const std::string& table, const std::vector<std::string>& columns, const Json::Value& record);
  bool execLocked(const std::string& sql, const Binds& binds);
  std::vector<Row> queryLocked(const std::string& sql, const Binds& binds);
  void exec(const std::string& sql, const Binds& binds);
  // Runs each statement in one transaction; rolls all back when one fails.
  void transaction(const std::vector<std::pair<std::string, Binds>>& statements);
  std::vector<Row> query(const std::string& sql, const Binds& binds);
  static bool hasColumn(const std::vector<std::string>& columns, const std::string& name);
  std::string protect(const std::optional<std::string>& clear);
  std::optional<std::string> reveal(const std::optional<std::string>& stored);
  // Under `lock`.
  std::vector<uint8_t> passwordKey();
  // Posts kDevicePasswordsUnavailableNotification once when the key was lost or could not be stored; never
  // under `lock`.
  void reportKeyTrouble();

  std::mutex lock;
  sqlite3* db = nullptr;      // guarded by lock
  std::vector<uint8_t> key_;  // guarded by lock
  bool keyLost_ = false;      // guarded by lock
  std::string keyReport_;     // guarded by lock: "lost", "unsaved" or empty
  bool keyReported_ = false;  // guarded by lock
};
