// One resource on a cat-eye viewer's storage (or a camera of the same library): the record the storage manager
// lists. It reads the device's entry as the camera item does, with the viewer's storage root and the time taken
// from position 5 to the end; the same checks keep device text out of local file names: a name is taken only
// with one letter or digit for each kind, two digits of channel and a time of six digits ("HHmmss"), a
// dictionary only with a time of six digits or "HH:mm:ss". The family-member face pages reuse the record for
// one face photo (`faceid`, `face_url`) or the tile that adds one (`isAdd`).
// Threads: a plain value.
#pragma once

#include "app/devices/IPCStorageItem.h"

class CatStorageItem : public IPCStorageItem {
 public:
  static constexpr const char* kStorageRoot = "/mnt/misc/";

  // nullptr for an entry that is not 11 characters long or one whose letters or time are not of their form.
  static std::shared_ptr<CatStorageItem> initWithString(const std::string& entry);
  static std::shared_ptr<CatStorageItem> initWithDictionary(const Json::Value& dictionary);
  // A face photo of a family member ("faceid", "face_url" of the face list's entry) and the tile adding one.
  static std::shared_ptr<CatStorageItem> faceItem(const Json::Value& entry);
  static std::shared_ptr<CatStorageItem> addTile();

  // The file name a download gets on the phone, without its extension: the day and time first (the local
  // album sorts by that number), then the kind and channel, so two resources of one second on two channels
  // keep two files.
  std::string localFileName() const;

  std::string faceid, face_url;
  bool isAdd = false;
  // One derivation for both forms: the whole time goes into the remote name.
  void resetCatStreamDownloadPath(int year, int month, int day) { resetDownloadPath(year, month, day); }
};
