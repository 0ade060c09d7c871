// The pace a sender settles at, from what its receiver makes of the trains it sends: the arrival speed and the
// link capacity that the receiver reports (its receive stamps laid out over each train, the probe pairs timed
// as the receive worker times them), then the sender's rate control fed with those reports over three seconds
// of ACKs without loss. One row per way the send worker lets packets leave.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/base/clock.h"
#include "qlmsdk/QLUDT/ccc.h"
#include "qlmsdk/QLUDT/channel.h"
#include "qlmsdk/QLUDT/common.h"
#include "qlmsdk/QLUDT/window.h"
#include "testkit/core/fake_clock.h"

namespace {

struct TrainPattern {
  const char* name;
  int train;     // packets in each train (one system stamp each)
  int paceUs;    // pacing time each packet of a train stands for
  int idleUs;    // quiet time before each train beyond its packets' pacing
  int minSpeed;  // the arrival speed the receiver must at least report (packets a second)
};

struct Reports {
  int speed = 0;
  int capacity = 0;
};

// What the receiver of `p` reports after 1600 packets: each train's packets share one stamp, laid out as the
// receive worker lays them out; a probe pair's second packet that came in the same train as its first is timed
// as such. A probe's follower leaves with it, so it always joins the probe's train.
Reports receive(const TrainPattern& p) {
  CPktTimeWindow w(16, 64);
  CArrivalStamps spreader;
  int64_t t = int64_t(CTimer::getTime()) + 1000;
  int32_t seq = 0;
  while (seq < 1600) {
    int n = p.train;
    if (((seq + n) & 0xF) == 1) ++n;
    t += int64_t(n) * p.paceUs + p.idleUs;
    std::vector<int64_t> stamps(size_t(n), t);
    spreader.spread(stamps.data(), n);
    for (int k = 0; k < n; ++k, ++seq) {
      const uint64_t at = uint64_t(stamps[size_t(k)]);
      w.onPktArrival(at);
      if ((seq & 0xF) == 0) w.probe1Arrival(at);
      if ((seq & 0xF) == 1) w.probe2Arrival(at, k > 0);
    }
  }
  return {w.getPktRcvSpeed(), w.getBandwidth()};
}

struct SenderCC : CUDTCC {
  // Slow start ends (as at an expiry) at the reported speed; then a full ACK every rate-control interval,
  // carrying the reports, for `seconds`. Gives the packets a second the sender is paced at in the end.
  double paceAfter(tk::FakeClock& clock, const Reports& r, int seconds) {
    setMSS(1400);
    setMaxCWndSize(25600);
    setSndCurrSeqNo(0);
    setRcvRate(r.speed);
    setRTT(200);
    setBandwidth(r.capacity);
    init();
    onTimeout();
    for (int i = 0; i < seconds * 100; ++i) {
      clock.advanceUs(10001);
      onACK(i * 100);
    }
    return 1000000.0 / getPktSndPeriod();
  }
};

TEST(SenderPace, NoTrainPatternLeavesTheSenderCrawling) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock scoped{clock};
  const TrainPattern rows[] = {
      {"one packet a wake-up, 45 us apart", 1, 45, 0, 20000},
      {"two packets a wake-up, 25 us apart", 2, 25, 0, 35000},
      {"a quantum's packets at 10 us each", 5, 10, 0, 90000},
      {"trains of 24 at 2 us each", 24, 2, 0, 400000},
      {"a late worker's 8 due packets at 10 us each", 8, 10, 0, 90000},
      {"window-limited bursts of 24 after 1 ms quiet", 24, 0, 1000, 400000},
      {"bursts of 64 after 300 us quiet", 64, 0, 300, 400000},
      {"bursts of 3 after 200 us quiet", 3, 0, 200, 50000},
  };
  for (const TrainPattern& p : rows) {
    SCOPED_TRACE(p.name);
    const Reports r = receive(p);
    // The arrival speed is at least the pace the packets came at: quiet time between trains is no part of it.
    EXPECT_GE(r.speed, p.minSpeed);
    // Packets that crossed the link in one train are as close as it carries them: the capacity the pairs
    // tell is no slower than the fastest pace a train was sent at.
    EXPECT_GE(r.capacity, 800000);
    // Three seconds without loss bring the sender to 270 MB/s or more, from wherever slow start left it.
    SenderCC cc;
    EXPECT_GE(cc.paceAfter(clock, r, 3), 200000.0) << "speed " << r.speed << ", capacity " << r.capacity;
  }
}

}  // namespace
