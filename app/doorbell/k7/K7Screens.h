#pragma once

class ShellUiPortImpl;

// The K7 call screen, by class name.
void registerK7Screens(ShellUiPortImpl& ui);
