// What both network-setting pages (the entry page and the one-key page) do alike with their Wi-Fi name and
// password: the two fields as they are built, a network chosen from the list, and the warning's last word on the
// next step when the page shows.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/controls.h"
#include "platform/uikit/view_controller.h"

namespace wifi {

// A field of the page: the placeholder's text key, 15-point dark text, the identifier steps and tests find it by,
// and the page as its delegate.
std::shared_ptr<UITextField> netSettingField(CGRect frame, const std::string& placeholderKey, const char* identifier,
                                             const std::shared_ptr<UITextFieldDelegate>& page);

// The page's controls a chosen network touches (the list buttons may be missing).
struct NetSettingControls {
  std::shared_ptr<UITextField> name, password;
  std::shared_ptr<UIButton> showList, changeWifi, next;
  std::shared_ptr<UIView> list;
};

// A network chosen from the list: its name in the field, the list closed and its buttons up, the password
// remembered for it. A network that is neither 5 GHz ("...5G") nor a camera's own ("IPC-...") opens the password
// field and, with a name and a password, the next step: then true, and the page shows the next step open.
bool takeChosenNetwork(const std::string& name, const NetSettingControls& c);

// The page shown again: a page opened to link again starts with no password; the warning stays away on add method 0
// (but on the old access-point way), where the next step opens only while it is away. Returns whether it is away.
bool settleNetWarning(bool& isAgainLink, int addDeviceType, bool oldApProcess, UITextField& password, UIView& warning,
                      UIButton& next);

// The next button's look: teal while the warning is away, grey while it shows.
void setNextLookOf(UIButton& next, bool warningHidden);

// Whether the chosen network cannot be taken: a password with Chinese characters, or no network chosen (each
// with its toast).
bool refuseNetwork(const std::string& name, const std::string& password);

// `page` takes `current`'s place on `nav`'s stack, animated.
void replacePage(UINavigationController& nav, const UIViewController* current,
                 const std::shared_ptr<UIViewController>& page);

}  // namespace wifi
