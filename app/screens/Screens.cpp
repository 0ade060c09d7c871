#include "app/screens/Screens.h"

#include "app/account/AccountScreens.h"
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
  purchase.cloudDeviceModel = cloud::offerDeviceModel;
  purchase.setGetVideomember = cloud::setCentreGetVideomember;
}
