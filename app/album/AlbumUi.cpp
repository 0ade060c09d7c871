/*
 * Gives the album pages their localised texts, toasts, screen measures, tolerant JSON readers and
 * a way to build other pages by name. The JSON readers answer bad or absent input with an empty
 * value, so callers can chain them without checks. The one piece of state kept here is the
 * replaceable screen maker, which `makeScreen` asks before it turns to the application's shell.
 */
#include "app/album/AlbumUi.h"

#include <cctype>

#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/screen.h"

namespace album {

std::string L(const std::string& key) { return NSLocalizedString(key); }
void toast(const std::string& text) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text); }
void toastKey(const std::string& key) { toast(L(key)); }

double shortSide() {
  const CGRect b = UIScreen::mainScreen().bounds();
  return std::min(b.size.width, b.size.height);
}

bool pixelMode(double w, double h) {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  return px.width == w && px.height == h;
}

bool tallScreen() { return pixelMode(1125, 2436) || pixelMode(1242, 2688) || pixelMode(828, 1792); }

std::string textValue(const Json::Value& v) {
  if (v.isString() || v.isBool()) return safe::text(v).value_or("");
  // A whole number within 64 bits in decimal; a fraction or a number beyond reads as nothing.
  const auto n = v.isNumeric() ? safe::integer<long long>(v) : std::nullopt;
  // Converting back to a double exposes a lost fraction: 2.5 read as 2 no longer matches and gives
  // an empty text.
  return n && static_cast<double>(*n) == safe::number(v) ? std::to_string(*n) : "";
}

const Json::Value& member(const Json::Value& object, const char* key) {
  // Static, so the reference returned for a missing member outlives the call. A found member's
  // reference lasts only as long as `object` does.
  static const Json::Value null;
  if (!object.isObject()) return null;
  const Json::Value* v = object.find(key, key + std::char_traits<char>::length(key));
  return v ? *v : null;
}

}  // namespace album

#include "app/shell/AppDelegate.h"

namespace album {
namespace {
// Built on first use, so a maker can be set even during static initialisation.
ScreenMaker& maker() {
  static ScreenMaker m;
  return m;
}
}  // namespace

std::shared_ptr<UIViewController> makeScreen(const std::string& name, const Json::Value& params) {
  // A set maker wins outright, even when it returns nil; setting an empty one brings the shell's
  // route back.
  if (maker()) return maker()(name, params);
  auto app = AppDelegate::shared();
  return app ? app->ui().makeScreen(name, params) : nullptr;
}

void setScreenMaker(ScreenMaker m) { maker() = std::move(m); }
}  // namespace album
