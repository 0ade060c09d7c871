// The application delegate over the real ports: the account facade, the device SDK facade, the UI kit and
// the platform's network facts. The program's entry registers it as the delegate class "AppDelegate".
#pragma once

#include <memory>

#include "app/shell/AppDelegate.h"
#include "app/shell/HVDefaultViewController.h"
#include "app/shell/ShellUiPortImpl.h"

// The splash screens' two advertising SDKs over the platform's stand-ins for them: the first loads its splash
// with the slot identifier, the second with the placement the splash hands it (the stand-in's own id when
// empty). The stand-ins' events ("loaded", "shown", "clicked", "closed", "pageClosed", "failed") reach the
// splash on the main thread; other events change nothing.
class ServicesSplashAdvertSdk : public SplashAdvertSdk {
 public:
  explicit ServicesSplashAdvertSdk(std::string firstSlotId, std::string secondPlacementId)
      : firstSlotId_(std::move(firstSlotId)), secondPlacementId_(std::move(secondPlacementId)) {}
  void startFirst(const std::shared_ptr<HVDefaultViewController>& splash) override;
  void startSecond(const std::shared_ptr<HVDefaultViewController>& splash, const std::string& placement) override;

 private:
  std::string firstSlotId_, secondPlacementId_;
};

struct ShellApplication {
  // The UI port, so the application can register its screens before the launch.
  std::shared_ptr<ShellUiPortImpl> ui;
  std::shared_ptr<AppDelegate> delegate;
};

// Builds the delegate over the real ports and hands the UI kit what it reaches through the application (the
// screen in front for toasts, the device SDK's channel disconnect for the shared back view); the splash
// screens get the advertising stand-ins.
ShellApplication makeShellApplication(ShellSettings settings = {});
