#include "testkit/fuzz/fuzz_reach.h"

#include <cstring>

#include "testkit/fuzz/fuzz_driver.h"

namespace {
// Targets run inputs on one thread; the marks only hold the names of one input.
constexpr size_t kMaxNames = 64;
const char* g_names[kMaxNames];
size_t g_count = 0;
bool g_reached = false;
}  // namespace

extern "C" void TollivaneFuzzReached(const char* decoder) {
  g_reached = true;
  for (size_t i = 0; i < g_count; ++i)
    if (g_names[i] == decoder || std::strcmp(g_names[i], decoder) == 0) return;
  if (g_count < kMaxNames) g_names[g_count++] = decoder;
}

namespace tk::fuzz {

void resetInputReach() {
  g_reached = false;
  g_count = 0;
}

bool inputReached() { return g_reached; }

std::vector<std::string> inputReachedNames() { return std::vector<std::string>(g_names, g_names + g_count); }

}  // namespace tk::fuzz
