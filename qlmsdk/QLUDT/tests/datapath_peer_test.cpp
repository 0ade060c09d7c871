// The data path against a raw-UDP peer written from the packet tables: resends after loss reports, drop
// requests, ACK-of-ACK both ways and the expiry path, on the virtual clock wherever time matters.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "qlmsdk/QLMC/services/UdpHook.h"
#include "qlmsdk/QLUDT/api.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/core/fake_clock.h"
#include "testkit/net/udp.h"
#include "testkit/udt/data_path_peer.h"
#include "testkit/udt/udt_connect_fixture.h"
#include "testkit/udt/virtual_time.h"

namespace {

using tk::DataPathPeer;
using tk::PeerDatagram;
using tk::seqPlus;

constexpr uint32_t kRange = 0x80000000u;
constexpr int kAck = 2, kKeepAlive = 1, kLossReport = 3, kAckAck = 6;

std::string text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

class DataPath : public ::testing::Test {
 protected:
  // Tests that move time install the virtual clock before the transport starts.
  void start(bool fakeClock) {
    if (fakeClock) {
      clock_ = std::make_unique<tk::FakeClock>();
      scoped_ = std::make_unique<tv::ScopedDefaultClock>(*clock_);
    }
    UDT::startup();
    ASSERT_TRUE(peer_->start());
  }
  void TearDown() override {
    for (UDTSOCKET u : sockets_) UDT::close(u);
    if (clock_) {
      tk::udtCleanupWhileTimeMoves(*clock_);
    } else {
      UDT::cleanup();
    }
    peer_->stop();
    scoped_.reset();
    clock_.reset();
  }

  // A socket connected to the peer and served by its receive side; `isn_` is its first sequence number.
  UDTSOCKET connect() {
    UDTSOCKET u = UDT::socket(AF_INET, SOCK_STREAM, 0);
    sockets_.push_back(u);
    UDT_LINGER_VALUE l{0, 0};
    UDT::setsockopt(u, 0, UDT_LINGER, &l, sizeof l);
    if (beforeConnect_) beforeConnect_(u);
    target_ = peer_->address();
    if (UDT::connect(tk::udtConnectParam(u, target_, 3000)) != 0) {
      ADD_FAILURE() << UDT::getlasterror().getErrorMessage();
      return -1;
    }
    if (!peer_->probeServed()) ADD_FAILURE() << "the connected socket never answered the probe";
    isn_ = peer_->requesterIsn();
    return u;
  }

  bool stepUntil(const std::function<bool()>& pred, int64_t limitMs, int64_t stepMs) {
    return tk::stepUntil(*clock_, pred, limitMs, stepMs);
  }

  // Sends one data packet of the peer's own stream: sequence isn+off, one whole message.
  void peerSends(int off) {
    std::string p = "p";
    p += std::to_string(off);
    ASSERT_TRUE(peer_->sendData(seqPlus(isn_, off), 0xC0000000u | uint32_t(off + 1), {p.begin(), p.end()}));
  }

  std::vector<PeerDatagram> acks() const { return peer_->controls(kAck); }

