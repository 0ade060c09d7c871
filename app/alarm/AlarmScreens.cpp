#include "app/alarm/AlarmScreens.h"

#include "app/alarm/HVAlarmTipView.h"
#include "app/alarm/HVAlarmVideoController.h"
#include "app/alarm/HVAlarmViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ShellUiPortImpl.h"
#include "app/video/QLKAllConnectViewController.h"

namespace {

// The promotional notice's action goes to the application delegate, which opens the notice's page; only a web
// page opens (a pushed address naming another scheme, a local file or another application, opens nothing).
class AdvertOpener : public QLKReadAlarmDelegate {
 public:
  void QLKADAlarmCallBack(const std::shared_ptr<HVADAlarmModel>& notice, long index) override {
    auto app = AppDelegate::shared();
    if (!app || !notice || !HVAlarmTipView::opensAsWebPage(notice->url)) return;
    app->QLKADAlarmCallBack(notice->dictionary(), int(index));
  }
};

// The shell's one tip view becomes the promotional notice view the first time a notice comes.
void showAdvertTip(const Json::Value& push) {
  auto app = AppDelegate::shared();
  if (!app) return;
  auto tip = std::dynamic_pointer_cast<HVAlarmTipView>(app->alarmTipView);
  if (!tip) {
    CGRect frame = app->alarmTipView ? app->alarmTipView->frame() : CGRectZero;
    if (app->window && frame.size.width <= 0) frame = app->window->bounds();
    tip = std::make_shared<HVAlarmTipView>(frame);
    tip->setHidden(true);
    if (app->alarmTipView) app->alarmTipView->removeFromSuperview();
    app->alarmTipView = tip;
  }
  static const auto opener = std::make_shared<AdvertOpener>();  // lives as long as the application
  tip->qlkReadAlarmDelegate = opener;
  tip->initCurrentAlarmOrADView(push);
}

}  // namespace

void registerAlarmScreens(ShellUiPortImpl& ui) {
  ui.setAdvertTip(showAdvertTip);
  // The list's one connection is the multi-screen manager's single tile on local channel 1.
  HVAlarmViewController::deviceConnector() = [](const std::shared_ptr<DeviceInfoModel>& device) {
    auto manager = QLKAllConnectViewController::shareAllVideoManageVC();
    manager->deviceModel = device;
    manager->setCloudSDKInit();
  };
  HVAlarmVideoController::deviceConnector() = [](const std::shared_ptr<DeviceInfoModel>& device) {
    auto manager = QLKAllConnectViewController::shareAllVideoManageVC();
    manager->deviceModel = device;
    manager->setCloudSDKInit();
    return manager->videosArray.empty() ? nullptr : manager->videosArray.front();
  };
  HVAlarmViewController::firstTile() = [] {
    auto manager = QLKAllConnectViewController::shareAllVideoManageVC();
    return manager->videosArray.empty() ? nullptr : manager->videosArray.front();
  };
  ui.registerScreen(
      "HVAlarmVideoController",
      [](const Json::Value& params, const ShellUiPort::ScreenObjects& o) -> std::shared_ptr<UIViewController> {
        auto vc = HVAlarmVideoController::make(params);
        // The cat-eye album hands its channel's tile over ("showView"); the other openers hand none,
        // and the page takes the tile of its channel.
        if (o.count("showView")) {
          vc->showView = screenObject<std::shared_ptr<HVVideoView>>(o, "showView");
        } else if (!vc->weChatVideo) {
          if (auto manager = QLKAllConnectViewController::shareAllVideoManageVC();
              vc->selectLocalChannel <= int(manager->videosArray.size()))
            vc->showView = manager->videosArray[size_t(vc->selectLocalChannel - 1)];
        }
        return vc;
      });
  ui.registerScreen("HVAlarmViewController", [](const Json::Value& params) -> std::shared_ptr<UIViewController> {
    auto vc = HVAlarmViewController::make(params);
    // Every opener makes the list the application's alarm list in front.
    if (auto app = AppDelegate::shared()) app->xVc = vc;
    return vc;
  });
}
