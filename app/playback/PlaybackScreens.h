// Registers the remote playback page with the shell's UI port by class name.
#pragma once

class ShellUiPortImpl;

void registerPlaybackScreens(ShellUiPortImpl& ui);
