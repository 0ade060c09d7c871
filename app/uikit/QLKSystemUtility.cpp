/*
 * Collects helpers for sandbox paths and files, date texts, language choice, device and memory
 * facts, host lookup, Wi-Fi names, server replies and signed download links. File methods that
 * take a name pass it through refuse before joining it to a folder, and deletions share
 * removeBelow. Language methods build on the platform's preferred language, and the Wi-Fi methods
 * on one SSID reader. Failures are reported by value, as an empty text, an empty optional or a
 * marker number, so callers must test the result. The only state kept between calls is the cached
 * English table, which has its own lock.
 */
#include "app/uikit/QLKSystemUtility.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "app/uikit/text_utils.h"
#include "platform/base/crypto.h"
#include "platform/base/resolve.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/network_info.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"
#include "platform/media/capture.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/screen.h"

namespace fs = std::filesystem;

namespace {

// The platform's not-found marker, as the memory readers report a failure.
constexpr double kNotFound = static_cast<double>(LLONG_MAX);

// A name from a caller must name something inside its folder.
bool leavesRoot(const std::string& name) {
  // An absolute name is refused outright, and ".." is compared with whole path parts: "a..b" is
  // accepted, while "a/../b" is refused even though it would end inside the folder.
  if (!name.empty() && name[0] == '/') return true;
  for (const auto& part : fs::path(name))
    if (part == "..") return true;
  return false;
}

// Deletions also refuse a name that denotes the folder itself ("", ".", "./").
bool namesTheRoot(const std::string& name) {
  return fs::path(name).lexically_normal().relative_path().empty() || fs::path(name).lexically_normal() == ".";
}

// True means the caller must stop. The log line gives the operation and the name's length, not the
// name itself.
bool refuse(const char* operation, const std::string& name) {
  if (!leavesRoot(name)) return false;
  std::fprintf(stderr, "[QLKSystemUtility] %s: refused a name outside its folder (%zu bytes)\n", operation,
               name.size());
  return true;
}

// Creates the folder with its intermediates unless a folder is there; a failure is ignored.
std::string createFolderUnlessPresent(const std::string& path) {
  auto& fm = NSFileManager::defaultManager();
  bool isDirectory = false;
  // A plain file at the path also leads to the creation attempt. Since its failure is dropped, the
  // returned path does not prove that the folder exists.
  if (!fm.fileExistsAtPath(path, &isDirectory) || !isDirectory) {
    std::error_code ec;
    fm.createDirectoryAtPath(path, true, &ec);
  }
  return path;
}

// Deletes "root/name" (file or folder), ignoring failures; never the root itself or anything outside it.
void removeBelow(const char* operation, const std::string& root, const std::string& name) {
  if (refuse(operation, name)) return;
  // An empty name would otherwise build root + "/" below and delete the whole folder.
  if (namesTheRoot(name)) {
    std::fprintf(stderr, "[QLKSystemUtility] %s: refused to delete the folder itself\n", operation);
    return;
  }
  std::error_code ec;
  NSFileManager::defaultManager().removeItemAtPath(root + "/" + name, &ec);
}

// stringByAppendingPathComponent: one separator between the two.
std::string appendPathComponent(std::string base, std::string name) {
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  while (!name.empty() && name.front() == '/') name.erase(name.begin());
  while (!name.empty() && name.back() == '/') name.pop_back();
  // "/a/" and "/b/" join to "/a/b". An empty name yields the folder alone, and a base of "/" gets
  // no second separator.
  if (name.empty()) return base;
  return base == "/" ? base + name : base + "/" + name;
}

// The name is the current time in seconds with six decimals: 12.5 s with ".jpg" gives
// "12.500000.jpg". Names therefore differ only as far as the clock has moved between calls.
std::string nowText(const char* suffix) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lf%s", NSDate().timeIntervalSince1970(), suffix);
  return buf;
}

// Makes a new formatter for each call, so a locale set on one does not carry over to another.
std::shared_ptr<NSDateFormatter> formatter(const std::string& pattern) {
  auto f = std::make_shared<NSDateFormatter>();
  f->setDateFormat(pattern);
  return f;
}

