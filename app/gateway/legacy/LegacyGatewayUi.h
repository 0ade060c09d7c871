// What the older gateway family's pages share: texts, colours and the page unit, toasts, the third web
// service's addresses, pushing pages by class name, the gateway client, the identity entry a sub-device
// leaves in user settings, and the sub-device record carried between pages as JSON.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/devices/DeviceInfoModel.h"
#include "app/gateway/client/GatewayClientIf.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/color.h"
#include "platform/uikit/view_controller.h"

namespace gwlegacy {

using gwclient::GatewayDeviceRecord;

NSUserDefaults& defaults();
std::string T(const std::string& key);
void toast(const std::string& text);
// The UI kit's colour of components on the 0-255 scale.
using ::rgb;
inline std::shared_ptr<UIColor> accent() { return rgb(33, 201, 184); }
inline std::shared_ptr<UIColor> accentPressed() { return rgb(30, 184, 169); }
// The pages' design unit: the screen's shorter side over 720.
double unit();
// Whether the screen is one of the notched phones (1125×2436, 828×1792, 1242×2688 pixels).
bool tallScreen();
// The height a page has under the navigation bar (its view is the screen's height until it is laid out).
double pageHeight();
std::string sessionId();

// The address of a third-service path. A request carrying a password goes over HTTPS, unless the service is
// on this machine (a loopback host), where the plain request never leaves it.
std::string thirdServiceURL(const std::string& path, bool carriesPassword = false);

// The back button of `page` runs `action` instead of its own.
void setBackAction(UIViewController& page, std::function<void()> action);
// Makes a page by class name (the shell's named stand-in when none is built) and pushes it from `from`.
void pushScreen(UIViewController& from, const std::string& name, const Json::Value& params, bool animated);

// The gateway client every page uses.
std::shared_ptr<gwclient::GatewayClientIf> client();

// Writes "DeviceInfo" + IEEE text = {"snid": serial text, "uid": signed decimal uid}.
void storeDeviceIdentity(const GatewayDeviceRecord& record);
// The name stored under the IEEE address text, if any.
std::optional<std::string> storedName(const std::string& ieeeText);
// A sub-device's kind as the gateway names it (a Chinese text), in the phone's language: the kind texts are
// keys of the string tables.
std::string kindText(const std::string& kind);
// The name a page shows for a sub-device: the stored name, else the gateway's. A device the gateway gave no name
// of its own carries its kind as its name, which is shown in the phone's language as its kind is.
std::string shownName(const GatewayDeviceRecord& record);

// A sub-device record as JSON (pages opened by class name) and back.
Json::Value recordJson(const GatewayDeviceRecord& record);
std::optional<GatewayDeviceRecord> recordFromJson(const Json::Value& value);
// A device record from its dictionary (null: none).
std::shared_ptr<DeviceInfoModel> modelFromJson(const Json::Value& value);

// `format` with its first "%@" (or "%d") replaced by `arg`.
std::string formatText(const std::string& format, const std::string& arg);
// A JSON value read as text ("" for anything else) and as a truth value.
std::string textOf(const Json::Value& v);
bool truthOf(const Json::Value& v);

}  // namespace gwlegacy
