#include "app/adddevice/wifi/NetSettingFields.h"

#include "app/adddevice/wifi/WifiLayout.h"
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

}  // namespace wifi
