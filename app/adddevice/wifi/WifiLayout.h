// What the Wi-Fi provisioning pages share: lengths on the 720-unit design canvas, the notch-class band, colours,
// the settings keys they read and write, and the "C" and "M" device tests.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/range.h"
#include "platform/uikit/color.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/text.h"

namespace wifi {

// One design unit in points: the shorter side of the screen / 720.
double unit();
// 88 points on the notch-class screens (1125 x 2436, 828 x 1792, 1242 x 2688 pixels), else 64.
double bottomBand();
// The UI kit's colour of components on the 0-255 scale.
using ::rgb;
std::shared_ptr<UIColor> rgbf(double r, double g, double b);
inline std::shared_ptr<UIColor> accent() { return rgb(33, 201, 184); }
// The adding pages' red, for the words a tip stresses and its warnings: the one the other adding pages are given.
inline std::shared_ptr<UIColor> stressRed() { return rgb(255, 95, 95); }
std::string T(const std::string& key);
bool english();  // the user setting "languages" is "en"

// A "C" device: its number, in upper case, begins with "C" (cat-eye viewers and door bells).
inline bool isCDevice(const std::string& number) { return !number.empty() && (number[0] == 'C' || number[0] == 'c'); }
inline bool isMDevice(const std::string& number) { return !number.empty() && (number[0] == 'M' || number[0] == 'm'); }
inline bool beginsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }
inline bool endsWith(const std::string& s, const std::string& p) {
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}
// Appends the names of a device's network list reply that `list` does not hold yet, in their order: a device
// that answers twice (a second request, a second channel) lists each network once.
void appendNewNames(std::vector<std::string>& list, const std::vector<std::string>& names);
// A device value as text: texts and whole numbers (past 2^63 too); anything else reads as missing ("").
std::string textOf(const Json::Value& v);
// The last two parts of a BSSID, each zero-padded to two hexadecimal digits ("a4:5:e" -> "050e").
std::string deviceNameFromBssid(const std::string& bssid);

// The Wi-Fi warning of the Wi-Fi entry pages for the phone's Wi-Fi name: no Wi-Fi, a device's hotspot, a
// Chinese name for a "C" device on add method 1, else a 5 GHz name; red, with the stretch that links to
// "SwitchingWiFi://" in the accent colour, and whether the case shows it. The entry page warns about a
// Chinese name only when there is one (linking its last 15 characters in English, 7 in other languages); the
// one-key page takes that message for every such device, shown when the name holds one (linking the last 15
// characters in English, 7 from the 15th in other languages).
struct WifiWarning {
  std::string key;
  std::shared_ptr<NSMutableAttributedString> text;
  bool visible = true;
};
enum class WarningRule { Entry, KeyConfig };
WifiWarning wifiWarning(const std::string& phoneSsid, int addDeviceType, const std::string& deviceGuid,
                        WarningRule rule);

// The "connect again" pages' parts: the "why" link's label (right-aligned, taking taps), the picture of the failed
// connection, and the info under it, as high as its text at `x`, `y`, `w` wide.
std::shared_ptr<UILabel> makeWhyLabel(const CGRect& frame);
std::shared_ptr<UIImageView> makeFailedPicture(const CGRect& frame);
std::shared_ptr<UILabel> makeAgainInfo(double x, double y, double w);

// `text` with the UTF-16 `range` replaced by `with` (a range past the end is clamped).
std::string replacedText(const std::string& text, NSRange range, const std::string& with);

// Settings keys and notification names.
inline const char* const kSearchDevice = "searchDevice";
inline const char* const kShowAlarm = "ShowAlarm";
inline const char* const kDelGusterBack = "DelGusterBack";
inline const char* const kIsAPLink = "isAPLink";
inline const char* const kSearchLanDict = "kSearchLanDict";
inline const char* const kLogDebug = "logDebug";
inline const char* const kLanguages = "languages";
inline const char* const kGuid = "guid";
inline const char* const kSelectGroup = "selectGroup";
inline const char* const kReloadMyDeviceList = "reloadMyDeviceList";
inline const char* const kAddBellGetData = "addBellGetData";
// Remembered Wi-Fi passwords: the secure store's account is the Wi-Fi name followed by this.
inline const char* const kWiFiNameSuffix = "_WiFiName";
inline const char* const kWiFiPasswordService = "WiFiPassword";

std::string rememberedPassword(const std::string& ssid);
void rememberPassword(const std::string& ssid, const std::string& password);

}  // namespace wifi
