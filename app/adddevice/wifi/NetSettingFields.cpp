#include "app/adddevice/wifi/NetSettingFields.h"

#include "app/adddevice/wifi/WifiLayout.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/uikit/font.h"

namespace wifi {

std::shared_ptr<UITextField> netSettingField(CGRect frame, const std::string& placeholderKey, const char* identifier,
                                             const std::shared_ptr<UITextFieldDelegate>& page) {
  auto field = std::make_shared<UITextField>(frame);
  field->placeholder = T(placeholderKey);
  field->font = UIFont::systemFontOfSize(15);
  field->textColor = rgb(50, 54, 58);
  field->setAccessibilityIdentifier(identifier);
  field->delegate = page;
  return field;
}

bool takeChosenNetwork(const std::string& name, const NetSettingControls& c) {
  c.name->setText(name);
  if (c.showList) c.showList->setSelected(false);
  if (c.changeWifi) c.changeWifi->setSelected(false);
  if (c.list) c.list->setHidden(true);
  c.password->setText(rememberedPassword(name));
  if (endsWith(name, "5G") || beginsWith(name, "IPC-")) return false;
  c.password->setEnabled(true);
  if (name.empty() || c.password->text().empty()) return false;
  c.next->setEnabled(true);
  return true;
}

bool settleNetWarning(bool& isAgainLink, int addDeviceType, bool oldApProcess, UITextField& password, UIView& warning,
                      UIButton& next) {
  if (isAgainLink) {
    password.setText("");
    isAgainLink = false;
  }
  if (addDeviceType == 0 && !oldApProcess) warning.setHidden(true);
  const bool hidden = warning.isHidden();
  if (oldApProcess) next.setEnabled(hidden);
  return hidden;
}

void setNextLookOf(UIButton& next, bool warningHidden) {
  const auto on = accent(), pressed = rgb(30, 184, 169), off = rgb(220, 224, 228);
  next.setBackgroundImage(QLRegularUtils::imageWithColor(warningHidden ? on : off), UIControlStateNormal);
  next.setBackgroundImage(QLRegularUtils::imageWithColor(warningHidden ? pressed : off), UIControlStateHighlighted);
}

bool refuseNetwork(const std::string& name, const std::string& password) {
  if (includeChinese(password)) {
    QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(
        T("addDeviceCheckWiFi_password_cannot_haveChinese"));
    return true;
  }
  if (name.empty() || name == T("click_select_config_wifi")) {
    QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(T("HVAdd_device_pleaseSelectWifi"));
    return true;
  }
  return false;
}

void replacePage(UINavigationController& nav, const UIViewController* current,
                 const std::shared_ptr<UIViewController>& page) {
  std::vector<std::shared_ptr<UIViewController>> kept;
  for (const auto& vc : nav.viewControllers())
    if (vc.get() != current) kept.push_back(vc);
  kept.push_back(page);
  nav.setViewControllers(kept, true);
}

}  // namespace wifi
