/*
 * Stores device lists, device details, users, gateways and groups in one SQLite file, and keeps
 * device passwords encrypted inside it. The record methods build a statement with bound values and
 * hand it to exec, query or transaction, which take `lock` and use the Locked variants. The mutex
 * is not recursive, so code that already holds it must call execLocked or queryLocked directly.
 * Passwords pass through protect on the way in and reveal on the way out; both get their key from
 * passwordKey under the lock and report key trouble after releasing it. The tables are created on
 * opening, and judgeToAddKeyword adds the columns an older file lacks.
 */
#include "app/shell/HVDatabaseHelper.h"

#include <sqlite3.h>
#include <sys/xattr.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>

#include "platform/base/crypto.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/secure_store.h"
#include "platform/foundation/user_defaults.h"

namespace fs = std::filesystem;

namespace {
const std::vector<std::string> kDeviceListColumns = {"deviceAddTime", "deviceGuid", "deviceName",
                                                     "permission",    "groupId",    "user"};
// As created; the upgrade appends alarmSwitch and all_switch.
const std::vector<std::string> kDeviceInfoCreated = {
    "deviceGuid", "deviceType", "deviceSdcard", "deviceUsername", "deviceVersion", "deviceChannel", "devicePassword",
    "deviceIP",   "devicePort", "user",         "cloudStorage",   "csSwitch",      "online",        "dev_net",
    "dev_netstr", "constyle",   "battery",      "isCh",           "timePoint",     "groupId",       "snid",
    "uid",        "isFish"};
// Built from kDeviceInfoCreated, so it must stay below it: statics in one source file are
// initialised in order of definition. setDeviceOnline accepts only the names listed here.
const std::vector<std::string> kDeviceInfoColumns = [] {
  auto c = kDeviceInfoCreated;
  c.push_back("alarmSwitch");
  c.push_back("all_switch");
  return c;
}();
// deviceIP and devicePort are left out on purpose of the insert, so both are NULL in a new row
// until an update such as updateDeviceIpPortUser fills them.
const std::vector<std::string> kDeviceInfoInsert = {
    "deviceGuid",     "deviceType", "deviceSdcard", "deviceUsername", "deviceVersion", "deviceChannel",
    "devicePassword", "user",       "cloudStorage", "csSwitch",       "online",        "constyle",
    "dev_net",        "dev_netstr", "battery",      "isCh",           "timePoint",     "groupId",
    "snid",           "uid",        "isFish",       "alarmSwitch",    "all_switch"};
// The order here is both the SELECT order and the order in which the result columns are given
// their names.
const std::vector<std::string> kDeviceInfoRead = {
    "deviceGuid", "deviceType", "deviceSdcard", "deviceUsername", "deviceVersion", "deviceChannel", "devicePassword",
    "user",       "deviceIP",   "devicePort",   "cloudStorage",   "csSwitch",      "online",        "constyle",
    "dev_net",    "dev_netstr", "battery",      "isCh",           "timePoint",     "groupId",       "snid",
    "uid",        "isFish",     "alarmSwitch",  "all_switch"};
const std::vector<std::string> kUserColumns = {"user",      "headImagePath", "networkMonitoring", "push",  "voice",
                                               "vibration", "mail",          "nickName",          "phone", "userId"};
// Positions matter: queryRecordsFromGatewayDataInfoUser decrypts column 3, counted from 0, which
// is devicePassword. Inserting a name before it means changing that index too.
const std::vector<std::string> kGatewayColumns = {
    "addtime", "deviceGuid", "deviceNickName", "devicePassword", "deviceType", "deviceUsername", "permission", "snid",
    "uid",     "user"};
const std::vector<std::string> kGroupColumns = {"groupId", "groupName", "sendSwitch", "user"};
// Columns that a device table from an older file may lack. In a table just made from
// kDeviceInfoCreated only alarmSwitch and all_switch are missing.
const std::vector<std::string> kUpgradeColumns = {"constyle", "dev_net",     "dev_netstr", "online", "battery",
                                                  "isCh",     "timePoint",   "groupId",    "snid",   "uid",
                                                  "isFish",   "alarmSwitch", "all_switch"};

// "v1:" rows (written by earlier builds) are AES-CBC alone; "v2:" rows carry an HMAC over the IV and
// ciphertext, so a wrong key reads nothing instead of garbage.
constexpr const char* kProtectedV1 = "v1:";
// Both prefixes are three characters long, which reveal relies on when it cuts them off with
// substr(3).
constexpr const char* kProtected = "v2:";
constexpr const char* kKeyService = "Tollivane.database";
constexpr const char* kKeyAccount = "devicePasswordKey";

// Derives the HMAC key as SHA-256 of the encryption key followed by a fixed label, so that one
// stored key serves both uses without the same bytes being used twice. Changing the label, or
// counting its terminating zero, would make every existing "v2:" row fail its check.
std::array<uint8_t, 32> macKey(const std::vector<uint8_t>& key) {
  std::vector<uint8_t> in(key);
  static const char kLabel[] = "device password mac";
  in.insert(in.end(), kLabel, kLabel + sizeof kLabel - 1);
  return tv::sha256(in.data(), in.size());
}

// With `each` set, the names only supply the count: two columns with ", " and "?" give "?, ?".
std::string join(const std::vector<std::string>& cols, const std::string& sep, const std::string& each = "") {
  std::string s;
  for (size_t i = 0; i < cols.size(); ++i) s += (i ? sep : "") + (each.empty() ? cols[i] : each);
  return s;
}

// ID grows with each insert, so ORDER BY ID elsewhere means insertion order and rows.back() is the
// newest row. IF NOT EXISTS leaves an existing table as it is, so a column added to a list here
// does not reach old files by itself.
std::string createSql(const std::string& table, const std::vector<std::string>& cols) {
  std::string s = "CREATE TABLE IF NOT EXISTS " + table + " (ID INTEGER PRIMARY KEY AUTOINCREMENT";
  for (auto& c : cols) s += ", " + c + " TEXT";
  return s + ")";
}

// A null value gives nullopt, which is later bound as SQL NULL; a value without a plain text form
// is stored as its JSON text.
std::optional<std::string> field(const Json::Value& record, const std::string& key) {
  const Json::Value& v = safe::objectForKey(record, key);
  if (v.isNull()) return std::nullopt;
  if (auto text = safe::text(v)) return text;
  return v.toStyledString();
}

// Values only ever enter a statement as bound parameters.
void bindAll(sqlite3_stmt* st, const std::vector<std::optional<std::string>>& binds) {
  for (size_t i = 0; i < binds.size(); ++i) {
    // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it copy the text, so the binds need
    // not outlive the call.
    int idx = static_cast<int>(i) + 1;
    if (binds[i])
      sqlite3_bind_text(st, idx, binds[i]->data(), static_cast<int>(binds[i]->size()), SQLITE_TRANSIENT);
    else
      sqlite3_bind_null(st, idx);
  }
}

// Read afresh on each call, so the methods that use it follow a change of the "user" setting.
std::string currentUser() { return NSUserDefaults::standardUserDefaults().stringForKey("user"); }
}  // namespace

