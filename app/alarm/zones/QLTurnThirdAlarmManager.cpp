#include "app/alarm/zones/QLTurnThirdAlarmManager.h"

#include "app/alarm/zones/ZonesCommon.h"
#include "app/alarm/zones/ZonesSdk.h"
#include "platform/foundation/dispatch.h"

namespace {

struct Login {
  std::string number, user, password;
};
Login loginOf(const QLTurnThirdAlarmManager::Device& d) {
  if (!d) return {};
  return {d->deviceGuid, d->deviceUsername(), d->devicePassword()};
}

long res(const Json::Value& data) { return zones::intOf(zones::member(data, "res")); }

}  // namespace

std::shared_ptr<QLTurnThirdAlarmManager> QLTurnThirdAlarmManager::sharedInstance() {
  static std::shared_ptr<QLTurnThirdAlarmManager> one(new QLTurnThirdAlarmManager());
  return one;
}

void QLTurnThirdAlarmManager::reset() {
  thirdAlarmDevArray = std::make_shared<ThirdAlarmList>();
  index = 0;
  isModified = false;
  nickName.clear();
  delegate.reset();
}

void QLTurnThirdAlarmManager::takeTextRole() {
  ZonesSdk::shared()->setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate>(shared_from_this()));
}

std::shared_ptr<QLThirdAlarmModel> QLTurnThirdAlarmManager::entry(long i) const {
  if (!thirdAlarmDevArray || i < 0 || static_cast<size_t>(i) >= thirdAlarmDevArray->size()) return nullptr;
  return (*thirdAlarmDevArray)[i];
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
  takeTextRole();
  const QLThirdAlarmModel taken = *e;
  const Login l = loginOf(device);
  dispatch_async(dispatch_get_global_queue(0, 0), [taken, l, need, ch] {
    ZonesSdk::shared()->RemoteMediaDeleteDeviceAlarm(ch, taken.alarmType, taken.alarmGuid, need ? 1 : 0, l.number,
                                                     l.user, l.password);
  });
}

void QLTurnThirdAlarmManager::turnNetWorkHelpTextChatCallBack(int, int type, const Json::Value& reply) {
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
        return me->isModified ? me->handleModifiedCallback(data) : me->handleEditSwithchResult(data);
    }
  });
}

void QLTurnThirdAlarmManager::handleGetDevieAlarmArrayList(const Json::Value& configList) {
  if (!configList.isArray()) return;
  auto list = std::make_shared<ThirdAlarmList>();
  for (const auto& d : configList) list->push_back(QLThirdAlarmModel::initAlarmLockModelWithDictionary(d));
  thirdAlarmDevArray = list;
  if (auto d = delegate.lock()) d->refreshThirdAlarms();
}

void QLTurnThirdAlarmManager::handleTextChatCallback(const Json::Value& data) {
  auto d = delegate.lock();
  if (!data.isObject()) {
    if (d) d->refreshFailedAtIndex(index, kThirdAlarmAdd, -1);
    return;
  }
  const long r = res(data);
  if (r == 0) {
    index = static_cast<long>(thirdAlarmDevArray->size());
    thirdAlarmDevArray->push_back(QLThirdAlarmModel::initAlarmLockModelWithDictionary(data));
    if (d) d->refreshThirdAlarmAtIndex(index, kThirdAlarmAdd);
  } else if (r >= 1 && r <= 3) {
    if (d) d->refreshFailedAtIndex(index, kThirdAlarmAdd, static_cast<int>(r));
  }
}

void QLTurnThirdAlarmManager::handleEditSwithchResult(const Json::Value& data) {
  auto d = delegate.lock();
  if (!data.isObject()) {
    if (d) d->refreshFailedAtIndex(index, kThirdAlarmEdit, -1);
    return;
  }
  const long r = res(data);
  if (r == 0) {
    auto e = entry(index);
    if (!e) return;
    e->alarmState = !e->alarmState;
    if (d) d->refreshThirdAlarmAtIndex(index, kThirdAlarmEdit);
  } else if (r == 1) {
    if (d) d->refreshFailedAtIndex(index, kThirdAlarmEdit, 1);
  }
}

void QLTurnThirdAlarmManager::handleModifiedCallback(const Json::Value& data) {
  auto d = delegate.lock();
  const long r = res(data);
  auto e = entry(index);
  if (r == 0 && e) {
    e->alarmName = nickName;
    e->alarmState = true;
    if (d) d->refreshThirdAlarmAtIndex(index, kThirdAlarmEdit);
    return;
  }
  if (d) d->refreshFailedAtIndex(index, kThirdAlarmEdit, static_cast<int>(r));
}

void QLTurnThirdAlarmManager::handleDeleteCallback(const Json::Value& data) {
  auto d = delegate.lock();
  const long r = res(data);
  if (r == 0 && entry(index)) {
    thirdAlarmDevArray->erase(thirdAlarmDevArray->begin() + index);
    if (d) d->refreshThirdAlarmAtIndex(index, kThirdAlarmDelete);
    return;
  }
  if (d) d->refreshFailedAtIndex(index, kThirdAlarmDelete, static_cast<int>(r));
}
