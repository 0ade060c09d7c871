// Every screen this build carries, registered by class name with the shell's UI port. Screens open one another
// by class name through that port (`AppDelegate::shared()->ui().makeScreen`), so a screen not built yet gives
// the shell's named placeholder instead of a missing link.
#pragma once

class ShellUiPortImpl;

void registerScreens(ShellUiPortImpl& ui);
// Takes back what registerScreens handed the features beyond the port's own table (the hand-overs between
// features), so a test that registered every screen leaves the process as it found it.
void unregisterScreens();
