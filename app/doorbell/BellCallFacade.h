// What the door-bell call screens ask of the device SDK facade, in one place: the real facade in the
// application, a recorder in tests. Every call may come from any thread, as the facade's own calls may.
#pragma once

#include <memory>
#include <string>

#include "sdk/QLKNimbrelHelperProtocols.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class BellCallFacade {
 public:
  virtual ~BellCallFacade() = default;

  // The one in use (the real facade unless a test installed another).
  static std::shared_ptr<BellCallFacade> shared();
  static void install(std::shared_ptr<BellCallFacade> facade);  // null: back to the real facade

  // Delegate roles; an empty pointer clears the role.
  virtual void setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d);
  virtual void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d);
  virtual void setBellDelegate(std::weak_ptr<BellSendSoundDelegate> d);
  // The receivers holding the connection and text-data roles now (null when none or released), so a page gives
  // up only a role it still holds.
  virtual std::shared_ptr<nbrNetWorkHelpDelegate> nbrNWHDelegate();
  virtual std::shared_ptr<nbrNetWorkHelpTextDataDelegate> nbrNWTDDelegate();
  virtual bool disconnect(int localChannel);
  virtual void QLKSendOperation(int localChannel, int type, int command);
  virtual void RemoteOperationSendDataToDevice(int localChannel, int type, int command);
  virtual void QLKBellChangeSoundChannel(int localChannel, int changeType, double tone);
  virtual void hiddenOpenGLView(int localChannel);
  virtual void RemoteSetGlViewFrame(int localChannel);
  // Hides or shows again the channel's drawing view; the channel's own hidden setting stays as it was.
  virtual void showVideoAfterHiddenStaus(bool hidden, int localChannel);
  // Blocks the caller until the file is sent or stopped.
  virtual void bellStartSendSoundWavPath(const std::string& path, bool closeTalk);
  virtual void bellStopSendSound();
  virtual void setIsSendSound(bool on);

  // Snapshots and local recordings of a channel, and the roles that hear of them.
  virtual void setCaptureDelegate(std::weak_ptr<QLKNimbrelSDKCaptureDelegate> d);
  virtual void setQlkVideoDelegate(std::weak_ptr<qlkVideoSaveDelegate> d);
  virtual void setVideoDelegate(std::weak_ptr<nbrNetWorkHelpVideoDelegate> d);
  // A stop reports the file to the video-save role before it returns.
  virtual void operationPlayVideo(bool start, int localChannel);

  // Classic devices: the voice-chat role, the text-chat channel (command 80 opens it), the basic information.
  virtual void setQlkAudioDelegate(std::weak_ptr<QLKAudioDelegate> d);
  // The receiver holding the voice-chat role now (null when none or released).
  virtual std::shared_ptr<QLKAudioDelegate> qlkAudioDelegate();
  virtual void RemoteOperationSendDataToDeviceCommand(int localChannel, int command);
  virtual void getBasicInfoRemoteOperation(int localChannel, int type);
};
