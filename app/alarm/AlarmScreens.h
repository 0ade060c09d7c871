// The alarm pages registered with the shell's UI port by class name.
#pragma once

class ShellUiPortImpl;

void registerAlarmScreens(ShellUiPortImpl& ui);
