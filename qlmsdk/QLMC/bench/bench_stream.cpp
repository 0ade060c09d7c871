// Play-out of a live stream through the chunk ring on a virtual clock: when each frame is released against
// the schedule its stamps give, how long the first frame takes, and what one pass of the reader costs. Then
// 16 channels on the real clock: CPU per channel idle and streaming, their threads' wake-ups per second and
// what each was for, against two anchors over the same chunk messages (a plain reader, and a reader that also
// hands each frame on at its stamp as a player would).
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/byteorder.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "qlmsdk/QLMC/CMultiBufferCtrl.h"
#include "testkit/bench/bench_args.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/channel/stream_builder.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/process_stats.h"
#include "testkit/net/udp.h"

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

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Sums `value` (given the thread's /proc folder) over this process's threads whose name is one of `names`.
double SumOverThreads(std::initializer_list<const char*> names,
                      const std::function<double(const std::string&)>& value) {
  double total = 0;
  DIR* d = opendir("/proc/self/task");
  if (!d) return 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string base = std::string("/proc/self/task/") + e->d_name;
    std::ifstream comm(base + "/comm");
    std::string name;
    std::getline(comm, name);
    bool wanted = false;
    for (const char* n : names) wanted = wanted || name == n;
    if (wanted) total += value(base);
  }
  closedir(d);
  return total;
}

// CPU seconds spent so far by this process's threads whose name is one of `names` (the kernel's per-thread run
// time, so the figure leaves out the bench's own driving and the fake devices).
double ThreadCpuSeconds(std::initializer_list<const char*> names) {
  return SumOverThreads(names, [](const std::string& base) {
    std::ifstream sched(base + "/schedstat");
    unsigned long long ns = 0;
    return sched >> ns ? double(ns) / 1e9 : 0.0;
  });
}

