#include "app/adddevice/wifi/WifiScreens.h"

#include "app/adddevice/wifi/HVADDDeviceCreateQRCodeViewController.h"
#include "app/adddevice/wifi/HVAddDeviceCheckWiFiViewController.h"
#include "app/adddevice/wifi/HVAddDeviceConnectAgainViewController.h"
#include "app/adddevice/wifi/HVAddDeviceConnectWiFiViewController.h"
#include "app/adddevice/wifi/HVAddDeviceNetSettingViewController.h"
#include "app/adddevice/wifi/HVAddDeviceSendSoundWaveAgainViewController.h"
#include "app/adddevice/wifi/HVAddDeviceSendSoundWaveViewController.h"
#include "app/adddevice/wifi/HVAddDeviceSwitchAPWiFiViewController.h"
#include "app/adddevice/wifi/HVKeyConfigConnectAgainViewController.h"
#include "app/adddevice/wifi/HVKeyConfigConnectWiFiViewController.h"
#include "app/adddevice/wifi/HVKeyConfigNetSettingViewController.h"
#include "app/adddevice/wifi/SoundWaveGuidedPages.h"
#include "app/shell/ShellUiPortImpl.h"

void registerWifiScreens(ShellUiPortImpl& ui) {
  ui.registerScreen("HVCameraSettingViewController",
                    [](const Json::Value& p) { return HVCameraSettingViewController::make(p); });
  ui.registerScreen("HVInputWifiPwdViewController",
                    [](const Json::Value& p) { return HVInputWifiPwdViewController::make(p); });
  ui.registerScreen("HVSendSoundWaveViewController",
                    [](const Json::Value& p) { return HVSendSoundWaveViewController::make(p); });
  ui.registerScreen("HVAddDeviceCheckWiFiViewController",
                    [](const Json::Value& p) { return HVAddDeviceCheckWiFiViewController::make(p); });
  ui.registerScreen("HVAddDeviceConnectAgainViewController",
                    [](const Json::Value& p) { return HVAddDeviceConnectAgainViewController::make(p); });
  ui.registerScreen("HVAddDeviceSendSoundWaveAgainViewController",
                    [](const Json::Value& p) { return HVAddDeviceSendSoundWaveAgainViewController::make(p); });
  ui.registerScreen("HVAddDeviceSwitchAPWiFiViewController",
                    [](const Json::Value& p) { return HVAddDeviceSwitchAPWiFiViewController::make(p); });
  ui.registerScreen("HVADDDeviceCreateQRCodeViewController",
                    [](const Json::Value& p) { return HVADDDeviceCreateQRCodeViewController::make(p); });
  ui.registerScreen("HVAddDeviceNetSettingViewController",
                    [](const Json::Value& p) { return HVAddDeviceNetSettingViewController::make(p); });
  ui.registerScreen("HVAddDeviceSendSoundWaveViewController",
                    [](const Json::Value& p) { return HVAddDeviceSendSoundWaveViewController::make(p); });
  ui.registerScreen("HVAddDeviceConnectWiFiViewController",
                    [](const Json::Value& p) { return HVAddDeviceConnectWiFiViewController::make(p); });
  ui.registerScreen("HVKeyConfigNetSettingViewController",
                    [](const Json::Value& p) { return HVKeyConfigNetSettingViewController::make(p); });
  ui.registerScreen("HVKeyConfigConnectWiFiViewController",
                    [](const Json::Value& p) { return HVKeyConfigConnectWiFiViewController::make(p); });
  ui.registerScreen("HVKeyConfigConnectAgainViewController",
                    [](const Json::Value& p) { return HVKeyConfigConnectAgainViewController::make(p); });
}
