// UIScreen and UIDevice. The screen is one of a fixed set of named profiles (pixel mode, scale, model,
// safe-area insets), chosen by $TOLLIVANE_SCREEN or pinned with setProfile; "iPhone6" (750x1334 pixels at
// scale 2) is the default. The system version is a setting too ($TOLLIVANE_SYSTEM_VERSION, default "14.0").
#pragma once

#include <string>
#include <vector>

#include "platform/uikit/geometry.h"

struct UIScreenProfile {
  std::string name;
  CGSize pixels;          // currentMode.size
  double scale = 2;       // pixels per point
  std::string model;      // UIDevice model: "iPhone" or "iPad"
  UIEdgeInsets safeArea;  // of a portrait window, from iOS 11 on
};

class UIScreenMode {
 public:
  CGSize size;
};

class UIScreen {
 public:
  static UIScreen& mainScreen();

  // The profiles the screens tell apart; the last one has a pixel mode no screen code knows.
  static const std::vector<UIScreenProfile>& profiles();
  // Pins the profile by name; returns false (and changes nothing) for an unknown name.
  static bool setProfile(const std::string& name);
  static const UIScreenProfile& profile();
  // Back to the environment's choice.
  static void resetProfile();

  // The screen in points, width and height swapped while the interface is landscape.
  CGRect bounds() const;
  static bool isInterfaceLandscape();
  static void setInterfaceLandscape(bool landscape);
  double scale() const { return profile().scale; }
  double nativeScale() const { return scale(); }
  UIScreenMode currentMode() const { return UIScreenMode{profile().pixels}; }
};

class UIDevice {
 public:
  static UIDevice& currentDevice();

  std::string model() const { return UIScreen::profile().model; }
  std::string localizedModel() const { return model(); }
  std::string systemName() const { return "iOS"; }
  std::string systemVersion() const;
  // The major number of systemVersion (the screens branch on 6, 7, 8, 11 and 14).
  int systemMajorVersion() const;
  static void setSystemVersion(const std::string& version);
  static void resetSystemVersion();

  // The way the device is held (UIDeviceOrientation values); setOrientation is the forced setter the
  // screens use ("orientation" by key): it posts the change and turns the interface where the screen on top
  // allows it.
  long orientation() const;
  void setOrientation(long orientation);
  // Device-orientation notifications, counted as the platform counts them: each begin needs its end. The
  // application holds one from its start (its own rotation runs on them). While none is held, the device's
  // turns are neither posted nor followed by the interface.
  void beginGeneratingDeviceOrientationNotifications();
  // Below zero stays at zero.
  void endGeneratingDeviceOrientationNotifications();
  bool isGeneratingDeviceOrientationNotifications() const;
  // The motion sensor reporting the phone turned (the host, or a test holding the phone): as setOrientation
  // while notifications are generated, dropped while they are not.
  void deviceDidTurn(long orientation);
  // The way the motion sensor last reported the phone held; unknown (0) after a screen forced a way with
  // setOrientation or the interface was turned by itself (UIApplication::rotateInterfaceTo), until the phone turns.
  long heldOrientation() const;
  // The battery, as the device reports it (the host reads the machine's own, a test sets it): the level from
  // 0 to 1 and the state, both unknown (-1, UIDeviceBatteryStateUnknown) while monitoring is off. Changes are
  // posted (UIDeviceBatteryLevelDidChangeNotification, UIDeviceBatteryStateDidChangeNotification) only while
  // monitoring is on.
  bool isBatteryMonitoringEnabled() const;
  void setBatteryMonitoringEnabled(bool enabled);
  float batteryLevel() const;
  long batteryState() const;
  // The battery reporting a new level (clamped to 0..1; negative: unknown) and state.
  void batteryDidChange(float level, long state);
  // identifierForVendor: a stable id for this installation ($TOLLIVANE_VENDOR_ID, else a fixed test value).
  std::string identifierForVendor() const;
  std::string name() const { return "Tollivane"; }
};
