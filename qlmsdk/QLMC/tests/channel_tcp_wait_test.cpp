// The TCP receive thread waits for a frame that is due soon without looking at the link, and reads what the
// device sent at that frame's wake-up; with no frame due soon it waits on the link. A closed link and a stop
// must still end it. The wait bound is made far longer than the test may take, so only the cause under test
// can end a wait.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/byteorder.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/channel/stream_builder.h"
#include "testkit/net/udp.h"

namespace {

// A play-out buffer that never releases a frame and reports a fixed wait: either a present frame's pacing
// (due in `waitMs`) or a wait for data. Each read notes what the receive thread had seen by then.
class FixedWaitBuffer : public CCBaseBufferCtrl {
 public:
  FixedWaitBuffer(int waitMs, bool frame) : CCBaseBufferCtrl(false), waitMs_(waitMs), frame_(frame) {}
  bool readplaybuffer(uint8_t*, uint8_t*, int*, int* pRate) override {
    *pRate = -1;
    if (onRead) onRead();
    return false;
  }
  int PlayWaitMs() const override { return waitMs_; }
  bool PlayWaitIsFrame() const override { return frame_; }
  std::function<void()> onRead;  // set before the thread starts

 private:
  int waitMs_;
  bool frame_;
};

// A channel on one end of a loopback TCP link (the test holds the device's end), its receive thread started
// by the test.
struct TcpRecvRig {
  tk::FakeEngine eng;
  std::unique_ptr<CCChannel> ch;
  FixedWaitBuffer* buffer = nullptr;
  int device = -1;
  std::thread recv;
  std::atomic<bool> ended{false};
  int keepBound = CCChannel::s_nRecvWaitBoundMs;

