// Shared by the call screen's source files: its settings keys, layout units and small view makers.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "app/uikit/QLKRGBHelper.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/image.h"

class NSUserDefaults;
class UIColor;

namespace bellcall {

// Settings and notifications.
inline constexpr const char* kBellStatus = "bellStatus";  // 1 connecting, 2 connected, 3 playing, 4 ended
inline constexpr const char* kBackToRootView = "backToRootView";
inline constexpr const char* kBellPopOne = "bellPopOneViewController";
inline constexpr const char* kReplyFolder = "BellAlarmRecordSound";
inline constexpr const char* kConfigPath = "/ThirdService/doorbell/config4APP";
inline constexpr const char* kModifyConfigPath = "/doorbell/modifyConfig";
inline constexpr int kRingTicks = 16;
inline constexpr double kRingInterval = 2.0;

NSUserDefaults& defaults();
// The account's session id, sent to the web services as "sid" (kept in the secure store, never in the settings).
std::string sessionId();
// S (short side), L (long side) of the screen; n' = S * n / 720.
double S();
double L();
double u(double n);
// Top offset and bottom inset by screen mode (notched phones 44 and 34, others 20 and 0).
double T();
double B();
bool notched();
// Screen classes by the pixel size of the main screen's current mode.
bool plusScreen();
bool smallScreen();
// The reply panel's width in landscape (260 notched, 270 Plus, 240 small, else 260).
double replyLandWidth();
// What the "more" panel grows by on a small screen in a language other than Chinese (longer texts).
double moreExtraWidth();
std::string text(const std::string& key);
// The UI kit's colour of components on the 0-255 scale.
using ::rgb;
CGSize imageSize(const std::string& name);
// The upright back arrow: the bar's picture "btn-nav-back" drawn white, as every control on the dark screen, both
// when the screen is built and when it turns upright again.
std::shared_ptr<UIImage> backArrow();
// A button with background images per state (empty names are skipped), its property name as identifier.
std::shared_ptr<UIButton> button(const std::string& property, const std::string& normal, const std::string& highlighted,
                                 const std::string& selected = "", const std::string& selectedHighlighted = "");
void setImages(const std::shared_ptr<UIButton>& b, const std::string& normal, const std::string& highlighted,
               const std::string& selected = "", const std::string& selectedHighlighted = "");
std::shared_ptr<UILabel> label(const std::string& key, double size, const std::shared_ptr<UIColor>& colour);
// Text of an outside value that may be a string, a number or a bool ("" otherwise), and the member of a
// dictionary read so (anything that is no dictionary has none).
std::string textOf(const Json::Value& v);
std::string textOf(const Json::Value& dict, const char* key);
// An outside value as an integer (number, numeric text, bool); 0 when missing, unreadable or beyond a long.
long intOf(const Json::Value& v);
long intOf(const Json::Value& dict, const char* key);

}  // namespace bellcall
