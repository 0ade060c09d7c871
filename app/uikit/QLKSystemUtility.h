// The shared object through which screens and services find the application's folders, write whole files,
// turn dates into the system's text forms and learn the phone's language, model, memory and joined Wi-Fi.
// It holds no state: every call reads the platform when it is made. Any thread.
//
// Names handed to the folder and delete helpers often come from services (device numbers, user ids), so a
// name that would leave its folder (absolute, or with a ".." part) is refused and logged; the path helpers
// then answer an empty path.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/date.h"

class QLKSystemUtility {
 public:
  static QLKSystemUtility& shareSystemUtilityInstance();

  QLKSystemUtility(const QLKSystemUtility&) = delete;
  QLKSystemUtility& operator=(const QLKSystemUtility&) = delete;

  // Folders and files.
  std::string getAppDocumentsPath();
  std::string getAppCachesPath();
  std::string getAppTempPath();  // ends with '/'
  std::string getAppDocumentsPathWithName(const std::string& name);
  std::string getDocumentpathAtFileName(const std::string& name);
  std::string getUserInfoPlistPath();
  // Deletes userInfo.plist; false only when a deletion failed.
  bool removeOldUserPlist();
  bool checkLocalFileExist(const std::string& path);
  // Creates the folder (with intermediates) unless one is there; returns the path even when that failed.
  std::string creatDirectoryAtDocumentPath(const std::string& name);
  std::string creatDirectoryAtTempPath(const std::string& name);
  // Delete a file or folder below Documents / the temporary folder; failures are ignored.
  void removeAdvertiseDoc(const std::string& name);
  void removeLocalTmpDir(const std::string& name);
  // Replaces the file atomically with `data`; empty data or a failed write keeps the old file.
  void saveDataOfPathURLString(const std::string& path, const std::vector<uint8_t>& data);
  std::string getRandomPicLocalPath();
  std::string getRandomTempPicLocalPath();
  std::string getRandomVideoLocalPath();
  std::string getRandomVideoTempLocalPath();
  std::string getRandomVideoEngListTempLocalPath();

  // Dates, in the phone's time zone and locale.
  std::string getCurrentTimerFrom(int secondsSince1970);
  // "yyyyMMddHHmmss" -> "yyyy-MM-dd HH:mm:ss"; nothing when the text does not parse.
  std::optional<std::string> getTimerWithTimerString(const std::string& compact);
  std::optional<NSDate> strHoursConvertDateHours(const std::string& hhmm);
  std::optional<NSDate> strHoursSecondsConvertDateHours(const std::string& hhmmss);
  std::string DateHoursConvertStrHours(const NSDate& date);

  // Language: 1 simplified Chinese, 2 traditional Chinese, 0 any other.
  int judgeAPPSystemLanguage();
  // The web services' code: simplified Chinese 0, traditional Chinese 2, others 1.
  int languageTypeServer();
  // The key's text from the application's tables for "en", "zh-Hant", "zh-Hans" and "it"; from the
  // English table for any other language.
  static std::string DPLocalizedString(const std::string& key);
  // Percent-encoded UTF-8, with "!*'();:@&=+$,/?%#[]" escaped as well.
  std::string getEncodeurl(const std::string& text);

  // Device facts.
  std::string getDeviceVersion();  // the kernel's machine identifier
  std::string deviceString();      // a readable model name for it
  static std::string deviceStringForMachine(const std::string& machine);
  double availableMemory();  // free memory in MB
  double usedMemory();       // resident memory of the process in MB
  // Whether the camera may be used: present, and its permission neither restricted nor denied (not yet
  // asked counts as usable). Always true up to system 7.0.
  bool isCameraAvailable();

  // Network.
  std::string getIPAddressForHostString(const std::string& host);
  std::optional<std::string> currentPhoneConnectWithWifiSSID();
  bool currentPhoneConnectWithWifiSSIDIsHomeIPC();
  std::optional<std::string> getCurrentDeviceNBrNUm();

  // Replies.
  bool judgeDictionIsNil(const Json::Value& dictionary);
  bool JudgeGetDictionIsLegal(const Json::Value& reply);

  // A plain-GET address of an object in cloud storage, signed with the storage id and key in the
  // object store's query form and valid for 6000 seconds. The key and the address are never logged.
  static std::string getCloudDeviceInfoWithCshost(const std::string& cshost, const std::string& csid,
                                                  const std::string& cskey, const std::string& csspace,
                                                  const std::string& picOrVideoUrl);

 private:
  QLKSystemUtility() = default;
};

namespace tv::uikit {
// HMAC-SHA1 (RFC 2104) of `message` keyed with `key`.
std::vector<uint8_t> hmacSha1(const std::string& key, const std::string& message);
}  // namespace tv::uikit
