// Registers the door-bell alarm screen with the shell's UI port.
#pragma once

class ShellUiPortImpl;
void registerDoorbellScreens(ShellUiPortImpl& ui);
