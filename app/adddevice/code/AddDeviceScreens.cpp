#include "app/adddevice/code/AddDeviceScreens.h"

#include "app/adddevice/code/HVAddDeviceByIDViewController.h"
#include "app/adddevice/code/HVAddDeviceConnectFailedInfoViewController.h"
#include "app/adddevice/code/HVAddDeviceQRCoderViewController.h"
#include "app/adddevice/code/HVAddDeviceSettingViewController.h"
#include "app/adddevice/code/HVAddDeviceTestNetWorkViewController.h"
#include "app/adddevice/code/HVCameraQRViewController.h"
#include "app/adddevice/code/HVInputDeviceGuidViewController.h"
#include "app/adddevice/code/HVSerchDeviceViewController.h"
#include "app/shell/ShellUiPortImpl.h"

void registerAddDeviceScreens(ShellUiPortImpl& ui) {
  ui.registerScreen("HVAddDeviceQRCoderViewController",
                    [](const Json::Value& params) -> std::shared_ptr<UIViewController> {
                      return HVAddDeviceQRCoderViewController::make(params);
                    });
  ui.registerScreen("HVSerchDeviceViewController", [](const Json::Value& params) -> std::shared_ptr<UIViewController> {
    return HVSerchDeviceViewController::make(params);
  });
  ui.registerScreen("HVAddDeviceSettingViewController",
                    [](const Json::Value& params) -> std::shared_ptr<UIViewController> {
                      return HVAddDeviceSettingViewController::make(params);
                    });
  ui.registerScreen("HVInputDeviceGuidViewController", [](const Json::Value&) -> std::shared_ptr<UIViewController> {
    return HVInputDeviceGuidViewController::make();
  });
  ui.registerScreen("HVAddDeviceByIDViewController",
                    [](const Json::Value& params) -> std::shared_ptr<UIViewController> {
                      return HVAddDeviceByIDViewController::make(params);
                    });
  ui.registerScreen("HVCameraQRViewController", [](const Json::Value& params) -> std::shared_ptr<UIViewController> {
    return HVCameraQRViewController::make(params);
  });
  ui.registerScreen("HVAddDeviceConnectFailedInfoViewController",
                    [](const Json::Value& params) -> std::shared_ptr<UIViewController> {
                      return HVAddDeviceConnectFailedInfoViewController::make(params);
                    });
  ui.registerScreen("HVAddDeviceTestNetWorkViewController",
                    [](const Json::Value&) -> std::shared_ptr<UIViewController> {
                      return HVAddDeviceTestNetWorkViewController::make();
                    });
}
