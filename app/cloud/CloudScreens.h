// Registers the cloud-storage screens with the shell's UI port, and the cloud notice's interface file.
#pragma once

#include <json/value.h>

#include <memory>

class ShellUiPortImpl;
class UIViewController;

void registerCloudScreens(ShellUiPortImpl& ui);

namespace cloud {

// What a page that knows the cloud pages only by class name (the purchase page, which rebuilds the stack after
// a purchase) needs of them. The free-offer page's device record (null for any other page):
Json::Value offerDeviceModel(const std::shared_ptr<UIViewController>& page);
// Sets the centre's flag that asks for the membership card on its next appearance (nothing for another page).
void setCentreGetVideomember(const std::shared_ptr<UIViewController>& page, bool on);

}  // namespace cloud
