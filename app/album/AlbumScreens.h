// The album and sharing pages registered with the shell's UI port by class name.
#pragma once

class ShellUiPortImpl;

void registerAlbumScreens(ShellUiPortImpl& ui);
