// Linked into a test program whose tests need loopback (as the object library tk_loopback_gate): loopback is
// looked at once as the program's tests are set up. With it down the set-up fails with the reason, and then no
// test runs, nor its fixture: each is reported skipped (so ctest counts it skipped) and the program ends at once,
// rather than leaving tests to wait on peers nothing can reach.
#include <gtest/gtest.h>

#include "testkit/net/loopback.h"

namespace {

class LoopbackGate : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string& problem = tk::loopbackProblem();
    if (!problem.empty())
      GTEST_FAIL() << "Loopback is down (" << problem << "): every test of this program is skipped, as each needs it.";
  }
};

::testing::Environment* const g_gate = ::testing::AddGlobalTestEnvironment(new LoopbackGate);

}  // namespace
