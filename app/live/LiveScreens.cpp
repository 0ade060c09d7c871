#include "app/live/LiveScreens.h"

#include "app/live/HVVideoViewController.h"
#include "app/shell/ShellUiPortImpl.h"

void registerLiveScreens(ShellUiPortImpl& ui) {
  ui.registerScreen("HVVideoViewController",
                    [](const Json::Value& params) { return std::make_shared<HVVideoViewController>(params); });
}
