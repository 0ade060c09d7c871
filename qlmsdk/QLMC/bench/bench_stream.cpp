// Play-out of a live stream through the chunk ring on a virtual clock: when each frame is released against
// the schedule its stamps give, how long the first frame takes, and what one pass of the reader costs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "qlmsdk/QLMC/CMultiBufferCtrl.h"
#include "testkit/channel/stream_builder.h"
#include "testkit/core/fake_clock.h"

namespace {

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
  return v[i];
}

struct Result {
  size_t frames = 0, played = 0;
  int64_t firstFrameMs = -1;
  std::vector<double> jitter;  // video: release interval minus stamp interval, ms
  std::vector<double> lag;     // video: release time minus (stamp - first stamp + first release), ms
  double nsPerRead = 0;
};

Result Run(int seconds, int tickMs) {
  auto frames = tk::makeStream(seconds, 25, 50, 40000, 60000, 3);
  auto chunks = tk::buildChunks(frames, 1);
  std::map<uint32_t, const tk::DeviceChunk*> byNumber;
  for (auto& c : chunks) byNumber[c.number] = &c;
  tk::FakeClock clock;
  CCMultiBufferCtrl ring(false, true, &clock);
  std::vector<uint8_t> out(CCMultiBufferCtrl::kMaxFrame);
  std::vector<STREQ> reqs;
  Result r;
  r.frames = frames.size();
  size_t announced = 0;
  const uint32_t base = frames.front().stamp;
  int64_t lastVideoT = -1;
  uint32_t lastVideoStamp = 0;
  int64_t t0 = -1;
  uint32_t s0 = 0;
  int64_t reads = 0;
  auto w0 = std::chrono::steady_clock::now();
  for (int t = 0; t <= seconds * 1000 + 15000; t += tickMs) {
    if (t % 40 == 0) {
      while (announced < chunks.size() && chunks[announced].completeStamp <= base + uint32_t(t)) ++announced;
      if (announced > 0) {
        uint32_t st[10] = {};
        for (size_t i = 0; i < 10 && i < announced; ++i) st[i] = chunks[announced - 1 - i].stamp;
        uint32_t newest = chunks[announced - 1].number;
        int count = int(std::min<size_t>(announced, 40));
        ring.addnewbm(newest - uint32_t(count) + 1, count, st, nullptr, nullptr, true);
      }
    }
    if (t % 30 == 0) {
      int count = 0;
      if (ring.SelectRequests(reqs, &count))
        for (auto& q : reqs) {
          auto h = byNumber.at(q.nChunk)->header();
          ring.WriteChunk(h.data(), byNumber.at(q.nChunk)->bytes.data(), byNumber.at(q.nChunk)->bytes.size());
        }
    }
    uint8_t type = 0;
    int len = 0, rate = 0;
    while (true) {
      ++reads;
      if (!ring.readplaybuffer(&type, out.data(), &len, &rate)) break;
      const tk::StreamFrame& f = frames[r.played++];
      if (r.firstFrameMs < 0) r.firstFrameMs = t;
      if (type == 4) continue;
      if (t0 < 0) {
        t0 = t;
        s0 = f.stamp;
      }
      r.lag.push_back(double(t - t0) - double(f.stamp - s0));
      if (lastVideoT >= 0) r.jitter.push_back(double(t - lastVideoT) - double(f.stamp - lastVideoStamp));
      lastVideoT = t;
      lastVideoStamp = f.stamp;
    }
    clock.advanceMs(tickMs);
  }
  auto w1 = std::chrono::steady_clock::now();
  r.nsPerRead = double(std::chrono::duration_cast<std::chrono::nanoseconds>(w1 - w0).count()) / double(reads);
  return r;
}

void Print(const char* name, const std::vector<double>& v) {
  double mean = 0, absMean = 0;
  std::vector<double> a;
  for (double x : v) {
    mean += x;
    absMean += std::fabs(x);
    a.push_back(std::fabs(x));
  }
  if (!v.empty()) {
    mean /= double(v.size());
    absMean /= double(v.size());
  }
  printf("  %-44s mean %8.2f ms  mean|.| %8.2f ms  p99|.| %8.2f ms  max|.| %8.2f ms\n", name, mean, absMean,
         Percentile(a, 0.99), Percentile(a, 1.0));
}

}  // namespace

int main() {
  for (int tick : {1, 5}) {
    Result r = Run(60, tick);
    printf("60 s of 25 fps video + audio, reader polled every %d ms (virtual clock)\n", tick);
    printf("  frames %zu, played %zu, time to first frame %lld ms\n", r.frames, r.played, (long long)r.firstFrameMs);
    Print("video release interval - stamp interval", r.jitter);
    Print("video release time - stamp schedule", r.lag);
    printf("  cost of one reader pass (wall)               %.0f ns\n", r.nsPerRead);
  }
  return 0;
}
