#include "app/doorbell/BellCallCommon.h"

#include <algorithm>
#include <cstdlib>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/uikit/AlarmLayout.h"
#include "app/uikit/image_extras.h"
#include "app/video/CallPageSupport.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/screen.h"

namespace bellcall {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string sessionId() { return AccountSessionStore::userSession(); }

double S() {
  const CGRect b = UIScreen::mainScreen().bounds();
  return std::min(b.size.width, b.size.height);
}
double L() {
  const CGRect b = UIScreen::mainScreen().bounds();
  return std::max(b.size.width, b.size.height);
}
double u(double n) { return S() * n / 720; }
bool notched() { return alarms::isXScreen(); }

namespace {
bool mode(double w, double h) {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  return px.width == w && px.height == h;
}
}  // namespace

bool plusScreen() { return mode(1125, 2001) || mode(1242, 2208); }
bool smallScreen() { return mode(640, 1136) || mode(640, 960); }
double replyLandWidth() {
  if (notched()) return 260;
  if (plusScreen()) return 270;
  if (smallScreen()) return 240;
  return 260;
}
double moreExtraWidth() {
  const std::string lang = defaults().stringForKey("languages");
  return smallScreen() && lang != "zh-Hans" && lang != "zh-Hant" ? u(30) : 0;
}
double T() { return notched() ? 44 : 20; }
double B() { return notched() ? 34 : 0; }
std::string text(const std::string& key) { return alarms::text(key); }

std::shared_ptr<UIImage> backArrow() {
  return tv::uikit::imageTintedWithColor(UIImage::imageNamed("btn-nav-back"), UIColor::whiteColor());
}

CGSize imageSize(const std::string& name) {
  auto i = UIImage::imageNamed(name);
  return i ? i->size() : CGSizeMake(40, 40);
}

void setImages(const std::shared_ptr<UIButton>& b, const std::string& normal, const std::string& highlighted,
               const std::string& selected, const std::string& selectedHighlighted) {
  if (!normal.empty()) b->setBackgroundImage(UIImage::imageNamed(normal), UIControlStateNormal);
  if (!highlighted.empty()) b->setBackgroundImage(UIImage::imageNamed(highlighted), UIControlStateHighlighted);
  if (!selected.empty()) b->setBackgroundImage(UIImage::imageNamed(selected), UIControlStateSelected);
  if (!selectedHighlighted.empty())
    b->setBackgroundImage(UIImage::imageNamed(selectedHighlighted), UIControlStateSelected | UIControlStateHighlighted);
}

std::shared_ptr<UIButton> button(const std::string& property, const std::string& normal, const std::string& highlighted,
                                 const std::string& selected, const std::string& selectedHighlighted) {
  auto b = std::make_shared<UIButton>(CGRectZero);
  setImages(b, normal, highlighted, selected, selectedHighlighted);
  b->setAccessibilityIdentifier(property);
  return b;
}

std::shared_ptr<UILabel> label(const std::string& key, double size, const std::shared_ptr<UIColor>& colour) {
  return callpage::centredLabel(key, size, colour);
}

std::string textOf(const Json::Value& v) { return safe::text(v).value_or(""); }
std::string textOf(const Json::Value& dict, const char* key) { return textOf(safe::objectForKey(dict, key)); }

long intOf(const Json::Value& v) { return safe::integer<long>(v).value_or(0); }
long intOf(const Json::Value& dict, const char* key) { return intOf(safe::objectForKey(dict, key)); }

}  // namespace bellcall
