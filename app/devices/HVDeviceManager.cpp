#include "app/devices/HVDeviceManager.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <tuple>

#include "app/devices/HomeDeviceSdk.h"
#include "app/devices/HomeKeys.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/shell/QLKImageHelper.h"
#include "app/uikit/HVNetInfoHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/secure_store.h"
#include "platform/foundation/user_defaults.h"

namespace {

const char* kListCommand = "/deviceManage/deviceListData.do";

std::mutex& classLock() {
  static std::mutex m;
  return m;
}
std::shared_ptr<HVDeviceManager>& instance() {
  static std::shared_ptr<HVDeviceManager> m;  // guarded by classLock()
  return m;
}

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string setting(const char* key) { return defaults().stringForKey(key); }

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// A member of a reply or a stored row as text: numbers in decimal, whatever their size; "" when missing.
std::string textOf(const Json::Value& d, std::string_view key) { return safe::text(d, key).value_or(""); }

// "yyyy-MM-dd HH:mm:ss" as a comparable tuple; nothing when the text does not read as one.
std::optional<std::tuple<int, int, int, int, int, int>> dateOf(const std::string& text) {
  int y, mo, d, h, mi, s;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  return std::make_tuple(y, mo, d, h, mi, s);
}

std::string join(const DeviceDict& dict) {
  std::string out;
  for (const auto& [number, record] : dict) out += (out.empty() ? "" : ",") + number;
  return out;
}

void request(
    const char* hostKey, const char* path, const std::string& command, const Json::Value& params,
    HVAFNetWorkingHelp::Success ok, HVAFNetWorkingHelp::Failure fail = [](const HVNetError&) {}) {
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(HVAFNetWorkingHelp::serviceURL(hostKey, path), command,
                                                          params, std::move(ok), std::move(fail));
}

// Runs a facade call on a global queue, not waited for.
void onFacade(std::function<void(HomeDeviceSdk&)> call) {
  auto sdk = HomeDeviceSdk::shared();
  dispatch_async(dispatch_get_global_queue(0, 0), [sdk, call = std::move(call)] { call(*sdk); });
}

}  // namespace

std::shared_ptr<HVDeviceManager> HVDeviceManager::sharedInstance() {
  std::lock_guard<std::mutex> lk(classLock());
  if (!instance()) instance() = std::make_shared<HVDeviceManager>();
  return instance();
}

void HVDeviceManager::deviceManagerDealloc() {
  std::shared_ptr<HVDeviceManager> old;
  {
    std::lock_guard<std::mutex> lk(classLock());
    old = std::move(instance());
    instance().reset();
  }
  if (old) old->devDict.clear();
}

std::optional<std::string> HVDeviceManager::pendingDevicePassword(const std::string& number) {
  if (number.empty()) return std::nullopt;
  return tv::SecureStore::passwordForService(home::kPendingDeviceModify, number);
}

void HVDeviceManager::setPendingDevicePassword(const std::string& number, const std::string& password) {
  if (!number.empty()) tv::SecureStore::setPassword(password, home::kPendingDeviceModify, number);
}

void HVDeviceManager::clearPendingDevicePassword(const std::string& number) {
  if (!number.empty()) tv::SecureStore::deletePasswordForService(home::kPendingDeviceModify, number);
}

void HVDeviceManager::keepPendingLogin(DeviceInfoModel& record) {
  const auto pending = pendingDevicePassword(record.deviceGuid);
  if (!pending) return;
  record.setDeviceUsername("admin");
  record.setDevicePassword(*pending);
}

DeviceDict& HVDeviceManager::entryFor(const std::string& groupId) {
  return groupId.empty() ? noGroupDevInfoDict : groupDevInfoDict[groupId];
}

void HVDeviceManager::refreshInfo(bool force) {
  if (!force && hasLoadInfo) return;
  hasLoadInfo = false;
  answeredLists.clear();
  loadLocalDevices();
  getDeivceList();
}

