# Helpers shared by the module CMakeLists files.

# tollivane_test(<target> [LOOPBACK] SOURCES ... LIBS ...)
# One GoogleTest executable per module test folder, discovered test by test so ctest -j runs them apart.
# LOOPBACK: its tests talk over loopback; with it down each is skipped with the reason (testkit/net/loopback.h).
# The limit only ends a hung test: a journey may first wait up to four minutes for a journey slot and then run its
# own bounded demo run, so the limit leaves room for both on a loaded machine.
function(tollivane_test target)
  if(NOT TOLLIVANE_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "LOOPBACK" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(T_LOOPBACK)
    target_link_libraries(${target} PRIVATE tk_loopback_gate)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)
endfunction()

# tollivane_bench(<target> SOURCES ... LIBS ...)
# A bench program. Its arguments are checked before it runs (testkit/bench/bench_args.h): --help tells what it
# measures, from the leading comment of its first source, and what it takes; anything else it does not take ends
# it with status 2. With the tests on, a test holds the program to both.
function(tollivane_bench target)
  if(NOT TOLLIVANE_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  list(GET B_SOURCES 0 main_source)
  get_filename_component(main_source ${main_source} ABSOLUTE)
  set(args_source ${CMAKE_CURRENT_BINARY_DIR}/${target}_args.cpp)
  add_custom_command(OUTPUT ${args_source}
    COMMAND ${CMAKE_COMMAND} -DNAME=${target} -DSRC=${main_source} -DOUT=${args_source}
            -P ${PROJECT_SOURCE_DIR}/cmake/bench_args.cmake
    DEPENDS ${main_source} ${PROJECT_SOURCE_DIR}/cmake/bench_args.cmake VERBATIM)
  add_executable(${target} ${B_SOURCES} ${args_source})
  target_link_libraries(${target} PRIVATE ${B_LIBS} tk_bench_args Threads::Threads)
  if(TOLLIVANE_TESTS)
    add_test(NAME bench.${target}.arguments
             COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${target}
                     -P ${PROJECT_SOURCE_DIR}/cmake/bench_arguments_test.cmake)
    set_tests_properties(bench.${target}.arguments PROPERTIES TIMEOUT 180)
  endif()
endfunction()

# Longer local fuzz runs (scripts/fuzz): every fuzz target built with clang's libFuzzer and
# AddressSanitizer instead of the bounded driver; the whole tree is instrumented for libFuzzer's coverage.
option(TOLLIVANE_LIBFUZZER "Build the fuzz targets with clang's libFuzzer (-fsanitize=fuzzer,address)" OFF)
if(TOLLIVANE_LIBFUZZER)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TOLLIVANE_LIBFUZZER needs clang (CC=clang CXX=clang++)")
  endif()
  if(TOLLIVANE_SANITIZE OR TOLLIVANE_TSAN)
    message(FATAL_ERROR "TOLLIVANE_LIBFUZZER brings its own AddressSanitizer: leave SANITIZE and TSAN off")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address)
endif()

# tollivane_fuzz(<target> SOURCES ... LIBS ... [SECONDS n])
# A fuzz target (LLVMFuzzerTestOneInput) linked with the bounded mutation driver and run by ctest, with a
# second test that the target's seeds reach every decoder it names; with TOLLIVANE_LIBFUZZER, linked with
# libFuzzer instead and left out of ctest.
function(tollivane_fuzz target)
  if(NOT TOLLIVANE_LIBFUZZER AND (NOT TOLLIVANE_TESTS OR NOT TOLLIVANE_FUZZ))
    return()
  endif()
  cmake_parse_arguments(F "" "SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  add_executable(${target} ${F_SOURCES})
  # The corpus kept in the tree (<module>/fuzz/corpus/<fuzz file name>/) joins the target's own seeds. Its
  # folder is noted in <build>/fuzz-corpus/<target>, where scripts/fuzz finds it (two modules may have fuzz
  # files of the same name).
  list(GET F_SOURCES 0 first_source)
  get_filename_component(source_name ${first_source} NAME_WE)
  get_filename_component(source_dir ${first_source} DIRECTORY)
  if(NOT IS_ABSOLUTE "${source_dir}")
    set(source_dir ${CMAKE_CURRENT_SOURCE_DIR}/${source_dir})
  endif()
  set(corpus_dir ${source_dir}/corpus/${source_name})
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz-corpus/${target} "${corpus_dir}\n")
  # Every target keeps one: the driver fails on a corpus folder that is not there.
  set(corpus_args --corpus ${corpus_dir})
  if(TOLLIVANE_LIBFUZZER)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/testkit/fuzz/libfuzzer_seeds.cpp)
    target_link_libraries(${target} PRIVATE ${F_LIBS} tk_fuzz_reach Threads::Threads)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    return()
  endif()
  target_link_libraries(${target} PRIVATE ${F_LIBS} tk_fuzz_driver Threads::Threads)
  add_test(NAME fuzz.${target} COMMAND ${target} --seconds ${F_SECONDS} ${corpus_args}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(fuzz.${target} PROPERTIES TIMEOUT 300)
  # The seeds alone, once each: every decoder the target names (TollivaneFuzzDecoders) must be reached by
  # one of them.
  file(READ ${first_source} source_text)
  string(FIND "${source_text}" "TollivaneFuzzDecoders" names_decoders)
  if(names_decoders GREATER -1)
    add_test(NAME fuzz.${target}.seeds COMMAND ${target} --check-seeds ${corpus_args}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(fuzz.${target}.seeds PROPERTIES TIMEOUT 120)
  endif()
endfunction()

# tollivane_module_checks(<name> [LOOPBACK] LIBS ...)
# Builds what stands beside a module: tests/*_test.cpp as one test program <name>_tests,
# fuzz/*_fuzz.cpp as one fuzz target each, bench/bench_*.cpp as one bench program each.
# Test-kit LIBS (tk_*) that do not exist are skipped, so a module can name test-kit parts that come later.
# LOOPBACK: as tollivane_test's, for the test program.
function(tollivane_module_checks name)
  cmake_parse_arguments(M "LOOPBACK" "" "LIBS" ${ARGN})
  set(libs)
  foreach(l IN LISTS M_LIBS)
    if(l MATCHES "^tk_")
      list(APPEND libs "$<TARGET_NAME_IF_EXISTS:${l}>")
    else()
      list(APPEND libs ${l})
    endif()
  endforeach()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(tests)
    set(loopback)
    if(M_LOOPBACK)
      set(loopback LOOPBACK)
    endif()
    tollivane_test(${name}_tests ${loopback} SOURCES ${tests} LIBS ${libs})
  endif()
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(f IN LISTS fuzzers)
    get_filename_component(fname ${f} NAME_WE)
    tollivane_fuzz(${name}_${fname} SOURCES ${f} LIBS ${libs})
  endforeach()
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/bench_*.cpp)
  foreach(b IN LISTS benches)
    get_filename_component(bname ${b} NAME_WE)
    tollivane_bench(${bname} SOURCES ${b} LIBS ${libs})
  endforeach()
endfunction()
