/*
 * Tells the shell how to build each page of this folder from a name and JSON parameters. Each
 * registered function makes a fresh controller, fills in its device record and channel from the
 * parameters and returns it, leaving the showing to the shell. Three pages share one template; the
 * two accessory pages have their own functions because they keep the channel in another field.
 */
#include "app/alarm/zones/ZonesScreens.h"

#include <type_traits>

#include "app/alarm/zones/HVSecondAlarmLineViewController.h"
#include "app/alarm/zones/HVSecondAlarmRecordListVController.h"
#include "app/alarm/zones/HVSecondAlarmShapeViewController.h"
#include "app/alarm/zones/HVTurnThirdAlarmViewController.h"
#include "app/alarm/zones/ZonesCommon.h"
#include "app/shell/ShellUiPortImpl.h"

namespace {

// Works for a Screen that has deviceModel and selectChannel; the success block is compiled in only
// for those derived from SecondRegionSuccessBlockTaker.
template <class Screen>
void registerRegionScreen(ShellUiPortImpl& ui, const char* name) {
  ui.registerScreen(
      name, [](const Json::Value& p, const ShellUiPort::ScreenObjects& o) -> std::shared_ptr<UIViewController> {
        auto vc = std::make_shared<Screen>();
        vc->deviceModel = zones::recordFromParams(p);
        // selectChannel is preferred, then selectLocalChannel, then 1: parameters with only
        // selectLocalChannel 3 open channel 3.
        vc->selectChannel = zones::intParam(p, "selectChannel", zones::intParam(p, "selectLocalChannel", 1));
        // The opener's block that keeps the regions the screen saves.
        if constexpr (std::is_base_of_v<SecondRegionSuccessBlockTaker, Screen>) {
          if (auto block = screenObject<SecondRegionSuccessBlockTaker::SuccessBlock>(o, "setSuccessBlock"))
            vc->takeSuccessBlock(std::move(block));
        }
        return vc;
      });
}

}  // namespace

void registerZonesScreens(ShellUiPortImpl& ui) {
  registerRegionScreen<HVSecondAlarmLineViewController>(ui, "HVSecondAlarmLineViewController");
  registerRegionScreen<HVSecondAlarmShapeViewController>(ui, "HVSecondAlarmShapeViewController");
  registerRegionScreen<HVSecondAlarmRecordListVController>(ui, "HVSecondAlarmRecordListVController");
  ui.registerScreen("HVThirdAlarmViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVThirdAlarmViewController>();
    vc->deviceModel = zones::recordFromParams(p);
    vc->selectLocalChannel = zones::intParam(p, "selectLocalChannel", 1);
    return vc;
  });
  ui.registerScreen("HVTurnThirdAlarmViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVTurnThirdAlarmViewController>();
    vc->deviceModel = zones::recordFromParams(p);
    vc->selectLocalChannel = zones::intParam(p, "selectLocalChannel", 1);
    // Without the parameter the page works with no connection, since the fallback is 0.
    vc->needConnectDev = zones::intParam(p, "needConnectDev", 0) != 0;
    return vc;
  });
}