// The first preferred language of the phone as the platform reports it.
std::string preferredLanguage() { return tv::Environment::language(); }

// The path and stamp tell which state of the file the entries were read from; the three fields
// must change together under the lock.
struct EnglishTable {
  std::mutex mu;
  std::string path;                            // guarded by mu
  fs::file_time_type stamp;                    // guarded by mu
  std::map<std::string, std::string> entries;  // guarded by mu
};

// Looks a key up in the bundle's English table and falls back to the key itself when the file or
// the entry is missing. The table is parsed again only when the path or the file's modification
// time changes.
std::string englishText(const std::string& key) {
  std::string folder = NSBundle::mainBundle().bundlePath() + "/en.lproj";
  std::string path = folder + "/Localizable.strings";
  static EnglishTable table;
  std::error_code ec;
  auto stamp = fs::last_write_time(path, ec);
  if (ec) return key;
  std::lock_guard<std::mutex> g(table.mu);
  if (table.path != path || table.stamp != stamp) {
    // Cleared before reading, so no entry of the former file survives, even if the new one cannot
    // be read.
    table.entries.clear();
    table.path = path;
    table.stamp = stamp;
    if (auto text = tv::readFile(path)) tv::parseStringsTable(*text, table.entries);
  }
  auto it = table.entries.find(key);
  // The result is copied into the return value before the lock is released, so a later reload
  // cannot disturb it.
  return it == table.entries.end() ? key : it->second;
}

using tv::uikit::percentEncode;

}  // namespace

namespace tv::uikit {

// Returns the 20 raw bytes of the keyed digest; getCloudDeviceInfoWithCshost turns them into text.
// Both arguments are treated as bytes, so embedded zeros count.
std::vector<uint8_t> hmacSha1(const std::string& key, const std::string& message) {
  constexpr size_t kBlock = 64;
  std::vector<uint8_t> k(key.begin(), key.end());
  // Only a key longer than the block is hashed: an 80-byte key becomes its 20-byte digest followed
  // by 44 zeros, while one of exactly 64 bytes is used as it is.
  if (k.size() > kBlock) {
    auto d = tv::sha1(k.data(), k.size());
    k.assign(d.begin(), d.end());
  }
  k.resize(kBlock, 0);
  std::vector<uint8_t> inner(kBlock + message.size());
  for (size_t i = 0; i < kBlock; ++i) inner[i] = k[i] ^ 0x36;
  std::copy(message.begin(), message.end(), inner.begin() + kBlock);
  auto innerDigest = tv::sha1(inner.data(), inner.size());
  // The second pass hashes the padded key and the first digest, 64 + 20 = 84 bytes.
  std::vector<uint8_t> outer(kBlock + innerDigest.size());
  for (size_t i = 0; i < kBlock; ++i) outer[i] = k[i] ^ 0x5c;
  std::copy(innerDigest.begin(), innerDigest.end(), outer.begin() + kBlock);
  auto d = tv::sha1(outer.data(), outer.size());
  return {d.begin(), d.end()};
}

}  // namespace tv::uikit

QLKSystemUtility& QLKSystemUtility::shareSystemUtilityInstance() {
  static QLKSystemUtility instance;
  return instance;
}

std::string QLKSystemUtility::getAppDocumentsPath() {
  return NSSearchPathForDirectoriesInDomains(NSDocumentDirectory)[0];
}

std::string QLKSystemUtility::getAppCachesPath() { return NSSearchPathForDirectoriesInDomains(NSCachesDirectory)[0]; }

std::string QLKSystemUtility::getAppTempPath() { return NSTemporaryDirectory(); }

// An empty result means the name was refused; an empty name gives the documents folder itself.
std::string QLKSystemUtility::getAppDocumentsPathWithName(const std::string& name) {
  if (refuse("getAppDocumentsPathWithName", name)) return {};
  return appendPathComponent(getAppDocumentsPath(), name);
}