  std::unique_ptr<DataPathPeer> peer_ = std::make_unique<DataPathPeer>(DataPathPeer::Script{});
  std::unique_ptr<tk::FakeClock> clock_;
  std::unique_ptr<tv::ScopedDefaultClock> scoped_;
  std::function<void(UDTSOCKET)> beforeConnect_;
  std::vector<UDTSOCKET> sockets_;
  sockaddr_in target_{};
  int32_t isn_ = 0;
};

// Holds the transport's receive worker in the datagram hook, at an 8-byte datagram, until the test lets it go
// (bounded): what comes in meanwhile waits in the system's buffer and is taken in together afterwards.
struct WorkerHold {
  std::mutex mu;
  std::condition_variable cv;
  bool inHook = false;
  bool release = false;
};
WorkerHold g_hold;

void holdingHook(int, int, const sockaddr*, const char*, int len, bool) {
  if (len != 8) return;
  std::unique_lock<std::mutex> lk(g_hold.mu);
  g_hold.inHook = true;
  g_hold.cv.notify_all();
  g_hold.cv.wait_for(lk, std::chrono::seconds(2), [] { return g_hold.release; });
  g_hold.inHook = false;
  g_hold.cv.notify_all();
}

// The hook set for a test's length.
struct HoldingHook {
  HoldingHook() { SetUDTDatagramHook(0, holdingHook); }
  ~HoldingHook() { SetUDTDatagramHook(0, nullptr); }
};

// The peer's 8-byte datagram stops the receive worker in the hook: true once it waits there.
bool holdWorker(DataPathPeer& peer) {
  {
    std::lock_guard<std::mutex> g(g_hold.mu);
    g_hold.release = false;
  }
  if (!peer.send(std::vector<uint8_t>(8, 0))) return false;
  std::unique_lock<std::mutex> lk(g_hold.mu);
  return g_hold.cv.wait_for(lk, std::chrono::seconds(2), [] { return g_hold.inHook; });
}

// Lets the held worker go on: true once it has left the hook.
bool releaseWorker() {
  std::unique_lock<std::mutex> lk(g_hold.mu);
  g_hold.release = true;
  g_hold.cv.notify_all();
  return g_hold.cv.wait_for(lk, std::chrono::seconds(2), [] { return !g_hold.inHook; });
}

// The two packets of a probe pair leave the sender together; a hop on the way may space them out by its own
// cost of a send. The receiver reports the link's capacity from the pairs as it takes them in: pairs that came
// 2 ms apart by their stamps but were taken in together read as back to back, not as 500 packets a second.
TEST_F(DataPath, ProbePairsTakenInTogetherReportTheLinksCapacity) {
  start(false);
  UDTSOCKET u = connect();
  ASSERT_GT(u, 0);
  HoldingHook hook;
  // Full packets, each a whole message: a shorter one would be acknowledged at once, and the ACK sent between
  // a pair's two packets would count in its gap.
  const std::vector<uint8_t> payload(size_t(UDTTable().lookup(u)->payloadSize()), 'p');
  int off = 0;
  auto peerSendsFull = [&] {
    ASSERT_TRUE(peer_->sendData(seqPlus(isn_, off), 0xC0000000u | uint32_t(off + 1), payload));
    ++off;
  };
  // Up to the first probe (a sequence number whose low four bits are 0), then 64 spaced pairs (the receiver's
  // whole probe window), each followed by the 14 packets before the next probe.
  while ((seqPlus(isn_, off) & 0xF) != 0) peerSendsFull();
  for (int pair = 0; pair < 64; ++pair) {
    ASSERT_TRUE(holdWorker(*peer_));
    peerSendsFull();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    peerSendsFull();
    ASSERT_TRUE(releaseWorker());
    for (int k = 0; k < 14; ++k) peerSendsFull();
  }
  // Full ACKs carry the capacity (word 5) once per SYN interval.
  const bool reported = peer_->waitControl(
      kAck, [](const PeerDatagram& d) { return d.payloadLen() >= 24 && d.payloadWord(5) >= 100000; }, 3000);
  uint32_t last = 0;
  for (const PeerDatagram& d : acks())
    if (d.payloadLen() >= 24) last = d.payloadWord(5);
  EXPECT_TRUE(reported) << "capacity last reported: " << last << " packets a second";
}

// Packets taken in together bring an ACK every 5 packets, as ever, but those ACKs leave together: one system
// call for each read of the batch rather than one for each ACK. Each row sends its packets while the receive
// worker is held, so that they wait in the system's buffer and are read as one batch (8 datagrams after a
// quiet spell, then 32 a read).
TEST_F(DataPath, AcksOfPacketsTakenInTogetherLeaveTogether) {
  start(false);
  UDTSOCKET u = connect();
  ASSERT_GT(u, 0);
  HoldingHook hook;
  CUDT* udt = UDTTable().lookup(u);
  ASSERT_NE(udt, nullptr);
  // Full packets: a shorter one ends a message and is acknowledged at once.
  const std::vector<uint8_t> payload(size_t(udt->payloadSize()), 'p');
  struct Row {
    int packets;
    int reads;  // reads of the batch: 8, then 32 at a time
  };
  int off = 0;
  for (const Row& row : {Row{20, 2}, Row{40, 2}, Row{70, 3}}) {
    SCOPED_TRACE(row.packets);
    ASSERT_TRUE(holdWorker(*peer_));
    const size_t acks0 = acks().size();
    const uint64_t calls0 = udt->portSendCalls();
    for (int k = 0; k < row.packets; ++k, ++off)
      ASSERT_TRUE(peer_->sendData(seqPlus(isn_, off), 0xC0000000u | uint32_t(off + 1), payload));
    const uint32_t last = uint32_t(seqPlus(isn_, off));
    const auto released = std::chrono::steady_clock::now();
    ASSERT_TRUE(releaseWorker());
    ASSERT_TRUE(peer_->waitControl(kAck, [&](const PeerDatagram& d) { return d.payloadWord(0) == last; }));
    const uint64_t calls = udt->portSendCalls() - calls0;
    const size_t sent = acks().size() - acks0;
    EXPECT_GE(sent, size_t(row.packets / 5)) << "an ACK every 5 packets";
    // One more for an ACK of the 10 ms timer that a slow pass may leave to the next, and one for each 10 ms the
    // batch took beyond that: a loaded machine's pass meets the timer again on its own.
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - released);
    EXPECT_LE(calls, uint64_t(row.reads + 1 + took.count() / 10)) << sent << " ACKs in " << took.count() << " ms";
    char b[2048];
    while (UDT::recvmsg(u, b, sizeof b) > 0) {
    }
  }
}

