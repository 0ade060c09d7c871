// What the "connect again" pages (the entry page's and the one-key page's), the sound-wave page and the QR-code
// page read from their parameters: the add method (its default differs: 1 on the entry page's, 0 on the one-key
// page's, 2 on the sound-wave page, 6 on the QR-code page), the device's type and connect style, the Wi-Fi name and
// password, and the device number; and what the sound-wave and QR-code pages hand on to the connect page.
#pragma once

#include <json/value.h>

#include "platform/foundation/safe_json.h"

namespace wifi {

template <class Page>
void takeConnectAgainParams(Page& page, const Json::Value& p, int addDeviceTypeDefault) {
  if (!p.isObject()) return;
  auto i = [&](const char* k, int d) { return safe::integer<int>(p, k).value_or(d); };
  auto s = [&](const char* k) { return safe::text(p, k).value_or(""); };
  page.addDeviceType = i("addDeviceType", addDeviceTypeDefault);
  page.deviceType = i("deviceType", 0);
  page.deviceConstly = i("deviceConstly", 0);
  page.strSSID = s("strSSID");
  page.strPassword = s("strPassword");
  page.deviceGuid = s("deviceGuid");
}

// The parameters the page was made with, as the connect page reads them.
template <class Page>
Json::Value networkParams(const Page& page) {
  Json::Value p(Json::objectValue);
  p["addDeviceType"] = page.addDeviceType;
  p["deviceType"] = page.deviceType;
  p["deviceConstly"] = page.deviceConstly;
  p["strSSID"] = page.strSSID;
  p["strPassword"] = page.strPassword;
  p["deviceGuid"] = page.deviceGuid;
  return p;
}

}  // namespace wifi
