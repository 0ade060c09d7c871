// Registers the detection, alarm-sound and accessory pages with the shell's UI port by class name.
#pragma once

class ShellUiPortImpl;

void registerZonesScreens(ShellUiPortImpl& ui);
