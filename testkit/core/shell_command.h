// A shell command run as std::system runs it (`/bin/sh -c`), for the fixtures that make files with outside tools
// (certificates, clips). Unlike std::system it leaves the caller's signal handling alone: std::system ignores
// SIGINT while the command runs, which drops one that comes then, and one already pending, even from a program that
// catches it to end its run by its own road (the demo during its world's start). The command starts with no signal
// blocked and SIGINT, SIGQUIT and SIGTERM at their defaults, so a terminal's ^C still ends it.
#pragma once

#include <string>

namespace tk {

// The command's wait status as std::system gives it (0: it ran and exited 0), or -1 when it could not start.
int runShellCommand(const std::string& command);

}  // namespace tk