// The machine's clock, counting the reads the transport's receive and send workers make of it.
class WorkerReads final : public tv::Clock {
 public:
  int64_t nowUs() override {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    if (strcmp(name, "udt_rcv") == 0) reads.fetch_add(1);
    if (strcmp(name, "udt_snd") == 0) sendReads.fetch_add(1);
    return tv::systemClock().nowUs();
  }
  int64_t steadyUs() override { return tv::systemClock().steadyUs(); }
  std::cv_status waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t d) override {
    return tv::systemClock().waitUntil(cv, lock, d);
  }
  void sleepUntil(int64_t d) override { tv::systemClock().sleepUntil(d); }
  std::atomic<int64_t> reads{0};
  std::atomic<int64_t> sendReads{0};
};
WorkerReads g_reads;

// Handling a data packet (its arrival, the socket's timers, the ACK every 5 packets) reads the clock once: each
// step read it on its own, five reads a datagram or more, where a read of the system clock is far from free.
// Each row takes its packets in one after another or as one batch (sent while the receive worker is held).
// Besides the datagram's own read, each pass of the worker that takes datagrams in reads twice (the batch's
// time and the check of sockets not served lately); a pass that takes nothing in reads once, at most one
// every 10 ms (the readiness wait). Packets sent one after another come in as few or as many passes as the
// machine's load makes them: up to one each, three reads a datagram.
TEST_F(DataPath, ReceiveWorkerReadsTheClockOnceADatagram) {
  scoped_ = std::make_unique<tv::ScopedDefaultClock>(g_reads);
  start(false);
  UDTSOCKET u = connect();
  ASSERT_GT(u, 0);
  HoldingHook hook;
  const std::vector<uint8_t> payload(size_t(UDTTable().lookup(u)->payloadSize()), 'p');
  int off = 0;
  for (const bool together : {false, true}) {
    SCOPED_TRACE(together ? "one batch" : "one at a time");
    const int kPackets = 40;
    if (together) {
      ASSERT_TRUE(holdWorker(*peer_));
    }
    const int64_t reads0 = g_reads.reads.load();
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kPackets; ++k, ++off) {
      ASSERT_TRUE(peer_->sendData(seqPlus(isn_, off), 0xC0000000u | uint32_t(off + 1), payload));
      const int32_t want = seqPlus(isn_, off + 1);
      // One at a time: each packet waits for the ACK of the one before it every 5 packets.
      if (!together && (off + 1) % 5 == 0) {
        ASSERT_TRUE(
            peer_->waitControl(kAck, [&](const PeerDatagram& d) { return d.payloadWord(0) == uint32_t(want); }));
      }
    }
    if (together) {
      ASSERT_TRUE(releaseWorker());
    }
    const uint32_t last = uint32_t(seqPlus(isn_, off));
    ASSERT_TRUE(peer_->waitControl(kAck, [&](const PeerDatagram& d) { return d.payloadWord(0) == last; }));
    const int64_t reads = g_reads.reads.load() - reads0;
    const int64_t tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    const double perDatagram = double(reads) / kPackets;
    RecordProperty(together ? "readsPerDatagramBatch" : "readsPerDatagramAlone", std::to_string(perDatagram));
    // The passes that found nothing while a loaded machine kept the peer from sending come on top, one read
    // for each 10 ms the row took, and two for a pass or two around the last ACK.
    const double bound = (together ? 1.5 : 3.0) * kPackets + double(tookMs) / 10 + 2;
    EXPECT_LE(double(reads), bound) << perDatagram << " reads a datagram in " << tookMs << " ms";
    char b[2048];
    while (UDT::recvmsg(u, b, sizeof b) > 0) {
    }
  }
}

