// The application's entry (shell_main.h).
#include "app/shell/launch/shell_main.h"

int main(int argc, char** argv) { return launch::shellMain(argc, argv); }
