// Registers the account screens with the shell's UI port by class name, each made from what its opener hands
// over (the login page is the process's one instance).
#pragma once

class ShellUiPortImpl;

void registerAccountScreens(ShellUiPortImpl& ui);
