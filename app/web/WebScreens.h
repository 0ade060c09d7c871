// The web, help, about, log, cache, feedback and support pages registered with the shell's UI port by class
// name.
#pragma once

class ShellUiPortImpl;

void registerWebScreens(ShellUiPortImpl& ui);