// The send worker reads the clock once for each packet it makes: packing it, scheduling the socket's next one
// and seeing whether the packet after it is due already all take that one time (a second read a packet, for
// the look ahead, was a third of the worker's reads). The peer acknowledges what it has seen, window by
// window; the worker's passes between windows add a few reads each (about 1.35 a packet in all, 2.3 with the
// second read).
TEST_F(DataPath, SendWorkerReadsTheClockOnceAPacket) {
  scoped_ = std::make_unique<tv::ScopedDefaultClock>(g_reads);
  start(false);
  UDTSOCKET u = connect();
  ASSERT_GT(u, 0);
  const int payload = UDTTable().lookup(u)->payloadSize();
  const int kPackets = 160;
  const std::vector<char> message(size_t(payload) * kPackets, 'm');
  const int64_t reads0 = g_reads.sendReads.load();
  ASSERT_EQ(UDT::sendmsg(u, message.data(), int(message.size()), -1, true), int(message.size()));
  size_t seen = 0;
  for (uint32_t ackNo = 1; seen < size_t(kPackets); ++ackNo) {
    ASSERT_TRUE(peer_->waitData([&](const std::vector<DataPathPeer::Data>& all) { return all.size() > seen; }));
    seen = peer_->dataSeen().size();
    ASSERT_TRUE(peer_->sendAck(ackNo, uint32_t(seqPlus(isn_, int(seen))), 0, 0, 8192));
  }
  EXPECT_EQ(seen, size_t(kPackets));  // nothing was sent twice
  const double perPacket = double(g_reads.sendReads.load() - reads0) / kPackets;
  RecordProperty("sendWorkerReadsPerPacket", std::to_string(perPacket));
  EXPECT_LE(perPacket, 1.8);
}

TEST_F(DataPath, LossReportsBringBackExactlyTheNamedPackets) {
  start(false);
  UDTSOCKET u = connect();
  ASSERT_GT(u, 0);
  for (int i = 0; i < 10; ++i) {
    std::string m = "message " + std::to_string(i);
    ASSERT_EQ(UDT::sendmsg(u, m.data(), int(m.size()), -1, true), int(m.size()));
  }
  ASSERT_TRUE(peer_->waitData([](const std::vector<DataPathPeer::Data>& all) { return all.size() >= 10; }));
  // One single number and one range.
  ASSERT_TRUE(peer_->sendLossReport(
      {uint32_t(seqPlus(isn_, 3)), uint32_t(seqPlus(isn_, 5)) | kRange, uint32_t(seqPlus(isn_, 6))}));
  for (int off : {3, 5, 6}) {
    SCOPED_TRACE(off);
    ASSERT_TRUE(peer_->waitData([&](const std::vector<DataPathPeer::Data>& all) {
      int n = 0;
      for (const auto& d : all) n += d.seq == seqPlus(isn_, off);
      return n >= 2;
    }));
    // The resend carries the same bytes and message word as the original.
    std::vector<DataPathPeer::Data> copies;
    for (const auto& d : peer_->dataSeen())
      if (d.seq == seqPlus(isn_, off)) copies.push_back(d);
    EXPECT_EQ(text(copies[1].payload), "message " + std::to_string(off));
    EXPECT_EQ(copies[1].msgWord, copies[0].msgWord);
  }
  // Once everything is acknowledged the link stays quiet and keeps carrying data.
  ASSERT_TRUE(peer_->sendAck(1, uint32_t(seqPlus(isn_, 10)), 0, 0, 8192));
  ASSERT_EQ(UDT::sendmsg(u, "more", 4, -1, true), 4);
  ASSERT_TRUE(peer_->waitData([&](const std::vector<DataPathPeer::Data>& all) {
    for (const auto& d : all)
      if (d.seq == seqPlus(isn_, 10)) return text(d.payload) == "more";
    return false;
  }));
}

