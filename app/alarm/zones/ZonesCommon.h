// What the detection, alarm-sound and accessory pages share: their settings keys, the design-point unit, texts,
// colours, toasts and checked readers of the values cameras send.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>

#include "app/uikit/QLKRGBHelper.h"
#include "platform/uikit/geometry.h"

class DeviceInfoModel;
class NSUserDefaults;
class UIColor;
class UIImage;
class UIView;

namespace zones {

// Settings keys.
inline constexpr const char* kDelGusterBack = "DelGusterBack";
inline constexpr const char* kHVSetting = "HVSetting";
inline constexpr const char* kLanguages = "languages";
inline constexpr const char* kGuid = "guid";
inline constexpr const char* kLineGuide = "secondAlarmLineDrive";
inline constexpr const char* kShapeGuide = "secondAlarmShapeDrive";
inline constexpr const char* kRecordGuide = "secondRecordAudio";
inline constexpr const char* kDeleteRecordGuide = "secondDeleteRecord";
// Notifications.
inline constexpr const char* kBackToRootView = "backToRootView";
// Folders of recorded alarm sounds in Documents, by the camera's sample rate.
inline constexpr const char* kRecordFolder8k = "NimbrelAlarmRecord";
inline constexpr const char* kRecordFolder16k = "NimbrelAlarmRecord16k";

inline std::string secondDeviceInfoKey(const std::string& number) { return "SecondDeviceInfo_" + number; }
inline std::string deviceParamInfoKey(int localChannel, const std::string& number) {
  return "DeviceParamInfo-" + std::to_string(localChannel) + "-" + number;
}

NSUserDefaults& defaults();
// The short side of the main screen in points, and k/720 of it.
double S();
double u(double k);
// A phone whose screen mode is 1125x2436, 828x1792 or 1242x2688 pixels.
bool notched();
// Navigation and status bars' height: 88 on those phones, 64 on others.
double barsHeight();
std::string text(const std::string& key);
// The UI kit's colour of components on the 0-255 scale.
using ::rgb;
// A 1x1 picture of one colour, for button backgrounds.
std::shared_ptr<UIImage> imageWithColor(const std::shared_ptr<UIColor>& color);
// A toast of the key's text on the key window (any thread).
void toast(const std::string& key);

// Checked readers: a member of an object (null when the value is no object or lacks it), and values read the way
// the platform reads numbers: integers truncated toward zero (texts by their leading number), anything else 0.
const Json::Value& member(const Json::Value& object, const char* key);
long intOf(const Json::Value& v);
// A text, or a number written as text ("" for anything else).
std::string textOf(const Json::Value& v);

// The device record a page is opened with: the device manager's record of the number the parameters name, else
// one made from the parameters' "deviceModel" dictionary (null when neither is given).
std::shared_ptr<DeviceInfoModel> recordFromParams(const Json::Value& params);
int intParam(const Json::Value& params, const char* key, int fallback);

}  // namespace zones
