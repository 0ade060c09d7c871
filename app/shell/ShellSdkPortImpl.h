// The shell's device SDK port over the real device SDK facade (QLKNimbrelSDK) and the media engine's core.
// Each call maps onto the facade's own call.
//
// Threads: main thread, as the port's contract says.
#pragma once

#include <memory>
#include <string>

#include "app/shell/ShellPorts.h"

class QLKNimbrelSDK;

class ShellSdkPortImpl : public ShellDeviceSdkPort {
 public:
  // The facade singleton unless a test hands one in.
  explicit ShellSdkPortImpl(std::shared_ptr<QLKNimbrelSDK> facade = nullptr);

  void creatPhotoAlbum(const std::string& album) override;
  void initNimbrelSdk(const std::string& dir, bool enableHelper, int oemid) override;
  void reInitNimbrelSdk(const std::string& dir, bool enableHelper, int oemid) override;
  void ReleaseNimbrelSdk() override;
  void disconnectAll() override;
  void clearHelpCache() override;
  // An empty name leaves the connect library's user id as it is.
  void deviceMediaResetUsername(const std::string& user) override;
  // An empty name is handed on as "no user".
  void VTLSetAllMessegeUserName(const std::string& user) override;
  // A screen that takes no text-chat data (or nil) empties the slot.
  void setNbrNWTDDelegate(const std::weak_ptr<UIViewController>& screen) override;
  void deinitCore() override;

 private:
  std::shared_ptr<QLKNimbrelSDK> facade_;
};