TEST_F(DataPath, AckOfAckBothWaysAndTheRttItMeasures) {
  start(true);
  UDTSOCKET u = connect();
  ASSERT_GT(u, 0);
  ASSERT_EQ(UDT::sendmsg(u, "a", 1, -1, true), 1);
  ASSERT_TRUE(peer_->waitData([](const std::vector<DataPathPeer::Data>& all) { return !all.empty(); }));

  // The peer's full ACKs: more than 10 ms after the last ACK-of-ACK one is answered; within 10 ms only the
  // number last answered is answered again. The transport handles the peer's packets in order, so once the
  // second answer to 7 is there, ACK 8 has been handled.
  auto ackAcks = [&](uint32_t no) {
    int n = 0;
    for (const auto& d : peer_->controls(kAckAck)) n += d.word(1) == no;
    return n;
  };
  clock_->advanceMs(20);
  const uint32_t acked = uint32_t(seqPlus(isn_, 1));
  ASSERT_TRUE(peer_->sendAck(7, acked, 0, 0, 8192));
  ASSERT_TRUE(peer_->waitControl(kAckAck, [](const PeerDatagram& d) { return d.word(1) == 7; }));
  ASSERT_TRUE(peer_->sendAck(8, acked, 0, 0, 8192));
  ASSERT_TRUE(peer_->sendAck(7, acked, 0, 0, 8192));
  ASSERT_TRUE(tk::pollUntil([&] { return ackAcks(7) == 2; }, 5000));
  EXPECT_EQ(ackAcks(8), 0);

  // The transport's own ACK: answered 40 ms later, it yields an RTT sample of 40 ms, which the next ACK
  // carries smoothed: RTT 7/8 x 100 ms + 40 ms / 8, variance (3 x 50 ms + 60 ms) / 4.
  for (int i = 0; i < 5; ++i) peerSends(i);
  ASSERT_TRUE(tk::pollUntil([&] { return !acks().empty(); }, 5000));
  PeerDatagram a1 = acks().front();
  ASSERT_GE(a1.payloadLen(), 16u);
  EXPECT_EQ(a1.word(1), 1u);
  EXPECT_EQ(a1.payloadWord(0), uint32_t(seqPlus(isn_, 5)));
  EXPECT_EQ(a1.payloadWord(1), 100000u);
  EXPECT_EQ(a1.payloadWord(2), 50000u);
  clock_->advanceMs(40);
  ASSERT_TRUE(peer_->sendAckAck(1));
  for (int i = 5; i < 10; ++i) peerSends(i);
  ASSERT_TRUE(tk::pollUntil([&] { return acks().size() >= 2; }, 5000));
  PeerDatagram a2 = acks()[1];
  EXPECT_EQ(a2.word(1), 2u);
  EXPECT_EQ(a2.payloadWord(0), uint32_t(seqPlus(isn_, 10)));
  EXPECT_EQ(a2.payloadWord(1), 92500u);
  EXPECT_EQ(a2.payloadWord(2), 52500u);
  char b[8];
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(UDT::recvmsg(u, b, sizeof b), int(std::to_string(i).size()) + 1) << i;
    EXPECT_EQ(std::string(b + 1, std::to_string(i).size()), std::to_string(i));
  }
}

