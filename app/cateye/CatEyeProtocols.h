// The protocols through which cat-eye views ask their page to act (leave the device's screens after an operation,
// upgrade the firmware), and through which a page asks the settings hub beneath it for its channel again.
#pragma once

#include <functional>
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

// The settings hub of a cat-eye, as a page of its rows sees it. A ring's or a call's page answered over that page
// connects its own device on channel 1 and closes it at the hang-up, so a page that follows a firmware upgrade
// has the hub connect the cat-eye again beneath it.
class CatEyeChannelKeeper {
 public:
  virtual ~CatEyeChannelKeeper() = default;
  // Connects the cat-eye again without the connecting indicator and without leaving the page in front; `ready`
  // runs on the main thread once the cat-eye takes questions again (its parameters have come). False when the
  // hub has no connection of its own to make.
  virtual bool connectAgainBeneath(std::function<void()> ready) = 0;
};
