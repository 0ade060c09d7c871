// The transport-link receive thread sleeps until it has something to do: a message from the device, a stop
// or the next frame's due time must each end its wait. The wait bound is made far longer than the test may
// take, so a wait that ends for any other reason than the one under test would let the test run out.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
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

// A play-out buffer with one frame due at a time of its virtual clock.
class DueBuffer : public CCBaseBufferCtrl {
 public:
  explicit DueBuffer(tk::FakeClock* clock) : CCBaseBufferCtrl(false, clock), clock_(clock) {}
  std::atomic<int64_t> dueMs{-1};  // virtual time the frame is due; -1: no frame

  bool readplaybuffer(uint8_t* pType, uint8_t* pBuffer, int* pLength, int* pRate) override {
    *pRate = -1;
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

  UdtRecvRig() {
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
  UdtRecvRig r;
  r.buffer->dueMs = r.clock.steadyMs() + 5;
  r.Settle();
  EXPECT_FALSE(r.Released(0x02));
  r.clock.advanceMs(5);
  ASSERT_TRUE(tk::WaitTrue([&] { return r.Released(0x02); }));
  EXPECT_FALSE(r.ended.load());
}

}  // namespace
