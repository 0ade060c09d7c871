#include "app/adddevice/wifi/WifiLayout.h"

#include <algorithm>
#include <vector>

#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/secure_store.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/screen.h"

namespace wifi {

std::string textOf(const Json::Value& v) {
  if (v.isString() || v.isIntegral()) return safe::text(v).value_or("");
  return "";
}

std::shared_ptr<UILabel> makeWhyLabel(const CGRect& frame) {
  auto why = std::make_shared<UILabel>(frame);
  why->setText(T("add_device_connect_Wi-Fi_failed_why"));
  why->setFont(UIFont::systemFontOfSize(30 * unit()));
  why->setTextColor(rgb(80, 84, 88));
  why->setTextAlignment(NSTextAlignmentRight);
  why->setUserInteractionEnabled(true);
  return why;
}

std::shared_ptr<UIImageView> makeFailedPicture(const CGRect& frame) {
  auto picture = std::make_shared<UIImageView>(frame);
  picture->setImage(UIImage::imageNamed("add_device_connect_failed"));
  picture->setContentMode(UIViewContentModeScaleAspectFit);
  return picture;
}

std::shared_ptr<UILabel> makeAgainInfo(double x, double y, double w) {
  auto info = std::make_shared<UILabel>(CGRectMake(x, y, w, 0));
  info->setText(T("add_device_connect_Wi-Fi_failed_agin_info"));
  info->setFont(UIFont::systemFontOfSize(28 * unit()));
  info->setTextColor(rgb(110, 114, 118));
  info->setTextAlignment(NSTextAlignmentCenter);
  info->setNumberOfLines(0);
  info->sizeToFit();
  info->setFrame(CGRectMake(x, y, w, info->frame().size.height));
  return info;
}

double unit() {
  const CGRect b = UIScreen::mainScreen().bounds();
  return std::min(b.size.width, b.size.height) / 720.0;
}

double bottomBand() {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  const bool notch = (px.width == 1125 && px.height == 2436) || (px.width == 828 && px.height == 1792) ||
                     (px.width == 1242 && px.height == 2688);
  return notch ? 88 : 64;
}

std::shared_ptr<UIColor> rgbf(double r, double g, double b) { return UIColor::colorWithRed(r, g, b, 1); }

std::string T(const std::string& key) { return NSLocalizedString(key); }

void appendNewNames(std::vector<std::string>& list, const std::vector<std::string>& names) {
  for (const auto& n : names)
    if (std::find(list.begin(), list.end(), n) == list.end()) list.push_back(n);
}

bool english() { return NSUserDefaults::standardUserDefaults().stringForKey(kLanguages) == "en"; }

std::string deviceNameFromBssid(const std::string& bssid) {
  std::vector<std::string> parts;
  size_t pos = 0;
  for (;;) {
    const size_t colon = bssid.find(':', pos);
    parts.push_back(bssid.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos));
    if (colon == std::string::npos) break;
    pos = colon + 1;
  }
  auto pad = [](std::string s) {
    if (s.size() > 2) s = s.substr(s.size() - 2);
    while (s.size() < 2) s = "0" + s;
    return s;
  };
  const std::string a = parts.size() >= 2 ? parts[parts.size() - 2] : "";
  const std::string b = parts.back();
  return pad(a) + pad(b);
}

namespace {
// Byte offset of UTF-16 index `units` in `s` (the end when past it).
size_t byteOffset(const std::string& s, size_t units) {
  size_t i = 0, n = 0;
  while (i < s.size() && n < units) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t l = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    n += l == 4 ? 2 : 1;
    i += l;
  }
  return std::min(i, s.size());
}
}  // namespace

std::string replacedText(const std::string& text, NSRange range, const std::string& with) {
  const size_t a = byteOffset(text, range.location), b = byteOffset(text, range.location + range.length);
  return text.substr(0, a) + with + text.substr(b);
}

WifiWarning wifiWarning(const std::string& phoneSsid, int addDeviceType, const std::string& deviceGuid,
                        WarningRule rule) {
  WifiWarning w;
  NSRange en{0, 0}, other{0, 0};
  bool enFromEnd = false, otherFromEnd = false;
  const bool chineseCase = isCDevice(deviceGuid) && addDeviceType == 1;
  if (phoneSsid.empty()) {
    w.key = "addDeviceNetSettingNotWiFi", en = {25, 7}, other = {11, 7};
  } else if (beginsWith(phoneSsid, "IPC-")) {
    w.key = "addDeviceNetSettingMaybeAP", en = {32, 15}, other = {12, 4};
  } else if (chineseCase && (rule == WarningRule::KeyConfig || includeChinese(phoneSsid))) {
    w.key = "addDeviceNetSettingHaveChinese", en = {15, 0}, enFromEnd = true;
    if (rule == WarningRule::KeyConfig)
      other = {15, 7};
    else
      other = {7, 0}, otherFromEnd = true;
    w.visible = includeChinese(phoneSsid);
  } else {
    w.key = "addDeviceNetSettingNot5G", en = {37, 15}, other = {12, 4};
    w.visible = endsWith(phoneSsid, "5G");
  }
  const std::string text = T(w.key);
  NSStringAttributes a;
  a[NSFontAttributeName] = UIFont::systemFontOfSize(13);
  a[NSForegroundColorAttributeName] = stressRed();
  w.text = std::make_shared<NSMutableAttributedString>(text, a);
  const size_t len = tv::utf16Length(text);
  NSRange r = english() ? en : other;
  // A stretch counted from the end: `location` holds how many of the last characters it takes.
  if (english() ? enFromEnd : otherFromEnd)
    r = NSRange{len > r.location ? len - r.location : 0, std::min<size_t>(r.location, len)};
  if (r.location < len) {
    r.length = std::min(r.length, len - r.location);
    w.text->addAttribute(NSLinkAttributeName, std::string("SwitchingWiFi://"), r);
    w.text->addAttribute(NSForegroundColorAttributeName, accent(), r);
    w.text->addAttribute(NSUnderlineStyleAttributeName, 1L, r);
  }
  return w;
}

std::string rememberedPassword(const std::string& ssid) {
  return tv::SecureStore::passwordForService(kWiFiPasswordService, ssid + kWiFiNameSuffix).value_or("");
}

void rememberPassword(const std::string& ssid, const std::string& password) {
  if (ssid.empty()) return;
  tv::SecureStore::setPassword(password, kWiFiPasswordService, ssid + kWiFiNameSuffix);
}

}  // namespace wifi
