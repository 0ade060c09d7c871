// Registers the connect-library playback pages with the shell's UI port by class name.
#pragma once

class ShellUiPortImpl;

void registerConnectPlaybackScreens(ShellUiPortImpl& ui);
