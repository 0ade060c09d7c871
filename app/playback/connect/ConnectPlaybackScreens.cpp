/*
 * Hooks three pages into the shell: each gets a factory that the UI port can call with JSON
 * parameters, and the playback page also gets the connector it uses to reach a device.
 */
#include "app/playback/connect/ConnectPlaybackScreens.h"

#include "app/playback/connect/AVPlayerMedieViewController.h"
#include "app/playback/connect/HVIPCPlayBackViewController.h"
#include "app/playback/connect/HVIPCPlayListControllerViewController.h"
#include "app/playback/connect/QLKHLSPlayerViewController.h"
#include "app/shell/ShellUiPortImpl.h"
#include "app/video/QLKAllConnectViewController.h"

void registerConnectPlaybackScreens(ShellUiPortImpl& ui) {
  // A page opened from home connects through the multi-screen manager's single tile on local channel 1.
  HVIPCPlayBackViewController::deviceConnector() = [](const std::shared_ptr<DeviceInfoModel>& device) {
    // The manager is shared, so the device set here replaces the one it held; it is set first so
    // that setCloudSDKInit() runs with the new device in place.
    auto manager = QLKAllConnectViewController::shareAllVideoManageVC();
    manager->deviceModel = device;
    manager->setCloudSDKInit();
  };
  // The factory captures nothing: each call builds its page from the parameters passed in.
  ui.registerScreen("HVIPCPlayBackViewController", [](const Json::Value& params) -> std::shared_ptr<UIViewController> {
    return HVIPCPlayBackViewController::make(params);
  });
  ui.registerScreen("AVPlayerMedieViewController", [](const Json::Value& params) -> std::shared_ptr<UIViewController> {
    return AVPlayerMedieViewController::make(params);
  });
  ui.registerScreen("QLKHLSPlayerViewController", [](const Json::Value& params) -> std::shared_ptr<UIViewController> {
    return QLKHLSPlayerViewController::make(params);
  });
}
