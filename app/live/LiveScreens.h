// Registers the live video screen with the shell's UI port by its class name.
#pragma once

class ShellUiPortImpl;

void registerLiveScreens(ShellUiPortImpl& ui);
