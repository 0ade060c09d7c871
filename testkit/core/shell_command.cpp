/*
 * Spawns /bin/sh with its own signal settings and blocks until it ends.
 */
#include "testkit/core/shell_command.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace tk {

int runShellCommand(const std::string& command) {
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return -1;
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM}) sigaddset(&defaults, sig);
  // A spawned program inherits the blocked mask and ignored signals, so both are reset for the
  // child alone.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string shell = "sh", dashC = "-c", text = command;
  char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return -1;
  int status = 0;
  // A signal caught by the caller may interrupt the wait; the child still has to be reaped.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // Still encoded: exit code 3 comes back as 768 (3 << 8).
  return status;
}

}  // namespace tk
