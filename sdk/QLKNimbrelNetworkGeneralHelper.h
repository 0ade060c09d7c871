// Device replies and device numbers: key=value; reply texts to dictionaries, account lists, the split and
// the legality rule of device numbers, and the few fields of a classic stream header the facade reads.
// Stateless; every call may run on any thread.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/date.h"

class QLKNimbrelNetworkGeneralHelper {
 public:
  static QLKNimbrelNetworkGeneralHelper& shareQLKNimbrelNetworkGeneralHelper();

  // Longest key or value a reply item may hold; a longer one ends the parse.
  static constexpr size_t kMaxItemBytes = 2047;

  // Pairs "key=value;" of a NUL-terminated text (null: empty) to an object of strings; a last item without
  // its ";" is dropped, pairs with text that is not UTF-8 are left out.
  Json::Value convertpBufferToMDictionary(const char* text) const;
  // The same, but a value that is not UTF-8 is kept as an empty text.
  Json::Value convertpBufferNoUtf8ToMDictionary(const char* text) const;
  // The value of the item read where the key's bytes first occur in the text, or "".
  std::string findBufferInExitValueToByKey(const char* text, const char* key) const;
  bool checkBufferIslegal(const char* text) const { return text != nullptr && text[0] != 0; }
  // One dictionary per account; a repeated key starts the next account.
  Json::Value convertAccountBufferToArray(const char* text) const;

  // Group = the text without digits, number = leading digits of the text without letters (0 when none,
  // saturating at INT32_MAX). A null text leaves both untouched.
  void getNbrGroupStrAndNbrNumberByNbrNumberString(const char* text, std::string* group, int32_t* number) const;
  // 1 to 4 ASCII letters, then 1 to 10 digits without a leading zero, value at most 2^31 - 1.
  bool predicateNBRIsLegal(const std::string& text) const;

  // Classic stream headers.
  bool IsFILE_HEADER_EX(const uint8_t* buf, size_t size) const;
  bool isKindOfBufInStartCode(const uint8_t* buf) const;
  bool checkDeviceIsNvrDevice(const uint8_t* buf) const;
  bool checkConnectDeviceEncodModel(uint32_t startCode) const;
  bool checkVideoDataIsH264(const uint8_t* buf) const;
  bool checkConnectVideoInExistStartCode(uint32_t startCode, const uint8_t* buf, size_t size) const;
  // Frame rate of the header; 25 for the fixed-rate stream, a plain header or a denominator of 0.
  double getPlayVideoframeFrate(uint32_t startCode, const uint8_t* buf, size_t size, int* audioType,
                                int* videoCodecId) const;
  int getRemotePlaybackTotalFrameAndframeFrate(const uint8_t* buf, size_t size, int* width, int* height,
                                               double* frameRate) const;

  // Whether the whole text matches the regular expression (false for an expression that does not compile).
  bool judgeLegalWithPredicateString(const std::string& pattern, const std::string& text) const;

  // 1 zh-Hans, 2 zh-Hant, 3 de, else 0, from the first preferred language.
  int judgeAPPSystemLanguage(const std::string& preferredLanguage) const;

  // Times of day as "HH:mm" in the current time zone: a date (none for a text that is not one) and back.
  std::optional<NSDate> strHoursConvertDateHours(const std::string& text) const;
  std::string DateHoursConvertStrHours(const NSDate& date) const;
  // The application's temporary folder, a fresh "<seconds since 1970>.mp4" path in it, and a file of the
  // Documents folder.
  std::string getAppTempPath() const;
  std::string getRandomVideoTempLocalPath() const;
  std::string getDocumentpathAtFileName(const std::string& name) const;

  // The device-number log (Documents/nbrnumber.md: numbers each followed by "|"), read as UTF-8, and
  // whether it lists a number (letter case aside).
  std::string nbrNumberWithLog() const;
  bool checkNbrNumberIsInNbrNumbers(const std::string& number) const;
  // Log writing, on a global background queue: file type 4 appends a device number to the device-number
  // log when the application's log writer has it open and it does not list the number yet; types 0-3 have
  // no log here; others do nothing.
  void writeDataToFile(const std::string& text, int fileType) const;
  void writeHandleDataToFile(const std::string& text, int handleType) const;
  void writeNbrNumberHandleDataToFile(const std::string& text, int handleType) const;
  // The application's log writer opens and closes the device-number log (this class never opens it).
  static bool openNbrNumberLog();
  static void closeNbrNumberLog();
  // A business-server request that has no endpoint in this system: always -5, nothing leaves the phone.
  int modifyDeviceConnectInfo(const std::string& number, const std::string& user, const std::string& password,
                              const std::string& nickName) const;

 private:
  QLKNimbrelNetworkGeneralHelper() = default;
};

// True when the bytes are well-formed UTF-8.
bool qlkIsUtf8(const std::string& s);
