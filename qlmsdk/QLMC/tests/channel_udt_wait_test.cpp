// The transport-link receive thread sleeps until it has something to do: a message from the device, a stop
// or the next frame's due time must each end its wait; while a frame is due soon only its due time and a stop
// do, and what the device sent meanwhile is read at that wake-up. The wait bound is made far longer than the
// test may take, so a wait that ends for any other reason than the one under test would let the test run out.
// The partner-connect thread sleeps through the partner thread's wake-ups but not through a stop.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "qlmsdk/QLMC/CChannel.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/core/fake_clock.h"
#include "testkit/udt/udt_connect_fixture.h"

namespace {

const int kDevChannel = 2;

// A play-out buffer with one frame due at a time of its virtual clock. A paced frame is one already held and
// only waiting out its pacing; each read first runs `onRead` (set before the thread starts).
class DueBuffer : public CCBaseBufferCtrl {
 public:
  explicit DueBuffer(tk::FakeClock* clock) : CCBaseBufferCtrl(false, clock), clock_(clock) {}
  std::atomic<int64_t> dueMs{-1};  // virtual time the frame is due; -1: no frame
  std::atomic<bool> paced{false};
  std::function<void()> onRead;

  bool readplaybuffer(uint8_t* pType, uint8_t* pBuffer, int* pLength, int* pRate) override {
    *pRate = -1;
    if (onRead) onRead();
    const int64_t due = dueMs;
    if (due < 0 || clock_->steadyMs() < due) return false;
    dueMs = -1;
    *pType = 0x02;
    pBuffer[0] = 0xAB;
    *pLength = 1;
    return true;
  }
  int PlayWaitMs() const override {
    const int64_t due = dueMs;
    if (due < 0) return kPlayWaitForData;
    const int64_t left = due - clock_->steadyMs();
    return left > 0 ? int(left) : 0;
  }
  bool PlayWaitIsFrame() const override { return paced && dueMs >= 0; }

 private:
  tk::FakeClock* clock_;
};

// A channel with a transport link to the fake device and its receive thread started by the test.
struct UdtRecvRig {
  tk::FakeUdtDevice dev{tk::DeviceScript{}};
  tk::FakeEngine eng;
  tk::FakeClock clock;
  std::unique_ptr<CCChannel> ch;
  DueBuffer* buffer = nullptr;
  std::thread recv;
  std::atomic<bool> ended{false};
  int keepBound = CCChannel::s_nRecvWaitBoundMs;

