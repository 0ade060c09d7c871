/*
 * Turns the text replies, stream headers and number strings of the SDK into values the rest of the
 * program can use. Reply text goes through one item walker shared by the dictionary and account
 * parsers, with a UTF-8 check before anything enters a JSON value. Header questions are answered
 * from fixed little-endian offsets once a marker and a minimum size are confirmed. Apart from the
 * number log, which is one append handle under a lock plus fresh reads of its file, the code keeps
 * no state between calls.
 */
#include "sdk/QLKNimbrelNetworkGeneralHelper.h"

#include <regex.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/foundation/date_formatter.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"
#include "sdk/sdk_log.h"

// Decodes each sequence instead of only checking its byte pattern, so overlong forms, surrogates
// and values above 0x10FFFF are refused. For example C0 80 has a valid shape but decodes to 0,
// below the 0x80 minimum for two bytes. Empty text counts as valid.
bool qlkIsUtf8(const std::string& s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t extra = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte sits at i + extra, so it must lie inside the string before the
    // loop below reads it.
    if (i + extra >= n) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

namespace {

struct Item {
  std::string key, value;
};

// Reads "key=value" at `p`: the key runs to the first "=" (at least one byte), the value to the next ";"
// or the end. False when no key can be read or a part is longer than the parser takes.
bool readItem(const char* p, Item* out) {
  const char* eq = std::strchr(p, '=');
  if (eq == nullptr || eq == p) return false;
  // The search starts after the first "=", so a value may itself contain "=": "url=a=b;" gives key
  // "url" and value "a=b".
  const char* end = std::strchr(eq + 1, ';');
  if (end == nullptr) end = eq + 1 + std::strlen(eq + 1);
  // An overlong part fails the read, and a failed read ends the whole walk in walkItems, so the
  // items behind it are not delivered either.
  if (size_t(eq - p) > QLKNimbrelNetworkGeneralHelper::kMaxItemBytes ||
      size_t(end - eq - 1) > QLKNimbrelNetworkGeneralHelper::kMaxItemBytes)
    return false;
  out->key.assign(p, eq);
  out->value.assign(eq + 1, end);
  return true;
}

// Walks the stored items of a reply text in order; `store` gets each item that ended with its ";".
template <typename F>
void walkItems(const char* text, F store) {
  if (text == nullptr || text[0] == 0) return;
  const char* p = text;
  Item item;
  if (!readItem(p, &item)) return;
  for (;;) {
    const char* semi = std::strchr(p, ';');
    // The item was already read, but without its ";" it is not delivered: "a=1;b=2" stores only a.
    if (semi == nullptr) return;
    store(item);
    p = semi + 1;
    if (*p == 0 || !readItem(p, &item)) return;
  }
}

}  // namespace

QLKNimbrelNetworkGeneralHelper& QLKNimbrelNetworkGeneralHelper::shareQLKNimbrelNetworkGeneralHelper() {
  static QLKNimbrelNetworkGeneralHelper instance;
  return instance;
}

// An item is dropped whole when its key or value is not UTF-8. A repeated key keeps its last
// value.
Json::Value QLKNimbrelNetworkGeneralHelper::convertpBufferToMDictionary(const char* text) const {
  Json::Value dict(Json::objectValue);
  walkItems(text, [&](const Item& it) {
    if (qlkIsUtf8(it.key) && qlkIsUtf8(it.value)) dict[it.key] = it.value;
  });
  return dict;
}

// Unlike convertpBufferToMDictionary, a value that is not UTF-8 keeps its key, with an empty
// string, so the caller can still see that the field was sent.
Json::Value QLKNimbrelNetworkGeneralHelper::convertpBufferNoUtf8ToMDictionary(const char* text) const {
  Json::Value dict(Json::objectValue);
  walkItems(text, [&](const Item& it) {
    if (qlkIsUtf8(it.key)) dict[it.key] = qlkIsUtf8(it.value) ? it.value : std::string();
  });
  return dict;
}

// Reads straight from the place where the key text is found, not through walkItems, so the last
// value needs no closing ";": key "b" in "a=1;b=2" gives "2". An empty result can mean absent,
// unreadable or really empty.
std::string QLKNimbrelNetworkGeneralHelper::findBufferInExitValueToByKey(const char* text, const char* key) const {
  if (text == nullptr || key == nullptr || text[0] == 0 || key[0] == 0) return {};
  const char* at = std::strstr(text, key);
  Item item;
  if (at == nullptr || !readItem(at, &item) || !qlkIsUtf8(item.value)) return {};
  return item.value;
}

Json::Value QLKNimbrelNetworkGeneralHelper::convertAccountBufferToArray(const char* text) const {
  Json::Value list(Json::arrayValue);
  Json::Value current(Json::objectValue);
  walkItems(text, [&](const Item& it) {
    if (!qlkIsUtf8(it.key)) return;
    // The reply has no record separator; a key that comes round again marks the next account.
    // "n=a;p=1;n=b;p=2;" closes the first object at the second n and yields two objects.
    if (safe::hasKey(current, it.key)) {
      list.append(current);
      current = Json::Value(Json::objectValue);
    }
    current[it.key] = qlkIsUtf8(it.value) ? it.value : std::string();
  });
  // The last account has no repeated key after it to close it, so it is added here; an empty reply
  // leaves the list empty.
  if (!current.empty()) list.append(current);
  return list;
}

// Splits "AB12" into group "AB" and number 12. Characters that are neither letters nor digits go
// to both parts, which is how a sign reaches the number: "A-5" gives "A-" and -5. Null text leaves
// both outputs untouched, while empty text sets them to "" and 0.
void QLKNimbrelNetworkGeneralHelper::getNbrGroupStrAndNbrNumberByNbrNumberString(const char* text, std::string* group,
                                                                                 int32_t* number) const {
  if (text == nullptr) return;
  std::string g, digits;
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    if (c < '0' || c > '9') g += c;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) digits += c;
  }
  // The integer value of what is left: leading blanks and sign, then digits; saturating like intValue.
  size_t i = 0;
  while (i < digits.size() && (digits[i] == ' ' || digits[i] == '\t')) ++i;
  bool negative = false;
  if (i < digits.size() && (digits[i] == '-' || digits[i] == '+')) negative = digits[i++] == '-';
  int64_t v = 0;
  for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) {
    v = v * 10 + (digits[i] - '0');
    // Capping at INT_MAX + 1 on each digit keeps v from overflowing on long input, and still lets
    // a negative number reach INT_MIN; the positive case is cut to INT_MAX below.
    if (v > int64_t(INT_MAX) + 1) v = int64_t(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  if (group) *group = g;
  if (number) *number = int32_t(v);
}

bool QLKNimbrelNetworkGeneralHelper::predicateNBRIsLegal(const std::string& text) const {
  // 1 to 4 ASCII letters, then 1 to 10 digits without a leading zero and nothing after them.
  size_t i = 0;
  while (i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z'))) ++i;
  if (i < 1 || i > 4) return false;
  const std::string rest = text.substr(i);
  if (rest.empty() || rest.size() > 10 || rest[0] == '0') return false;
  for (char c : rest)
    if (c < '0' || c > '9') return false;
  // At most ten digits get here, so stoll cannot overflow; the comparison then refuses ten-digit
  // values beyond the int32 range, such as 2147483648.
  return std::stoll(rest) <= 2147483647LL;
}

namespace {
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Bytes are widened before shifting, so a high top byte does not shift into an int's sign bit, and
// reading bytewise allows unaligned offsets such as 6 and 62.
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// Compares the low three bytes only; the top byte is the version that callers take with startCode
// >> 24.
bool isQls(uint32_t startCode) {
  return (startCode & 0xFFFFFF) == (uint32_t('Q') | (uint32_t('L') << 8) | (uint32_t('S') << 16));
}
}  // namespace

// The 96-byte minimum covers the header offsets read elsewhere here, the furthest being the four
// bytes at 62. Callers rely on this check before reading them.
bool QLKNimbrelNetworkGeneralHelper::IsFILE_HEADER_EX(const uint8_t* buf, size_t size) const {
  return buf != nullptr && size >= 96 && std::memcmp(buf + 34, "QFH", 3) == 0;
}

// No size is passed, so the caller must supply at least 3 readable bytes.
bool QLKNimbrelNetworkGeneralHelper::isKindOfBufInStartCode(const uint8_t* buf) const {
  return buf != nullptr && std::memcmp(buf, "QLS", 3) == 0;
}

// The marker is looked for two bytes in, so the buffer must hold at least 6 bytes.
bool QLKNimbrelNetworkGeneralHelper::checkDeviceIsNvrDevice(const uint8_t* buf) const {
  return buf != nullptr && std::memcmp(buf + 2, "QLS ", 4) == 0;
}

// Only versions 4 and 9 behind a QLS marker give false; a start code without the marker gives
// true.
bool QLKNimbrelNetworkGeneralHelper::checkConnectDeviceEncodModel(uint32_t startCode) const {
  if (!isQls(startCode)) return true;
  const uint32_t version = startCode >> 24;
  return version != 4 && version != 9;
}

// Null counts as H.264; otherwise four readable bytes are required.
bool QLKNimbrelNetworkGeneralHelper::checkVideoDataIsH264(const uint8_t* buf) const {
  return buf == nullptr || checkConnectDeviceEncodModel(le32(buf));
}

bool QLKNimbrelNetworkGeneralHelper::checkConnectVideoInExistStartCode(uint32_t startCode, const uint8_t* buf,
                                                                       size_t size) const {
  if (isQls(startCode) && (startCode >> 24) == 10) return true;
  return IsFILE_HEADER_EX(buf, size);
}

double QLKNimbrelNetworkGeneralHelper::getPlayVideoframeFrate(uint32_t startCode, const uint8_t* buf, size_t size,
                                                              int* audioType, int* videoCodecId) const {
  if ((isQls(startCode) && (startCode >> 24) == 10) || !IsFILE_HEADER_EX(buf, size)) return 25.0;
  // Both ids are written before the denominator is checked, so they are filled even when the rate
  // falls back to 25. The early return above leaves them untouched, so callers should initialise
  // them.
  if (audioType) *audioType = le16(buf + 54);
  if (videoCodecId) *videoCodecId = le16(buf + 40);
  const uint16_t den = le16(buf + 52);
  // A header without a denominator cannot give a rate; take the usual 25 rather than a division by zero.
  if (den == 0) return 25.0;
  // The rate is a fraction of two 16-bit fields: 30000 over 1001 gives about 29.97.
  return double(le16(buf + 50)) / double(den);
}

// Tells three layouts apart: the file header, a QLS buffer, which reports zero size and zero
// frames, and plain little-endian width, height and frame total. Without the file header the rate
// is 25.
int QLKNimbrelNetworkGeneralHelper::getRemotePlaybackTotalFrameAndframeFrate(const uint8_t* buf, size_t size,
                                                                             int* width, int* height,
                                                                             double* frameRate) const {
  if (buf == nullptr) return 0;
  if (IsFILE_HEADER_EX(buf, size)) {
    if (width) *width = int(le32(buf + 6));
    if (height) *height = int(le32(buf + 10));
    // Start code 0 never matches the QLS marker, so the header alone decides the rate.
    if (frameRate) *frameRate = getPlayVideoframeFrate(0, buf, size, nullptr, nullptr);
    return int(le32(buf + 62));
  }
  if (frameRate) *frameRate = 25.0;
  // Width and height stay unwritten here, unlike in the QLS case, which sets them to 0.
  if (size < 8) return 0;
  if (isQls(le32(buf))) {
    if (width) *width = 0;
    if (height) *height = 0;
    return 0;
  }
  if (width) *width = int(le32(buf));
  if (height) *height = int(le32(buf + 4));
  // The total is a third field that a shorter buffer may lack; 8 to 11 bytes still give the size,
  // with a total of 0.
  return size >= 12 ? int(le32(buf + 8)) : 0;
}

// Matches by substring, so a tag with a region such as "zh-Hans-CN" still gives 1; anything
// unmatched gives 0.
int QLKNimbrelNetworkGeneralHelper::judgeAPPSystemLanguage(const std::string& lang) const {
  if (lang.find("zh-Hans") != std::string::npos) return 1;
  if (lang.find("zh-Hant") != std::string::npos) return 2;
  if (lang.find("de") != std::string::npos) return 3;
  return 0;
}

int QLKNimbrelNetworkGeneralHelper::modifyDeviceConnectInfo(const std::string&, const std::string&, const std::string&,
                                                            const std::string&) const {
  return -5;
}

bool QLKNimbrelNetworkGeneralHelper::judgeLegalWithPredicateString(const std::string& pattern,
                                                                   const std::string& text) const {
  // POSIX extended expressions; the whole text must match, so the pattern is anchored as a group.
  if (text.find('\0') != std::string::npos) return false;
  regex_t re;
  // Without the group, "a|b" would become "^a|b$" and accept any text that starts with a. A
  // pattern that does not compile counts as no match, and there is then nothing to free.
  if (regcomp(&re, ("^(" + pattern + ")$").c_str(), REG_EXTENDED | REG_NOSUB) != 0) return false;
  const bool match = regexec(&re, text.c_str(), 0, nullptr, 0) == 0;
  regfree(&re);
  return match;
}

std::optional<NSDate> QLKNimbrelNetworkGeneralHelper::strHoursConvertDateHours(const std::string& text) const {
  NSDateFormatter f;
  f.setDateFormat("HH:mm");
  return f.dateFromString(text);
}

std::string QLKNimbrelNetworkGeneralHelper::DateHoursConvertStrHours(const NSDate& date) const {
  NSDateFormatter f;
  f.setDateFormat("HH:mm");
  return f.stringFromDate(date);
}

std::string QLKNimbrelNetworkGeneralHelper::getAppTempPath() const { return tv::sandbox::tmp(); }

std::string QLKNimbrelNetworkGeneralHelper::getRandomVideoTempLocalPath() const {
  char name[64];
  // The name is the current time in seconds with six decimals, so it differs between calls only as
  // far as the clock does. Only the path is built; no file is created.
  std::snprintf(name, sizeof name, "%lf.mp4", NSDate().timeIntervalSince1970());
  const std::string path = getAppTempPath() + "/" + name;
  SDK_LOG("temporary video %s", name);
  return path;
}

std::string QLKNimbrelNetworkGeneralHelper::getDocumentpathAtFileName(const std::string& name) const {
  return tv::sandbox::documents() + "/" + name;
}

namespace {

std::mutex gNbrLogLock;
FILE* gNbrLog = nullptr;  // guarded by gNbrLogLock; opened by the application's log writer

std::string nbrLogPath() { return tv::sandbox::documents() + "/nbrnumber.md"; }

std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Append mode keeps the entries of earlier runs. Calling it again while the log is open keeps the
// same handle and returns true.
bool QLKNimbrelNetworkGeneralHelper::openNbrNumberLog() {
  std::lock_guard<std::mutex> lk(gNbrLogLock);
  if (gNbrLog == nullptr) gNbrLog = std::fopen(nbrLogPath().c_str(), "ab");
  return gNbrLog != nullptr;
}

void QLKNimbrelNetworkGeneralHelper::closeNbrNumberLog() {
  std::lock_guard<std::mutex> lk(gNbrLogLock);
  if (gNbrLog != nullptr) std::fclose(gNbrLog);
  // Clearing the handle makes later writes return early and lets openNbrNumberLog open the file
  // again.
  gNbrLog = nullptr;
}

// Reads the file through its own stream, so it works while the log is closed and sees only what
// the writer has flushed. A missing file gives empty text, as does one invalid UTF-8 sequence
// anywhere in it.
std::string QLKNimbrelNetworkGeneralHelper::nbrNumberWithLog() const {
  std::ifstream f(nbrLogPath(), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(f)), {});
  return qlkIsUtf8(text) ? text : std::string();
}

// Ignores ASCII case by lowering both sides. With the log "A12|B3|", "b3" is compared with "a12",
// then with "b3", and is found.
bool QLKNimbrelNetworkGeneralHelper::checkNbrNumberIsInNbrNumbers(const std::string& number) const {
  if (number.empty()) return false;
  const std::string log = lower(nbrNumberWithLog());
  const std::string want = lower(number);
  // Entries are whole numbers between "|" marks, so A1 is not listed by A12.
  size_t start = 0;
  while (start < log.size()) {
    const size_t bar = log.find('|', start);
    const size_t end = bar == std::string::npos ? log.size() : bar;
    if (log.compare(start, end - start, want) == 0) return true;
    // When no bar is left, end is the log's size, so this step moves past it and ends the loop; a
    // tail without its "|" has been compared by then.
    start = end + 1;
  }
  return false;
}

void QLKNimbrelNetworkGeneralHelper::writeDataToFile(const std::string& text, int fileType) const {
  // The text is copied into the block, but this is a bare pointer, so the object must outlive the
  // queued work; the shared instance is a static. Types outside 0 to 4 are dropped.
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [this, text, fileType] {
    if (fileType >= 0 && fileType <= 3)
      writeHandleDataToFile(text, fileType);
    else if (fileType == 4)
      writeNbrNumberHandleDataToFile(text, fileType);
  });
}

void QLKNimbrelNetworkGeneralHelper::writeHandleDataToFile(const std::string&, int) const {}

void QLKNimbrelNetworkGeneralHelper::writeNbrNumberHandleDataToFile(const std::string& text, int) const {
  // A number with the log's separator in it would write two entries.
  if (text.empty() || text.find('|') != std::string::npos) return;
  if (checkNbrNumberIsInNbrNumbers(text)) return;
  std::lock_guard<std::mutex> lk(gNbrLogLock);
  // Numbers arriving before openNbrNumberLog or after closeNbrNumberLog are dropped without a
  // report.
  if (gNbrLog == nullptr) return;
  const std::string entry = text + "|";
  std::fwrite(entry.data(), 1, entry.size(), gNbrLog);
  // The duplicate check reads the file by a separate stream, so an entry left in this buffer would
  // be invisible to it.
  std::fflush(gNbrLog);
}