TEST_F(DataPath, DropRequestClosesTheGapItNames) {
  start(true);
  UDTSOCKET u = connect();
  ASSERT_GT(u, 0);
  peerSends(0);
  peerSends(2);
  // The gap is reported as one number.
  ASSERT_TRUE(peer_->waitControl(kLossReport, [&](const PeerDatagram& d) {
    return d.payloadLen() == 4 && d.payloadWord(0) == uint32_t(seqPlus(isn_, 1));
  }));
  // The peer gives the missing message up; what follows becomes readable and the ACK passes the gap.
  ASSERT_TRUE(peer_->sendDropRequest(0xC0000000u | 2u, uint32_t(seqPlus(isn_, 1)), uint32_t(seqPlus(isn_, 1))));
  for (int off = 3; off < 6; ++off) peerSends(off);
  ASSERT_TRUE(tk::pollUntil(
      [&] {
        for (const auto& a : acks())
          if (a.payloadLen() >= 16 && a.payloadWord(0) == uint32_t(seqPlus(isn_, 6))) return true;
        return false;
      },
      5000));
  std::vector<std::string> got;
  char b[8];
  for (int n; (n = UDT::recvmsg(u, b, sizeof b)) > 0;) got.emplace_back(b, size_t(n));
  EXPECT_EQ(got, (std::vector<std::string>{"p0", "p2", "p3", "p4", "p5"}));
}

TEST_F(DataPath, SilenceResendsThenKeepsAliveAndAnyPacketRestartsTheCount) {
  start(true);
  UDTSOCKET u = connect();
  ASSERT_GT(u, 0);
  CUDT* udt = UDTTable().lookup(u);
  ASSERT_NE(udt, nullptr);
  ASSERT_EQ(UDT::sendmsg(u, "x", 1, -1, true), 1);
  // Unacknowledged data is sent again when the expiry time passes.
  ASSERT_TRUE(stepUntil([&] { return peer_->timesSeen(isn_) >= 2; }, 2000, 50));
  for (const auto& d : peer_->dataSeen()) EXPECT_EQ(text(d.payload), "x");
  // With everything acknowledged, silence brings keep-alives instead, and the expiry count grows.
  ASSERT_TRUE(peer_->sendAck(1, uint32_t(seqPlus(isn_, 1)), 0, 0, 8192));
  size_t before = peer_->controls(kKeepAlive).size();
  ASSERT_TRUE(stepUntil([&] { return peer_->controls(kKeepAlive).size() > before && udt->expCount() >= 2; }, 3000, 50));
  // Anything from the peer restarts the count.
  ASSERT_TRUE(peer_->sendKeepAlive());
  EXPECT_TRUE(tk::pollUntil([&] { return udt->expCount() == 1; }, 5000));
  EXPECT_EQ(UDT::getsockstate(u), CONNECTED);
}

// The rate the congestion control falls back to when a loss ends slow start comes from the delivery rate the
// peer measured, never the start-up guess of 16 packets per second alone (a 62.5 ms gap between packets):
// before any measured rate the link keeps the window's pace. No time passes, so the only rate change is the loss's.
TEST_F(DataPath, FirstLossFallsBackToTheMeasuredRateNotTheStartUpGuess) {
  start(true);
  struct Row {
    const char* name;
    bool speedWords;
    uint32_t rate;
    uint64_t interval;  // ticks between new packets after the loss
  };
  for (const Row& r : {Row{"no speed words yet", false, 0, 1}, Row{"speed word 0: not measured", true, 0, 1},
                       // Averaged with the start-up 16: (7 x 16 + 200000) / 8 = 25014 packets per second,
                       // a 40 us gap, then one decrease of 12.5 % rounded up.
                       Row{"first measured rate", true, 200000, 45}}) {
    SCOPED_TRACE(r.name);
    UDTSOCKET u = connect();
    ASSERT_GT(u, 0);
    CUDT* udt = UDTTable().lookup(u);
    ASSERT_NE(udt, nullptr);
    ASSERT_EQ(UDT::sendmsg(u, "a", 1, -1, true), 1);
    ASSERT_EQ(UDT::sendmsg(u, "b", 1, -1, true), 1);
    // The second packet is paced on the virtual clock. In slow start an ACK grows only the window, so the
    // time stepped here changes no rate.
    ASSERT_TRUE(stepUntil([&] { return peer_->dataSeen().size() >= 2; }, 50, 1));
    const uint32_t first = uint32_t(seqPlus(isn_, 1));
    ASSERT_TRUE(r.speedWords ? peer_->sendAck(1, first, 0, 0, 8192, r.rate, 1000)
                             : peer_->sendAck(1, first, 0, 0, 8192));
    ASSERT_TRUE(peer_->sendLossReport({first}));
    // The resend shows the loss report was handled (after the ACK: the transport keeps the peer's order).
    ASSERT_TRUE(stepUntil([&] { return peer_->timesSeen(seqPlus(isn_, 1)) >= 2; }, 50, 1));
    EXPECT_EQ(udt->sendInterval(), r.interval);
    UDT::close(u);
    peer_ = std::make_unique<DataPathPeer>(DataPathPeer::Script{});
    ASSERT_TRUE(peer_->start());
  }
}

