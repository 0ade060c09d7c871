// This program's tests talk to peers over loopback: with loopback down it says so and ends at once, each of its
// tests skipped, instead of its tests waiting for minutes on peers nothing can reach.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Runs `command` with a shell, giving what it wrote and its exit status.
std::string run(const std::string& command, int& status) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return status = -1, out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  status = ::pclose(p);
  return out;
}

TEST(LoopbackGate, WithLoopbackDownEveryTestIsSkippedWithTheReason) {
  if (std::system("unshare -n true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no network namespace here (unshare -n refused): loopback cannot be taken away from a test";
  char exe[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  // A new network namespace's loopback is down. The whole program but this test, whose bound only ends a hang.
  int status = 0;
  const std::string out =
      run(std::string("timeout -k 5 120 unshare -n '") + exe + "' --gtest_filter=-LoopbackGate.* 2>&1", status);
  const std::string head = out.substr(0, 2000), tail = out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
  // The program fails at its set-up with the reason, which is its one failure, and runs none of its tests.
  ASSERT_TRUE(WIFEXITED(status)) << tail;
  EXPECT_EQ(WEXITSTATUS(status), 1) << tail;
  EXPECT_NE(out.find("Loopback is down (a datagram to 127.0.0.1 cannot be sent"), std::string::npos) << head;
  size_t failures = 0;
  for (size_t at = out.find(": Failure\n"); at != std::string::npos; at = out.find(": Failure\n", at + 1)) ++failures;
  EXPECT_EQ(failures, 1u) << head;
  EXPECT_NE(out.find("[  PASSED  ] 0 tests."), std::string::npos) << tail;
  const int others = ::testing::UnitTest::GetInstance()->total_test_count() - 1;
  EXPECT_NE(out.find("[  SKIPPED ] " + std::to_string(others) + " tests, listed below:"), std::string::npos) << tail;
  EXPECT_NE(out.find("[  SKIPPED ] OnVirtualClock.StateQueryOfATracedSocketRunsNoTimers\n"), std::string::npos);
}

}  // namespace
