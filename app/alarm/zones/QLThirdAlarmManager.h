// The alarm accessories of a camera on an open connection (the classic device protocol): the camera learns,
// lists, switches, names and forgets accessories through text-chat commands (packet types 16 to 19, and 24 for
// the door link), which the manager sends through the facade; the replies come back through the facade's
// text-chat role, which every operation takes just before it sends. The manager keeps the list of the camera
// last asked and reports each result to one listener.
//
// Threads: operations on the main thread; the switch, rename and delete are sent from the global queue with the
// entry taken when they were asked; replies arrive on a library thread and are handled on the main queue, where
// the list changes and the listener is called.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "sdk/QLKNimbrelSDKProtocols.h"

// One accessory as the camera reports it.
class QLThirdAlarmModel {
 public:
  // From an accessory dictionary: "guid" and "type" as integers (text or number, 0 when missing), "name" as
  // it stands, "enable" other than 0 switches it on.
  static std::shared_ptr<QLThirdAlarmModel> initAlarmLockModelWithDictionary(const Json::Value& dict);
  int alarmGuid = 0;
  std::string alarmName;
  bool alarmState = false;
  int alarmType = 0;
  int alarmRes = 0;
};

// The list object is handed out as it is: a screen holding it sees later additions and removals; a list reply
// replaces it.
using ThirdAlarmList = std::vector<std::shared_ptr<QLThirdAlarmModel>>;

class QLThirdAlarmManagerDelegate {
 public:
  virtual ~QLThirdAlarmManagerDelegate() = default;
  // The whole list was replaced.
  virtual void refreshThirdAlarms() {}
  // An entry was added (1008), changed (1011) or removed (1010) at `index`.
  virtual void refreshThirdAlarmAtIndex(long index, int textChatType) { (void)index, (void)textChatType; }
  // The operation of that type failed: the camera's result code, or -1 when the reply carried none.
  virtual void refreshFailedAtIndex(long index, int textChatType, int reason) {
    (void)index, (void)textChatType, (void)reason;
  }
};

// Text-chat types of the accessory replies.
inline constexpr int kThirdAlarmAdd = 1008, kThirdAlarmList = 1009, kThirdAlarmDelete = 1010, kThirdAlarmEdit = 1011,
                     kThirdAlarmDoorLink = 1060;

// What both accessory managers keep and do with a camera's answers: the list of the camera last asked, the entry
// an operation works on, and the one listener; the answers differ only in the camera's success code (1 on an open
// connection, 0 through the device connect library), and an addition or a switch reports the other codes 0 to 3
// as its failure.
class ThirdAlarmReplies {
 public:
  std::shared_ptr<ThirdAlarmList> thirdAlarmDevArray = std::make_shared<ThirdAlarmList>();
  long index = 0;
  bool isModified = false;
  std::string nickName;
  std::weak_ptr<QLThirdAlarmManagerDelegate> delegate;

  // The reply handlers (main thread).
  void handleGetDevieAlarmArrayList(const Json::Value& list);
  void handleTextChatCallback(const Json::Value& answer);
  void handleEditSwithchResult(const Json::Value& answer);
  void handleModifiedCallback(const Json::Value& answer);
  void handleDeleteCallback(const Json::Value& answer);

  // Back to the state of a new manager (the process keeps the one instance).
  void reset();

 protected:
  explicit ThirdAlarmReplies(long success) : success_(success) {}
  ~ThirdAlarmReplies() = default;
  std::shared_ptr<QLThirdAlarmModel> entry(long i) const;

 private:
  const long success_;
};

class QLThirdAlarmManager : public ThirdAlarmReplies,
                            public nbrNetWorkHelpTextDataDelegate,
                            public std::enable_shared_from_this<QLThirdAlarmManager> {
 public:
  static std::shared_ptr<QLThirdAlarmManager> sharedInstance();

  void queryThirdAlarmDevs(int localChannel);
  void addThirdAlarm(long kind, int localChannel);
  void changeThirdAlarmSwitchStatus(bool state, long index, int localChannel);
  void editThirdAlarm(const std::string& name, int localChannel);
  void deleteThirdAlarm(long index, int localChannel);
  void nbrNetWorkHelpTextChatCallBack(int localChannel, int type, const Json::Value& payload) override;

 private:
  QLThirdAlarmManager() : ThirdAlarmReplies(1) {}
  void takeTextRole();
};
