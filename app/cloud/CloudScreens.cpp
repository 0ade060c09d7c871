#include "app/cloud/CloudScreens.h"

#include "app/cloud/CloudCommon.h"
#include "app/cloud/HVAddDevCloudViewController.h"
#include "app/cloud/HVCloudAlertView.h"
#include "app/cloud/HVCloudCenterViewController.h"
#include "app/cloud/HVCloudMissionViewController.h"
#include "app/cloud/HVCloudOpenViewController.h"
#include "app/cloud/HVCloudStorageMangerViewController.h"
#include "app/cloud/HVLegalRightViewController.h"
#include "app/cloud/HVStoreViewController.h"
#include "app/shell/ShellUiPortImpl.h"

void registerCloudScreens(ShellUiPortImpl& ui) {
  using Params = const Json::Value&;
  using Screen = std::shared_ptr<UIViewController>;
  ui.registerScreen("HVCloudCenterViewController",
                    [](Params p) -> Screen { return HVCloudCenterViewController::make(p); });
  ui.registerScreen("HVCloudOpenViewController", [](Params p) -> Screen { return HVCloudOpenViewController::make(p); });
  ui.registerScreen("HVAddDevCloudViewController",
                    [](Params p) -> Screen { return HVAddDevCloudViewController::make(p); });
  ui.registerScreen("HVCloudStorageMangerViewController",
                    [](Params p) -> Screen { return HVCloudStorageMangerViewController::make(p); });
  // The explanation of the free-days mission; its start button runs the opener's "startBlock".
  ui.registerScreen("HVCloudMissionViewController", [](Params, const ShellUiPort::ScreenObjects& o) -> Screen {
    auto vc = std::make_shared<HVCloudMissionViewController>();
    if (auto start = screenObject<std::function<void()>>(o, "startBlock")) vc->setStartBlock(std::move(start));
    return vc;
  });
  ui.registerScreen("HVLegalRightViewController",
                    [](Params) -> Screen { return std::make_shared<HVLegalRightViewController>(); });
  ui.registerScreen("HVLeageRuleViewController",
                    [](Params) -> Screen { return std::make_shared<HVLeageRuleViewController>(); });
  ui.registerScreen("HVStoreViewController", [](Params p) -> Screen {
    auto store = HVStoreViewController::shareStoreVC();
    store->setIndexUrl(cloud::textParam(p, "indexUrl"));
    store->setWebRequest(cloud::textParam(p, "link"));
    store->setType(cloud::intOf(cloud::member(p, "type"), 0));
    return store;
  });
  HVCloudAlertView::registerInterfaceFile();
}

namespace cloud {

Json::Value offerDeviceModel(const std::shared_ptr<UIViewController>& page) {
  auto offer = std::dynamic_pointer_cast<HVCloudOpenViewController>(page);
  return offer && offer->deviceModel ? offer->deviceModel->dictionary() : Json::Value();
}

void setCentreGetVideomember(const std::shared_ptr<UIViewController>& page, bool on) {
  if (auto centre = std::dynamic_pointer_cast<HVCloudCenterViewController>(page)) centre->getVideomember = on;
}

}  // namespace cloud
