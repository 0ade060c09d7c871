// A bench program's arguments, checked before any of the bench runs (before main and every static object of the
// program): --help prints what the bench measures (the leading comment of its source) and what it takes, and an
// option, a word or a value it does not take ends it with status 2. tollivane_bench (cmake/Tollivane.cmake) links
// this into every bench program; a bench that takes arguments states them once with TK_BENCH_USAGE.
//
// Its folders, too: from then on the bench's TMPDIR is a fresh folder of its own inside the one it was started with
// (tollivane-bench-XXXXXX), which goes at its end however it ends, so every temporary folder it or its children make
// goes with it. An ending signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT and the others of tv::kEndingSignals; a SIGHUP it
// was started with ignored stays so) ends the bench's child processes (asked, then killed), removes that folder and
// its kept folders, and then ends the bench as the signal would have: a bench stopped by a signal leaves nothing
// behind.
#pragma once

#include <cstddef>
#include <string>

namespace tk::bench {

// What a bench takes. `line` is its usage after the program's name, read as it reads to a person:
//   --name        an option; the upper-case words right after it (not in brackets) are its values: a whole number
//                 each, but one named URL, FILE, DIR, PATH or NAME, which is any word but an empty one
//   WORD          an upper-case word anywhere else: a whole number may stand there
//   word          a lower-case word: taken as it is written
//   [ ] |         optional parts and choices: for the reader only (the order of the arguments is not checked)
// `options` are the lines that tell what each does, printed under the usage by --help.
struct Usage {
  const char* line;
  const char* options;
};

// The bench's own usage, where its source states one (a weak symbol: absent, the bench takes no arguments).
extern const Usage benchUsage __attribute__((weak));

// Prints the help and ends the process (status 0) on --help or -h; ends it with a message and status 2 on an
// argument `usage` does not take (every argument, without a usage); otherwise gives the bench its own TMPDIR and
// catches the ending signals (above), and returns.
void checkArguments(const char* name, const char* about, const Usage* usage, int argc, char** argv);

// "<the bench's TMPDIR>/<prefix>-XXXXXX", a template for mkdtemp: a folder made from it goes with the bench's own.
std::string folderTemplate(const std::string& prefix);

// A fresh folder "<prefix>-XXXXXX" in the TMPDIR the bench was started with, for what it names to the person who
// ran it (a log, a recording): kept past the bench's end, removed with the rest when a signal ends it. Its path,
// empty when it cannot be made.
std::string keptFolder(const std::string& prefix);

// The TMPDIR the bench was started with (else /tmp).
std::string startTemp();

// Ends the bench at once with `status`, as _exit does (for a bench whose libraries' threads run to the process's
// end), its own TMPDIR removed first; its kept folders stay.
[[noreturn]] void endNow(int status);

}  // namespace tk::bench

// In a bench's source, at namespace scope: TK_BENCH_USAGE("[--cpu] [--seconds N]", "  --cpu  ...\n  ...\n");
#define TK_BENCH_USAGE(line, options) \
  const ::tk::bench::Usage tk::bench::benchUsage { line, options }
