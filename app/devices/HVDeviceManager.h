// The process-wide holder of the user's device list: the groups, one record per device number (by group and
// by number) and the state of a load. It fills the list from the local database first and then from the web
// services (groups, each group's devices, the ungrouped devices, then their share flags, information and
// online state), hands devices to the device SDK facade's helpers, and tells one listener of every change.
//
// Threads: main thread only; web replies arrive on the main queue. Calls into the facade go to a global queue
// and are not waited for.
#pragma once

#include <json/value.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"

using DeviceDict = std::map<std::string, DeviceInfoModelPtr>;

class HVDeviceManagerDelegate {
 public:
  virtual ~HVDeviceManagerDelegate() = default;
  virtual void devicesInfoRefresh(const std::map<std::string, DeviceDict>& /*groupDevInfoDict*/, bool /*loaded*/) {}
  virtual void deviceRefreshAtGuid(const std::string& /*number*/, bool /*refreshUI*/) {}
  virtual void opeartionSuccess(int /*ok*/) {}
  virtual void devicesRefreshError() {}
};

class HVDeviceManager {
 public:
  static std::shared_ptr<HVDeviceManager> sharedInstance();
  // Drops the single instance; the next sharedInstance makes a new, empty one.
  static void deviceManagerDealloc();

  std::weak_ptr<HVDeviceManagerDelegate> delegate;

  DeviceDict devDict;
  Json::Value GroupDeviceArr = Json::Value(Json::arrayValue);
  std::map<std::string, DeviceDict> groupDevInfoDict;
  DeviceDict noGroupDevInfoDict;
  std::vector<DeviceInfoModelPtr> noGroupDeviceArr;
  std::vector<std::string> allAddDeviceArr;
  bool hasLoadInfo = false;
  bool needAddDevice = false;
  // The lists (by group id, "" the ungrouped devices) whose answer or failure came since the last refreshInfo: an
  // empty list not in here is still loading, not empty.
  std::set<std::string> answeredLists;

  void reset() { hasLoadInfo = false; }
  void refreshInfo(bool force);
  void loadLocalDevices();
  void getDeivceList();
  void refreshDeviceGroupInfo();
  void getGroupDevices(const std::string& groupId);
  void getDEFAULTDEVICES();
  void handleDevicesInfo(const Json::Value& list, const std::string& groupId);
  void devicesInfoRefresh();
  std::vector<DeviceInfoModelPtr> getSortDevicesArrays();
  std::vector<DeviceInfoModelPtr> getSortDevicesArraysAddDevicesList(const std::string& groupId);

  // Side queries and edits.
  bool deleteDevice(const std::string& number, const std::string& groupId);
  bool deleteThirdSeverDevice(const std::string& number, const std::string& groupId);
  void deviceRefreshAtGuid(const std::string& number, bool refreshUI);
  void refreshUnReadAlarm(const std::string& number);
  void getBellDetail(const std::string& number);
  // Group edits on the service, mirrored here and in the stored group rows; each reports opeartionSuccess.
  void addDevGroup(const std::string& groupName, const std::vector<DeviceInfoModelPtr>& devices);
  void addDevToGroup(const std::vector<DeviceInfoModelPtr>& devices, const std::string& groupId);
  void delDevFromGroup(const std::vector<DeviceInfoModelPtr>& devices, const std::string& groupId);
  void changeGroupName(const std::string& groupId, const std::string& groupName);
  void groupOpenAlarm(const std::string& sendSwitch, const std::string& groupId);
  void delGroup(const std::string& groupId);

  // Information and online refresh of a list's devices.
  void refreshAlarmSwitch();
  void refreshDeviceInfo(const std::string& numbers, const std::string& groupId);
  void refreshDeviceOnline(const std::string& numbers, const std::string& groupId);
  void setDeviceHelpWithGuid(const std::string& number);
  void setNewNbrWithGuid(std::vector<std::string> numbers);

  // Sorting order: online first, then the later add time; missing or unreadable times compare equal.
  static bool sortsBefore(const DeviceInfoModel& a, const DeviceInfoModel& b);

  // A device login the device took whose update the device service has not confirmed yet: the password waits
  // in the secure store, and until the service confirms the update the records keep it, with the user name
  // "admin", over the older login the service still lists.
  static std::optional<std::string> pendingDevicePassword(const std::string& number);
  static void setPendingDevicePassword(const std::string& number, const std::string& password);
  static void clearPendingDevicePassword(const std::string& number);
  static void keepPendingLogin(DeviceInfoModel& record);

 private:
  DeviceDict& entryFor(const std::string& groupId);
  void afterList(const std::string& groupId);
  void storeInfoRow(DeviceInfoModel& record);
  void groupRequest(const char* path, const Json::Value& params, std::function<void(const Json::Value&)> done);
  void report(int ok);
};
