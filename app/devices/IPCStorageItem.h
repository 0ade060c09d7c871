// One file on a camera's storage card: a recording or a picture, built from an entry of the device's file list
// (string form) or from one record of the classic record search (dictionary form), with the remote paths of the
// file and its thumbnail worked out for the day searched, and the local paths its builder gives it.
//
// Device text ends up in local file names (the thumbnail and download paths are built from `time`, `dateStr` and
// the kind letters), so the builders refuse what could change a path: a time holds digits and ":" only, a kind
// letter is one letter or digit, and string entries shorter than 11 characters are dropped.
// Threads: a plain value; any thread, one at a time.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

class NSDate;

class IPCStorageItem {
 public:
  // The card folder every string-form entry lives in.
  static constexpr const char* kCardRoot = "/progs/rec/00/";

  std::string dateStr;     // "yyyy-MM-dd", set by the path methods
  std::string time;        // "HH:mm:ss"
  std::string timeLength;  // read from the entry; nothing uses it
  std::string Type;        // recording kind letter
  std::string catResType;  // "P" picture, "V" video
  std::string catImgType;  // first letter of the device's file name
  std::string disk;        // storage root on input, the file's remote path after a path method
  std::string thumbDisk;
  std::string thumbnailPath;
  std::string resLocalPath;
  int64_t remoteChannel = 0;
  int64_t originalIndex = 0;
  bool hasThumb = false, selected = false, hasDownload = false;
  int32_t isDownLoad = 0;

  // nullptr for an entry under 11 characters or one whose kind letters or time are not of their form.
  static std::shared_ptr<IPCStorageItem> initWithString(const std::string& entry);
  // nullptr when a value that reaches a file name is not of its form (see above) or the dictionary is no object.
  static std::shared_ptr<IPCStorageItem> initWithDictionary(const Json::Value& dictionary);

  // Both derive `dateStr`, `thumbDisk` and the remote path in `disk` for the day; nothing when `disk` is empty.
  // The stream form cuts the time part of the remote path to six characters.
  void resetDownloadPath(const NSDate& date);
  void resetIPCStreamDownloadPath(const NSDate& date);
  void resetDownloadPath(int year, int month, int day) { derive(year, month, day, false); }
  void resetIPCStreamDownloadPath(int year, int month, int day) { derive(year, month, day, true); }

  // `time` without ":" and `dateStr` without "-": the parts the local names are made of.
  std::string compactTime() const;
  std::string compactDate() const;

  // The checks the builders apply, for other builders of local names.
  static bool isTimeText(const std::string& text);    // digits and ":" only, not empty
  static bool isKindLetter(const std::string& text);  // empty or one letter or digit

 private:
  void derive(int year, int month, int day, bool cutTime);
};