std::string QLKSystemUtility::getDocumentpathAtFileName(const std::string& name) {
  if (refuse("getDocumentpathAtFileName", name)) return {};
  return appendPathComponent(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory)[0], name);
}

std::string QLKSystemUtility::getUserInfoPlistPath() { return getAppDocumentsPath() + "/" + "userInfo.plist"; }

// A file that is already absent counts as success, so false means that a deletion was tried and
// failed.
bool QLKSystemUtility::removeOldUserPlist() {
  std::string path = getUserInfoPlistPath();
  auto& fm = NSFileManager::defaultManager();
  if (!fm.fileExistsAtPath(path)) return true;
  std::error_code ec;
  return fm.removeItemAtPath(path, &ec);
}

bool QLKSystemUtility::checkLocalFileExist(const std::string& path) {
  return NSFileManager::defaultManager().fileExistsAtPath(path);
}

// Returns an empty text for a refused name, and otherwise the path, whether or not the folder
// could be created.
std::string QLKSystemUtility::creatDirectoryAtDocumentPath(const std::string& name) {
  if (refuse("creatDirectoryAtDocumentPath", name)) return {};
  return createFolderUnlessPresent(getAppDocumentsPath() + "/" + name);
}

std::string QLKSystemUtility::creatDirectoryAtTempPath(const std::string& name) {
  if (refuse("creatDirectoryAtTempPath", name)) return {};
  return createFolderUnlessPresent(getAppTempPath() + name);  // the folder's own '/' joins the two
}

void QLKSystemUtility::removeAdvertiseDoc(const std::string& name) {
  removeBelow("removeAdvertiseDoc", getAppDocumentsPath(), name);
}

void QLKSystemUtility::removeLocalTmpDir(const std::string& name) {
  std::string tmp = getAppTempPath();
  // removeBelow puts its own "/" between folder and name, so the temp folder's trailing one is
  // dropped first.
  if (!tmp.empty() && tmp.back() == '/') tmp.pop_back();
  removeBelow("removeLocalTmpDir", tmp, name);
}

// Takes a complete path, not a name below a folder, so a leading "/" is accepted here. Empty data
// writes nothing and leaves an existing file as it was.
void QLKSystemUtility::saveDataOfPathURLString(const std::string& path, const std::vector<uint8_t>& data) {
  if (data.empty() || path.empty()) return;
  for (const auto& part : fs::path(path)) {
    if (part == "..") {
      std::fprintf(stderr, "[QLKSystemUtility] saveDataOfPathURLString: refused a path with a \"..\" part\n");
      return;
    }
  }
  // Written beside the old file and renamed over it, so a failed write leaves the old content in place.
  std::error_code ec;
  tv::writeFileAtomically(path, data.data(), data.size(), &ec);
}

std::string QLKSystemUtility::getRandomPicLocalPath() {
  return appendPathComponent(getAppDocumentsPath(), nowText(".jpg"));
}

std::string QLKSystemUtility::getRandomTempPicLocalPath() {
  return appendPathComponent(getAppTempPath(), nowText(".jpg"));
}

std::string QLKSystemUtility::getRandomVideoLocalPath() {
  return appendPathComponent(getAppDocumentsPath(), nowText(".mp4"));
}

std::string QLKSystemUtility::getRandomVideoTempLocalPath() {
  return appendPathComponent(getAppTempPath(), nowText(".mp4"));
}

std::string QLKSystemUtility::getRandomVideoEngListTempLocalPath() {
  std::string name;
  while (name.size() < 10) {
    // The limit works out to 4294967274, which is 26 * 165191049; only the 22 values from there up
    // are redrawn, so the loop rarely repeats.
    uint32_t r = tv::randomU32();
    // Draws above the last whole multiple of 26 are redrawn, so each letter is equally likely.
    if (r >= UINT32_MAX - UINT32_MAX % 26) continue;
    name += static_cast<char>('A' + r % 26);
  }
  return appendPathComponent(getAppTempPath(), name + ".mp4");
}

