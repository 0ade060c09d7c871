// Registers the time, firmware and login pages with the shell's UI port by class name.
#pragma once

class ShellUiPortImpl;

void registerDevSystemScreens(ShellUiPortImpl& ui);
