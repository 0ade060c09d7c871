// The library's small services: the traced lock, the local address and the network-change detectors, and
// the diagnostics record the connects write.
#include <gtest/gtest.h>

#include <thread>

#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/services/TraceLock.h"

namespace {

TEST(EngineServices, TracedLockUnlocksOnlyWhatItLocked) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
  pthread_mutex_t mu;
  pthread_mutex_init(&mu, &attr);
  auto lockedElsewhere = [&] {
    bool busy = false;
    std::thread([&] {
      busy = pthread_mutex_trylock(&mu) != 0;
      if (!busy) pthread_mutex_unlock(&mu);
    }).join();
    return busy;
  };
  {
    CTraceLock outer(&mu, __FILE__, __LINE__);
    EXPECT_EQ(outer.Result(), 0);
    EXPECT_EQ(outer.Line(), __LINE__ - 2);
    {
      // Taking it again on the same thread fails; that failed lock must not release the outer one.
      CTraceLock inner(&mu, __FILE__, __LINE__);
      EXPECT_NE(inner.Result(), 0);
    }
    EXPECT_TRUE(lockedElsewhere());
  }
  EXPECT_FALSE(lockedElsewhere());
  EXPECT_EQ(LockMutex(&mu), 0);
  EXPECT_EQ(UnlockMutex(&mu), 0);
  pthread_mutex_destroy(&mu);
}

TEST(EngineServices, AddressAndGatewayChangeDetectors) {
  uint8_t now[4] = {};
  ASSERT_TRUE(GetLocalIPList(now, "eth0"));
  EXPECT_FALSE(IpHaveChanged(now, __LINE__));
  uint8_t other[4] = {now[0], now[1], now[2], uint8_t(now[3] + 1)};
  EXPECT_TRUE(IpHaveChanged(other, __LINE__));
  // No gateway query is made: only a remembered non-zero gateway reads as a change.
  const uint8_t zero[4] = {0, 0, 0, 0}, some[4] = {192, 0, 2, 1};
  EXPECT_FALSE(GatewayHaveChanged(zero, __LINE__));
  EXPECT_TRUE(GatewayHaveChanged(some, __LINE__));
  uint8_t untouched[4] = {1, 2, 3, 4};
  EXPECT_TRUE(GetGatewayAddr(untouched, "eth0"));
  EXPECT_EQ(untouched[0], 1);
}

TEST(EngineServices, DiagnosticsKeepTheLatestLinePerItem) {
  CCExam exam;
  EXPECT_EQ(exam.ItemName(2), "2 连接检测");
  EXPECT_EQ(exam.ItemName(6), "6 服务器存在检测");
  EXPECT_EQ(exam.ItemText(2), "");
  exam.WriteItem(2, 0, "Start connect IP %s : %d channel %d", "127.0.0.1", 9101, 1);
  exam.WriteItem(2, 0, "Start connect NBR %s%d port %d channel %d", "A", 5, 9101, 2);
  EXPECT_EQ(exam.ItemText(2), "\r\nStart connect NBR A5 port 9101 channel 2\r\n");
  std::string longText(3000, 'x');
  exam.WriteItem(1, 0, "%s", longText.c_str());
  EXPECT_EQ(exam.ItemText(1).size(), 1022u);
  EXPECT_EQ(exam.ItemText(1).substr(exam.ItemText(1).size() - 2), "\r\n");
  EXPECT_EQ(exam.WriteItem(9, 0, "x"), 1);
}

}  // namespace
