/*
 * Turns list, add, switch, rename and delete requests into facade calls that carry the device
 * login, and hands the camera's answers to the reply handlers of the base class. The entry and the
 * login are copied on the calling thread, so a queued block works on what was held when the user
 * asked. A switch, rename or delete needs an entry at its row; without one nothing is sent. Switch
 * and rename share one reply type, so isModified has to be set before the request leaves.
 */
#include "app/alarm/zones/QLTurnThirdAlarmManager.h"

#include "app/alarm/zones/ZonesCommon.h"
#include "app/alarm/zones/ZonesSdk.h"
#include "platform/foundation/dispatch.h"

namespace {

struct Login {
  std::string number, user, password;
};
// Without a device the three strings stay empty, and the callers still send their request.
Login loginOf(const QLTurnThirdAlarmManager::Device& d) {
  if (!d) return {};
  return {d->deviceGuid, d->deviceUsername(), d->devicePassword()};
}

}  // namespace

// The constructor is private, which rules out make_shared; the object must still be owned by a
// shared_ptr because shared_from_this is used below.
std::shared_ptr<QLTurnThirdAlarmManager> QLTurnThirdAlarmManager::sharedInstance() {
  static std::shared_ptr<QLTurnThirdAlarmManager> one(new QLTurnThirdAlarmManager());
  return one;
}

// The facade has one such role, which the open-channel manager takes as well, so the last taker
// gets the replies.
void QLTurnThirdAlarmManager::takeTextRole() {
  ZonesSdk::shared()->setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate>(shared_from_this()));
}

void QLTurnThirdAlarmManager::queryThirdAlarmDevsDeviceModel(const Device& device, bool need, int ch) {
  takeTextRole();
  const Login l = loginOf(device);
  ZonesSdk::shared()->QLKNoNeedConnectSendIPCOperation(ch, kTurnList, 1, need ? 1 : 0, l.number, l.user, l.password);
}

void QLTurnThirdAlarmManager::addThirdAlarm(long kind, const Device& device, bool need, int ch) {
  takeTextRole();
  const Login l = loginOf(device);
  ZonesSdk::shared()->QLKNoNeedConnectSendIPCOperation(ch, kTurnAdd, static_cast<int>(kind), need ? 1 : 0, l.number,
                                                       l.user, l.password);
}

void QLTurnThirdAlarmManager::changeThirdAlarmSwitchStatus(bool state, long i, const Device& device, bool need,
                                                           int ch) {
  // The row is checked before index and isModified change, so a bad row leaves the operation in
  // progress undisturbed.
  auto e = entry(i);
  if (!e) return;
  index = i;
  isModified = false;
  auto me = shared_from_this();
  const QLThirdAlarmModel taken = *e;
  const Login l = loginOf(device);
  dispatch_async(dispatch_get_global_queue(0, 0), [me, taken, state, l, need, ch] {
    me->takeTextRole();
    ZonesSdk::shared()->RemoteMediaEditDeviceAlarm(ch, taken.alarmType, taken.alarmGuid, state ? 1 : 0, taken.alarmName,
                                                   need ? 1 : 0, l.number, l.user, l.password);
  });
}

void QLTurnThirdAlarmManager::editThirdAlarm(const std::string& name, const Device& device, bool need, int ch) {
  isModified = true;
  nickName = name;
  // The row is the one left in index, for example by the last switch; the caller passes none.
  auto e = entry(index);
  if (!e) return;
  auto me = shared_from_this();
  const QLThirdAlarmModel taken = *e;
  const Login l = loginOf(device);
  dispatch_async(dispatch_get_global_queue(0, 0), [me, taken, name, l, need, ch] {
    me->takeTextRole();
    ZonesSdk::shared()->RemoteMediaEditDeviceAlarm(ch, taken.alarmType, taken.alarmGuid, 1, name, need ? 1 : 0,
                                                   l.number, l.user, l.password);
  });
}

void QLTurnThirdAlarmManager::deleteThirdAlarm(long i, const Device& device, bool need, int ch) {
  auto e = entry(i);
  if (!e) return;
  index = i;
  // Taken before the block is queued, so the block needs no reference to the manager.
  takeTextRole();
  const QLThirdAlarmModel taken = *e;
  const Login l = loginOf(device);
  dispatch_async(dispatch_get_global_queue(0, 0), [taken, l, need, ch] {
    ZonesSdk::shared()->RemoteMediaDeleteDeviceAlarm(ch, taken.alarmType, taken.alarmGuid, need ? 1 : 0, l.number,
                                                     l.user, l.password);
  });
}

void QLTurnThirdAlarmManager::turnNetWorkHelpTextChatCallBack(int, int type, const Json::Value& reply) {
  // The four types are consecutive, so this range test is enough: 1079 and 1084 are dropped, 1080
  // to 1083 pass.
  if (type < kTurnAdd || type > kTurnDelete) return;
  auto me = shared_from_this();
  const Json::Value data = zones::member(reply, "data");
  dispatch_async(dispatch_get_main_queue(), [me, type, data] {
    switch (type) {
      case kTurnAdd:
        return me->handleTextChatCallback(data);
      case kTurnList:
        if (!data.isObject()) return;
        return me->handleGetDevieAlarmArrayList(zones::member(data, "config_list"));
      case kTurnDelete:
        return me->handleDeleteCallback(data);
      default:
        // After the range test only kTurnEdit gets here.
        return me->isModified ? me->handleModifiedCallback(data) : me->handleEditSwithchResult(data);
    }
  });
}
