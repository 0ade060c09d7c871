// The application's entry: the platform's application loop with the delegate class "AppDelegate", built over
// the real ports (account facade, device SDK facade, UI kit), its servers taken from the servers settings file.
// `tollivane_shell --headless --seconds 3 --screenshot first.png` starts it without a window.
#include <cstdio>

#include "QLKPlayerSDK/CCloudSvr.h"
#include "app/account/AccountServices.h"
#include "app/adddevice/code/AddDeviceCode.h"
#include "app/adddevice/wifi/signals/signal_keys.h"
#include "app/alarm/zones/ThirdAlarmPort.h"
#include "app/cateye/storage/face/CatFaceRequests.h"
#include "app/cloud/CloudSettings.h"
#include "app/gateway/GatewayScreens.h"
#include "app/gateway/client/GatewaySettings.h"
#include "app/screens/Screens.h"
#include "app/shell/ShellApplication.h"
#include "app/shell/launch/server_settings.h"
#include "app/video/MultiScreenKeys.h"
#include "app/web/WebServices.h"
#include "platform/foundation/user_defaults.h"
#include "platform/host/host.h"

int main(int argc, char** argv) {
  ShellSettings settings;
  std::string error;
  if (!launch::applyServerSettingsFile(launch::serverSettingsPath(), settings, error)) {
    std::fprintf(stderr, "tollivane: %s\n", error.c_str());
    return 2;
  }
  if (!acc::applySettingsFile(launch::serverSettingsPath(), error) ||
      !addcode::applySettingsFile(launch::serverSettingsPath(), error) ||
      !wifisig::applySettingsFile(launch::serverSettingsPath(), error) ||
      !cateye::applySettingsFile(launch::serverSettingsPath(), error) ||
      !gateway::applySettingsFile(launch::serverSettingsPath(), error) ||
      !cloud::applySettingsFile(launch::serverSettingsPath(), error) ||
      !web::applySettingsFile(launch::serverSettingsPath(), error) ||
      !gwclient::applySettingsFile(launch::serverSettingsPath(), error) ||
      !zones::applySettingsFile(launch::serverSettingsPath(), error)) {
    std::fprintf(stderr, "tollivane: %s\n", error.c_str());
    return 2;
  }
  // The live page and the player adapter reach a device on its own hotspot where the Wi-Fi pages do.
  const wifisig::SignalKeys hotspot = wifisig::signalKeys();
  multiscreen::setAccessPoint({hotspot.hotspotHost, std::to_string(hotspot.hotspotPort)});
  CCloudSvr::setAccessPoint(hotspot.hotspotHost, hotspot.hotspotPort);
  // The web services carry passwords and session ids: the shipped application speaks HTTPS to them unless the
  // user settings say otherwise (the simulated world of the demo speaks plain HTTP on loopback).
  Json::Value secure(Json::objectValue);
  secure["webServiceHTTPS"] = true;
  NSUserDefaults::standardUserDefaults().registerDefaults(secure);
  tv::registerApplicationDelegateClass("AppDelegate", [settings] {
    ShellApplication app = makeShellApplication(settings);
    registerScreens(*app.ui);
    return app.delegate;
  });
  return UIApplicationMain(argc, argv, "AppDelegate");
}
