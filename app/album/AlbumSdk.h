// What the album pages ask of the device SDK facade, behind one small interface so that tests record the
// calls. The default forwards to the real facade (`QLKNimbrelSDK`).
//
// Threads: any thread (the facade guards itself).
#pragma once

#include <memory>
#include <string>

class AlbumSdk {
 public:
  virtual ~AlbumSdk() = default;
  virtual void creatPhotoAlbum(const std::string& album);
  virtual void RemoteOperationSendDataToDevice(int channel, int type, int command);
  virtual bool disconnect(int channel);
  virtual void clearTextDataDelegate();
  virtual void clearLocalmp4Delegate();

  static std::shared_ptr<AlbumSdk> shared();
  // Replaces the shared port (nil: the real facade again).
  static void install(std::shared_ptr<AlbumSdk> sdk);
};