// The static initialiser runs once even when several threads arrive together. The instance is
// never deleted, so it stays usable during static destruction at exit. If opening fails, db stays
// null and later statements do nothing and return no rows.
HVDatabaseHelper& HVDatabaseHelper::sqliteEngine() {
  static HVDatabaseHelper* instance = [] {
    auto* h = new HVDatabaseHelper();
    h->openDB();
    return h;
  }();
  return *instance;
}

HVDatabaseHelper::HVDatabaseHelper() = default;

HVDatabaseHelper::~HVDatabaseHelper() { closeDB(); }

std::string HVDatabaseHelper::databasePath() const {
  return tv::sandbox::applicationSupport() + "/" + dbName + "/" + dbName;
}

// Returns true when the mark is already there or could be set, and false for a missing path or a
// failed write.
bool HVDatabaseHelper::addSkipBackupAttributeToFileAtPath(const std::string& path) {
  if (!fs::exists(path)) return false;
  char v[4];
  const char* name = "user.tollivane.excluded-from-backup";
  if (getxattr(path.c_str(), name, v, sizeof v) > 0) return true;
  return setxattr(path.c_str(), name, "1", 1, 0) == 0;
}

bool HVDatabaseHelper::openDB() {
  std::lock_guard<std::mutex> g(lock);
  std::error_code ec;
  std::string support = tv::sandbox::applicationSupport();
  // A plain file standing where the directory belongs would make create_directories fail, so it is
  // removed first.
  if (!fs::is_directory(support, ec)) {
    fs::remove(support, ec);
    fs::create_directories(support, ec);
  }
  addSkipBackupAttributeToFileAtPath(support);
  fs::create_directories(support + "/" + dbName, ec);
  // Calling this again on an open database is harmless: the directories are checked and the
  // connection is kept.
  if (db) return true;
  if (sqlite3_open_v2(databasePath().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and it must be closed; closing
    // null does nothing. Resetting db matters because the other methods take a non-null db as
    // open.
    sqlite3_close(db);
    db = nullptr;
    return false;
  }
  // A statement that meets another connection's lock retries for up to 2 seconds before it fails
  // as busy.
  sqlite3_busy_timeout(db, 2000);
  // Write-ahead log: a commit is one append instead of a journal rewrite, and readers never block writers.
  execLocked("PRAGMA journal_mode=WAL", {});
  // In WAL mode this skips the sync at each commit: a power cut may lose the latest commits but
  // does not corrupt the file.
  execLocked("PRAGMA synchronous=NORMAL", {});
  createTablesLocked();
  return true;
}

void HVDatabaseHelper::createTables() {
  std::lock_guard<std::mutex> g(lock);
  createTablesLocked();
}

// Runs with `lock` held by openDB or createTables, hence execLocked rather than exec.
void HVDatabaseHelper::createTablesLocked() {
  for (auto& s :
       {createSql(tableNameOfDeviceListDataInfo, kDeviceListColumns),
        createSql(tableNameOfDeviceInfo, kDeviceInfoCreated), createSql(tableNameOfUserInfo, kUserColumns),
        createSql(tableNameOfGateWayAndLock, kGatewayColumns), createSql(tableNameOfDeviceGroup, kGroupColumns)})
    execLocked(s, {});
}

// Clearing the pointer makes a second close, or the destructor after a close, do nothing, and lets
// openDB open the file again.
void HVDatabaseHelper::closeDB() {
  std::lock_guard<std::mutex> g(lock);
  if (db) sqlite3_close(db);
  db = nullptr;
}

// Brings an older file up to date by adding the missing columns. It can run before or after
// openDB: it makes the directory itself and opens a short-lived connection when there is none on
// this file.
void HVDatabaseHelper::judgeToAddKeyword() {
  std::error_code ec;
  std::string support = tv::sandbox::applicationSupport();
  fs::create_directories(support + "/" + dbName, ec);
  addSkipBackupAttributeToFileAtPath(support);
  const std::string path = databasePath();
  std::lock_guard<std::mutex> g(lock);
  // The open connection when it is on this file: a connection of its own would start the library's modules and
  // read the schema afresh, at every launch, only to look at two tables.
  sqlite3* conn = nullptr;
  // The name is null or empty for a database without a file. fs::equivalent compares the files
  // themselves, so two spellings of one path match; an error counts as no match.
  if (const char* open = db ? sqlite3_db_filename(db, "main") : nullptr;
      open && *open && fs::equivalent(open, path, ec))
    conn = db;
  sqlite3* second = nullptr;
  if (!conn) {
    if (sqlite3_open_v2(path.c_str(), &second, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      sqlite3_close(second);
      return;
    }
    sqlite3_busy_timeout(second, 2000);
    conn = second;
  }
  auto columnsOf = [&](const std::string& table) {
    std::vector<std::string> cols;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(conn, ("PRAGMA table_info(" + table + ")").c_str(), -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) cols.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    return cols;
  };
  // SQLite has no "ADD COLUMN IF NOT EXISTS" and rejects a duplicate name, so the present columns
  // are read first. Existing rows get NULL in the new column.
  auto addMissing = [&](const std::string& table, const std::vector<std::string>& names) {
    auto have = columnsOf(table);
    if (have.empty()) return;  // no such table
    for (auto& n : names)
      if (!hasColumn(have, n))
        sqlite3_exec(conn, ("ALTER TABLE " + table + " ADD COLUMN " + n + " TEXT").c_str(), nullptr, nullptr, nullptr);
  };
  addMissing(tableNameOfDeviceInfo, kUpgradeColumns);
  addMissing(tableNameOfDeviceListDataInfo, {"groupId"});
  // Only the connection opened here is closed; `conn` may be the shared one, which the other
  // methods go on using.
  if (second) sqlite3_close(second);
}

// Besides the upgrade, this is the gate for column names passed in by callers: a name cannot be a
// bound parameter, so it is put into SQL only after it matches a fixed list exactly, case
// included.
bool HVDatabaseHelper::hasColumn(const std::vector<std::string>& columns, const std::string& name) {
  for (auto& c : columns)
    if (c == name) return true;
  return false;
}

bool HVDatabaseHelper::execLocked(const std::string& sql, const Binds& binds) {
  if (!db) return false;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
  bindAll(st, binds);
  int r;
  while ((r = sqlite3_step(st)) == SQLITE_ROW) {
  }
  sqlite3_finalize(st);
  return r == SQLITE_DONE;
}

// The caller holds `lock`. A closed database, a failed prepare and an empty result all return no
// rows, so callers cannot tell them apart.
std::vector<HVDatabaseHelper::Row> HVDatabaseHelper::queryLocked(const std::string& sql, const Binds& binds) {
  std::vector<Row> rows;
  if (!db) return rows;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return rows;
  bindAll(st, binds);
  int r;
  while ((r = sqlite3_step(st)) == SQLITE_ROW) {
    Row row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      if (sqlite3_column_type(st, c) == SQLITE_NULL) {
        row.push_back(std::nullopt);
      } else {
        // The text is fetched before its length because sqlite3_column_text may convert the value,
        // and the byte count has to be that of the converted text.
        auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        row.push_back(std::string(t, static_cast<size_t>(sqlite3_column_bytes(st, c))));
      }
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  // An error halfway, such as a busy database, discards the rows read so far, so a caller never
  // takes part of a list for the whole.
  if (r != SQLITE_DONE) rows.clear();
  return rows;
}

// The result is dropped: a failed write reaches the caller neither as a value nor as an exception.
void HVDatabaseHelper::exec(const std::string& sql, const Binds& binds) {
  std::lock_guard<std::mutex> g(lock);
  execLocked(sql, binds);
}

std::vector<HVDatabaseHelper::Row> HVDatabaseHelper::query(const std::string& sql, const Binds& binds) {
  std::lock_guard<std::mutex> g(lock);
  return queryLocked(sql, binds);
}

// All statements take effect or none does. The lock is held from BEGIN to COMMIT, because other
// threads share this connection and their statements would otherwise land inside the transaction.
// An empty list is just BEGIN and COMMIT.
void HVDatabaseHelper::transaction(const std::vector<std::pair<std::string, Binds>>& statements) {
  std::lock_guard<std::mutex> g(lock);
  if (!execLocked("BEGIN", {})) return;
  for (auto& [sql, binds] : statements) {
    if (!execLocked(sql, binds)) {
      execLocked("ROLLBACK", {});
      return;
    }
  }
  // A COMMIT that fails as busy leaves the transaction open, and the next BEGIN would then fail;
  // the rollback ends it.
  if (!execLocked("COMMIT", {})) execLocked("ROLLBACK", {});
}

// ---- device passwords at rest

std::vector<uint8_t> HVDatabaseHelper::passwordKey() {
  // The caller holds `lock`, which guards key_ and the report fields. The first call loads or
  // creates the key and later calls return the cached one. A stored key counts only if it has
  // exactly 32 bytes.
  if (!key_.empty()) return key_;
  auto stored = tv::SecureStore::passwordDataForService(kKeyService, kKeyAccount);
  if (stored && stored->size() == 32) {
    key_ = *stored;
    return key_;
  }
  // No key: either nothing was ever protected, or the secure store lost it and every stored password is
  // unreadable now. The user has to enter those again, so say so once instead of reading them as absent.
  if (db) {
    // In LIKE, "_" matches any one character, so 'v_:%' covers both the "v1:" and the "v2:"
    // prefix. queryLocked is needed here because the lock is already held.
    auto rows = queryLocked("SELECT COUNT(*) FROM " + tableNameOfDeviceInfo + " WHERE devicePassword LIKE 'v_:%'", {});
    auto gateways =
        queryLocked("SELECT COUNT(*) FROM " + tableNameOfGateWayAndLock + " WHERE devicePassword LIKE 'v_:%'", {});
    // Query results are text, so the count is parsed; a missing row or value counts as 0.
    auto count = [](const std::vector<Row>& r) {
      return r.empty() || r[0].empty() || !r[0][0] ? 0L : std::strtol(r[0][0]->c_str(), nullptr, 10);
    };
    // One protected row in either table is enough. keyLost_ also makes reveal refuse "v1:" rows,
    // which carry no check of their own.
    if (count(rows) + count(gateways) > 0) {
      keyLost_ = true;
      keyReport_ = "lost";
    }
  }
  // A new key is made even after a loss, so that passwords entered from now on can be protected.
  key_.resize(32);
  tv::randomBytes(key_.data(), key_.size());
  // "lost" takes precedence: "unsaved" is set only when no reason has been recorded yet.
  if (!tv::SecureStore::setPasswordData(key_, kKeyService, kKeyAccount)) {
    // Passwords protected with this key read back in this run only; the user is told, and nothing is
    // stored in the clear instead.
    if (keyReport_.empty()) keyReport_ = "unsaved";
  }
  return key_;
}

// Posts at most once per instance. The reason is copied under the lock and the post happens after
// it is released, since an observer that calls back into this class would otherwise deadlock.
// Callers must therefore not hold `lock`.
void HVDatabaseHelper::reportKeyTrouble() {
  std::string reason;
  {
    std::lock_guard<std::mutex> g(lock);
    if (keyReport_.empty() || keyReported_) return;
    keyReported_ = true;
    reason = keyReport_;
  }
  Json::Value info;
  info["reason"] = reason;
  NSNotificationCenter::defaultCenter().postNotificationName(kDevicePasswordsUnavailableNotification,
                                                             NotificationObject(), info);
}

// Turns true only once passwordKey has run and found the loss, so before the first protect or
// reveal it is false.
bool HVDatabaseHelper::devicePasswordsLost() {
  std::lock_guard<std::mutex> g(lock);
  return keyLost_;
}

std::vector<std::string> HVDatabaseHelper::devicesWithUnreadablePasswords(const std::string& user) {
  std::vector<std::string> out;
  for (auto& lost : unreadablePasswords(user)) out.push_back(lost.deviceGuid);
  return out;
}

// Tries to decrypt each protected password of the user and keeps those that fail. query has
// released the lock by the time the loop runs, which is needed because reveal takes it for each
// row.
std::vector<HVDatabaseHelper::UnreadablePassword> HVDatabaseHelper::unreadablePasswords(const std::string& user) {
  auto rows = query("SELECT deviceGuid, devicePassword, deviceType, deviceUsername FROM " + tableNameOfDeviceInfo +
                        " WHERE user = ? AND devicePassword LIKE 'v_:%' ORDER BY ID",
                    {user});
  std::vector<UnreadablePassword> out;
  for (auto& row : rows) {
    if (row.size() < 4 || !row[0] || reveal(row[1])) continue;
    const std::string& guid = *row[0];
    // The same guid may have several rows; the one with the lowest ID among the unreadable ones is
    // reported.
    if (std::any_of(out.begin(), out.end(), [&](const UnreadablePassword& u) { return u.deviceGuid == guid; }))
      continue;
    out.push_back({guid, row[2].value_or(""), row[3].value_or("")});
  }
  return out;
}

// The argument must hold a value; callers leave a null password unprotected. The result is "v2:"
// plus base64 of a 16-byte IV, the ciphertext and a 32-byte HMAC, in that order, which reveal
// takes apart by position.
std::string HVDatabaseHelper::protect(const std::optional<std::string>& clear) {
  std::string out;
  {
    std::lock_guard<std::mutex> g(lock);
    std::vector<uint8_t> key = passwordKey();
    std::vector<uint8_t> plain(clear->begin(), clear->end());
    // PKCS#7 padding, always at least one byte: 5 characters get 11 bytes of value 11 and fill one
    // block, while 16 characters get a whole extra block and become 32. An empty password becomes
    // one block of padding.
    size_t pad = 16 - plain.size() % 16;
    plain.insert(plain.end(), pad, static_cast<uint8_t>(pad));
    uint8_t iv[16];
    // A fresh random IV each time makes equal passwords give different stored texts, so stored
    // values cannot be compared to find equal passwords.
    tv::randomBytes(iv, sizeof iv);
    std::vector<uint8_t> sealed(iv, iv + 16);
    std::vector<uint8_t> ct(plain.size());
    uint8_t ivCopy[16];
    std::copy(iv, iv + 16, ivCopy);
    tv::aesCbc(true, key.data(), key.size(), ivCopy, plain.data(), plain.size(), ct.data());
    sealed.insert(sealed.end(), ct.begin(), ct.end());
    // The HMAC is taken over `sealed` while it holds just the IV and ciphertext, and is appended
    // afterwards; reveal computes it over the same range.
    auto mk = macKey(key);
    auto mac = tv::hmacSha256(mk.data(), mk.size(), sealed.data(), sealed.size());
    sealed.insert(sealed.end(), mac.begin(), mac.end());
    out = kProtected + tv::base64Encode(sealed.data(), sealed.size());
  }
  reportKeyTrouble();
  return out;
}

// Null stays null and text without a known prefix is returned unchanged. For a protected value,
// nullopt means it could not be read: bad base64, a wrong length, a failed check or bad padding.
std::optional<std::string> HVDatabaseHelper::reveal(const std::optional<std::string>& stored) {
  if (!stored) return stored;
  const bool v2 = stored->rfind(kProtected, 0) == 0;
  if (!v2 && stored->rfind(kProtectedV1, 0) != 0) return stored;  // written before protection existed
  std::vector<uint8_t> raw;
  // The least is IV plus one block, 32 bytes, and 64 with the HMAC. A 5-character "v2:" password
  // is 16 + 16 + 32 = 64 bytes, and 64 - 32 divides by 16. This check keeps the offsets below
  // inside the buffer.
  const size_t macSize = v2 ? 32 : 0;
  if (!tv::base64Decode(stored->substr(3), raw) || raw.size() < 32 + macSize || (raw.size() - macSize) % 16 != 0)
    return std::nullopt;
  std::optional<std::string> out;
  {
    std::lock_guard<std::mutex> g(lock);
    std::vector<uint8_t> key = passwordKey();
    const size_t sealedSize = raw.size() - macSize;
    bool readable = true;
    if (v2) {
      // The HMAC is checked before anything is decrypted, so a wrong key or an altered row stops
      // here.
      auto mk = macKey(key);
      auto mac = tv::hmacSha256(mk.data(), mk.size(), raw.data(), sealedSize);
      readable = tv::equalInConstantTime(mac.data(), raw.data() + sealedSize, mac.size());
    } else {
      // An unauthenticated row can only be trusted with the key it was written with.
      readable = !keyLost_;
    }
    if (readable) {
      uint8_t iv[16];
      std::copy(raw.begin(), raw.begin() + 16, iv);
      std::vector<uint8_t> plain(sealedSize - 16);
      uint8_t pad = 0;
      // The last byte tells how much padding to drop: with 11 in a 16-byte block, 5 characters
      // remain. Values of 0, above 16 or beyond the length are refused, so the end never moves
      // before the beginning.
      if (tv::aesCbc(false, key.data(), key.size(), iv, raw.data() + 16, plain.size(), plain.data()) &&
          (pad = plain.back()) != 0 && pad <= 16 && pad <= plain.size())
        out = std::string(plain.begin(), plain.end() - pad);
    }
  }
  reportKeyTrouble();
  return out;
}

// ---- device list

void HVDatabaseHelper::insertRecord(const std::string& table, const std::vector<std::string>& columns,
                                    const Json::Value& r) {
  // Keys of the record that are not in `columns` are ignored, and absent ones are stored as NULL.
  // protect and exec each take the lock themselves, so this method must not hold it.
  Binds b;
  for (auto& c : columns) {
    auto v = field(r, c);
    if (c == "devicePassword" && v) v = protect(v);
    b.push_back(v);
  }
  // Table and column names come from the constants of this class, not from the record; the
  // record's values are bound in the same order as the names.
  exec("INSERT INTO " + table + " (" + join(columns, ", ") + ") VALUES (" + join(columns, ", ", "?") + ")", b);
}

void HVDatabaseHelper::addRecordToDeviceListTable(const Json::Value& r) {
  insertRecord(tableNameOfDeviceListDataInfo, kDeviceListColumns, r);
}

// Takes an array of objects with deviceGuid and user and deletes them together, so a failure
// leaves all of them in place. Any other JSON value deletes nothing.
void HVDatabaseHelper::delRecordFromDeviceListDataInfo(const Json::Value& pairs) {
  std::vector<std::pair<std::string, Binds>> st;
  if (pairs.isArray())
    for (const auto& p : pairs)
      st.push_back({"DELETE FROM " + tableNameOfDeviceListDataInfo + " WHERE deviceGuid = ? AND user = ?",
                    {field(p, "deviceGuid"), field(p, "user")}});
  transaction(st);
}

void HVDatabaseHelper::delRecordFromDeviceListDataInfo(const std::string& guid, const std::string& user) {
  transaction({{"DELETE FROM " + tableNameOfDeviceListDataInfo + " WHERE deviceGuid = ? AND user = ?", {guid, user}}});
}

namespace {
// `cols` must be in the order of the SELECT. A NULL column leaves its key out of the object
// instead of storing a JSON null.
Json::Value rowsToDicts(const std::vector<std::vector<std::optional<std::string>>>& rows,
                        const std::vector<std::string>& cols) {
  Json::Value out(Json::arrayValue);
  for (auto& row : rows) {
    Json::Value d(Json::objectValue);
    for (size_t i = 0; i < cols.size() && i < row.size(); ++i)
      if (row[i]) d[cols[i]] = *row[i];
    out.append(d);
  }
  return out;
}
}  // namespace

// A row whose groupId is NULL matches no groupId, not even an empty one, because SQL equality with
// NULL is never true.
Json::Value HVDatabaseHelper::queryRecordsFromDeviceListDataInfoUser(const std::string& user,
                                                                     const std::string& groupId) {
  return rowsToDicts(query("SELECT " + join(kDeviceListColumns, ", ") + " FROM " + tableNameOfDeviceListDataInfo +
                               " WHERE user = ? AND groupId = ? ORDER BY ID",
                           {user, groupId}),
                     kDeviceListColumns);
}

// ---- device details

void HVDatabaseHelper::addRecordToDeviceInfoTable(const Json::Value& r) {
  insertRecord(tableNameOfDeviceInfo, kDeviceInfoInsert, r);
}

void HVDatabaseHelper::updateDeviceAlarmSwitchAll_switchUser(const std::string& guid, const std::string& alarmSwitch,
                                                             const std::string& allSwitch, const std::string& user) {
  exec("UPDATE " + tableNameOfDeviceInfo + " SET alarmSwitch = ?, all_switch = ? WHERE deviceGuid = ? AND user = ?",
       {alarmSwitch, allSwitch, guid, user});
}

void HVDatabaseHelper::updateDeviceIpPortUser(const std::string& guid, const std::string& ip, const std::string& port,
                                              const std::string& user) {
  exec("UPDATE " + tableNameOfDeviceInfo + " SET deviceIP = ?, devicePort = ? WHERE deviceGuid = ? AND user = ?",
       {ip, port, guid, user});
}

// Looks only at rows of the current user and takes the newest if there are several. No row gives
// an empty object, while a row with NULL columns gives empty strings, so a caller can tell the two
// apart.
Json::Value HVDatabaseHelper::queryDeviceIpFromDeviceInfo(const std::string& guid) {
  auto rows = query(
      "SELECT deviceIP, devicePort FROM " + tableNameOfDeviceInfo + " WHERE deviceGuid = ? AND user = ? ORDER BY ID",
      {guid, currentUser()});
  Json::Value d(Json::objectValue);
  if (rows.empty()) return d;
  d["deviceIP"] = rows.back()[0].value_or("");
  d["devicePort"] = rows.back()[1].value_or("");
  return d;
}

void HVDatabaseHelper::delRecordFromDeviceInfoDataInfo(const std::string& guid, const std::string& user) {
  transaction({{"DELETE FROM " + tableNameOfDeviceInfo + " WHERE deviceGuid = ? AND user = ?", {guid, user}}});
}

Json::Value HVDatabaseHelper::queryRecordsFromDeviceInfoDataInfoUser(const std::string& user,
                                                                     const std::string& groupId) {
  auto rows = query("SELECT " + join(kDeviceInfoRead, ", ") + " FROM " + tableNameOfDeviceInfo +
                        " WHERE user = ? AND groupId = ? ORDER BY ID",
                    {user, groupId});
  Json::Value out(Json::arrayValue);
  for (auto& row : rows) {
    Json::Value d(Json::objectValue);
    for (size_t i = 0; i < kDeviceInfoRead.size() && i < row.size(); ++i) {
      const std::string& c = kDeviceInfoRead[i];
      // An unreadable password leaves its key out, just as a NULL one does; unreadablePasswords is
      // what tells them apart. The three columns named below are returned as "" when NULL, so
      // their keys are present in each object.
      auto v = c == "devicePassword" ? reveal(row[i]) : row[i];
      if (v)
        d[c] = *v;
      else if (c == "deviceIP" || c == "devicePort" || c == "dev_netstr")
        d[c] = "";
    }
    out.append(d);
  }
  return out;
}

// An unknown key is dropped without a word, since the name goes into the SQL text. A password set
// this way is encrypted as on insert. The update goes by guid alone, so it reaches the device's
// rows under every user.
void HVDatabaseHelper::setDeviceOnline(const std::string& guid, const std::string& key, const std::string& value) {
  if (!hasColumn(kDeviceInfoColumns, key)) return;
  auto v = key == "devicePassword" ? std::optional<std::string>(protect(value)) : std::optional<std::string>(value);
  exec("UPDATE " + tableNameOfDeviceInfo + " SET " + key + " = ? WHERE deviceGuid = ?", {v, guid});
}

// ---- users

void HVDatabaseHelper::addRecordToUserInfoTable(const std::string& user) {
  // The table has no unique constraint on user, so adding a name twice makes two rows; the lookups
  // below read the newest.
  exec("INSERT INTO " + tableNameOfUserInfo + " (user) VALUES (?)", {user});
}

void HVDatabaseHelper::delRecordFromUserInfo(const std::string& user) {
  transaction({{"DELETE FROM " + tableNameOfUserInfo + " WHERE user = ?", {user}}});
}

// Names come in insertion order, repeats included; rows with a NULL user are skipped.
std::vector<std::string> HVDatabaseHelper::queryRecordsFromUserInfo() {
  std::vector<std::string> out;
  for (auto& row : query("SELECT user FROM " + tableNameOfUserInfo + " ORDER BY ID", {}))
    if (row[0]) out.push_back(*row[0]);
  return out;
}

std::optional<std::string> HVDatabaseHelper::queryNameFromUserInfo(const std::string& user) {
  auto rows = query("SELECT user FROM " + tableNameOfUserInfo + " WHERE user = ? ORDER BY ID", {user});
  return rows.empty() ? std::nullopt : rows.back()[0];
}

// Changes existing rows only: for a user not yet added it does nothing, so
// addRecordToUserInfoTable has to come first.
void HVDatabaseHelper::setUserInfo(const std::string& user, const std::string& key, const std::string& value) {
  if (!hasColumn(kUserColumns, key)) return;
  exec("UPDATE " + tableNameOfUserInfo + " SET " + key + " = ? WHERE user = ?", {value, user});
}

// nullopt stands alike for an unknown column, an unknown user and a NULL value.
std::optional<std::string> HVDatabaseHelper::queryRecords(const std::string& key, const std::string& user) {
  if (!hasColumn(kUserColumns, key)) return std::nullopt;
  auto rows = query("SELECT " + key + " FROM " + tableNameOfUserInfo + " WHERE user = ? ORDER BY ID", {user});
  return rows.empty() ? std::nullopt : rows.back()[0];
}

// ---- gateways and locks

void HVDatabaseHelper::addRecordToGatewayTable(const Json::Value& r) {
  insertRecord(tableNameOfGateWayAndLock, kGatewayColumns, r);
}

void HVDatabaseHelper::delRecordFromGatewayDataInfo(const std::vector<std::string>& guids) {
  // Read once before the loop, so the whole batch is deleted for one account even if the setting
  // changes meanwhile.
  std::string user = currentUser();
  std::vector<std::pair<std::string, Binds>> st;
  for (auto& g : guids)
    st.push_back({"DELETE FROM " + tableNameOfGateWayAndLock + " WHERE deviceGuid = ? AND user = ?", {g, user}});
  transaction(st);
}

void HVDatabaseHelper::delRecordFromGatewayDataInfo(const std::string& guid, const std::string& user) {
  transaction({{"DELETE FROM " + tableNameOfGateWayAndLock + " WHERE deviceGuid = ? AND user = ?", {guid, user}}});
}

Json::Value HVDatabaseHelper::queryRecordsFromGatewayDataInfoUser(const std::string& user) {
  auto rows = query(
      "SELECT " + join(kGatewayColumns, ", ") + " FROM " + tableNameOfGateWayAndLock + " WHERE user = ? ORDER BY ID",
      {user});
  // Decrypts devicePassword by its place in kGatewayColumns. An unreadable value becomes null, and
  // rowsToDicts then leaves the key out.
  for (auto& row : rows) row[3] = reveal(row[3]);
  return rowsToDicts(rows, kGatewayColumns);
}

// ---- device groups

void HVDatabaseHelper::addRecordToDeviceGroupListTable(const Json::Value& r) {
  // The row belongs to the current user, whatever "user" the record itself holds.
  exec("INSERT INTO " + tableNameOfDeviceGroup + " (groupName, groupId, sendSwitch, user) VALUES (?, ?, ?, ?)",
       {field(r, "groupName"), field(r, "groupId"), field(r, "sendSwitch"), currentUser()});
}

void HVDatabaseHelper::delRecordFromDeviceGroupDataInfo(const std::string& groupId, const std::string& user) {
  transaction({{"DELETE FROM " + tableNameOfDeviceGroup + " WHERE groupId = ? AND user = ?", {groupId, user}}});
}

Json::Value HVDatabaseHelper::queryRecordsFromDeviceGroupDataInfoUser(const std::string& user) {
  // The three names are given in the order of the SELECT, which differs from that of
  // kGroupColumns, so that list cannot be passed here.
  return rowsToDicts(
      query("SELECT groupName, groupId, sendSwitch FROM " + tableNameOfDeviceGroup + " WHERE user = ? ORDER BY ID",
            {user}),
      {"groupName", "groupId", "sendSwitch"});
}

void HVDatabaseHelper::updateDeviceGroupDataInfo(const std::string& groupId, const std::string& keyName,
                                                 const std::string& keyValue, const std::string& user) {
  // The column name goes into the SQL text, so only names from kGroupColumns get through; any
  // other leaves the group unchanged.
  if (!hasColumn(kGroupColumns, keyName)) return;
  exec("UPDATE " + tableNameOfDeviceGroup + " SET " + keyName + " = ? WHERE groupId = ? AND user = ?",
       {keyValue, groupId, user});
}
