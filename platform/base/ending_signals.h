// The signals that end a run of ours by its own road (its folders and keys removed, its children ended) rather than
// by their default actions, which end the process on the spot: every signal that asks a process to end and is no
// report of a fault of its own. SIGHUP comes as the terminal a run was started from closes, SIGQUIT with ^\, SIGALRM
// from a timer nobody of ours sets, SIGXCPU and SIGXFSZ at a CPU time or file size limit, SIGVTALRM from a virtual
// timer, SIGPWR from the system on a power failure. Left out: SIGUSR1 and SIGUSR2, which the web engine's threads may
// take for their own use; SIGPROF, a profiler's; SIGIO, asynchronous input's; SIGPIPE, which the programs ignore (a
// closed pipe is a failed write); and the faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS).
#pragma once

#include <csignal>

namespace tv {

// clang-format off
inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPWR};
// clang-format on

// Found ignored as the program starts, a signal stays ignored (nohup leaves SIGHUP so: the run outlives its terminal
// as asked), but for SIGINT and SIGQUIT, which a shell without job control leaves ignored in what it starts in the
// background, and SIGTERM, with which whatever started the run ends it: those must still end it.
inline bool keptIgnored(int sig) { return sig != SIGINT && sig != SIGQUIT && sig != SIGTERM; }

}  // namespace tv