void HVDeviceManager::loadLocalDevices() {
  auto& db = HVDatabaseHelper::sqliteEngine();
  const std::string user = setting(home::kUser);
  GroupDeviceArr = Json::Value(Json::arrayValue);
  const Json::Value groups = db.queryRecordsFromDeviceGroupDataInfoUser(user);
  if (groups.isArray())
    for (const auto& g : groups) {
      Json::Value d(Json::objectValue);
      for (const char* k : {"groupId", "groupName", "sendSwitch"}) d[k] = textOf(g, k);
      GroupDeviceArr.append(d);
    }
  if (HVNetInfoHelper::getWifiName().value_or("").rfind("IPC-", 0) == 0) {
    Json::Value ap(Json::objectValue);
    ap["groupName"] = NSLocalizedString("AP_GROUPName");
    ap["groupId"] = "AP";
    Json::Value arr(Json::arrayValue);
    arr.append(ap);
    for (const auto& g : GroupDeviceArr) arr.append(g);
    GroupDeviceArr = arr;
    return;
  }
  std::vector<std::string> connectNumbers;
  const auto ipcList = HomeDeviceSdk::shared()->IPCListArr();
  auto collect = [&](const DeviceInfoModelPtr& r) {
    if (r->constyleValue() == 1 && std::find(ipcList.begin(), ipcList.end(), r->deviceGuid) == ipcList.end() &&
        std::find(connectNumbers.begin(), connectNumbers.end(), r->deviceGuid) == connectNumbers.end())
      connectNumbers.push_back(r->deviceGuid);
  };
  groupDevInfoDict.clear();
  for (const auto& g : safe::elements(GroupDeviceArr)) groupDevInfoDict[textOf(g, "groupId")];
  for (const auto& g : safe::elements(GroupDeviceArr)) {
    const std::string gid = textOf(g, "groupId");
    DeviceDict listed;
    for (const auto& row : db.queryRecordsFromDeviceListDataInfoUser(user, gid)) {
      const std::string number = textOf(row, "deviceGuid");
      auto it = devDict.find(number);
      auto r = it != devDict.end() ? it->second : std::make_shared<DeviceInfoModel>();
      r->setValuesForKeysWithDictionary(row);
      listed[number] = r;
      devDict[number] = r;
    }
    if (!listed.empty()) groupDevInfoDict[gid] = listed;
    DeviceDict both;
    for (const auto& row : db.queryRecordsFromDeviceInfoDataInfoUser(user, gid)) {
      const std::string number = textOf(row, "deviceGuid");
      auto it = groupDevInfoDict[gid].find(number);
      if (it == groupDevInfoDict[gid].end()) continue;
      it->second->setValuesForKeysWithDictionary(row);
      keepPendingLogin(*it->second);
      both[number] = it->second;
      devDict[number] = it->second;
      collect(it->second);
    }
    if (!both.empty()) groupDevInfoDict[gid] = both;
  }
  noGroupDeviceArr.clear();
  for (const auto& row : db.queryRecordsFromDeviceListDataInfoUser(user, "")) {
    const std::string number = textOf(row, "deviceGuid");
    auto it = devDict.find(number);
    auto r = it != devDict.end() ? it->second : std::make_shared<DeviceInfoModel>();
    r->setValuesForKeysWithDictionary(row);
    noGroupDevInfoDict[number] = r;
    devDict[number] = r;
  }
  for (const auto& row : db.queryRecordsFromDeviceInfoDataInfoUser(user, "")) {
    const std::string number = textOf(row, "deviceGuid");
    auto it = noGroupDevInfoDict.find(number);
    if (it == noGroupDevInfoDict.end()) continue;
    it->second->setValuesForKeysWithDictionary(row);
    keepPendingLogin(*it->second);
    noGroupDeviceArr.push_back(it->second);
    collect(it->second);
  }
  if (!connectNumbers.empty())
    onFacade([connectNumbers](HomeDeviceSdk& sdk) { sdk.sendMediaSteamDeviceIdArray(connectNumbers); });
}

