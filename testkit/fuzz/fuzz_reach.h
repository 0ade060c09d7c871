// What the driver reads back from the reach marks a target makes (see fuzz_driver.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tk::fuzz {

// Forgets whether the running input reached a decoder; call before each input.
void resetInputReach();
// True when the input that ran since the last reset reached a decoder.
bool inputReached();
// The names marked by the input that ran since the last reset.
std::vector<std::string> inputReachedNames();

}  // namespace tk::fuzz
