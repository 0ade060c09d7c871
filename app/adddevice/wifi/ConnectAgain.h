// What both "connect again" pages (the entry page's and the one-key page's) read from their parameters: the add
// method (its default differs: 1 on the entry page's, 0 on the one-key page's), the device's type and connect
// style, the Wi-Fi name and password, and the device number.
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

}  // namespace wifi
