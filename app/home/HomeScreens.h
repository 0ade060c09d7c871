// Registers the home screen's pages with the shell's UI port by class name.
#pragma once

class ShellUiPortImpl;

void registerHomeScreens(ShellUiPortImpl& ui);
