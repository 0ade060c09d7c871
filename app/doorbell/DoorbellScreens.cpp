#include "app/doorbell/DoorbellScreens.h"

#include "app/doorbell/BellRecordSoundViewController.h"
#include "app/doorbell/HVBellAlarmRecordListViewController.h"
#include "app/doorbell/HVBellPushAlarmViewController.h"
#include "app/doorbell/HVDoorbellViewController.h"
#include "app/shell/ShellUiPortImpl.h"

void registerDoorbellScreens(ShellUiPortImpl& ui) {
  ui.registerScreen("HVDoorbellViewController", [](const Json::Value& params) -> std::shared_ptr<UIViewController> {
    return HVDoorbellViewController::make(params);
  });
  ui.registerScreen("HVBellPushAlarmViewController",
                    [](const Json::Value& params) -> std::shared_ptr<UIViewController> {
                      return HVBellPushAlarmViewController::make(params);
                    });
}
