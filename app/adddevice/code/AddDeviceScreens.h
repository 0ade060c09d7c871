// Registers the add-device pages with the shell's UI port by class name.
#pragma once

class ShellUiPortImpl;

void registerAddDeviceScreens(ShellUiPortImpl& ui);
