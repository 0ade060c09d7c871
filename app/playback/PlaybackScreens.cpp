#include "app/playback/PlaybackScreens.h"

#include "app/playback/HVPlayBackViewController.h"
#include "app/shell/ShellUiPortImpl.h"
#include "app/video/QLKAllConnectViewController.h"

void registerPlaybackScreens(ShellUiPortImpl& ui) {
  // A page opened from home connects through the multi-screen manager's single tile on local channel 1.
  HVPlayBackViewController::deviceConnector() = [](const std::shared_ptr<DeviceInfoModel>& device) {
    auto manager = QLKAllConnectViewController::shareAllVideoManageVC();
    manager->deviceModel = device;
    manager->setCloudSDKInit();
  };
  ui.registerScreen("HVPlayBackViewController", [](const Json::Value& params) -> std::shared_ptr<UIViewController> {
    return HVPlayBackViewController::make(params);
  });
}
