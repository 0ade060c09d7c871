#include "connectlib/hv_settings.h"

#include <mutex>

namespace {
std::mutex& settingsMutex() {
  static auto* m = new std::mutex;  // never destroyed: engine threads may read settings at exit
  return *m;
}
hv_settings& settingsValue() {
  static auto* s = new hv_settings;
  return *s;
}
}  // namespace

hv_settings hv_get_settings() {
  std::lock_guard<std::mutex> g(settingsMutex());
  return settingsValue();
}

void hv_set_settings(const hv_settings& s) {
  std::lock_guard<std::mutex> g(settingsMutex());
  settingsValue() = s;
}
