// A small program that stands in for a bench in the bench kit's own tests: its arguments go through the kit's check
// before main, as a bench's do; it makes a folder in its TMPDIR and a kept folder, starts a child process, says
// where they are on one line, and then ends (or, with --wait, waits for a signal).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "testkit/bench/bench_args.h"

const tk::bench::Usage probeUsage{
    "[--wait] [--seconds N] [--anchor URL COUNT]",
    "  --wait  wait for a signal\n  --seconds N  a number\n  --anchor URL COUNT  a word and "
    "a number\n"};

namespace {
__attribute__((constructor(101))) void checkProbeArguments(int argc, char** argv, char**) {
  tk::bench::checkArguments("tk_bench_probe", "The bench kit's probe.", &probeUsage, argc, argv);
}
}  // namespace

int main(int argc, char** argv) {
  bool wait = false;
  for (int i = 1; i < argc; ++i) wait |= std::string(argv[i]) == "--wait";
  std::string scratch = tk::bench::folderTemplate("probe");
  if (!mkdtemp(scratch.data())) return 1;
  std::ofstream(scratch + "/made.txt") << "made\n";
  const std::string kept = tk::bench::keptFolder("probe-kept");
  if (kept.empty()) return 1;
  std::ofstream(kept + "/kept.txt") << "kept\n";
  const pid_t child = fork();
  if (child == 0) {
    execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::printf("ready %s %s %d\n", std::getenv("TMPDIR"), kept.c_str(), int(child));
  std::fflush(stdout);
  if (wait)
    for (;;) pause();
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  return 0;
}