  // dueInMs >= 0: a frame due that long after the start, paced or not.
  explicit UdtRecvRig(int64_t dueInMs = -1, bool paced = false, std::function<void(UdtRecvRig&)> onRead = nullptr) {
    CCChannel::s_nRecvWaitBoundMs = 600000;
    auto keep = CCChannel::s_startThread;
    CCChannel::s_startThread = [](tv::Thread&, const char*, std::function<void()>) { return true; };
    ch = std::make_unique<CCChannel>(tk::LoopbackParam(0, dev.port(), 9, kDevChannel, "admin", "pw"), &eng);
    CCChannel::s_startThread = keep;
    ch->m_bConnThreadEnded = true;
    eng.openUdpSocket();
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_port = htons(uint16_t(dev.port()));
    d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    tk::UdtConnectOptions o;
    o.fd = eng.GetUdpSocket();
    o.timeoutMs = 3000;
    o.edit = [](UDT_CONNECT_PARAM& p) { p.nChannel = kDevChannel; };
    const int u = tk::udtConnect(d, o);
    EXPECT_GT(u, 0);
    ch->m_nSocket = u;
    ch->m_nProtocolType = 1;
    ch->m_nFNBRVER = 20170518;
    buffer = new DueBuffer(&clock);
    if (dueInMs >= 0) buffer->dueMs = clock.steadyMs() + dueInMs;
    buffer->paced = paced;
    if (onRead) buffer->onRead = [this, onRead] { onRead(*this); };
    ch->m_pBuffer = buffer;
    ch->m_bWorking = true;
    recv = std::thread([this] {
      ch->RecvProc();
      ended = true;
    });
  }
  void Stop() {
    ch->m_bRecvStop = true;
    ch->WakeWorkThreads();
  }
  ~UdtRecvRig() {
    Stop();
    recv.join();
    ch.reset();
    CCChannel::s_nRecvWaitBoundMs = keepBound;
  }
  // Waits until the thread began a pass after everything sent so far was read, and gives it a moment to
  // reach its wait. Whether it is asleep yet or not, what follows must reach it: a signal that comes before
  // the wait is kept for it.
  void Settle() {
    ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_nRecvPasses > passes || ended; }));
    passes = ch->m_nRecvPasses;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  uint32_t passes = 0;
  uint32_t Due() const { return ch->m_wake.recvDue.load(); }
  uint32_t Link() const { return ch->m_wake.recvLink.load(); }
  uint32_t Signal() const { return ch->m_wake.recvSignal.load(); }
  // Takes what the transport signalled so far off the data descriptor; true when there was anything.
  bool TakeDataSignal() {
    uint64_t n = 0;
    return read(ch->m_nRecvDataFd, &n, sizeof n) == ssize_t(sizeof n) && n > 0;
  }
  bool Released(uint8_t type) {
    for (auto& e : eng.events("normal"))
      if (e.type == type) return true;
    return false;
  }
};

TEST(ChannelUdtWait, ReceiveThreadWakesForData) {
  UdtRecvRig r;
  r.Settle();
  // Sent once the device holds the connection; each message must end a wait of its own.
  ASSERT_TRUE(tk::WaitTrue([&] { return r.dev.send(tk::Frame(0x64, {1, 0, 0, 0})); }));
  ASSERT_TRUE(tk::WaitTrue([&] { return r.Released(0x64); }));
  r.Settle();
  EXPECT_EQ(r.eng.events("normal").size(), 1u);
  ASSERT_TRUE(r.dev.send(tk::Frame(0x05, {7, 0, 0, 0, 8, 0, 0, 0})));
  ASSERT_TRUE(tk::WaitTrue([&] { return r.Released(0x05); }));
  EXPECT_FALSE(r.ended.load());
}

TEST(ChannelUdtWait, ReceiveThreadWakesForAStopAndTellsTheDevice) {
  UdtRecvRig r;
  r.Settle();
  r.Stop();
  ASSERT_TRUE(tk::WaitTrue([&] { return r.ended.load(); }));
  // The end unregisters the wake-up descriptor and closes the link.
  EXPECT_EQ(r.ch->m_nSocket.load(), 0);
  EXPECT_TRUE(r.dev.waitClosed());
}

TEST(ChannelUdtWait, ReceiveThreadWakesWhenTheNextFrameIsDue) {
  // Due from the start: a due time set once the thread runs would not end a wait for data that began first.
  UdtRecvRig r(5);
  r.Settle();
  EXPECT_FALSE(r.Released(0x02));
  r.clock.advanceMs(5);
  ASSERT_TRUE(tk::WaitTrue([&] { return r.Released(0x02); }));
  EXPECT_FALSE(r.ended.load());
}

