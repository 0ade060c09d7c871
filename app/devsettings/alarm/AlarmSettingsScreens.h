// Registers the alarm settings pages with the shell's UI port by class name.
#pragma once

class ShellUiPortImpl;

void registerAlarmSettingsScreens(ShellUiPortImpl& ui);