void HVDeviceManager::getDeivceList() {
  if (home::sessionId().empty()) return;
  Json::Value p(Json::objectValue);
  p["sid"] = home::sessionId();
  std::weak_ptr<HVDeviceManager> weak = sharedInstance();
  request(home::kThirdService, "/group/allGroups", kListCommand, p, [weak](const Json::Value& data) {
    auto self = weak.lock();
    if (!self || !data.isArray()) return;
    self->GroupDeviceArr = data;
    auto& db = HVDatabaseHelper::sqliteEngine();
    const std::string user = setting(home::kUser);
    for (const auto& g : db.queryRecordsFromDeviceGroupDataInfoUser(user))
      db.delRecordFromDeviceGroupDataInfo(textOf(g, "groupId"), user);
    for (const auto& g : data) {
      if (!g.isObject()) continue;
      const std::string gid = textOf(g, "groupId");
      self->groupDevInfoDict[gid];
      Json::Value row(Json::objectValue);
      row["groupId"] = gid;
      row["groupName"] = textOf(g, "groupName");
      row["sendSwitch"] = textOf(g, "sendSwitch");
      row["user"] = user;
      db.addRecordToDeviceGroupListTable(row);
      self->getGroupDevices(gid);
    }
  });
  getDEFAULTDEVICES();
}

void HVDeviceManager::refreshDeviceGroupInfo() {
  if (home::sessionId().empty()) return;
  Json::Value p(Json::objectValue);
  p["sid"] = home::sessionId();
  std::weak_ptr<HVDeviceManager> weak = sharedInstance();
  request(home::kThirdService, "/group/allGroups", kListCommand, p, [weak](const Json::Value& data) {
    auto self = weak.lock();
    if (!self) return;
    NSNotificationCenter::defaultCenter().postNotificationName(home::kHiddenNoNet);
    if (!data.isArray()) return;
    self->GroupDeviceArr = data;
    auto& db = HVDatabaseHelper::sqliteEngine();
    const std::string user = setting(home::kUser);
    for (const auto& g : db.queryRecordsFromDeviceGroupDataInfoUser(user))
      db.delRecordFromDeviceGroupDataInfo(textOf(g, "groupId"), user);
    for (const auto& g : data) {
      if (!g.isObject()) continue;
      Json::Value row(Json::objectValue);
      for (const char* k : {"groupId", "groupName", "sendSwitch"}) row[k] = textOf(g, k);
      row["user"] = user;
      db.addRecordToDeviceGroupListTable(row);
    }
  });
}

void HVDeviceManager::getGroupDevices(const std::string& groupId) {
  if (home::sessionId().empty()) return;
  if (groupId.empty()) return getDEFAULTDEVICES();
  Json::Value p(Json::objectValue);
  p["sid"] = home::sessionId();
  p["groupId"] = groupId;
  std::weak_ptr<HVDeviceManager> weak = sharedInstance();
  request(home::kThirdService, "/group/devicesOfGroup", kListCommand, p, [weak, groupId](const Json::Value& data) {
    auto self = weak.lock();
    if (!self || !data.isArray()) return;
    self->handleDevicesInfo(data, groupId);
    self->afterList(groupId);
  });
}

void HVDeviceManager::getDEFAULTDEVICES() {
  if (home::sessionId().empty()) return;
  Json::Value p(Json::objectValue);
  p["sid"] = home::sessionId();
  std::weak_ptr<HVDeviceManager> weak = sharedInstance();
  request(
      home::kThirdService, "/group/defaultDevices", kListCommand, p,
      [weak](const Json::Value& data) {
        auto self = weak.lock();
        if (!self || !data.isArray()) return;
        self->handleDevicesInfo(data, "");
        self->afterList("");
      },
      [weak](const HVNetError&) {
        auto self = weak.lock();
        if (!self) return;
        self->answeredLists.insert("");
        if (auto d = self->delegate.lock()) d->opeartionSuccess(0);
      });
}

