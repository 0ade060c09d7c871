// The entry points a fuzz target defines. The same target builds with libFuzzer (clang
// -fsanitize=fuzzer, CMake option TOLLIVANE_LIBFUZZER) or with our own bounded mutation driver, which the
// test suite runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Optional: a target may give well-formed inputs to start the mutations from.
extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) __attribute__((weak));

// Optional, as libFuzzer has it: a target's own mutation of an input (in place, at most `maxSize` bytes; returns
// the new size), made from `seed` alone. The driver then uses it instead of its byte mutations, and gives it
// those through LLVMFuzzerMutate (libFuzzer gives its own).
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
    __attribute__((weak));
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

// A target marks that an input got past a decoder's first checks (length, magic, kind) and into the
// decoder proper, naming the decoder with a string literal. The driver reports the share of inputs that
// reach a decoder; `--check-seeds` runs the seeds only and fails when one of the decoders the target names
// here is reached by none of them.
extern "C" void TollivaneFuzzReached(const char* decoder);
extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) __attribute__((weak));
