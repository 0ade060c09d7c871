#include "app/alarm/zones/QLThirdAlarmManager.h"

#include "app/alarm/zones/ZonesCommon.h"
#include "app/alarm/zones/ZonesSdk.h"
#include "platform/foundation/dispatch.h"

std::shared_ptr<QLThirdAlarmModel> QLThirdAlarmModel::initAlarmLockModelWithDictionary(const Json::Value& dict) {
  auto m = std::make_shared<QLThirdAlarmModel>();
  m->alarmGuid = static_cast<int>(zones::intOf(zones::member(dict, "guid")));
  m->alarmType = static_cast<int>(zones::intOf(zones::member(dict, "type")));
  m->alarmName = zones::textOf(zones::member(dict, "name"));
  m->alarmState = zones::intOf(zones::member(dict, "enable")) != 0;
  return m;
}

std::shared_ptr<QLThirdAlarmManager> QLThirdAlarmManager::sharedInstance() {
  static std::shared_ptr<QLThirdAlarmManager> one(new QLThirdAlarmManager());
  return one;
}

void QLThirdAlarmManager::takeTextRole() {
  ZonesSdk::shared()->setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate>(shared_from_this()));
}

void QLThirdAlarmManager::queryThirdAlarmDevs(int ch) {
  takeTextRole();
  ZonesSdk::shared()->RemoteOperationSendDataToDevice(ch, kThirdAlarmList, -1);
}

void QLThirdAlarmManager::addThirdAlarm(long kind, int ch) {
  takeTextRole();
  ZonesSdk::shared()->RemoteOperationSendDataToDevice(ch, kThirdAlarmAdd, static_cast<int>(kind));
}

void QLThirdAlarmManager::changeThirdAlarmSwitchStatus(bool state, long i, int ch) {
  auto e = entry(i);
  if (!e) return;
  index = i;
  isModified = false;
  auto me = shared_from_this();
  const QLThirdAlarmModel taken = *e;
  dispatch_async(dispatch_get_global_queue(0, 0), [me, taken, state, ch] {
    me->takeTextRole();
    ZonesSdk::shared()->RemoteEditDeviceAlarm(ch, taken.alarmType, taken.alarmGuid, state ? 1 : 0, taken.alarmName);
  });
}

void QLThirdAlarmManager::editThirdAlarm(const std::string& name, int ch) {
  isModified = true;
  auto e = entry(index);
  nickName = name;
  if (!e) return;
  auto me = shared_from_this();
  const QLThirdAlarmModel taken = *e;
  dispatch_async(dispatch_get_global_queue(0, 0), [me, taken, name, ch] {
    me->takeTextRole();
    ZonesSdk::shared()->RemoteEditDeviceAlarm(ch, taken.alarmType, taken.alarmGuid, 1, name);
  });
}

void QLThirdAlarmManager::deleteThirdAlarm(long i, int ch) {
  auto e = entry(i);
  if (!e) return;
  index = i;
  takeTextRole();
  const QLThirdAlarmModel taken = *e;
  dispatch_async(dispatch_get_global_queue(0, 0),
                 [taken, ch] { ZonesSdk::shared()->RemoteDeleteDeviceAlarm(ch, taken.alarmType, taken.alarmGuid); });
}

void QLThirdAlarmManager::nbrNetWorkHelpTextChatCallBack(int, int type, const Json::Value& payload) {
  if (type != kThirdAlarmAdd && type != kThirdAlarmList && type != kThirdAlarmDelete && type != kThirdAlarmEdit) return;
  auto me = shared_from_this();
  dispatch_async(dispatch_get_main_queue(), [me, type, payload] {
    switch (type) {
      case kThirdAlarmAdd:
        return me->handleTextChatCallback(payload);
      case kThirdAlarmList:
        return me->handleGetDevieAlarmArrayList(payload);
      case kThirdAlarmDelete:
        return me->handleDeleteCallback(payload);
      default:
        return me->isModified ? me->handleModifiedCallback(payload) : me->handleEditSwithchResult(payload);
    }
  });
}

namespace {
long res(const Json::Value& d) { return zones::intOf(zones::member(d, "res")); }
}  // namespace

void ThirdAlarmReplies::reset() {
  thirdAlarmDevArray = std::make_shared<ThirdAlarmList>();
  index = 0;
  isModified = false;
  nickName.clear();
  delegate.reset();
}

std::shared_ptr<QLThirdAlarmModel> ThirdAlarmReplies::entry(long i) const {
  if (!thirdAlarmDevArray || i < 0 || static_cast<size_t>(i) >= thirdAlarmDevArray->size()) return nullptr;
  return (*thirdAlarmDevArray)[i];
}

void ThirdAlarmReplies::handleGetDevieAlarmArrayList(const Json::Value& list) {
  if (!list.isArray()) return;
  auto fresh = std::make_shared<ThirdAlarmList>();
  for (const auto& d : list) fresh->push_back(QLThirdAlarmModel::initAlarmLockModelWithDictionary(d));
  thirdAlarmDevArray = fresh;
  if (auto d = delegate.lock()) d->refreshThirdAlarms();
}

void ThirdAlarmReplies::handleTextChatCallback(const Json::Value& answer) {
  auto d = delegate.lock();
  if (!answer.isObject()) {
    if (d) d->refreshFailedAtIndex(index, kThirdAlarmAdd, -1);
    return;
  }
  const long r = res(answer);
  if (r == success_) {
    index = static_cast<long>(thirdAlarmDevArray->size());
    thirdAlarmDevArray->push_back(QLThirdAlarmModel::initAlarmLockModelWithDictionary(answer));
    if (d) d->refreshThirdAlarmAtIndex(index, kThirdAlarmAdd);
  } else if (r >= 0 && r <= 3) {
    if (d) d->refreshFailedAtIndex(index, kThirdAlarmAdd, static_cast<int>(r));
  }
}

void ThirdAlarmReplies::handleEditSwithchResult(const Json::Value& answer) {
  auto d = delegate.lock();
  if (!answer.isObject()) {
    if (d) d->refreshFailedAtIndex(index, kThirdAlarmEdit, -1);
    return;
  }
  const long r = res(answer);
  if (r == success_) {
    auto e = entry(index);
    if (!e) return;
    e->alarmState = !e->alarmState;
    if (d) d->refreshThirdAlarmAtIndex(index, kThirdAlarmEdit);
  } else if (r == 1 - success_) {
    if (d) d->refreshFailedAtIndex(index, kThirdAlarmEdit, static_cast<int>(r));
  }
}

void ThirdAlarmReplies::handleModifiedCallback(const Json::Value& answer) {
  auto d = delegate.lock();
  const long r = res(answer);
  auto e = entry(index);
  if (r == success_ && e) {
    e->alarmName = nickName;
    e->alarmState = true;
    if (d) d->refreshThirdAlarmAtIndex(index, kThirdAlarmEdit);
    return;
  }
  if (d) d->refreshFailedAtIndex(index, kThirdAlarmEdit, static_cast<int>(r));
}

void ThirdAlarmReplies::handleDeleteCallback(const Json::Value& answer) {
  auto d = delegate.lock();
  const long r = res(answer);
  if (r == success_ && entry(index)) {
    thirdAlarmDevArray->erase(thirdAlarmDevArray->begin() + index);
    if (d) d->refreshThirdAlarmAtIndex(index, kThirdAlarmDelete);
    return;
  }
  if (d) d->refreshFailedAtIndex(index, kThirdAlarmDelete, static_cast<int>(r));
}
