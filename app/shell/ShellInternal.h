// Small helpers shared by the application delegate's files.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"

namespace shell {

inline NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

inline bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// A device's own access point names itself "IPC-...".
inline bool isApWifi(const std::string& ssid) { return startsWith(ssid, "IPC-"); }

// A device number: 1 to 4 ASCII letters, then 1 to 10 digits without a leading zero, at most 2,147,483,647.
inline bool isDeviceNumber(const std::string& s) {
  size_t letters = 0;
  while (letters < s.size() && ((s[letters] >= 'A' && s[letters] <= 'Z') || (s[letters] >= 'a' && s[letters] <= 'z')))
    ++letters;
  const size_t digits = s.size() - letters;
  if (letters < 1 || letters > 4 || digits < 1 || digits > 10 || s[letters] == '0') return false;
  unsigned long long v = 0;
  for (size_t i = letters; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return v <= 2147483647ULL;
}

// Values of replies, pushes and stored records are read through platform/foundation/safe_json.h.

// Runs `block` on the main queue while the object behind `alive` still exists.
inline void mainAsync(const std::shared_ptr<std::atomic<bool>>& alive, std::function<void()> block) {
  dispatch_async(dispatch_get_main_queue(), [alive, block = std::move(block)] {
    if (alive->load()) block();
  });
}

// The same `seconds` later.
inline void mainAfter(const std::shared_ptr<std::atomic<bool>>& alive, double seconds, std::function<void()> block) {
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(seconds * 1e9)), dispatch_get_main_queue(),
                 [alive, block = std::move(block)] {
                   if (alive->load()) block();
                 });
}

}  // namespace shell
