# Writes a bench program's argument check (testkit/bench/bench_args.h), run before anything of the bench: its
# --help tells what the bench measures from the leading comment of its source.
#   cmake -DNAME=bench_x -DSRC=<the bench's main source> -DOUT=<file.cpp> -P bench_args.cmake
file(READ "${SRC}" text)
string(REGEX MATCH "^(//[^\n]*\n)+" head "${text}")
string(REGEX REPLACE "(^|\n)// ?" "\\1" about "${head}")
string(REGEX REPLACE "\n+$" "" about "${about}")
if(about STREQUAL "")
  set(about "(its source has no leading comment)")
endif()
set(code "// Written by cmake/bench_args.cmake from the leading comment of ${NAME}'s source.
#include \"testkit/bench/bench_args.h\"

namespace {

// Before main and every static object of the program, so --help or a wrong argument starts nothing.
__attribute__((constructor(101))) void checkBenchArguments(int argc, char** argv, char**) {
  tk::bench::checkArguments(\"${NAME}\", R\"tkabout(${about})tkabout\", &tk::bench::benchUsage, argc, argv);
}

}  // namespace
")
file(WRITE "${OUT}.new" "${code}")
# Unchanged text leaves the file (and the program) as it was.
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