// After a device list arrived: the network is there; a non-empty list is loaded and its devices refreshed.
void HVDeviceManager::afterList(const std::string& groupId) {
  defaults().setBool(true, home::kNetCon);
  defaults().synchronize();
  const DeviceDict& entry = entryFor(groupId);
  if (entry.empty()) return;
  hasLoadInfo = true;
  const std::string numbers = join(entry);
  refreshAlarmSwitch();
  refreshDeviceInfo(numbers, groupId);
  refreshDeviceOnline(numbers, groupId);
  if (auto d = delegate.lock()) d->opeartionSuccess(1);
}

void HVDeviceManager::handleDevicesInfo(const Json::Value& list, const std::string& groupId) {
  answeredLists.insert(groupId);
  auto& db = HVDatabaseHelper::sqliteEngine();
  const std::string user = setting(home::kUser);
  auto deleteRows = [&] {
    Json::Value pairs(Json::arrayValue);
    for (const auto& row : db.queryRecordsFromDeviceListDataInfoUser(user, groupId)) {
      Json::Value pair(Json::objectValue);
      pair["deviceGuid"] = textOf(row, "deviceGuid");
      pair["user"] = user;
      pairs.append(pair);
    }
    db.delRecordFromDeviceListDataInfo(pairs);
  };
  if (!list.isArray() || list.empty()) {
    if (groupId.empty()) {
      noGroupDevInfoDict.clear();
    } else if (groupId != "AP") {
      groupDevInfoDict[groupId].clear();
    }
    devicesInfoRefresh();
    deleteRows();
    return;
  }
  deleteRows();
  DeviceDict previous = entryFor(groupId);
  if (groupId.empty()) noGroupDevInfoDict.clear();
  DeviceDict fresh;
  for (const auto& d : list) {
    if (!d.isObject()) continue;
    const std::string given = textOf(d, "deviceGuid");
    const std::string number = trim(given);
    if (number.empty()) continue;
    auto it = previous.find(given);
    if (it == previous.end()) it = previous.find(number);
    auto r = it != previous.end() ? it->second : std::make_shared<DeviceInfoModel>();
    r->groupId = groupId;
    r->setValuesForKeysWithDictionary(d);
    r->deviceGuid = number;
    keepPendingLogin(*r);
    fresh[number] = r;
    devDict[number] = r;
    Json::Value row(Json::objectValue);
    row["deviceAddTime"] = r->deviceAddTime;
    row["deviceGuid"] = number;
    row["deviceName"] = r->deviceName();
    row["permission"] = r->permission;
    row["groupId"] = groupId;
    row["user"] = user;
    db.addRecordToDeviceListTable(row);
    getBellDetail(number);
  }
  if (groupId.empty()) {
    noGroupDevInfoDict = fresh;
  } else {
    groupDevInfoDict[groupId] = fresh;
  }
  devicesInfoRefresh();
}

void HVDeviceManager::devicesInfoRefresh() {
  if (auto d = delegate.lock()) d->devicesInfoRefresh(groupDevInfoDict, hasLoadInfo);
}

bool HVDeviceManager::sortsBefore(const DeviceInfoModel& a, const DeviceInfoModel& b) {
  const bool ao = a.isOnline(), bo = b.isOnline();
  if (ao != bo) return ao;
  const auto ta = dateOf(a.deviceAddTime), tb = dateOf(b.deviceAddTime);
  if (!ta || !tb) return false;
  return *ta > *tb;
}

std::vector<DeviceInfoModelPtr> HVDeviceManager::getSortDevicesArraysAddDevicesList(const std::string& groupId) {
  const DeviceDict* source = &noGroupDevInfoDict;
  if (!groupId.empty()) {
    auto it = groupDevInfoDict.find(groupId);
    static const DeviceDict kNone;
    source = it != groupDevInfoDict.end() ? &it->second : &kNone;
  }
  std::vector<DeviceInfoModelPtr> out;
  for (const auto& [number, record] : *source)
    if (record) out.push_back(record);
  // A stable sort keeps equal records in a fixed order (by number), so redraws do not shuffle them.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return sortsBefore(*a, *b); });
  return out;
}