// Voice chat turned on by the device is what the thread must read; the buffer's reads, which follow each
// wake-up's reading, note the due wake-ups counted when they first see it.
TEST(ChannelUdtWait, DeviceDataIsReadAtTheDueFramesWakeUpOrByTheLink) {
  struct Case {
    const char* name;
    int64_t dueInMs;
    bool paced;
    bool byLink;
  } cases[] = {
      {"a frame due in 150 ms", 150, true, false},
      {"waiting for data", -1, false, true},
      {"a wait limit in 150 ms", 150, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int64_t> dueWhenSeen{-1};
    UdtRecvRig r(c.dueInMs, c.paced, [&](UdtRecvRig& rig) {
      if (dueWhenSeen < 0 && rig.ch->m_bVoiceOn) dueWhenSeen = rig.Due();
    });
    r.Settle();
    const uint32_t linkBefore = r.Link();
    ASSERT_TRUE(tk::WaitTrue([&] { return r.dev.send(tk::Frame(0x42, {})); }));
    const uint32_t dueAfterSend = r.Due();
    ASSERT_TRUE(tk::WaitTrue([&] { return dueWhenSeen >= 0; }));
    if (c.byLink) {
      EXPECT_GT(r.Link(), linkBefore) << "read as it came";
    } else {
      EXPECT_EQ(r.Link(), 0u) << "the link never ended a wait";
      EXPECT_LE(dueWhenSeen.load(), int64_t(dueAfterSend) + 1) << "read at the first wake-up after it came";
    }
    EXPECT_FALSE(r.ended.load());
  }
}

TEST(ChannelUdtWait, StopEndsTheWaitForADueFrameAtOnce) {
  UdtRecvRig r(CCChannel::kDueSoonMaxMs, true);
  r.Settle();
  const uint32_t due = r.Due(), signal = r.Signal();
  r.Stop();
  ASSERT_TRUE(tk::WaitTrue([&] { return r.ended.load(); }));
  EXPECT_EQ(r.Signal(), signal + 1) << "the wake-up ended the wait";
  EXPECT_EQ(r.Due(), due);
  EXPECT_TRUE(r.dev.waitClosed());
}

// The link's close at the thread's end would signal a descriptor still registered; the channel may close it
// or the transport reuse it by then.
TEST(ChannelUdtWait, ReceiveThreadUnregistersItsDataDescriptorBeforeItEnds) {
  UdtRecvRig r;
  r.Settle();
  r.TakeDataSignal();
  r.Stop();
  ASSERT_TRUE(tk::WaitTrue([&] { return r.ended.load(); }));
  EXPECT_EQ(r.ch->m_nSocket.load(), 0);
  EXPECT_FALSE(r.TakeDataSignal());
}

// The sleeper takes far longer than the test may run; `looks` counts how often it looked at its condition,
// which it does at its start and whenever it woke without its wake sequence moving.
TEST(ChannelUdtWait, PartnerConnectThreadSleepsThroughPartnerWakeUpsButNotAStop) {
  struct Case {
    const char* name;
    std::function<void(CCChannel&)> stop;
  } cases[] = {
      {"stop of the work threads", [](CCChannel& c) { c.WakeWorkThreads(); }},
      {"link closed", [](CCChannel& c) { c.CloseLinkSocket(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::FakeEngine eng;
    auto keep = CCChannel::s_startThread;
    CCChannel::s_startThread = [](tv::Thread&, const char*, std::function<void()>) { return true; };
    auto ch = std::make_unique<CCChannel>(tk::LoopbackParam(3, 1, 7, 1, "admin", "pw"), &eng);
    CCChannel::s_startThread = keep;
    ch->m_bConnThreadEnded = true;
    std::atomic<int> looks{0};
    std::atomic<bool> woken{false}, returned{false};
    std::thread sleeper([&] {
      woken = ch->WaitForPtConnectWork(600000, [&] {
        ++looks;
        return false;
      });
      returned = true;
    });
    ASSERT_TRUE(tk::WaitTrue([&] { return looks > 0; }));
    // The sleeper keeps the lock from its first look until it sleeps: once the lock is free it sleeps.
    { std::lock_guard<std::mutex> g(ch->m_wakeLock); }
    for (int i = 0; i < 50; ++i) ch->WakePartnerThreads();
    EXPECT_EQ(looks.load(), 1);
    EXPECT_FALSE(returned.load());
    c.stop(*ch);
    sleeper.join();
    EXPECT_TRUE(woken.load());
  }
}

}  // namespace
