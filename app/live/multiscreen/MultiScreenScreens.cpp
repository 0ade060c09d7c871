/*
 * Ties a class name to a factory that ignores its JSON argument and builds a new page per call.
 */
#include "app/live/multiscreen/MultiScreenScreens.h"

#include "app/live/multiscreen/DevicesListAddViewController.h"
#include "app/shell/ShellUiPortImpl.h"

void registerMultiScreens(ShellUiPortImpl& ui) {
  ui.registerScreen("DevicesListAddViewController",
                    [](const Json::Value&) { return std::make_shared<DevicesListAddViewController>(); });
}
