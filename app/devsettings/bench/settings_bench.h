// What the settings pages' bench programs share: the window and navigation stack a page is shown in, showing a
// page until its first frame, and going back to the stack's first page.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "app/devices/DeviceInfoModel.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/shell/DEMONavigationController.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/bench_pictures.h"

namespace settingsbench {

inline std::shared_ptr<UIWindow> window;
inline std::shared_ptr<DEMONavigationController> nav;

// The bench pictures found and a fresh sandbox made from the template `folder` (rewritten in place) for the
// application's home; false when either fails.
inline bool openSandbox(char* folder) {
  if (!tk::useBenchBundle() || !mkdtemp(folder)) return false;
  setenv("TOLLIVANE_HOME", folder, 1);
  return true;
}

// The camera the pages are shown for: "AB100001".
inline std::shared_ptr<DeviceInfoModel> benchCamera() {
  auto m = std::make_shared<DeviceInfoModel>();
  m->deviceGuid = "AB100001";
  return m;
}

// The phone's screen and main loop, `device` standing in for the device libraries, and the window with its stack
// shown.
inline void openStage(const std::shared_ptr<DevSettingsSdk>& device) {
  UIScreen::setProfile("iPhone6");
  tv::RunLoop::main().bindToCurrentThread();
  DevSettingsSdk::install(device);
  window = std::make_shared<UIWindow>();
  window->makeKeyAndVisible();
  nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
  window->setRootViewController(nav);
  tv::RunLoop::main().runUntilIdle();
}

// The stack, the window and the device go, and the run's sandbox `folder` with them.
inline void closeStage(const char* folder) {
  nav.reset();
  window.reset();
  DevSettingsSdk::install(nullptr);
  std::filesystem::remove_all(folder);
}

// `vc` pushed, its work done and the window rendered.
inline void showAndRender(const std::shared_ptr<UIViewController>& vc) {
  nav->pushViewController(vc, false);
  tv::RunLoop::main().runUntilIdle();
  tv::renderView(window);
}

inline void popAll() {
  nav->popToRootViewControllerAnimated(false);
  tv::RunLoop::main().runUntilIdle();
}

}  // namespace settingsbench
