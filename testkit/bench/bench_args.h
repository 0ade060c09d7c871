// A bench program's arguments, checked before any of the bench runs (before main and every static object of the
// program): --help prints what the bench measures (the leading comment of its source) and what it takes, and an
// option or a word it does not take ends it with status 2. tollivane_bench (cmake/Tollivane.cmake) links this
// into every bench program; a bench that takes arguments states them once with TK_BENCH_USAGE.
#pragma once

namespace tk::bench {

// What a bench takes. `line` is its usage after the program's name, read as it reads to a person:
//   --name        an option; the upper-case words right after it (not in brackets) are its values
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
// argument `usage` does not take (every argument, without a usage); returns otherwise.
void checkArguments(const char* name, const char* about, const Usage* usage, int argc, char** argv);

}  // namespace tk::bench

// In a bench's source, at namespace scope: TK_BENCH_USAGE("[--cpu] [--seconds N]", "  --cpu  ...\n  ...\n");
#define TK_BENCH_USAGE(line, options) \
  const ::tk::bench::Usage tk::bench::benchUsage { line, options }
