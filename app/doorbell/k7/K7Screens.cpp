/*
 * Registers the K7 call screen under its class name, so the shell can build it from params.
 */
#include "app/doorbell/k7/K7Screens.h"

#include "app/doorbell/k7/HVIPCK7ViewController.h"
#include "app/shell/ShellUiPortImpl.h"

void registerK7Screens(ShellUiPortImpl& ui) {
  ui.registerScreen("HVIPCK7ViewController", [](const Json::Value& params) -> std::shared_ptr<UIViewController> {
    return HVIPCK7ViewController::make(params);
  });
}
