/*
 * Reports the screen profile, interface orientation and system version from file-level settings
 * behind one mutex. For profile and version, a pinned value wins over the environment, and the
 * environment over a built-in default. The profile is resolved once and kept until it is reset,
 * while an unpinned version is read from the environment on each call.
 */
#include "platform/uikit/screen.h"

#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_mu;
int g_profile = -1;           // guarded by g_mu; -1: from the environment
bool g_landscape = false;     // guarded by g_mu
std::string g_systemVersion;  // guarded by g_mu; empty: from the environment

int profileIndexByName(const std::string& name) {
  const auto& all = UIScreen::profiles();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].name == name) return static_cast<int>(i);
  return -1;
}

int defaultProfileIndex() {
  const char* env = std::getenv("TOLLIVANE_SCREEN");
  int i = env ? profileIndexByName(env) : -1;
  // An unset or unknown name falls back to this entry. It has to stay in the table, because
  // profile() uses the result as an index.
  return i >= 0 ? i : profileIndexByName("iPhone6");
}

}  // namespace

const std::vector<UIScreenProfile>& UIScreen::profiles() {
  // Built on first use and constant afterwards, so references into it stay valid and reading it
  // needs no lock.
  static const std::vector<UIScreenProfile> all = {
      {"iPhone4", {640, 960}, 2, "iPhone", {20, 0, 0, 0}},
      {"iPhone5", {640, 1136}, 2, "iPhone", {20, 0, 0, 0}},
      {"iPhone6", {750, 1334}, 2, "iPhone", {20, 0, 0, 0}},
      {"iPhone6PlusZoomed", {1125, 2001}, 3, "iPhone", {20, 0, 0, 0}},
      {"iPhone6Plus", {1242, 2208}, 3, "iPhone", {20, 0, 0, 0}},
      {"iPhoneXR", {828, 1792}, 2, "iPhone", {44, 0, 34, 0}},
      {"iPhoneX", {1125, 2436}, 3, "iPhone", {44, 0, 34, 0}},
      {"iPhoneXSMax", {1242, 2688}, 3, "iPhone", {44, 0, 34, 0}},
      {"iPad", {1536, 2048}, 2, "iPad", {20, 0, 0, 0}},
      {"unknown", {1170, 2532}, 3, "iPhone", {47, 0, 34, 0}},
  };
  return all;
}

UIScreen& UIScreen::mainScreen() {
  static UIScreen screen;
  return screen;
}

bool UIScreen::setProfile(const std::string& name) {
  // Looked up before anything is stored, so an unknown name leaves the earlier choice in place.
  int i = profileIndexByName(name);
  if (i < 0) return false;
  std::lock_guard<std::mutex> lk(g_mu);
  g_profile = i;
  return true;
}

const UIScreenProfile& UIScreen::profile() {
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_profile < 0) g_profile = defaultProfileIndex();
  return profiles()[static_cast<size_t>(g_profile)];
}

void UIScreen::resetProfile() {
  std::lock_guard<std::mutex> lk(g_mu);
  g_profile = -1;
  g_landscape = false;
}

CGRect UIScreen::bounds() const {
  // Must come before the lock: profile() takes the same mutex, which is not recursive, and would
  // deadlock inside it.
  const auto& p = profile();
  std::lock_guard<std::mutex> lk(g_mu);
  // The 750x1334 profile at scale 2 gives 375x667 points upright and 667x375 here.
  if (g_landscape) return CGRectMake(0, 0, p.pixels.height / p.scale, p.pixels.width / p.scale);
  return CGRectMake(0, 0, p.pixels.width / p.scale, p.pixels.height / p.scale);
}

bool UIScreen::isInterfaceLandscape() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_landscape;
}

void UIScreen::setInterfaceLandscape(bool landscape) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_landscape = landscape;
}

UIDevice& UIDevice::currentDevice() {
  static UIDevice device;
  return device;
}

std::string UIDevice::systemVersion() const {
  std::lock_guard<std::mutex> lk(g_mu);
  if (!g_systemVersion.empty()) return g_systemVersion;
  const char* env = std::getenv("TOLLIVANE_SYSTEM_VERSION");
  // A variable that is set but empty counts as unset.
  return env && *env ? env : "14.0";
}

// Parsing stops at the first character that is not a digit, so "14.0" gives 14; a text without a
// leading number gives 0.
int UIDevice::systemMajorVersion() const { return std::atoi(systemVersion().c_str()); }

void UIDevice::setSystemVersion(const std::string& version) {
  std::lock_guard<std::mutex> lk(g_mu);
  // An empty version has the same effect as resetSystemVersion().
  g_systemVersion = version;
}

void UIDevice::resetSystemVersion() {
  std::lock_guard<std::mutex> lk(g_mu);
  g_systemVersion.clear();
}
