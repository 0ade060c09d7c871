// What the album pages ask of the device SDK facade, behind one small interface so that tests record the
// calls. The default forwards to the real facade (`QLKNimbrelSDK`).
//
// Threads: any thread (the facade guards itself).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class AlbumSdk {
 public:
  virtual ~AlbumSdk() = default;
  virtual void creatPhotoAlbum(const std::string& album);
  virtual void RemoteOperationSendDataToDevice(int channel, int type, int command);
  virtual bool disconnect(int channel);
  // A stop dated `issued` (the moment a covered page went under, or now): a session asked for after it (a call
  // screen's on the same channel) stays.
  virtual bool disconnect(int channel, uint64_t issued);
  virtual void clearTextDataDelegate();
  virtual void clearLocalmp4Delegate();
  // The roles taken back only while `holder` (the object a page holds them as) still holds them.
  virtual void dropTextDataDelegate(const void* holder);
  virtual void dropLocalmp4Delegate(const void* holder);

  static std::shared_ptr<AlbumSdk> shared();
  // Replaces the shared port (nil: the real facade again).
  static void install(std::shared_ptr<AlbumSdk> sdk);
};