std::string QLKSystemUtility::getCurrentTimerFrom(int secondsSince1970) {
  return formatter("yyyy-MM-dd HH:mm:ss")->stringFromDate(NSDate(secondsSince1970));
}

// The 14 characters are four for the year and two each for month, day, hour, minute and second. A
// text of the right length that is still no valid time gives an empty optional from the parser.
std::optional<std::string> QLKSystemUtility::getTimerWithTimerString(const std::string& compact) {
  // The fields abut, so each takes exactly its width: a text of any other length does not parse.
  if (compact.size() != 14) return std::nullopt;
  auto in = formatter("yyyyMMddHHmmss");
  in->setLocale(NSLocale::currentLocale());
  auto date = in->dateFromString(compact);
  if (!date) return std::nullopt;
  auto out = formatter("yyyy-MM-dd HH:mm:ss");
  out->setLocale(NSLocale::currentLocale());
  return out->stringFromDate(*date);
}

std::optional<NSDate> QLKSystemUtility::strHoursConvertDateHours(const std::string& hhmm) {
  return formatter("HH:mm")->dateFromString(hhmm);
}

std::optional<NSDate> QLKSystemUtility::strHoursSecondsConvertDateHours(const std::string& hhmmss) {
  return formatter("HH:mm:ss")->dateFromString(hhmmss);
}

std::string QLKSystemUtility::DateHoursConvertStrHours(const NSDate& date) {
  return formatter("HH:mm")->stringFromDate(date);
}

// The comparison is exact, so any text other than these two tags gives 0. predicateDeviceNickName
// relies on 1 and 2 to choose its pattern.
int QLKSystemUtility::judgeAPPSystemLanguage() {
  std::string lang = preferredLanguage();
  if (lang == "zh-Hans") return 1;
  if (lang == "zh-Hant") return 2;
  return 0;
}

// The server's numbering differs from the one above: 1 becomes 0, 2 stays 2 and everything else
// becomes 1. The two must not be mixed.
int QLKSystemUtility::languageTypeServer() {
  switch (judgeAPPSystemLanguage()) {
    case 1:
      return 0;
    case 2:
      return 2;
    default:
      return 1;
  }
}

// The four listed languages use the normal localization; the rest are shown the English table's
// text, or the key if it has none.
std::string QLKSystemUtility::DPLocalizedString(const std::string& key) {
  std::string lang = preferredLanguage();
  if (lang == "en" || lang == "zh-Hant" || lang == "zh-Hans" || lang == "it") return NSLocalizedString(key);
  return englishText(key);
}

std::string QLKSystemUtility::getEncodeurl(const std::string& text) { return percentEncode(text, false); }

// An empty text means uname failed; deviceString then falls through to its default name.
std::string QLKSystemUtility::getDeviceVersion() {
  struct utsname u {};
  if (uname(&u) != 0) return {};
  return u.machine;
}

std::string QLKSystemUtility::deviceString() { return deviceStringForMachine(getDeviceVersion()); }

