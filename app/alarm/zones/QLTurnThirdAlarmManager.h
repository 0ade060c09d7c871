// The add-on sensors of the device connect library's cameras: the same operations and list as the open-channel
// manager (QLThirdAlarmManager), carried as command 23 of the universal transmission record, on the open
// connection of a local channel or, when the settings page holds none, by direct transmission to the device
// number with the device login. A reply's "data" holds the camera's answer, 0 meaning success.
//
// Threads: as QLThirdAlarmManager; replies arrive on the facade's normal-data thread.
#pragma once

#include <memory>
#include <string>

#include "app/alarm/zones/QLThirdAlarmManager.h"
#include "app/devices/DeviceInfoModel.h"

using QLTurnThirdAlarmManagerDelegate = QLThirdAlarmManagerDelegate;

// Types of the command-23 replies (1079 + the operation byte).
inline constexpr int kTurnAdd = 1080, kTurnEdit = 1081, kTurnList = 1082, kTurnDelete = 1083;

class QLTurnThirdAlarmManager : public ThirdAlarmReplies,
                                public nbrNetWorkHelpTextDataDelegate,
                                public std::enable_shared_from_this<QLTurnThirdAlarmManager> {
 public:
  using Device = std::shared_ptr<DeviceInfoModel>;
  static std::shared_ptr<QLTurnThirdAlarmManager> sharedInstance();

  void queryThirdAlarmDevsDeviceModel(const Device& device, bool needConnectDev, int localChannel);
  void addThirdAlarm(long kind, const Device& device, bool needConnectDev, int localChannel);
  void changeThirdAlarmSwitchStatus(bool state, long index, const Device& device, bool needConnectDev,
                                    int localChannel);
  void editThirdAlarm(const std::string& name, const Device& device, bool needConnectDev, int localChannel);
  void deleteThirdAlarm(long index, const Device& device, bool needConnectDev, int localChannel);
  void turnNetWorkHelpTextChatCallBack(int window, int type, const Json::Value& reply) override;

 private:
  QLTurnThirdAlarmManager() : ThirdAlarmReplies(0) {}
  void takeTextRole();
};