// Context switches so far of this process's threads named `name`: each blocking wait that ended is one, so
// the figure counts a thread's wake-ups whatever the thread counts itself.
double ThreadSwitches(const char* name) {
  return SumOverThreads({name}, [](const std::string& base) {
    std::ifstream status(base + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atof(line.c_str() + 24);
    return 0.0;
  });
}

const std::initializer_list<const char*> kChannelThreads = {"RecvProcTCP", "PartnerProc", "PTConnectProc"};

// Keeps only what the bench measures: when each video frame reached the application.
class TimingEngine : public tk::FakeEngine {
 public:
  explicit TimingEngine(tv::Clock& c) : clock_(c) {}
  void NotifyNormalData(int, uint8_t type, const uint8_t* data, int size, int, int) override {
    if ((type != 1 && type != 2) || size < 4) return;
    std::lock_guard<std::mutex> g(mu);
    uint32_t index =
        uint32_t(data[0]) | (uint32_t(data[1]) << 8) | (uint32_t(data[2]) << 16) | (uint32_t(data[3]) << 24);
    arrivals.emplace_back(index, clock_.nowMs());
  }
  void NotifyBufRate(int, uint8_t, const uint8_t*, int, int) override {}
  std::mutex mu;
  std::vector<std::pair<uint32_t, int64_t>> arrivals;

 private:
  tv::Clock& clock_;
};

// The device's side of the streaming phase as the test kit's stream device plays it (a buffer map every 40 ms,
// each requested chunk with its reply, an empty partner list), but reading only what came since its last
// step and sending messages made once, as the plain reader's sender does: the channels' figure then carries
// the channels' work, not the test kit's bookkeeping (which copies every received message at each step).
// The same over TCP (tk::FakeDevice) and over the transport link (tk::FakeUdtDevice).
template <class Base>
class BenchDeviceOf : public Base {
 public:
  using Base::Base;
  void takeNew(std::vector<tk::DeviceMsg>& out) {
    std::lock_guard<std::mutex> g(this->mu_);
    for (; taken_ < this->msgs_.size(); ++taken_) out.push_back(this->msgs_[taken_]);
  }

 private:
  size_t taken_ = 0;
};
using BenchDevice = BenchDeviceOf<tk::FakeDevice>;
using BenchUdtDevice = BenchDeviceOf<tk::FakeUdtDevice>;

template <class Dev>
class BenchStreamOf {
 public:
  BenchStreamOf(Dev& dev, const std::vector<tk::DeviceChunk>& chunks, const std::vector<std::vector<uint8_t>>& messages,
                int64_t startMs)
      : dev_(dev), chunks_(chunks), messages_(messages), start_(startMs) {}
  void step(int64_t now) {
    const uint32_t base = chunks_.front().stamp;
    while (announced_ < chunks_.size() && int64_t(chunks_[announced_].completeStamp - base) <= now - start_)
      ++announced_;
    if (now - lastMap_ >= 40 && announced_ > 0) {
      lastMap_ = now;
      ++maps;
      uint32_t st[10] = {};
      for (size_t i = 0; i < 10 && i < announced_; ++i) st[i] = chunks_[announced_ - 1 - i].stamp;
      dev_.send(tk::deviceBufferMap(chunks_[announced_ - 1].number, int32_t(std::min<size_t>(announced_, 60)), st));
    }
    in_.clear();
    dev_.takeNew(in_);
    for (const tk::DeviceMsg& m : in_) {
      ++received;
      if (m.type == 0x98 && m.n == 0) {
        dev_.send(tk::Frame(0x98, {0, 0, 0, 0}));
        continue;
      }
      if (m.type != 0x9D || m.payload.size() != 4) continue;
      uint32_t number = tv::getLE32(m.payload.data());
      uint8_t no[4];
      tv::putLE32(no, number);
      uint32_t first = chunks_.front().number;
      if (announced_ == 0 || number < first || number > chunks_[announced_ - 1].number) {
        dev_.send(tk::Frame(0xA0, {no, no + 4}));
        continue;
      }
      dev_.send(messages_[number - first]);
      dev_.send(tk::Frame(0x99, {no, no + 4}));
      ++chunksSent;
    }
  }
  // What the device sent (buffer maps, chunks, each with its reply) and the messages it took from the channel.
  uint64_t maps = 0, chunksSent = 0, received = 0;

 private:
  Dev& dev_;
  const std::vector<tk::DeviceChunk>& chunks_;
  const std::vector<std::vector<uint8_t>>& messages_;
  int64_t start_;
  int64_t lastMap_ = -1000000;
  size_t announced_ = 0;
  std::vector<tk::DeviceMsg> in_;
};
using BenchStream = BenchStreamOf<BenchDevice>;

// Adds, for each two consecutive frames one engine took, |release interval - stamp interval| in ms.
void AddReleaseIntervals(const std::vector<std::pair<uint32_t, int64_t>>& arrivals,
                         const std::vector<tk::StreamFrame>& frames, std::vector<double>& out) {
  for (size_t i = 1; i < arrivals.size(); ++i) {
    auto [a, ta] = arrivals[i - 1];
    auto [b, tb] = arrivals[i];
    if (a < frames.size() && b < frames.size())
      out.push_back(std::fabs(double(tb - ta) - (double(frames[b].stamp) - double(frames[a].stamp))));
  }
}

// The channels' wake-up counters summed over the links.
struct Wakes {
  double recvLink = 0, recvDue = 0, recvSignal = 0, recvReads = 0, recvFrames = 0;
  double ptTimer = 0, ptSignal = 0, ptRounds = 0, ptSkipped = 0, ptMaps = 0, ptManage = 0, ptFrames = 0;
  double recvWakes() const { return recvLink + recvDue + recvSignal; }
  double ptWakes() const { return ptTimer + ptSignal; }
  Wakes operator-(const Wakes& o) const {
    Wakes d;
    d.recvLink = recvLink - o.recvLink, d.recvDue = recvDue - o.recvDue, d.recvSignal = recvSignal - o.recvSignal;
    d.recvReads = recvReads - o.recvReads, d.recvFrames = recvFrames - o.recvFrames;
    d.ptTimer = ptTimer - o.ptTimer, d.ptSignal = ptSignal - o.ptSignal, d.ptRounds = ptRounds - o.ptRounds;
    d.ptSkipped = ptSkipped - o.ptSkipped, d.ptMaps = ptMaps - o.ptMaps, d.ptManage = ptManage - o.ptManage;
    d.ptFrames = ptFrames - o.ptFrames;
    return d;
  }
};
template <class Links>
Wakes SumWakes(const Links& links) {
  Wakes w;
  for (auto& l : links) {
    const CCChannel::WakeStats& s = l.ch->m_wake;
    w.recvLink += s.recvLink, w.recvDue += s.recvDue, w.recvSignal += s.recvSignal, w.recvReads += s.recvReads;
    w.recvFrames += s.recvFrames, w.ptTimer += s.ptTimer, w.ptSignal += s.ptSignal, w.ptRounds += s.ptRounds;
    w.ptSkipped += s.ptRoundsSkipped, w.ptMaps += s.ptMaps, w.ptManage += s.ptManage, w.ptFrames += s.ptFrames;
  }
  return w;
}
// Per channel and second.
void PrintWakes(const char* what, const Wakes& w, double perChannelSecond) {
  const double k = perChannelSecond;
  printf(
      "  %s wake-ups per channel per second: receive thread %.1f (link readable %.1f, wait ran out %.1f, woken by "
      "another thread %.1f; %.1f link reads, %.1f frames handed on)\n",
      what, w.recvWakes() * k, w.recvLink * k, w.recvDue * k, w.recvSignal * k, w.recvReads * k, w.recvFrames * k);
  printf(
      "  %s partner thread %.1f (period ran out %.1f, woken %.1f; %.1f request rounds, %.1f rounds skipped with "
      "nothing to ask, %.1f buffer maps sent, %.1f scheduling steps, %.1f frames pumped)\n",
      what, w.ptWakes() * k, w.ptTimer * k, w.ptSignal * k, w.ptRounds * k, w.ptSkipped * k, w.ptMaps * k,
      w.ptManage * k, w.ptFrames * k);
}

STCONNECTPARAM Param(int port, int loch) { return tk::LoopbackParam(3, port, loch, 1, "admin", "pw"); }

// The anchors of the streaming figure: the same chunk messages, sent on the same schedule and in the same 1 ms
// steps, read by plain threads (one per link, named `threadName`, running `reader` on the link's descriptor).
// Gives CPU (fraction of a core) per link, senders included like the channels' figure includes its devices,
// and that of the reading threads alone.
struct PlainCpu {
  double all = 0, readers = 0;
  double readsPerSecond = 0;  // receive calls of one reading thread
  double wakesPerSecond = 0;  // wake-ups of one reading thread
};
struct AnchorCounts {
  std::atomic<int64_t> reads{0}, wakes{0};
};
PlainCpu TcpAnchor(int links, int seconds, const std::vector<tk::DeviceChunk>& chunks, const char* threadName,
                   const std::function<void(int fd, AnchorCounts&)>& reader) {
  tv::Clock& clock = tv::defaultClock();
  int ls = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = tk::bindLoopback(ls);
  listen(ls, links);
  std::vector<int> tx(static_cast<size_t>(links)), rx(static_cast<size_t>(links));
  for (int i = 0; i < links; ++i) {
    tx[size_t(i)] = socket(AF_INET, SOCK_STREAM, 0);
    connect(tx[size_t(i)], reinterpret_cast<sockaddr*>(&a), sizeof a);
    rx[size_t(i)] = accept(ls, nullptr, nullptr);
  }
  close(ls);
  std::vector<std::thread> readers;
  AnchorCounts counts;
  for (int i = 0; i < links; ++i) {
    readers.emplace_back([&, fd = rx[size_t(i)]] {
      pthread_setname_np(pthread_self(), threadName);
      reader(fd, counts);
    });
  }
  std::vector<std::vector<uint8_t>> msgs;
  for (auto& c : chunks) msgs.push_back(c.message());
  const uint32_t base = chunks.front().stamp;
  size_t next = 0;
  int64_t start = clock.nowMs();
  double c0 = CpuSeconds();
  double r0 = ThreadCpuSeconds({threadName});
  int64_t reads0 = counts.reads.load(), wakes0 = counts.wakes.load();
  while (clock.nowMs() < start + (seconds + 6) * 1000) {
    int64_t now = clock.nowMs() - start;
    while (next < chunks.size() && int64_t(chunks[next].completeStamp - base) <= now) {
      for (int fd : tx) send(fd, msgs[next].data(), msgs[next].size(), MSG_NOSIGNAL);
      ++next;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double span = double(seconds + 6);
  double cpu = (CpuSeconds() - c0) / span;
  double readerCpu = (ThreadCpuSeconds({threadName}) - r0) / span;
  double readsPerSecond = double(counts.reads.load() - reads0) / span / links;
  double wakesPerSecond = double(counts.wakes.load() - wakes0) / span / links;
  for (int fd : tx) close(fd);
  for (auto& t : readers) t.join();
  for (int fd : rx) close(fd);
  return {cpu / links, readerCpu / links, readsPerSecond, wakesPerSecond};
}

// The first anchor: a reader that blocks in recv and walks the messages, and nothing more.
PlainCpu PlainTcpReaders(int links, int seconds, const std::vector<tk::DeviceChunk>& chunks) {
  return TcpAnchor(links, seconds, chunks, "PlainReader", [](int fd, AnchorCounts& counts) {
    std::vector<uint8_t> buf(1 << 20);
    size_t have = 0;
    while (true) {
      ssize_t n = recv(fd, buf.data() + have, buf.size() - have, 0);
      counts.reads.fetch_add(1, std::memory_order_relaxed);
      counts.wakes.fetch_add(1, std::memory_order_relaxed);
      if (n <= 0) break;
      have += size_t(n);
      size_t at = 0;
      // [type][32-bit little-endian length][body]
      while (have - at >= 5) {
        uint32_t len = uint32_t(buf[at + 1]) | (uint32_t(buf[at + 2]) << 8) | (uint32_t(buf[at + 3]) << 16) |
                       (uint32_t(buf[at + 4]) << 24);
        if (have - at < 5 + size_t(len)) break;
        at += 5 + len;
      }
      memmove(buf.data(), buf.data() + at, have - at);
      have -= at;
    }
  });
}

// The second anchor does the channel's play-out work without the channel: it reads the chunk messages, cuts
// the frame records out of the chunks' bytes and, as a player would, sleeps until the next frame is due (its
// stamp, half a second after the first frame came) and hands each frame, copied out, to a callback that notes
// when it came. Its release against the stamp schedule goes to `interval` (|release gap - stamp gap|, ms).
PlainCpu PlayingTcpReaders(int links, int seconds, const std::vector<tk::DeviceChunk>& chunks,
                           std::vector<double>* interval) {
  std::mutex mu;
  auto reader = [&](int fd, AnchorCounts& counts) {
    struct Frame {
      uint8_t type;
      uint32_t stamp;
      std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> buf(1 << 20), stream, play(CCMultiBufferCtrl::kMaxFrame);
    std::deque<Frame> queue;
    std::vector<std::pair<uint32_t, int64_t>> released;  // video: stamp, release time
    size_t have = 0;
    int64_t playStart = -1;
    uint32_t firstStamp = 0;
    // What the application's callback does with a frame: note it, as the channels' engine does.
    auto deliver = [&](const Frame& f, int64_t now) {
      std::memcpy(play.data(), f.bytes.data(), f.bytes.size());
      if (f.type != 4) released.emplace_back(f.stamp, now);
    };
    auto steady = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
    while (true) {
      int64_t now = steady();
      int timeout = -1;
      if (!queue.empty() && playStart >= 0)
        timeout = int(std::max<int64_t>(0, playStart + int64_t(queue.front().stamp - firstStamp) - now));
      pollfd pfd{fd, POLLIN, 0};
      int w = poll(&pfd, 1, timeout);
      counts.wakes.fetch_add(1, std::memory_order_relaxed);
      if (w > 0) {
        ssize_t n = recv(fd, buf.data() + have, buf.size() - have, MSG_DONTWAIT);
        counts.reads.fetch_add(1, std::memory_order_relaxed);
        if (n <= 0) break;
        have += size_t(n);
        size_t at = 0;
        while (have - at >= 5) {
          uint32_t len = tv::getLE32(buf.data() + at + 1);
          if (have - at < 5 + size_t(len)) break;
          if (buf[at] == 0x9E && len >= 32)
            stream.insert(stream.end(), buf.begin() + long(at) + 5 + 32, buf.begin() + long(at) + 5 + long(len));
          at += 5 + len;
        }
        memmove(buf.data(), buf.data() + at, have - at);
        have -= at;
        // Frame records: [type][3][32-bit length][32-bit stamp][4][bytes]
        size_t used = 0;
        while (stream.size() - used >= 16) {
          uint32_t L = tv::getLE32(stream.data() + used + 4);
          if (stream.size() - used < 16 + size_t(L)) break;
          Frame f{stream[used], tv::getLE32(stream.data() + used + 8), {}};
          f.bytes.assign(stream.begin() + long(used) + 16, stream.begin() + long(used) + 16 + long(L));
          queue.push_back(std::move(f));
          used += 16 + L;
        }
        stream.erase(stream.begin(), stream.begin() + long(used));
        if (playStart < 0 && !queue.empty()) {
          playStart = steady() + 500;
          firstStamp = queue.front().stamp;
        }
      }
      now = steady();
      while (!queue.empty() && playStart >= 0 && playStart + int64_t(queue.front().stamp - firstStamp) <= now) {
        deliver(queue.front(), now);
        queue.pop_front();
      }
    }
    std::lock_guard<std::mutex> g(mu);
    for (size_t i = 1; i < released.size(); ++i)
      interval->push_back(std::fabs(double(released[i].second - released[i - 1].second) -
                                    double(released[i].first - released[i - 1].first)));
  };
  return TcpAnchor(links, seconds, chunks, "PlayingReader", reader);
}

// What the TCP channels of a run cost, the anchors of the transport link's figures (per channel; CPU as a
// share of a core).
struct TcpChannelFigures {
  double idleThreads = 0;
  double streamThreads = 0, streamRecv = 0;
  double streamRecvWakes = 0;     // receive thread wake-ups per second
  double streamRecvSwitches = 0;  // receive thread voluntary context switches per second
};

// 16 channels over the transport link to 16 fake devices on the real clock, connected and idle: what they
// cost while waiting, against an idle TCP channel's threads of the same run; then streaming the same chunks as
// the TCP channels did, against those.
void ChannelsOverTheTransport(const TcpChannelFigures& tcp, int seconds) {
  const int kChannels = 16;
  tv::Clock& clock = tv::defaultClock();
  struct Link {
    std::unique_ptr<BenchUdtDevice> dev;
    std::unique_ptr<TimingEngine> eng;
    std::unique_ptr<CCChannel> ch;
    std::unique_ptr<BenchStreamOf<BenchUdtDevice>> sd;
  };
  std::vector<Link> links(kChannels);
  for (int i = 0; i < kChannels; ++i) {
    Link& l = links[size_t(i)];
    l.dev = std::make_unique<BenchUdtDevice>(tk::PartnerModeDevice("admin", "pw"));
    l.eng = std::make_unique<TimingEngine>(clock);
    l.eng->openUdpSocket();
    l.ch = std::make_unique<CCChannel>(tk::LoopbackParam(0, l.dev->port(), i + 1, 2, "admin", "pw"), l.eng.get());
  }
  int connected = 0;
  for (auto& l : links) connected += l.eng->waitForConnectChange() && l.eng->countConnect(1) > 0 ? 1 : 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto recvPasses = [&] {
    uint64_t n = 0;
    for (auto& l : links) n += l.ch->m_nRecvPasses.load();
    return n;
  };
  const std::initializer_list<const char*> threads = {"RecvProc", "PartnerProc", "PTConnectProc"};
  double c0 = CpuSeconds();
  double t0 = ThreadCpuSeconds(threads);
  double r0 = ThreadCpuSeconds({"RecvProc"});
  uint64_t rp0 = recvPasses();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  double idleCpu = (CpuSeconds() - c0) / 3.0 / kChannels;
  double idleThreads = (ThreadCpuSeconds(threads) - t0) / 3.0 / kChannels;
  double idleRecv = (ThreadCpuSeconds({"RecvProc"}) - r0) / 3.0 / kChannels;
  double idleRecvPasses = double(recvPasses() - rp0) / 3.0 / kChannels;
  printf("16 channels over the transport link on the real clock (%d connected)\n", connected);
  printf(
      "  idle channel: CPU %.2f %% of a core (its own threads %.3f %%, of them the receive thread %.3f %%), %.0f "
      "receive passes/s\n",
      idleCpu * 100, idleThreads * 100, idleRecv * 100, idleRecvPasses);
  printf("  ratio: idle channel threads over the transport link / over TCP %.2f\n",
         tcp.idleThreads > 0 ? idleThreads / tcp.idleThreads : 0);

  auto frames = tk::makeStream(seconds, 25, 50, 40000, 60000, 5);
  auto chunks = tk::buildChunks(frames, 1);
  std::vector<std::vector<uint8_t>> messages;
  for (auto& c : chunks) messages.push_back(c.message());
  int64_t start = clock.nowMs();
  for (auto& l : links) l.sd = std::make_unique<BenchStreamOf<BenchUdtDevice>>(*l.dev, chunks, messages, start);
  const std::initializer_list<const char*> recvThread = {"RecvProc"}, ptcThread = {"PTConnectProc"};
  double t1 = ThreadCpuSeconds(threads), tr1 = ThreadCpuSeconds(recvThread), tc1 = ThreadCpuSeconds(ptcThread);
  double sr1 = ThreadSwitches("RecvProc"), sc1 = ThreadSwitches("PTConnectProc");
  Wakes w1 = SumWakes(links);
  while (clock.nowMs() < start + (seconds + 6) * 1000) {
    for (auto& l : links) l.sd->step(clock.nowMs());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double span = double(seconds + 6) * kChannels;
  Wakes w = SumWakes(links) - w1;
  double streamThreads = (ThreadCpuSeconds(threads) - t1) / span;
  double streamRecv = (ThreadCpuSeconds(recvThread) - tr1) / span;
  double streamPtc = (ThreadCpuSeconds(ptcThread) - tc1) / span;
  double recvSwitches = (ThreadSwitches("RecvProc") - sr1) / span,
         ptcSwitches = (ThreadSwitches("PTConnectProc") - sc1) / span;
  size_t videoFrames = 0, got = 0;
  for (auto& f : frames) videoFrames += f.type != 4;
  std::vector<double> interval;  // release interval minus stamp interval of consecutive video frames, |ms|
  for (auto& l : links) {
    std::lock_guard<std::mutex> g(l.eng->mu);
    got += l.eng->arrivals.size();
    AddReleaseIntervals(l.eng->arrivals, frames, interval);
  }
  printf(
      "  streaming channel: its own threads %.3f %% of a core (receive thread %.3f %%, partner-connect thread "
      "%.4f %%), video frames delivered %zu of %zu, release interval - stamp interval p50 |.| %.0f ms, p99 |.| %.0f "
      "ms\n",
      streamThreads * 100, streamRecv * 100, streamPtc * 100, got, videoFrames * kChannels, Percentile(interval, 0.5),
      Percentile(interval, 0.99));
  PrintWakes("streaming:", w, 1.0 / span);
  printf("  voluntary context switches per channel per second: receive thread %.1f, partner-connect thread %.1f\n",
         recvSwitches, ptcSwitches);
  printf(
      "  ratios over the transport link / over TCP, streaming: channel threads %.2f, receive thread CPU %.2f, "
      "receive thread wake-ups %.2f, receive thread context switches %.2f\n",
      tcp.streamThreads > 0 ? streamThreads / tcp.streamThreads : 0,
      tcp.streamRecv > 0 ? streamRecv / tcp.streamRecv : 0,
      tcp.streamRecvWakes > 0 ? w.recvWakes() / span / tcp.streamRecvWakes : 0,
      tcp.streamRecvSwitches > 0 ? recvSwitches / tcp.streamRecvSwitches : 0);
  for (auto& l : links) l.ch->DisConnect();
  links.clear();
}

// 16 channels over TCP to 16 fake devices on the real clock: idle, then streaming. Returns what one channel's
// threads cost.
TcpChannelFigures ChannelsOnTheRealClock(int seconds) {
  const int kChannels = 16;
  const int16_t same[4] = {2, 0, 0, 22};
  tv::Clock& clock = tv::defaultClock();
  auto frames = tk::makeStream(seconds, 25, 50, 40000, 60000, 5);
  auto chunks = tk::buildChunks(frames, 1);
  struct Link {
    std::unique_ptr<BenchDevice> dev;
    std::unique_ptr<TimingEngine> eng;
    std::unique_ptr<CCChannel> ch;
    std::unique_ptr<BenchStream> sd;
  };
  std::vector<Link> links(kChannels);
  long rss0 = tk::rssKb();
  for (int i = 0; i < kChannels; ++i) {
    tk::DeviceScript s;
    s.recheckReplies = {tk::RecheckAnswer(1, same, 1, 0)};
    s.checkPassword = true;
    s.user = "admin";
    s.password = "pw";
    links[size_t(i)].dev = std::make_unique<BenchDevice>(s);
    links[size_t(i)].eng = std::make_unique<TimingEngine>(clock);
    links[size_t(i)].eng->openUdpSocket();
    links[size_t(i)].ch =
        std::make_unique<CCChannel>(Param(links[size_t(i)].dev->port(), i + 1), links[size_t(i)].eng.get());
  }
  for (auto& l : links) l.dev->waitForType(0x70);
  // Idle: connected, the device sends buffer maps of an empty stream only when asked, so nothing flows.
  long rssIdle = tk::rssKb();
  auto passes = [&] {
    uint64_t n = 0;
    for (auto& l : links) n += l.ch->m_nRecvPasses.load() + l.ch->m_nPtPasses.load();
    return n;
  };
  auto recvPasses = [&] {
    uint64_t n = 0;
    for (auto& l : links) n += l.ch->m_nRecvPasses.load();
    return n;
  };
  double c0 = CpuSeconds();
  double t0 = ThreadCpuSeconds(kChannelThreads);
  uint64_t p0 = passes(), rp0 = recvPasses();
  Wakes wIdle0 = SumWakes(links);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  Wakes wIdle = SumWakes(links) - wIdle0;
  double idleCpu = (CpuSeconds() - c0) / 3.0;
  double idleThreads = (ThreadCpuSeconds(kChannelThreads) - t0) / 3.0;
  double idlePasses = double(passes() - p0) / 3.0 / kChannels;
  double idleRecvPasses = double(recvPasses() - rp0) / 3.0 / kChannels;
  printf("16 channels over TCP on the real clock\n");
  printf(
      "  idle channel: CPU %.2f %% of a core (its own threads %.3f %%), resident memory %ld kB per channel, %.0f loop "
      "passes/s (%.0f of them receiving)\n",
      idleCpu * 100 / kChannels, idleThreads * 100 / kChannels, (rssIdle - rss0) / kChannels, idlePasses,
      idleRecvPasses);
  PrintWakes("idle:", wIdle, 1.0 / 3.0 / kChannels);

  std::vector<std::vector<uint8_t>> messages;
  for (auto& c : chunks) messages.push_back(c.message());
  int64_t start = clock.nowMs();
  for (auto& l : links) l.sd = std::make_unique<BenchStream>(*l.dev, chunks, messages, start);
  double c1 = CpuSeconds();
  double t1 = ThreadCpuSeconds(kChannelThreads);
  double tr1 = ThreadCpuSeconds({"RecvProcTCP"}), tp1 = ThreadCpuSeconds({"PartnerProc"});
  double sr1 = ThreadSwitches("RecvProcTCP");
  uint64_t p1 = passes(), rp1 = recvPasses();
  Wakes w1 = SumWakes(links);
  long rssPeak = 0;
  int64_t nextRss = start;
  while (clock.nowMs() < start + (seconds + 6) * 1000) {
    for (auto& l : links) l.sd->step(clock.nowMs());
    // Reading the process's status costs more than a step of all devices: often enough to catch the peak.
    if (clock.nowMs() >= nextRss) {
      rssPeak = std::max(rssPeak, tk::rssKb());
      nextRss = clock.nowMs() + 100;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Wakes wStream = SumWakes(links) - w1;
  double streamRecvSwitches = (ThreadSwitches("RecvProcTCP") - sr1) / double(seconds + 6) / kChannels;
  double streamCpu = (CpuSeconds() - c1) / double(seconds + 6);
  double streamThreads = (ThreadCpuSeconds(kChannelThreads) - t1) / double(seconds + 6);
  double streamRecv = (ThreadCpuSeconds({"RecvProcTCP"}) - tr1) / double(seconds + 6);
  double streamPartner = (ThreadCpuSeconds({"PartnerProc"}) - tp1) / double(seconds + 6);
  double streamPasses = double(passes() - p1) / double(seconds + 6) / kChannels;
  double streamRecvPasses = double(recvPasses() - rp1) / double(seconds + 6) / kChannels;
  std::vector<double> delay;
  std::vector<double> interval;  // release interval minus stamp interval of consecutive video frames, |ms|
  std::vector<double> firstFrame;
  size_t videoFrames = 0;
  for (auto& f : frames) videoFrames += f.type != 4;
  size_t got = 0;
  for (auto& l : links) {
    std::lock_guard<std::mutex> g(l.eng->mu);
    got += l.eng->arrivals.size();
    if (!l.eng->arrivals.empty()) firstFrame.push_back(double(l.eng->arrivals.front().second - start));
    for (auto& [index, t] : l.eng->arrivals)
      if (index < frames.size()) delay.push_back(double(t - start) - double(frames[index].stamp - frames[0].stamp));
    AddReleaseIntervals(l.eng->arrivals, frames, interval);
  }
  printf(
      "  streaming channel: CPU %.2f %% of a core per channel (devices included; its own threads %.3f %%), resident "
      "memory %ld kB per channel, %.0f loop passes/s (%.0f of them receiving)\n",
      streamCpu * 100 / kChannels, streamThreads * 100 / kChannels, (rssPeak - rss0) / kChannels, streamPasses,
      streamRecvPasses);
  printf(
      "  of the channel's threads: receive thread %.3f %%, partner thread %.3f %%, the rest %.3f %%; outside them "
      "(the devices and the bench's driving) %.3f %%\n",
      streamRecv * 100 / kChannels, streamPartner * 100 / kChannels,
      (streamThreads - streamRecv - streamPartner) * 100 / kChannels, (streamCpu - streamThreads) * 100 / kChannels);
  PrintWakes("streaming:", wStream, 1.0 / double(seconds + 6) / kChannels);
  {
    double maps = 0, sent = 0, received = 0;
    for (auto& l : links)
      maps += double(l.sd->maps), sent += double(l.sd->chunksSent), received += double(l.sd->received);
    const double k = 1.0 / double(seconds + 6) / kChannels;
    printf(
        "  device per channel per second: %.1f buffer maps and %.1f chunks sent (each with its reply), %.1f messages "
        "taken from the channel\n",
        maps * k, sent * k, received * k);
  }
  printf("  video frames delivered %zu of %zu\n", got, videoFrames * kChannels);
  double mean = 0;
  for (double d : delay) mean += d;
  if (!delay.empty()) mean /= double(delay.size());
  printf("  frame made at the device -> application: mean %.0f ms, p50 %.0f ms, p99 %.0f ms\n", mean,
         Percentile(delay, 0.5), Percentile(delay, 0.99));
  printf("  time to first frame: p50 %.0f ms, max %.0f ms\n", Percentile(firstFrame, 0.5), Percentile(firstFrame, 1.0));
  printf("  video release interval - stamp interval (real clock): p50 |.| %.0f ms, p99 |.| %.0f ms\n",
         Percentile(interval, 0.5), Percentile(interval, 0.99));
  for (auto& l : links) l.ch->DisConnect();
  links.clear();
  PlainCpu plain = PlainTcpReaders(kChannels, seconds, chunks);
  std::vector<double> playingInterval;
  PlainCpu playing = PlayingTcpReaders(kChannels, seconds, chunks, &playingInterval);
  double perChannel = streamCpu / kChannels;
  double perChannelThreads = streamThreads / kChannels;
  printf(
      "  plain TCP reader of the same chunk messages: CPU %.2f %% of a core per link (sender included; reading "
      "thread %.3f %%, %.0f reads/s)\n",
      plain.all * 100, plain.readers * 100, plain.readsPerSecond);
  printf(
      "  playing TCP reader (the same messages, each frame handed on at its stamp): CPU %.2f %% of a core per link "
      "(sender included; reading thread %.3f %%, %.0f wake-ups/s, %.0f reads/s), release interval - stamp interval "
      "p50 |.| %.0f ms, p99 |.| %.0f ms\n",
      playing.all * 100, playing.readers * 100, playing.wakesPerSecond, playing.readsPerSecond,
      Percentile(playingInterval, 0.5), Percentile(playingInterval, 0.99));
  printf(
      "  ratios: streaming channel CPU / plain TCP reader %.2f (<= 2), channel threads / reading thread %.2f; idle "
      "channel CPU %.2f %% of a core (< 0.5), its threads %.3f %%\n",
      plain.all > 0 ? perChannel / plain.all : 0, plain.readers > 0 ? perChannelThreads / plain.readers : 0,
      idleCpu * 100 / kChannels, idleThreads * 100 / kChannels);
  printf("  ratios: streaming channel CPU / playing TCP reader %.2f, channel threads / playing reader's thread %.2f\n",
         playing.all > 0 ? perChannel / playing.all : 0, playing.readers > 0 ? perChannelThreads / playing.readers : 0);
  TcpChannelFigures fig;
  fig.idleThreads = idleThreads / kChannels;
  fig.streamThreads = perChannelThreads;
  fig.streamRecv = streamRecv / kChannels;
  fig.streamRecvWakes = wStream.recvWakes() / double(seconds + 6) / kChannels;
  fig.streamRecvSwitches = streamRecvSwitches;
  return fig;
}

}  // namespace

TK_BENCH_USAGE("[--channels]", "  --channels  only the 16 channels on the real clock (TCP, then the transport link)\n");

// With "--channels", runs only the channels on the real clock (TCP, then the transport link).
int main(int argc, char** argv) {
  const bool channelsOnly = argc > 1 && std::strcmp(argv[1], "--channels") == 0;
  for (int tick : {1, 5}) {
    if (channelsOnly) break;
    Result r = Run(60, tick);
    printf("60 s of 25 fps video + audio, reader polled every %d ms (virtual clock)\n", tick);
    printf("  frames %zu, played %zu, time to first frame %lld ms\n", r.frames, r.played, (long long)r.firstFrameMs);
    Print("video release interval - stamp interval", r.jitter);
    Print("video release time - stamp schedule", r.lag);
    printf("  cost of one reader pass (wall)               %.0f ns\n", r.nsPerRead);
  }
  ChannelsOverTheTransport(ChannelsOnTheRealClock(10), 10);
  return 0;
}
