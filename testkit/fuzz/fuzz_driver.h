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

// A target marks that an input got past a decoder's first checks (length, magic, kind) and into the
// decoder proper, naming the decoder with a string literal. The driver reports the share of inputs that
// reach a decoder; `--check-seeds` runs the seeds only and fails when one of the decoders the target names
// here is reached by none of them.
extern "C" void TollivaneFuzzReached(const char* decoder);
extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) __attribute__((weak));
