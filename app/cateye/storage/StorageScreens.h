// Registers the cat-eye storage and family-member pages with the shell by class name.
#pragma once

class ShellUiPortImpl;

void registerCatStorageScreens(ShellUiPortImpl& ui);
