#include "app/adddevice/wifi/QLKSmartRouteHelper.h"

#include "app/adddevice/wifi/signals/smart_connection.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"

QLKSmartRouteHelper& QLKSmartRouteHelper::shareSmartRouteHelp() {
  static QLKSmartRouteHelper helper;  // made once, under the language's own lock
  return helper;
}

bool QLKSmartRouteHelper::hasContext() {
  std::lock_guard lock(mu_);
  return context_ != nullptr;
}

int QLKSmartRouteHelper::initSmartConnection(int a, int b) {
  std::lock_guard lock(mu_);
  if (context_) {
    SmartConnection_Stop(context_);
    SmartConnection_Free(context_);
    context_ = nullptr;
  }
  const uint8_t target[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const int methods = (a ? 1 : 0) | (b ? 2 : 0);
  context_ = SmartConnection_Create(nullptr, 0, target, methods);
  return context_ ? 0 : -1;
}

int QLKSmartRouteHelper::startSmartConnection(const std::string& ssid, const std::string& password,
                                              const std::string& custom, int8_t authMode) {
  {
    std::lock_guard lock(mu_);
    if (!context_) return -1;
    const uint8_t mode = uint8_t(authMode);
    SmartConnection_SetElement(context_, SMART_ELEMENT_AUTH_MODE, &mode, 1);
    SmartConnection_SetElement(context_, SMART_ELEMENT_SSID, reinterpret_cast<const uint8_t*>(ssid.data()),
                               int(ssid.size()));
    SmartConnection_SetElement(context_, SMART_ELEMENT_PASSWORD, reinterpret_cast<const uint8_t*>(password.data()),
                               int(password.size()));
    SmartConnection_SetElement(context_, SMART_ELEMENT_CUSTOM, reinterpret_cast<const uint8_t*>(custom.data()),
                               int(custom.size()));
    // A second start on a running context would leave a sender that stop can no longer reach.
    if (!context_->thread.joinable()) SmartConnection_Start(context_);
  }
  showDebugHud("开始智连路由");
  return 0;
}

int QLKSmartRouteHelper::stopSmartConnection() {
  {
    std::lock_guard lock(mu_);
    if (!context_) return 0;
    SmartConnection_Stop(context_);
    SmartConnection_Free(context_);
    context_ = nullptr;
  }
  showDebugHud("停止智连路由");
  return 0;
}

void QLKSmartRouteHelper::showDebugHud(const std::string& text) {
  if (!NSUserDefaults::standardUserDefaults().boolForKey("logDebug")) return;
  dispatch_async(dispatch_get_main_queue(), [text] { ProgressHUD::showSuccess(text); });
}