std::string QLKSystemUtility::deviceStringForMachine(const std::string& m) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"iPhone1,1", "iPhone 2G"},
      {"iPhone1,2", "iPhone 3G"},
      {"iPhone2,1", "iPhone 3GS"},
      {"iPhone3,1", "iPhone 4"},
      {"iPhone3,2", "iPhone 4"},
      {"iPhone3,3", "iPhone 4 CDMA"},
      {"iPhone4,1", "iPhone 4S"},
      {"iPhone5,1", "iPhone 5"},
      {"iPhone5,2", "iPhone 5"},
      {"iPhone5,3", "iPhone 5c"},
      {"iPhone5,4", "iPhone 5c"},
      {"iPhone6,2", "iPhone 5s"},
      {"iPhone6,1", "iPhone 5s"},
      {"iPhone7,2", "iPhone 6"},
      {"iPhone7,1", "iPhone 6 plus"},
      {"iPod1,1", "iPod Touch 1 Gen"},
      {"iPod2,1", "iPod Touch 2 Gen"},
      {"iPod3,1", "iPod Touch 3 Gen"},
      {"iPod4,1", "iPod Touch 4 Gen"},
      {"iPod5,1", "iPod Touch 5 Gen"},
      {"iPad1,1", "iPad"},
      {"iPad1,2", "iPad 3G"},
      {"iPad2,1", "iPad 2 WiFi"},
      {"iPad2,2", "iPad 2"},
      {"iPad2,4", "iPad 2"},
      {"iPad2,3", "iPad 2 CDMA"},
      {"iPad2,5", "iPad Mini WiFi"},
      {"iPad2,6", "iPad Mini"},
      {"iPad2,7", "iPad Mini GSM+CDMA"},
      {"iPad3,1", "iPad 3 WiFi"},
      {"iPad3,2", "iPad 3 GSM+CDMA"},
      {"iPad3,3", "iPad 3"},
      {"iPad3,4", "iPad 4 WiFi"},
      {"iPad3,5", "iPad 4"},
      {"iPad3,6", "iPad 4 GSM+CDMA"},
      {"i386", "Simulator"},
      {"x86_64", "Simulator"},
  };
  // Exact match in table order. A code that is not listed gets the general "iphone", so a new
  // model needs its own row above.
  for (const auto& [code, name] : kNames)
    if (m == code) return name;
  return "iphone";
}

// Free physical memory in units of 1024 * 1024 bytes: 262144 pages of 4096 bytes give 1024. On
// failure the result is the huge not-found marker, which callers must test before using it as a
// size.
double QLKSystemUtility::availableMemory() {
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  if (pages < 0 || pageSize <= 0) return kNotFound;
  // Both factors become doubles before multiplying, so the product cannot overflow a long.
  return static_cast<double>(pages) * static_cast<double>(pageSize) / 1024.0 / 1024.0;
}

// The process's resident memory, in the same units and with the same failure marker. The second
// field of statm counts resident pages: 25600 pages of 4096 bytes give 100. The first field is
// read only to get past it.
double QLKSystemUtility::usedMemory() {
  std::ifstream statm("/proc/self/statm");
  unsigned long long size = 0, resident = 0;
  long pageSize = sysconf(_SC_PAGESIZE);
  if (!(statm >> size >> resident) || pageSize <= 0) return kNotFound;
  return static_cast<double>(resident) * static_cast<double>(pageSize) / 1024.0 / 1024.0;
}

std::string QLKSystemUtility::getIPAddressForHostString(const std::string& host) {
  if (inet_addr(host.c_str()) == 0) return host;
  // Through the process's resolver with a bound: a DNS server that never answers holds the caller 3 s at most.
  const tv::ResolvedAddresses found = tv::resolveHost(host, AF_INET, SOCK_STREAM, 3000);
  if (found.empty()) return "";
  // The cast relies on the lookup having asked for AF_INET only, and only the first address found
  // is used.
  const auto* in = reinterpret_cast<const sockaddr_in*>(&found[0].addr);
  char text[INET6_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) return "";
  std::string out(text);
  // A dotted IPv4 text has at most 15 characters, so this limit does not shorten it.
  if (out.size() > 32) out.resize(32);
  return out;
}

std::optional<std::string> QLKSystemUtility::currentPhoneConnectWithWifiSSID() {
  std::string ssid = tv::NetworkInfo::wifiSSID();
  if (ssid.empty()) return std::nullopt;
  return ssid;
}

bool QLKSystemUtility::currentPhoneConnectWithWifiSSIDIsHomeIPC() {
  auto ssid = currentPhoneConnectWithWifiSSID();
  // The optional is tested first, so the dereferences after it are reached only with a name
  // present. A search that may match only at position 0 is a prefix test.
  return ssid && tv::uikit::utf16Length(*ssid) >= 6 && ssid->rfind("IPC-", 0) == 0;
}

