#include "testkit/udt/transport_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/base/clock.h"
#include "qlmsdk/QLUDT/api.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/core/fake_clock.h"

namespace tk {

namespace {

// Ten years past the test clocks' start: every close a test stamped, on its clock or the machine's, lies more
// than the transport's second of lingering behind it.
constexpr int64_t kGuardWallStartUs = 1767225600000000LL + 10LL * 365 * 86400 * 1000000;

bool transportEmpty() { return UDTTable().multiplexerCount() == 0 && UDTTable().closedCount() == 0; }

class TransportGuard : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& test) override {
    if (transportEmpty()) return;
    // Never destroyed: a worker may still look it up after the clean-up hands the process back its clock.
    static FakeClock* clock = new FakeClock(kGuardWallStartUs);
    tv::Clock* before = &tv::defaultClock();
    tv::setDefaultClock(clock);
    std::atomic<bool> done{false};
    std::thread cleanup([&] {
      UDT::cleanup();
      done = true;
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < limit) {
      clock->advanceMs(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!done) {
      // A clean-up that cannot end would hang the program: stop it here, with the test that left it.
      std::fprintf(stderr, "the transport left by %s.%s did not end within 30 s\n", test.test_suite_name(),
                   test.name());
      std::abort();
    }
    cleanup.join();
    tv::setDefaultClock(before == &tv::systemClock() ? nullptr : before);
    UDT::startup();
    EXPECT_TRUE(transportEmpty()) << "the transport still holds a multiplexer after " << test.test_suite_name() << "."
                                  << test.name();
  }
};

}  // namespace

void keepTransportThreadsToTheirTest() { ::testing::UnitTest::GetInstance()->listeners().Append(new TransportGuard); }

}  // namespace tk
