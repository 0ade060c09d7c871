// What the door-bell settings pages ask of the device SDK facade, in one place: the real facade in the
// application, a recorder in tests. Every call may come from any thread, as the facade's own calls may.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/QLKNimbrelSDKProtocols.h"

class BellSettingsFacade {
 public:
  virtual ~BellSettingsFacade() = default;

  // The one in use (the real facade unless a test installed another).
  static std::shared_ptr<BellSettingsFacade> shared();
  static void install(std::shared_ptr<BellSettingsFacade> facade);  // null: back to the real facade

  // Delegate roles; an empty pointer clears the role.
  virtual void setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d);
  virtual void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d);
  // The role given up only while `holder` (the object a page holds it as) still holds it: a call's page that came
  // over the settings keeps it.
  virtual void dropNbrNWHDelegate(const void* holder);
  virtual void dropNbrNWTDDelegate(const void* holder);
  virtual bool disconnect(int localChannel);
  // A stop dated `issued` (see QLKNimbrelSDK::issueMark): a session asked for on the channel after it (a call
  // screen's, pushed over the settings) stays.
  virtual bool disconnect(int localChannel, uint64_t issued);
  // A numbered operation with its integer value on the channel's open connection.
  virtual void QLKSendOperation(int localChannel, int type, int command);
  // Type 8 with a non-zero command: scene pictures on.
  virtual void RemoteOperationSendDataToDevice(int localChannel, int type, int command);
  // The text form of the classic cat-eye's display operations (1040 read, 1041 and 1042 writes).
  virtual void remoteOperationDeviceInfoCat(int localChannel, int type, const std::string& text);
  virtual void setOutFrameStaus(bool on, int localChannel);
  // "user_name=..;user_pwd=..;" on the open channel (connect type 1) or by direct transmission (0); false when
  // the facade refused the texts and sent nothing.
  virtual bool TurnRemoteSetToModifyDeviceInfo(int localChannel, const std::string& user, const std::string& password,
                                               int connectType, const std::string& loginUser, const std::string& number,
                                               const std::string& oldPassword);
};
