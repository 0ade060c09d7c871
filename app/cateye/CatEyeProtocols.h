// The two protocols through which cat-eye views ask their page to act: leave the device's screens after an
// operation, and upgrade the firmware.
#pragma once

#include <string>

class gotoRootViewDelegate {
 public:
  virtual ~gotoRootViewDelegate() = default;
  // The operation code just sent (-1 after a firmware upgrade).
  virtual void gotoRootView(int code) { (void)code; }
};

class UpdateDelegate {
 public:
  virtual ~UpdateDelegate() = default;
  // Upgrades the cat-eye's firmware to this version.
  virtual void update(const std::string& version) { (void)version; }
};
