// What the cat-eye screens and bars ask of the device SDK facade, behind one small interface so that tests can
// record the calls and answer as a device would. The default forwards to the real facade (`QLKNimbrelSDK`).
//
// Threads: callable from any thread (the facade guards its delegate roles and channel table itself).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/QLKNimbrelHelperProtocols.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class CatEyeSdk {
 public:
  virtual ~CatEyeSdk() = default;

  // The one in use (the real facade unless a test installed another); null puts the real one back.
  static std::shared_ptr<CatEyeSdk> shared();
  static void install(std::shared_ptr<CatEyeSdk> sdk);

  // Delegate roles; an empty pointer clears the role.
  virtual void setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d);
  virtual void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d);
  virtual void setQlkAudioDelegate(std::weak_ptr<QLKAudioDelegate> d);
  virtual void setQlkVideoDelegate(std::weak_ptr<qlkVideoSaveDelegate> d);
  virtual void setCaptureDelegate(std::weak_ptr<QLKNimbrelSDKCaptureDelegate> d);
  virtual void setQlkNimbrelIPCUpdateDelegate(std::weak_ptr<QLKNimbrelIPCUpdateDelegate> d);
  // The receivers holding the roles now (null when none or released).
  virtual std::shared_ptr<nbrNetWorkHelpDelegate> nbrNWHDelegate();
  virtual std::shared_ptr<nbrNetWorkHelpTextDataDelegate> nbrNWTDDelegate();
  virtual std::shared_ptr<QLKAudioDelegate> qlkAudioDelegate();
  virtual std::shared_ptr<QLKNimbrelSDKCaptureDelegate> captureDelegate();

  // Operations on an open channel (nothing is sent when the channel has none).
  virtual void RemoteOperationSendDataToDevice(int ch, int type, int command);
  // A one-byte command message (80 text chat, 112 resume, 117 pause).
  virtual void RemoteOperationSendDataToDeviceCommand(int ch, int command);
  virtual void QLKSendOperation(int ch, int type, int command);
  virtual void remoteOperationDeviceInfoCat(int ch, int type, const std::string& text);
  virtual void getBasicInfoRemoteOperation(int ch, int type);
  virtual void RemoteOperationAtTextChatSendDataToDevice(int ch, int type);
  // False when the facade refused the login text (nothing sent).
  virtual bool TurnRemoteSetToModifyDeviceInfo(int ch, const std::string& user, const std::string& password,
                                               int connectType, const std::string& loginUser, const std::string& number,
                                               const std::string& oldPassword);
  virtual void singleAudioListeningOperationLocalChannel(int ch, int status);
  virtual void QLKOrderRealtimeMediaData(bool wanted, int ch);
  virtual void setOutFrameStaus(bool on, int ch);
  virtual bool checknLocalChannelExistConnect(int ch, const std::string& number);
  // As above, and that connection is still up.
  virtual bool channelCarriesLiveConnection(int ch, const std::string& number);
  virtual bool disconnect(int ch);
  // A stop dated `issued` (the moment a covered page went under, or now): a session asked for after it (a call
  // screen's on the same channel) stays.
  virtual bool disconnect(int ch, uint64_t issued);
  virtual void deviceUpdateAlready(const std::string& number);
  // Ends the file download running on the channel's player.
  virtual void catDownloadEndChannel(int ch);
};
