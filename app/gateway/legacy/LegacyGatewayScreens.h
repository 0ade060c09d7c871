// Registers the older gateway family's pages with the shell's UI port, and installs its lock operator where the
// home list, the live page and the cat-eye ring page hand an older gateway's lock over.
#pragma once

class ShellUiPortImpl;
void registerLegacyGatewayScreens(ShellUiPortImpl& ui);
// Installs the lock operator in the other screens' ports (also done by registerLegacyGatewayScreens).
void installLegacyGatewayLockPorts();