// The receiver reports an arrival speed only once most of its arrival window holds measured gaps: a short
// message's ACK says "not known" (0), not the one packet per second of the window's start-up fill; later
// ACKs carry the measured speed.
TEST_F(DataPath, AckReportsArrivalSpeedOnlyOnceMeasured) {
  start(true);
  UDTSOCKET u = connect();
  ASSERT_GT(u, 0);
  auto speedAcks = [&] {
    std::vector<uint32_t> speeds;
    for (const auto& a : acks())
      if (a.payloadLen() >= 24) speeds.push_back(a.payloadWord(4));
    return speeds;
  };
  // One packet at a time, each taken in before the clock moves 1 ms, so every gap is exactly 1000 us.
  auto arrive = [&](int off) {
    peerSends(off);
    char b[16];
    ASSERT_TRUE(tk::pollUntil([&] { return UDT::recvmsg(u, b, sizeof b) > 0; }, 5000)) << off;
  };
  arrive(0);
  clock_->advanceMs(1);
  ASSERT_TRUE(tk::pollUntil([&] { return !speedAcks().empty(); }, 5000));
  EXPECT_EQ(speedAcks().front(), 0u);
  for (int off = 1; off < 14; ++off) {
    arrive(off);
    clock_->advanceMs(1);
  }
  // A packet after more than the SYN interval brings an ACK with the speed words again.
  clock_->advanceMs(11);
  arrive(14);
  ASSERT_TRUE(stepUntil([&] { return speedAcks().back() != 0; }, 200, 1));
  EXPECT_EQ(speedAcks().back(), 1000u);
}

// An RTT word near 2^31 in the peer's ACKs must not switch broken-link detection off: a peer that then goes
// silent is found broken as soon as with sane ACKs (more than 15 s after at least 17 expiries).
TEST_F(DataPath, SilentPeerBreaksWhateverRttItsAcksClaimed) {
  start(true);
  struct Row {
    const char* name;
    uint32_t rtt, rttVar;
  };
  for (const Row& r : {Row{"no RTT word", 0, 0}, Row{"RTT near 2^31", 0x7FFFFFFFu, 0x7FFFFFFFu},
                       Row{"RTT of 2^31-1 us and negative variance", 0x7FFFFFFFu, 0x80000000u}}) {
    SCOPED_TRACE(r.name);
    UDTSOCKET u = connect();
    ASSERT_GT(u, 0);
    ASSERT_EQ(UDT::sendmsg(u, "x", 1, -1, true), 1);
    ASSERT_TRUE(peer_->waitData([&](const std::vector<DataPathPeer::Data>& all) {
      for (const auto& d : all)
        if (d.seq == isn_) return true;
      return false;
    }));
    for (uint32_t no = 1; no <= 8; ++no) {
      clock_->advanceMs(20);
      ASSERT_TRUE(peer_->sendAck(no, uint32_t(seqPlus(isn_, 1)), r.rtt, r.rttVar, 8192, 1000, 1000));
      ASSERT_TRUE(peer_->waitControl(kAckAck, [&](const PeerDatagram& d) { return d.word(1) == no; }));
    }
    int64_t t0 = clock_->steadyMs();
    ASSERT_TRUE(stepUntil([&] { return UDT::getsockstate(u) != CONNECTED; }, 120000, 200));
    EXPECT_GT(clock_->steadyMs() - t0, 15000);
    UDT::close(u);
    // A new peer per row: a peer takes the first socket that asks as its requester.
    peer_ = std::make_unique<DataPathPeer>(DataPathPeer::Script{});
    ASSERT_TRUE(peer_->start());
  }
}

}  // namespace
