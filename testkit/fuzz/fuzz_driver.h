// The entry points a fuzz target defines. The same target builds with libFuzzer (clang
// -fsanitize=fuzzer) or with our own bounded mutation driver, which the test suite runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Optional: a target may give well-formed inputs to start the mutations from.
extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) __attribute__((weak));
