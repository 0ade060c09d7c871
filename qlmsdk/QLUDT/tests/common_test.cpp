/*
 * Checks the transport's shared helpers one at a time: wrapping sequence numbers, exception texts
 * and codes, address comparison and conversion, MD5 digests and the timer's sleep. All but the
 * last test are plain calls with fixed expected results and share no state. The timer test swaps
 * the process-wide default clock under a sleeping thread, so its steps must keep their order.
 */
#include "qlmsdk/QLUDT/common.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/clock.h"
#include "testkit/core/fake_clock.h"
#include "testkit/udt/virtual_time.h"

TEST(SeqNo, ArithmeticAcrossTheWrap) {
  // Numbers run from 0 to 0x7FFFFFFF and then start again at 0, so 0 counts as later than
  // 0x7FFFFFFF.
  EXPECT_GT(CSeqNo::seqcmp(0, 0x7FFFFFFF), 0);
  EXPECT_LT(CSeqNo::seqcmp(0x7FFFFFFF, 0), 0);
  EXPECT_EQ(CSeqNo::seqcmp(10, 5), 5);
  EXPECT_EQ(CSeqNo::seqoff(0x7FFFFFFF, 0), 1);
  EXPECT_EQ(CSeqNo::seqoff(0, 0x7FFFFFFF), -1);
  EXPECT_EQ(CSeqNo::seqoff(5, 10), 5);
  // The length counts both ends: 3 to 7 is five numbers, and a pair across the wrap is two.
  EXPECT_EQ(CSeqNo::seqlen(0x7FFFFFFF, 0), 2);
  EXPECT_EQ(CSeqNo::seqlen(3, 3), 1);
  EXPECT_EQ(CSeqNo::seqlen(3, 7), 5);
  // Three steps from 0x7FFFFFFE pass 0x7FFFFFFF and 0 and land on 1.
  EXPECT_EQ(CSeqNo::incseq(0x7FFFFFFE, 3), 1);
  EXPECT_EQ(CSeqNo::incseq(0x7FFFFFFF), 0);
  EXPECT_EQ(CSeqNo::incseq(5, 3), 8);
  EXPECT_EQ(CSeqNo::decseq(0), 0x7FFFFFFF);
  EXPECT_EQ(CAckNo::incack(0x7FFFFFFF), 0);
}

TEST(UDTException, MessagesAndCodes) {
  struct Case {
    int major, minor, err;
    const char* text;
  } cases[] = {
      {0, 0, 0, "Success."},
      {2, 1, 0, "Connection was broken."},
      {1, 1, 0, "Connection setup failure: connection time out."},
      {9, 0, 0, "Unknown error."},
      {-3, 0, 0, "Unknown error."},
      {5, 4, 0, "Operation not supported: Invalid socket ID."},
      {5, 99, 0, "Operation not supported."},
      {2, 7, 0, "."},
      {3, 2, -5, "System resource failure: unable to allocate buffers."},
  };
  for (auto& c : cases) {
    CUDTException e(c.major, c.minor, c.err);
    EXPECT_STREQ(e.getErrorMessage(), c.text) << c.major << "," << c.minor;
    // The code joins both parts, so 5 and 4 give 5004; the system error number plays no part in
    // it.
    EXPECT_EQ(e.getErrorCode(), c.major * 1000 + c.minor);
  }
  CUDTException sys(1, 3, ECONNREFUSED);
  std::string m = sys.getErrorMessage();
  // The system's own error text follows this prefix and differs between platforms, so only the
  // prefix and the closing dot are compared.
  EXPECT_EQ(m.rfind("Connection setup failure: unable to create/configure UDP socket: ", 0), 0u) << m;
  EXPECT_EQ(m.back(), '.');

  CUDTException a(5, 3, 0);
  a.clear();
  EXPECT_EQ(a.getErrorCode(), 0);
  a.set(2, 2, 0);
  EXPECT_STREQ(a.getErrorMessage(), "Connection does not exist.");
}

