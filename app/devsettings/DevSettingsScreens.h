// Registers the device settings pages with the shell's UI port by class name.
#pragma once

#include "app/devices/DeviceRecordParams.h"

class ShellUiPortImpl;

void registerDevSettingsScreens(ShellUiPortImpl& ui);