std::vector<DeviceInfoModelPtr> HVDeviceManager::getSortDevicesArrays() {
  return getSortDevicesArraysAddDevicesList(setting(home::kSelectGroup));
}

bool HVDeviceManager::deleteThirdSeverDevice(const std::string& number, const std::string& groupId) {
  devDict.erase(number);
  if (groupId.empty()) {
    noGroupDevInfoDict.erase(number);
  } else if (groupId != "AP") {
    auto it = groupDevInfoDict.find(groupId);
    if (it != groupDevInfoDict.end()) it->second.erase(number);
  }
  HVDatabaseHelper::sqliteEngine().delRecordFromDeviceListDataInfo(number, setting(home::kUser));
  devicesInfoRefresh();
  return true;
}

bool HVDeviceManager::deleteDevice(const std::string& number, const std::string& groupId) {
  auto it = devDict.find(number);
  if (it != devDict.end() && it->second && it->second->constyleValue() == 1 && !it->second->isCatEye())
    onFacade([number](HomeDeviceSdk& sdk) { sdk.deleteIPCDeviceWithGuid(number); });
  devDict.erase(number);
  if (groupId.empty()) {
    noGroupDevInfoDict.erase(number);
  } else if (groupId != "AP") {
    auto g = groupDevInfoDict.find(groupId);
    if (g != groupDevInfoDict.end()) g->second.erase(number);
  }
  HVDatabaseHelper::sqliteEngine().delRecordFromDeviceListDataInfo(number, setting(home::kUser));
  QLKImageHelper::shareQlkImageHelper().deleteLocalImageFromFold(number);
  devicesInfoRefresh();
  return true;
}

void HVDeviceManager::deviceRefreshAtGuid(const std::string& number, bool refreshUI) {
  if (auto d = delegate.lock()) d->deviceRefreshAtGuid(number, refreshUI);
}

void HVDeviceManager::refreshUnReadAlarm(const std::string& number) {
  if (!hasLoadInfo) return;
  Json::Value p(Json::objectValue);
  p["sid"] = home::sessionId();
  p["deviceGuid"] = number;
  std::weak_ptr<HVDeviceManager> weak = sharedInstance();
  request(home::kDeviceService, "/deviceManage/deviceUnreadAlarmNum.do",
          std::string("/deviceManage/deviceUnreadAlarmNum.do") + number, p, [weak](const Json::Value& data) {
            auto self = weak.lock();
            if (!self || !data.isObject()) return;
            const std::string number = textOf(data, "deviceGuid");
            auto it = self->devDict.find(number);
            if (it == self->devDict.end() || !it->second || it->second->isShared()) return;
            it->second->unreadAlarm = DeviceInfoModel::textInt(textOf(data, "unreadAlarm"));
            self->deviceRefreshAtGuid(number, true);
          });
}

void HVDeviceManager::refreshAlarmSwitch() {
  Json::Value p(Json::objectValue);
  p["sid"] = home::sessionId();
  p["type"] = "all";
  std::weak_ptr<HVDeviceManager> weak = sharedInstance();
  request(home::kDeviceService, "/deviceManage/deviceSharedStatus.do", "/deviceManage/deviceSharedStatus.do", p,
          [weak](const Json::Value& data) {
            auto self = weak.lock();
            if (!self) return;
            if (data.isArray()) {
              const std::string user = setting(home::kUser);
              for (const auto& e : data) {
                if (!e.isObject()) continue;
                auto it = self->devDict.find(textOf(e, "device_guid"));
                if (it == self->devDict.end() || !it->second) continue;
                const std::string all = textOf(e, "all_switch");
                it->second->alarmSwitch = all.size() > 3 ? all.substr(3) : "";
                it->second->all_switch = all;
                HVDatabaseHelper::sqliteEngine().updateDeviceAlarmSwitchAll_switchUser(
                    it->first, *it->second->alarmSwitch, all, user);
              }
            }
            self->devicesInfoRefresh();
          });
}