  TcpRecvRig(int waitMs, bool frame, std::function<void(TcpRecvRig&)> onRead = nullptr) {
    CCChannel::s_nRecvWaitBoundMs = 600000;
    auto keep = CCChannel::s_startThread;
    CCChannel::s_startThread = [](tv::Thread&, const char*, std::function<void()>) { return true; };
    ch = std::make_unique<CCChannel>(tk::LoopbackParam(3, 1, 9, 1, "admin", "pw"), &eng);
    CCChannel::s_startThread = keep;
    ch->m_bConnThreadEnded = true;
    int ls = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = tk::bindLoopback(ls);
    listen(ls, 1);
    int link = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(connect(link, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    device = accept(ls, nullptr, nullptr);
    close(ls);
    ch->m_nSocket = link;
    ch->m_nProtocolType = 2;
    ch->m_nFNBRVER = 20170518;
    buffer = new FixedWaitBuffer(waitMs, frame);
    if (onRead) buffer->onRead = [this, onRead] { onRead(*this); };
    ch->m_pBuffer = buffer;
    ch->m_bWorking = true;
    recv = std::thread([this] {
      ch->RecvProcTCP();
      ended = true;
    });
  }
  void Stop() {
    ch->m_bRecvStop = true;
    ch->WakeWorkThreads();
  }
  ~TcpRecvRig() {
    Stop();
    recv.join();
    if (device >= 0) close(device);
    ch.reset();
    CCChannel::s_nRecvWaitBoundMs = keepBound;
  }
  // Waits until the thread began its first pass and gives it a moment to reach its wait.
  void Settle() {
    ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_nRecvPasses > 0 || ended; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  bool Send(const std::vector<uint8_t>& frame) {
    return ::send(device, frame.data(), frame.size(), MSG_NOSIGNAL) == ssize_t(frame.size());
  }
  uint32_t Due() const { return ch->m_wake.recvDue.load(); }
  uint32_t Link() const { return ch->m_wake.recvLink.load(); }
  uint32_t Signal() const { return ch->m_wake.recvSignal.load(); }
};

// Voice chat turned on by the device is what the thread must read; the buffer's reads, which follow each
// wake-up's reading, note the due wake-ups counted when they first see it.
TEST(ChannelTcpWait, DeviceDataIsReadAtTheDueFramesWakeUpOrByTheLink) {
  struct Case {
    const char* name;
    int waitMs;
    bool frame;
    bool byLink;
  } cases[] = {
      {"a frame due in 150 ms", 150, true, false},
      {"a frame due in 30 ms", 30, true, false},
      {"waiting for data", CCBaseBufferCtrl::kPlayWaitForData, false, true},
      {"a wait limit in 150 ms", 150, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int64_t> dueWhenSeen{-1};
    TcpRecvRig r(c.waitMs, c.frame, [&](TcpRecvRig& rig) {
      if (dueWhenSeen < 0 && rig.ch->m_bVoiceOn) dueWhenSeen = rig.Due();
    });
    r.Settle();
    const uint32_t linkBefore = r.Link();
    ASSERT_TRUE(r.Send(tk::Frame(0x42, {})));
    const uint32_t dueAfterSend = r.Due();
    ASSERT_TRUE(tk::WaitTrue([&] { return dueWhenSeen >= 0; }));
    if (c.byLink) {
      EXPECT_GT(r.Link(), linkBefore) << "read as it came";
    } else {
      EXPECT_EQ(r.Link(), 0u) << "the link was never waited on";
      EXPECT_LE(dueWhenSeen.load(), int64_t(dueAfterSend) + 1) << "read at the first wake-up after it came";
    }
    EXPECT_FALSE(r.ended.load());
  }
}

TEST(ChannelTcpWait, LinkClosedWhileAFrameIsDueIsNoticedAtTheNextWakeUp) {
  TcpRecvRig r(150, true);
  r.Settle();
  close(r.device);
  r.device = -1;
  const uint32_t dueAtClose = r.Due();
  ASSERT_TRUE(tk::WaitTrue([&] { return r.ended.load(); }));
  EXPECT_LE(r.Due(), dueAtClose + 1);
  auto changes = r.eng.events("connect");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].type, QLMC_CHANGE_LOST);
  EXPECT_EQ(r.ch->m_nSocket.load(), 0);
}

TEST(ChannelTcpWait, StopEndsTheWaitForADueFrameAtOnce) {
  TcpRecvRig r(CCChannel::kDueSoonMaxMs, true);
  r.Settle();
  const uint32_t due = r.Due(), signal = r.Signal();
  r.Stop();
  ASSERT_TRUE(tk::WaitTrue([&] { return r.ended.load(); }));
  EXPECT_EQ(r.Signal(), signal + 1) << "the wake-up ended the wait";
  EXPECT_EQ(r.Due(), due);
  // The thread's end tells the device and closes the link.
  uint8_t buf[16];
  ssize_t n = recv(r.device, buf, sizeof buf, 0);
  ASSERT_EQ(n, 5);
  EXPECT_EQ(buf[0], QLM_CMD_DISCONN);
}

// A request round that found nothing to ask for pauses the partner thread's rounds; a buffer map that
// announces a chunk must wake it, and the device is asked for the chunk.
TEST(ChannelTcpWait, AnnouncedChunkWakesThePausedRequestRounds) {
  tk::FakeDevice dev(tk::PartnerModeDevice("admin", "pw"));
  tk::FakeEngine eng;
  eng.openUdpSocket();
  auto ch = std::make_unique<CCChannel>(tk::LoopbackParam(3, dev.port(), 5, 1, "admin", "pw"), &eng);
  ASSERT_TRUE(dev.waitForType(0x70));
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_wake.ptRoundsSkipped > 0; }));
  // The map is sent while the thread sleeps: just after a skipped round it sleeps until its next scheduling step,
  // some 300 ms on. A map that lands while the thread is still awake resumes the rounds without a wake-up to count.
  const uint32_t skipped = ch->m_wake.ptRoundsSkipped;
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_wake.ptRoundsSkipped > skipped; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const uint32_t woken = ch->m_wake.ptSignal, rounds = ch->m_wake.ptRounds;
  uint32_t stamps[10] = {5000};
  ASSERT_TRUE(dev.send(tk::deviceBufferMap(1, 1, stamps)));
  EXPECT_TRUE(dev.waitFor([](const std::vector<tk::DeviceMsg>& m) {
    for (auto& x : m)
      if (x.type == QLM_REQ_CHUNK && x.payload.size() == 4 && tv::getLE32(x.payload.data()) == 1) return true;
    return false;
  }));
  EXPECT_GT(ch->m_wake.ptSignal.load(), woken);
  EXPECT_GT(ch->m_wake.ptRounds.load(), rounds);
  ch->DisConnect();
}

}  // namespace
