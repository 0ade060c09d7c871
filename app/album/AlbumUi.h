// What the album and sharing pages share: string-table texts, toasts, colours, the screen measures their
// layouts scale with, and checked readers of reply values.
//
// Threads: main thread, except `toast` (any thread) and the pure helpers.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>

#include "app/uikit/QLKRGBHelper.h"
#include "platform/uikit/color.h"
#include "platform/uikit/geometry.h"

namespace album {

// User settings the pages read and write.
inline constexpr const char* kUserId = "userId";
inline constexpr const char* kDeviceService = "deviceService";
inline constexpr const char* kLanguages = "languages";
inline constexpr const char* kNetCon = "netCon";
inline constexpr const char* kIsDirect = "isDirect";
inline constexpr const char* kShowAlarm = "ShowAlarm";
inline constexpr const char* kDelGusterBack = "DelGusterBack";
inline constexpr const char* kPlayBackLand = "HVPlayBackLand";
inline constexpr const char* kShowSaveTip = "isShowSaveVideoToLocalTip";

// Web-service paths of device sharing.
inline constexpr const char* kSharedUsersPath = "/deviceManage/deviceSharedUsers.do";
inline constexpr const char* kGenQRCodePath = "/deviceManage/deviceGenQRCode.do";
inline constexpr const char* kMultiDelSharePath = "/deviceManage/deviceMultiDelShare.do";
inline constexpr const char* kShareAuthPath = "/deviceManage/deviceShareAuth.do";
inline constexpr const char* kShareAuthUpdatePath = "/deviceManage/deviceShareAuthUpdate.do";

std::string L(const std::string& key);
void toast(const std::string& text);
void toastKey(const std::string& key);
// The UI kit's colour of components on the 0-255 scale.
using ::rgb;

// The shorter side of the main screen's bounds.
double shortSide();
// The main screen's pixel mode is exactly w x h.
bool pixelMode(double w, double h);
// 1125x2436, 1242x2688 or 828x1792.
bool tallScreen();

// A reply value as text: strings as they are, whole numbers in decimal, anything else empty.
std::string textValue(const Json::Value& v);
const Json::Value& member(const Json::Value& object, const char* key);

}  // namespace album

class UIViewController;
namespace album {
// A page of the application by class name (through the shell's UI port; tests may replace the maker). Nil
// when there is no application.
std::shared_ptr<UIViewController> makeScreen(const std::string& name, const Json::Value& params);
using ScreenMaker = std::function<std::shared_ptr<UIViewController>(const std::string&, const Json::Value&)>;
void setScreenMaker(ScreenMaker maker);
}  // namespace album
