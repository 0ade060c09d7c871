#include "app/screens/Screens.h"

#include "app/account/AccountScreens.h"
#include "app/account/AccountServices.h"
#include "app/adddevice/code/AddDeviceScreens.h"
#include "app/adddevice/wifi/WifiScreens.h"
#include "app/alarm/AlarmScreens.h"
#include "app/alarm/zones/ZonesScreens.h"
#include "app/album/AlbumScreens.h"
#include "app/cateye/CatEyeScreens.h"
#include "app/cloud/CloudScreens.h"
#include "app/devsettings/DevSettingsScreens.h"
#include "app/devsettings/alarm/AlarmSettingsScreens.h"
#include "app/devsettings/system/DevSystemScreens.h"
#include "app/doorbell/DoorbellScreens.h"
#include "app/doorbell/k7/K7Screens.h"
#include "app/doorbell/settings/BellSettingsScreens.h"
#include "app/gateway/GatewayScreens.h"
#include "app/gateway/legacy/LegacyGatewayScreens.h"
#include "app/home/HomeScreens.h"
#include "app/live/LiveScreens.h"
#include "app/live/multiscreen/MultiScreenScreens.h"
#include "app/playback/PlaybackScreens.h"
#include "app/playback/connect/ConnectPlaybackScreens.h"
#include "app/shell/ShellUiPortImpl.h"
#include "app/web/WebScreens.h"
#include "app/web/WebServices.h"

namespace {

// What the hand-overs between features held before registerScreens set them (unregisterScreens puts it back).
struct HandOvers {
  bool saved = false;
  decltype(web::Services::cloudDeviceModel) cloudDeviceModel;
  decltype(web::Services::setGetVideomember) setGetVideomember;
  decltype(web::Services::accountSettings) accountSettings;
};
HandOvers& before() {
  static HandOvers h;
  return h;
}

}  // namespace

// Each feature folder adds its registration here, one call per folder.
void registerScreens(ShellUiPortImpl& ui) {
  registerAccountScreens(ui);
  registerHomeScreens(ui);
  registerAlarmScreens(ui);
  registerDoorbellScreens(ui);
  registerBellSettingsScreens(ui);
  registerMultiScreens(ui);
  registerPlaybackScreens(ui);
  registerConnectPlaybackScreens(ui);
  registerDevSettingsScreens(ui);
  registerAlarmSettingsScreens(ui);
  registerDevSystemScreens(ui);
  registerLiveScreens(ui);
  registerWifiScreens(ui);
  registerAlbumScreens(ui);
  registerAddDeviceScreens(ui);
  registerCatEyeScreens(ui);
  registerZonesScreens(ui);
  registerGatewayScreens(ui);
  registerCloudScreens(ui);
  registerK7Screens(ui);
  registerWebScreens(ui);
  registerLegacyGatewayScreens(ui);
  // The purchase page lands the user on the device's cloud centre with the card of the purchase; the cloud pages
  // it rebuilds the stack around are another feature's, so it reaches them through these two.
  auto& purchase = web::Services::shared();
  if (!before().saved)
    before() = {true, purchase.cloudDeviceModel, purchase.setGetVideomember, purchase.accountSettings};
  purchase.cloudDeviceModel = cloud::offerDeviceModel;
  purchase.setGetVideomember = cloud::setCentreGetVideomember;
  // The web pages (the about page's privacy link and log viewer codes, the storefront's pages) read the account
  // screens' settings.
  purchase.accountSettings = [] {
    const auto& a = acc::Services::shared();
    return web::Services::AccountSettings{a.privacyHost, a.logViewerCodes, a.ownPageHost, a.storefrontClientId,
                                          a.storefrontClientSecret};
  };
}

void unregisterScreens() {
  if (!before().saved) return;
  auto& purchase = web::Services::shared();
  purchase.cloudDeviceModel = before().cloudDeviceModel;
  purchase.setGetVideomember = before().setGetVideomember;
  purchase.accountSettings = before().accountSettings;
  before() = HandOvers();
}