void HVDeviceManager::storeInfoRow(DeviceInfoModel& r) {
  Json::Value row(Json::objectValue);
  for (const char* k :
       {"deviceGuid",     "deviceType",   "deviceSdcard", "deviceUsername", "deviceVersion", "deviceChannel",
        "devicePassword", "cloudStorage", "online",       "csSwitch",       "constyle",      "dev_net",
        "dev_netstr",     "battery",      "isCh",         "groupId",        "isFish",        "alarmSwitch",
        "all_switch",     "snid",         "uid"}) {
    const Json::Value v = r.valueForKey(k);
    row[k] = v.isString() ? safe::text(v).value_or("") : "";
  }
  row["deviceUsername"] = r.deviceUsername();
  row["devicePassword"] = r.devicePassword();
  row["user"] = setting(home::kUser);
  row["timePoint"] = r.timePoint ? *r.timePoint : "0";
  HVDatabaseHelper::sqliteEngine().addRecordToDeviceInfoTable(row);
}

void HVDeviceManager::refreshDeviceInfo(const std::string& numbers, const std::string& groupId) {
  if (!hasLoadInfo) return;
  Json::Value p(Json::objectValue);
  p["sid"] = home::sessionId();
  p["deviceGuidArr"] = numbers;
  std::weak_ptr<HVDeviceManager> weak = sharedInstance();
  request(home::kDeviceService, "/deviceManage/deviceInfoList.do", "/deviceManage/deviceInfoList.do" + numbers, p,
          [weak, groupId](const Json::Value& data) {
            auto self = weak.lock();
            if (!self) return;
            if (groupId.empty()) self->noGroupDeviceArr.clear();
            if (!data.isArray()) return;
            const auto ipcList = HomeDeviceSdk::shared()->IPCListArr();
            std::vector<std::string> collected;
            const std::string user = setting(home::kUser);
            for (const auto& e : data) {
              if (!e.isObject()) continue;
              const std::string number = trim(textOf(e, "deviceGuid"));
              DeviceDict& entry = self->entryFor(groupId);
              auto it = entry.find(number);
              if (it == entry.end() || !it->second) continue;
              auto r = it->second;
              r->setValuesForKeysWithDictionary(e);
              r->deviceGuid = number;
              keepPendingLogin(*r);
              for (auto [key, member] : {std::pair{"csSwitch", &DeviceInfoModel::csSwitch},
                                         std::pair{"cloudStorage", &DeviceInfoModel::cloudStorage}})
                (*r).*member = textOf(e, key);
              r->isCh = textOf(e, "isCh");
              // A stored "permission" setting never turns a shared device into an own one: the server decides.
              HVDatabaseHelper::sqliteEngine().delRecordFromDeviceInfoDataInfo(number, user);
              entry[number] = r;
              if (groupId.empty()) self->noGroupDeviceArr.push_back(r);
              self->devDict[number] = r;
              self->devicesInfoRefresh();
              if (r->constyleValue() == 1 && std::find(ipcList.begin(), ipcList.end(), number) == ipcList.end())
                collected.push_back(number);
              self->storeInfoRow(*r);
            }
            if (!collected.empty())
              onFacade([collected](HomeDeviceSdk& sdk) { sdk.sendMediaSteamDeviceIdArray(collected); });
          });
}

