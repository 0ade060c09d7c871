// Registers the cloud-storage screens with the shell's UI port, and the cloud notice's interface file.
#pragma once

class ShellUiPortImpl;
void registerCloudScreens(ShellUiPortImpl& ui);
