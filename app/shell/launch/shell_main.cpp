#include "app/shell/launch/shell_main.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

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
#include "app/shell/launch/setting_checks.h"
#include "app/video/MultiScreenKeys.h"
#include "app/web/WebServices.h"
#include "platform/base/process_end.h"
#include "platform/foundation/user_defaults.h"
#include "platform/host/host.h"

namespace {

const char kUsage[] =
    "usage: tollivane_shell [OPTION]...\n"
    "The application as a deployment runs it: its servers come from the servers settings file\n"
    "($TOLLIVANE_SERVERS, else Library/Preferences/servers.json in the sandbox; its keys: README, \"Servers of a\n"
    "deployment\"). A key the file leaves out keeps its default, and no default names a real host.\n"
    "\noptions:\n";

const char kEnvironment[] =
    "  --help                 print this and end\n"
    "\nenvironment:\n"
    "  TOLLIVANE_HOME=DIR         the sandbox (default ~/.local/share/tollivane)\n"
    "  TOLLIVANE_SERVERS=FILE     the servers settings file\n"
    "  TOLLIVANE_KEYS=DIR         where the key sealing the stored secrets is kept (default ~/.config/tollivane/keys)\n"
    "  TOLLIVANE_SECRET_SERVICE=off  keep the secrets out of the desktop's Secret Service\n"
    "  TOLLIVANE_RESOURCES=DIR    the bundle's resources\n"
    "  TOLLIVANE_LANGUAGE=LANG    the phone's language, as --language\n"
    "  TOLLIVANE_SCREEN=NAME      the phone's screen profile, as --profile\n"
    "  TOLLIVANE_AUDIO=null       play sound to the clocked null device instead of OpenAL\n"
    "  TZ=ZONE                    the phone's time zone (default the machine's)\n"
    "  SDL_VIDEODRIVER=NAME       the SDL video driver; without it, DISPLAY or WAYLAND_DISPLAY the run is headless\n";

}  // namespace

namespace launch {

int shellMain(int argc, char** argv, std::function<int()> drive) {
  // The options are read before anything touches the sandbox, so --help and a mistyped option cost nothing.
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto& a : args)
    if (a == "--help" || a == "-h") {
      std::fputs((kUsage + tv::hostOptionsHelp() + kEnvironment).c_str(), stdout);
      return 0;
    }
  tv::HostOptions options;
  std::string error;
  if (!tv::parseHostOptions(args, options, error)) {
    std::fprintf(stderr, "tollivane: %s (tollivane_shell --help lists the options)\n", error.c_str());
    return 2;
  }
  const std::vector<std::string> refused = launch::settingRefusals();
  for (const auto& line : refused) std::fprintf(stderr, "tollivane: %s\n", line.c_str());
  if (!refused.empty()) return 2;
  // From here to the end an ending signal is the run's to handle: one during the set-up ends the run at its start.
  tv::EndSignalCatch catching;
  ShellSettings settings;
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
  options.drive = std::move(drive);
  const int status = tv::runHost(options, "AppDelegate");
  // As the platform's application main ends: what the platform and the libraries keep for the process goes now.
  tv::runProcessEnd();
  return status;
}

}  // namespace launch