void HVDeviceManager::refreshDeviceOnline(const std::string& numbers, const std::string& groupId) {
  if (!hasLoadInfo) return;
  Json::Value p(Json::objectValue);
  p["sid"] = home::sessionId();
  p["deviceGuidArr"] = numbers;
  std::weak_ptr<HVDeviceManager> weak = sharedInstance();
  request(home::kDeviceService, "/deviceManage/deviceOnlineList.do", "/deviceManage/deviceOnlineList.do" + numbers, p,
          [weak, groupId](const Json::Value& data) {
            auto self = weak.lock();
            if (!self || !data.isArray()) return;
            std::vector<std::string> newer;
            for (const auto& e : data) {
              if (!e.isObject()) continue;
              const Json::Value& o = safe::objectForKey(e, "online");
              const bool on = o.isString() ? DeviceInfoModel::textIsTrue(textOf(e, "online"))
                                           : (o.isBool() || o.isNumeric()) && safe::number(o).value_or(0) != 0;
              const std::string number = trim(textOf(e, "deviceGuid"));
              DeviceDict& entry = self->entryFor(groupId);
              auto it = entry.find(number);
              if (it == entry.end() || !it->second) continue;
              auto r = it->second;
              r->online.assign(1, on ? '1' : '0');
              if (on && !r->isCatEye() && r->constyleValue() != 1) {
                if (DeviceInfoModel::textInt(r->dev_net) >= 2007918) {
                  newer.push_back(number);
                } else {
                  self->setDeviceHelpWithGuid(number);
                }
              }
              HVDatabaseHelper::sqliteEngine().setDeviceOnline(number, "online", r->online);
            }
            self->setNewNbrWithGuid(newer);
            self->devicesInfoRefresh();
          });
}

void HVDeviceManager::setDeviceHelpWithGuid(const std::string& number) {
  auto it = devDict.find(number);
  std::string user, password;
  if (it != devDict.end() && it->second) {
    user = it->second->deviceUsername();
    password = it->second->devicePassword();
  }
  if (defaults().boolForKey(home::kLogDebug)) {
    char text[256];
    std::snprintf(text, sizeof text, "%s在线，设置小助手", number.c_str());
    ProgressHUD::showSuccess(text);
  }
  onFacade([number, user, password](HomeDeviceSdk& sdk) { sdk.setDevicesHelper(number, user, password); });
}

void HVDeviceManager::setNewNbrWithGuid(std::vector<std::string> numbers) {
  numbers.erase(std::remove_if(numbers.begin(), numbers.end(),
                               [this](const std::string& n) {
                                 return std::find(allAddDeviceArr.begin(), allAddDeviceArr.end(), n) !=
                                        allAddDeviceArr.end();
                               }),
                numbers.end());
  if (numbers.empty()) return;
  for (const auto& n : numbers) allAddDeviceArr.push_back(n);
  onFacade([numbers](HomeDeviceSdk& sdk) { sdk.setNewNbr(numbers); });
}

// The door bell's detail is fetched once and kept: a cached detail with an address is never asked for again.
void HVDeviceManager::getBellDetail(const std::string& number) {
  if (number.empty() || (number[0] != 'M' && number[0] != 'm')) return;
  const std::string key = "bellDeviceInfo-" + number;
  const Json::Value cached = defaults().dictionaryForKey(key);
  if (safe::objectForKey(cached, "IP").isString() && !textOf(cached, "IP").empty()) return;
  Json::Value p(Json::objectValue);
  p["sid"] = home::sessionId();
  p["deviceGuid"] = number;
  const std::string url = HVAFNetWorkingHelp::serviceURL(home::kThirdService, "/ThirdService/doorbell/detail4APP");
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      url, url, p,
      [key](const Json::Value& data) {
        if (!data.isObject() || data.empty()) return;
        defaults().setObject(data, key);
        defaults().synchronize();
      },
      [](const HVNetError&) {});
}

void HVDeviceManager::report(int ok) {
  if (auto d = delegate.lock()) d->opeartionSuccess(ok);
}

void HVDeviceManager::groupRequest(const char* path, const Json::Value& params,
                                   std::function<void(const Json::Value&)> done) {
  Json::Value p = params;
  p["sid"] = home::sessionId();
  std::weak_ptr<HVDeviceManager> weak = sharedInstance();
  request(
      home::kThirdService, path, kListCommand, p,
      [weak, done](const Json::Value& data) {
        if (weak.lock()) done(data);
      },
      [weak](const HVNetError&) {
        if (auto self = weak.lock()) self->report(0);
      });
}

namespace {
// One device's number, or all of them joined by ",".
std::string numbersOf(const std::vector<DeviceInfoModelPtr>& devices) {
  std::string out;
  for (const auto& d : devices)
    if (d) out += (out.empty() ? "" : ",") + d->deviceGuid;
  return out;
}
}  // namespace

