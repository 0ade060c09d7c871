// The gateway's pages that other features open by class name, registered with the shell's UI port; and the
// gateway's part of the servers settings file.
#pragma once

#include <string>

class ShellUiPortImpl;

void registerGatewayScreens(ShellUiPortImpl& ui);
// Makes the live page hand the stand-alone gateway's locks to this gateway's lock operator (done by the
// registration; the port installed before keeps the older gateway's hand-over).
void installGatewayLiveLockPort();

namespace gateway {

// Reads "gatewayPinKey" (12 hexadecimal digits: the locks' PIN scrambling bytes) from the servers settings
// file. A missing file or key changes nothing; a key of the wrong form is refused with `error`.
bool applySettingsFile(const std::string& path, std::string& error);

}  // namespace gateway