TEST(IPAddress, CompareAndFourWordForm) {
  sockaddr_in a{}, b{};
  a.sin_family = b.sin_family = AF_INET;
  a.sin_addr.s_addr = b.sin_addr.s_addr = inet_addr("10.1.2.3");
  a.sin_port = htons(1000);
  b.sin_port = htons(1001);
  // Same address, different port: the port takes part in the comparison.
  EXPECT_FALSE(CIPAddress::ipcmp(reinterpret_cast<sockaddr*>(&a), reinterpret_cast<sockaddr*>(&b)));
  b.sin_port = a.sin_port;
  EXPECT_TRUE(CIPAddress::ipcmp(reinterpret_cast<sockaddr*>(&a), reinterpret_cast<sockaddr*>(&b)));

  uint32_t ip[4] = {0, 0, 0, 0};
  CIPAddress::ntop(reinterpret_cast<sockaddr*>(&a), ip);
  uint8_t bytes[4];
  // Copying out the bytes checks their order in memory, whatever the machine's byte order.
  memcpy(bytes, &ip[0], 4);
  EXPECT_EQ(bytes[0], 10);
  EXPECT_EQ(bytes[3], 3);
  sockaddr_in c{};
  // A port set beforehand shows that pton fills in the address and leaves the port alone.
  c.sin_port = htons(77);
  CIPAddress::pton(reinterpret_cast<sockaddr*>(&c), ip);
  EXPECT_EQ(c.sin_addr.s_addr, a.sin_addr.s_addr);
  EXPECT_EQ(ntohs(c.sin_port), 77);
}

TEST(Md5, PiecewiseMatchesReference) {
  auto hex = [](const uint8_t* d) {
    char out[33];
    // Each call writes two digits and a terminator that the next call overwrites; the last ends at
    // index 32, filling the 33 bytes exactly.
    for (int i = 0; i < 16; ++i) snprintf(out + 2 * i, 3, "%02x", d[i]);
    return std::string(out);
  };
  md5_state_t st;
  uint8_t dg[16];
  md5_init(&st);
  md5_append(&st, reinterpret_cast<const uint8_t*>("abc"), 3);
  md5_finish(&st, dg);
  EXPECT_EQ(hex(dg), "900150983cd24fb0d6963f7d28e17f72");

  std::string text = "The quick brown fox jumps over the lazy dog";
  md5_init(&st);
  for (char ch : text) md5_append(&st, reinterpret_cast<const uint8_t*>(&ch), 1);
  md5_finish(&st, dg);
  EXPECT_EQ(hex(dg), "9e107d9d372bb6826bd81d3542a419d6");

  std::string big(1000, 'a');
  md5_init(&st);
  // MD5 works on 64-byte blocks, so 100 bytes leave 36 pending and the next append starts in
  // mid-block.
  md5_append(&st, reinterpret_cast<const uint8_t*>(big.data()), 100);
  md5_append(&st, reinterpret_cast<const uint8_t*>(big.data()) + 100, 900);
  md5_finish(&st, dg);
  EXPECT_EQ(hex(dg), "cabe45dcc9ae5b66ba86600cca6b8ba8");
}

// A worker's sleep outlives the clock it began on (a test's, swapped out and destroyed while a transport
// worker still sleeps): the sleep goes on on the process clock now in place and ends at its time.
TEST(Timer, ASleepOutlivesTheClockItBeganOn) {
  // Starting at the system's time keeps the worker's deadline, 200 ms ahead, meaningful after the
  // swap. This clock is never advanced, so it cannot end the sleep itself.
  auto began = std::make_unique<tk::FakeClock>(tv::systemClock().nowUs());
  tv::setDefaultClock(began.get());
  CTimer timer;
  std::atomic<bool> woke{false};
  std::thread worker([&] {
    timer.sleepto(uint64_t(tv::defaultClock().nowUs()) + 200000);
    woke = true;
  });
  // The swap must wait until the worker is really sleeping on the first clock.
  EXPECT_TRUE(tk::pollUntil([&] { return began->waiters() == 1; }, 5000));
  // The default is replaced before the clock is destroyed, so it never points at a dead object.
  tv::setDefaultClock(nullptr);
  began.reset();
  EXPECT_TRUE(tk::pollUntil([&] { return woke.load(); }, 5000));
  // If the sleep failed to end, this lets the join return.
  if (!woke) timer.interrupt();
  worker.join();
}