void HVDeviceManager::addDevGroup(const std::string& groupName, const std::vector<DeviceInfoModelPtr>& devices) {
  Json::Value p(Json::objectValue);
  p["groupName"] = groupName;
  groupRequest("/group/addGroup", p, [this, groupName, devices](const Json::Value& data) {
    if (!data.isObject()) return;
    Json::Value g(Json::objectValue);
    g["groupName"] = groupName;
    g["groupId"] = textOf(data, "groupId");
    g["sendSwitch"] = "1";
    g["user"] = setting(home::kUser);
    HVDatabaseHelper::sqliteEngine().addRecordToDeviceGroupListTable(g);
    GroupDeviceArr.append(g);
    if (!devices.empty()) return addDevToGroup(devices, textOf(g, "groupId"));
    report(1);
  });
}

void HVDeviceManager::addDevToGroup(const std::vector<DeviceInfoModelPtr>& devices, const std::string& groupId) {
  Json::Value p(Json::objectValue);
  p["groupId"] = groupId;
  p["deviceGuid"] = numbersOf(devices);
  groupRequest("/group/addDev", p, [this, groupId](const Json::Value&) {
    getGroupDevices(groupId);
    getDEFAULTDEVICES();
    report(1);
  });
}

void HVDeviceManager::delDevFromGroup(const std::vector<DeviceInfoModelPtr>& devices, const std::string& groupId) {
  Json::Value p(Json::objectValue);
  p["groupId"] = groupId;
  p["deviceGuid"] = numbersOf(devices);
  groupRequest("/group/delDev", p, [this, groupId](const Json::Value&) {
    getGroupDevices(groupId);
    getDEFAULTDEVICES();
  });
}

void HVDeviceManager::changeGroupName(const std::string& groupId, const std::string& groupName) {
  Json::Value p(Json::objectValue);
  p["groupId"] = groupId;
  p["NewGroupName"] = groupName;
  groupRequest("/group/modifyGroup", p, [this, groupId, groupName](const Json::Value&) {
    for (auto& g : GroupDeviceArr)
      if (g.isObject() && textOf(g, "groupId") == groupId) {
        g["groupName"] = groupName;
        HVDatabaseHelper::sqliteEngine().updateDeviceGroupDataInfo(groupId, "groupName", groupName,
                                                                   setting(home::kUser));
        break;
      }
    report(1);
  });
}

void HVDeviceManager::groupOpenAlarm(const std::string& sendSwitch, const std::string& groupId) {
  Json::Value p(Json::objectValue);
  p["groupId"] = groupId;
  p["switch"] = sendSwitch;
  groupRequest("/group/grpSendSwitch", p, [this, groupId, sendSwitch](const Json::Value&) {
    for (auto& g : GroupDeviceArr)
      if (g.isObject() && textOf(g, "groupId") == groupId) {
        Json::Value changed(Json::objectValue);
        changed["groupName"] = safe::objectForKey(g, "groupName");
        changed["sendSwitch"] = sendSwitch;
        changed["groupId"] = groupId;
        g = changed;
        HVDatabaseHelper::sqliteEngine().updateDeviceGroupDataInfo(groupId, "sendSwitch", sendSwitch,
                                                                   setting(home::kUser));
        break;
      }
    report(1);
  });
}

void HVDeviceManager::delGroup(const std::string& groupId) {
  Json::Value p(Json::objectValue);
  p["groupId"] = groupId;
  groupRequest("/group/delGroup", p, [this, groupId](const Json::Value&) {
    getDeivceList();
    Json::Value kept(Json::arrayValue);
    bool removed = false;
    for (const auto& g : GroupDeviceArr) {
      if (!removed && g.isObject() && textOf(g, "groupId") == groupId) {
        removed = true;
        continue;
      }
      kept.append(g);
    }
    GroupDeviceArr = kept;
    report(1);
  });
}
