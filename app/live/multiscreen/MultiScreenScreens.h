// Registers the multi-screen view's pages with the shell's UI port by class name.
#pragma once

class ShellUiPortImpl;

void registerMultiScreens(ShellUiPortImpl& ui);