std::optional<std::string> QLKSystemUtility::getCurrentDeviceNBrNUm() {
  if (!currentPhoneConnectWithWifiSSIDIsHomeIPC()) return std::nullopt;
  std::string ssid = *currentPhoneConnectWithWifiSSID();
  // A name of exactly six characters passes the check above but has nothing after them, so there
  // is no number to return.
  if (tv::uikit::utf16Length(ssid) <= 6) return std::nullopt;
  return ssid.substr(6);  // the first six characters are ASCII ("IPC-" and two more checked above)
}

bool QLKSystemUtility::judgeDictionIsNil(const Json::Value& dictionary) { return dictionary.isNull(); }

// Decides whether a server reply reports success. A reply that is not an object fails, whereas an
// object without "rt" succeeds.
bool QLKSystemUtility::JudgeGetDictionIsLegal(const Json::Value& reply) {
  if (!reply.isObject()) return false;
  // A missing entry, or one of a type that holds no number, counts as 0; a number beyond any integer is not 0.
  const Json::Value& rt = safe::objectForKey(reply, "rt");
  if (!rt.isNumeric() && !rt.isString() && !rt.isBool()) return true;
  // The fraction is cut before the comparison, so 0.9 counts as 0. When no number can be read the
  // substitute 1 makes the reply a failure.
  return std::trunc(safe::number(rt).value_or(1)) == 0;
}

// Builds a GET link that carries its own signature, so whoever holds it can fetch the object
// without the key until it expires, 6000 seconds (100 minutes) after the call. The clock used is
// the phone's.
std::string QLKSystemUtility::getCloudDeviceInfoWithCshost(const std::string& cshost, const std::string& csid,
                                                           const std::string& cskey, const std::string& csspace,
                                                           const std::string& picOrVideoUrl) {
  long long expires = static_cast<long long>(NSDate().timeIntervalSince1970()) + 6000;
  std::string object = picOrVideoUrl;
  while (!object.empty() && object.front() == '/') object.erase(object.begin());
  // The signed text uses the object name unencoded, while the link carries it percent-encoded.
  // Leading slashes were removed so that both have exactly one after the space name.
  std::string resource = "/" + csspace + "/" + object;
  // The query form of the object store's signature: the expiry takes the place of the date, and a plain
  // GET carries neither a content digest nor a content type.
  std::string toSign = "GET\n\n\n" + std::to_string(expires) + "\n" + resource;
  auto mac = tv::uikit::hmacSha1(cskey, toSign);
  // Base64 of 20 bytes has 28 characters and may contain "+", "/" and "=", which is why it is
  // percent-encoded in the query.
  std::string signature = tv::base64Encode(mac.data(), mac.size());

  std::string scheme = "https://";
  std::string host = cshost;
  // A scheme given with the host is kept, including plain http; https is used only when there is
  // none. It has to come off because the space name is put in front of the bare host.
  for (const char* s : {"https://", "http://"}) {
    if (host.rfind(s, 0) == 0) {
      scheme = s;
      host = host.substr(std::string(s).size());
      break;
    }
  }
  while (!host.empty() && host.back() == '/') host.pop_back();
  // The space becomes a subdomain: "pics" and "store" give "pics.store". Without a space the host
  // stands alone, with no leading dot.
  std::string authority = csspace.empty() ? host : csspace + "." + host;
  // The expiry must be the same number that was signed above, or the signature would not match.
  return scheme + authority + "/" + percentEncode(object, true) + "?OSSAccessKeyId=" + percentEncode(csid, false) +
         "&Expires=" + std::to_string(expires) + "&Signature=" + percentEncode(signature, false);
}

bool QLKSystemUtility::isCameraAvailable() {
  // Versions up to 7.0 answer true before hardware or permission is looked at.
  if (tv::uikit::doubleValue(UIDevice::currentDevice().systemVersion()) <= 7.0) return true;
  if (!tv::media::cameraPresent()) return false;
  const auto status = AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeVideo);
  // Only a restricted or denied permission rules the camera out; one that has not been asked for
  // yet counts as available.
  return status != PHAuthorizationStatusRestricted && status != PHAuthorizationStatusDenied;
}
