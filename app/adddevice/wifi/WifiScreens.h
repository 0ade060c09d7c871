// Registers the Wi-Fi provisioning pages with the shell's UI port by class name.
#pragma once

class ShellUiPortImpl;

void registerWifiScreens(ShellUiPortImpl& ui);
