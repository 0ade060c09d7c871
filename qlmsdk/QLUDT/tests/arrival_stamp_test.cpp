// Arrival times of received datagrams: the system's receive stamps, trains that share one stamp laid out
// over the time they came in, and what the arrival window makes of them.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdint>
#include <vector>

#include "qlmsdk/QLUDT/channel.h"
#include "qlmsdk/QLUDT/window.h"

namespace {

int64_t wallUs() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return int64_t(tv.tv_sec) * 1000000 + tv.tv_usec;
}

struct SpreadCase {
  const char* name;
  std::vector<std::vector<int64_t>> reads;     // stamps of successive reads, as the system gave them
  std::vector<std::vector<int64_t>> expected;  // the same after laying out
};

TEST(ArrivalStamps, SharedStampsAreLaidOutOverTheirSpan) {
  const int64_t T = 1'700'000'000'000'000;
  const std::vector<SpreadCase> cases = {
      {"distinct stamps stay", {{T, T + 7, T + 30}}, {{T, T + 7, T + 30}}},
      {"a train after a datagram 40 us earlier",
       {{T, T + 40, T + 40, T + 40, T + 40}},
       {{T, T + 10, T + 20, T + 30, T + 40}}},
      // The send worker gathers at most one pacing quantum's due packets into a train: the quiet time before
      // it is no part of its pace.
      {"after a quiet line, the whole train within one pacing quantum",
       {{T, T + 10000, T + 10000, T + 10000, T + 10000}},
       {{T, T + 9963, T + 9975, T + 9988, T + 10000}}},
      {"a train 100 us after the datagram before, within one pacing quantum too",
       {{T, T + 100, T + 100, T + 100, T + 100}},
       {{T, T + 63, T + 75, T + 88, T + 100}}},
      {"a train cut across two reads goes on at its pace",
       {{T, T + 40, T + 40}, {T + 40, T + 40, T + 90}},
       {{T, T + 20, T + 40}, {T + 60, T + 80, T + 90}}},
      {"the very first train has nothing before it", {{T, T, T}}, {{T, T, T}}},
      {"missing stamps are left alone", {{T, 0, T + 60, T + 60, 0}}, {{T, 0, T + 35, T + 60, 0}}},
      {"a stamp before the last laid out stays", {{T, T + 40, T + 40}, {T + 10}}, {{T, T + 20, T + 40}, {T + 10}}},
  };
  for (const SpreadCase& c : cases) {
    SCOPED_TRACE(c.name);
    CArrivalStamps s;
    ASSERT_EQ(c.reads.size(), c.expected.size());
    for (size_t r = 0; r < c.reads.size(); ++r) {
      std::vector<int64_t> v = c.reads[r];
      s.spread(v.data(), int(v.size()));
      EXPECT_EQ(v, c.expected[r]) << "read " << r;
    }
  }
}

TEST(ArrivalStamps, StampIsUsedOnlyWhenPlausible) {
  const uint64_t now = 1'700'000'000'000'000;
  struct {
    int64_t stamp;
    uint64_t expected;
  } cases[] = {
      {int64_t(now) - 250, now - 250},  // a datagram that waited 250 us in the socket
      {int64_t(now), now},              //
      {0, now},                         // none given
      {-5, now},                        // nonsense
      {int64_t(now) + 10, now},         // later than now: the wall clock was set back
      {int64_t(now) - 2'000'000, now},  // older than a second: the wall clock was set forward
      {int64_t(now) - 1'000'000, now - 1'000'000},
  };
  for (auto& c : cases) EXPECT_EQ(CChannel::arrivalTime(c.stamp, now), c.expected) << c.stamp;
}

// The sender paces one packet every 10 us but lets them leave in trains of 8 that the receiving side cuts
// apart with one stamp each train. Timed by those stamps as they stand, most gaps are zero and the window
// cannot tell a speed; laid out, the gaps are the pace.
TEST(ArrivalStamps, WindowSeesThePaceInsideTrains) {
  const int64_t T = wallUs() + 1'000'000;  // after the window's construction
  auto feed = [&](bool layOut) {
    CPktTimeWindow w(16, 16);
    CArrivalStamps s;
    for (int train = 0; train < 8; ++train) {
      std::vector<int64_t> v(8, T + 80 * (train + 1));
      if (layOut) s.spread(v.data(), int(v.size()));
      for (int64_t t : v) w.onPktArrival(uint64_t(t));
    }
    return w.getPktRcvSpeed();
  };
  EXPECT_EQ(feed(false), 0);
  EXPECT_EQ(feed(true), 100000);
}

// Arrival times never run back: a time before the last arrival makes a gap of zero, not a negative one,
// and the next gap is measured from the last arrival, not from the earlier time.
TEST(ArrivalStamps, WindowArrivalTimeNeverRunsBack) {
  const uint64_t T = uint64_t(wallUs()) + 1'000'000;  // after the window's construction
  CPktTimeWindow w(16, 16);
  w.onPktArrival(T);
  for (int i = 1; i <= 8; ++i) w.onPktArrival(T + 100 * uint64_t(i));
  for (int i = 0; i < 7; ++i) w.onPktArrival(T);  // all before the last arrival
  EXPECT_EQ(w.getPktRcvSpeed(), 0) << "eight gaps of 100 us are only half the window";
  w.onPktArrival(T + 900);  // 100 us after the last arrival
  EXPECT_EQ(w.getPktRcvSpeed(), 10000);

  CPktTimeWindow p(16, 16);
  for (int i = 0; i < 8; ++i) {
    p.probe1Arrival(T);
    p.probe2Arrival(T + 100);
    p.probe1Arrival(T + 1000);
    p.probe2Arrival(T);  // second of the pair stamped before the first
  }
  // Eight intervals of 0 and eight of 100 us: median 50, then the eight of 100 us: 850 / 9 us.
  EXPECT_EQ(p.getBandwidth(), 10589);
}

}  // namespace
