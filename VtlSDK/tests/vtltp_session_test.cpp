// The session's reader over bytes written from the byte tables, with a socket pair as its base socket so
// that its answers can be read back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "VtlSDK/src/kernel/vtl_container.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"
#include "VtlSDK/src/vtltp/vtl_vtltp.h"
#include "testkit/core/fake_clock.h"
#include "testkit/vtl/wall_step_clock.h"
#include "testkit/vtldev/fake_device.h"

namespace {

using Bytes = std::string;

Bytes u16(uint32_t v) { return Bytes{char(v >> 8), char(v)}; }
Bytes u32(uint32_t v) { return u16(v >> 16) + u16(v); }
Bytes u64(uint64_t v) { return u32(uint32_t(v >> 32)) + u32(uint32_t(v)); }
Bytes trunk(int stream, const Bytes& body) {
  return tk::vtldev::trunkHead(stream, false, uint32_t(body.size() + 8)) + body;
}
// A command message with none of its members packs to no bytes.
Bytes emptyCmdBody() { return tk::vtldev::messageBody(0, u32(0)); }

class VtltpSession : public ::testing::Test {
 protected:
  void SetUp() override {
    vtl_log_init_side(1, VTL_LOG_NONE, nullptr, VTL_LOG_NONE);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv_), 0);
    ctx_ = vtl_vtltp_create(1, &sock_, 0, 1, 1, nullptr, nullptr, 0, nullptr, 0);
    ASSERT_NE(ctx_, nullptr);
    ctx_->state = VTLTP_STATE_CONNECTED;
  }
  void TearDown() override {
    vtl_vtltp_destroy(ctx_);
    close(sv_[0]);
    close(sv_[1]);
  }
  int feed(const Bytes& b, int* consumed = nullptr) {
    std::vector<uint8_t> buf(b.begin(), b.end());
    int c = 0;
    int r = vtl_vtltp_proc_recv_data(ctx_, buf.data(), int(buf.size()), &c);
    if (consumed) *consumed = c;
    return r;
  }
  Bytes answer() {
    char buf[256];
    ssize_t n = recv(sv_[1], buf, sizeof buf, MSG_DONTWAIT);
    return n > 0 ? Bytes(buf, size_t(n)) : Bytes();
  }

  int sv_[2];
  vtl_sock sock_{VTL_SOCK_SYSTEM, -1};
  vtl_vtltp_ctx* ctx_ = nullptr;
};

TEST_F(VtltpSession, KeepAliveProbeAnswerAndEcho) {
  sock_.fd = sv_[0];
  ASSERT_EQ(vtl_vtltp_send_keepalive(ctx_, 5, 6, 7), 0);
  EXPECT_EQ(answer(), trunk(0, u16(0) + u64(5) + u64(6) + u32(7)));
  int consumed = 0;
  ASSERT_EQ(feed(trunk(0, u16(0) + u64(1111) + u64(0) + u32(7)), &consumed), 0);
  EXPECT_EQ(consumed, 30);
  Bytes a = answer();
  ASSERT_EQ(a.size(), 30u);
  EXPECT_EQ(a.substr(0, 10), tk::vtldev::trunkHead(0, false, 30) + u16(0));
  EXPECT_EQ(a.substr(18, 12), u64(1111) + u32(7));  // (now, t1, id)
  ASSERT_EQ(feed(trunk(0, u16(0) + u64(2222) + u64(1111) + u32(8))), 0);
  EXPECT_EQ(answer(), trunk(0, u16(0) + u64(0) + u64(2222) + u32(8)));  // (0, t1', id)
  ASSERT_EQ(feed(trunk(0, u16(0) + u64(0) + u64(2222))), 0);            // the final echo, 16 bytes: no answer
  EXPECT_EQ(answer(), "");
  EXPECT_EQ(feed(trunk(0, u16(0) + u64(1))), -1);  // fewer than 16 argument bytes
}

TEST_F(VtltpSession, SetMaxTrunkSizeGrowsTheReceiveBufferOnly) {
  // Through the socket's own read path: the larger size arrives with more trunks behind it in one read,
  // so the buffer that grows is the one being parsed.
  sock_.fd = sv_[0];
  ASSERT_EQ(fcntl(sv_[0], F_SETFL, fcntl(sv_[0], F_GETFL) | O_NONBLOCK), 0);
  Bytes probe7 = trunk(0, u16(0) + u64(1111) + u64(0) + u32(7));
  Bytes big = trunk(0, u16(9) + Bytes(50000, 'z'));  // unknown command, longer than the first buffer
  Bytes probe8 = trunk(0, u16(0) + u64(2222) + u64(0) + u32(8));
  Bytes wire = trunk(0, u16(1) + u32(65536)) + probe7 + big + probe8;
  ASSERT_EQ(send(sv_[1], wire.data(), wire.size(), 0), ssize_t(wire.size()));
  int passes = 0;
  while (ctx_->sock.recvFilled > 0 || passes == 0) {
    ASSERT_EQ(vtl_vtltp_read_pass(ctx_), 0);
    ASSERT_LT(++passes, 8);
  }
  EXPECT_EQ(vtl_vtltp_socket_recv_capacity(&ctx_->sock), 65600);
  Bytes answers = answer();
  ASSERT_EQ(answers.size(), 60u);  // both probes answered, in order
  EXPECT_EQ(answers.substr(18, 12), u64(1111) + u32(7));
  EXPECT_EQ(answers.substr(48, 12), u64(2222) + u32(8));

  Bytes small = trunk(0, u16(1) + u32(1000));
  ASSERT_EQ(send(sv_[1], small.data(), small.size(), 0), ssize_t(small.size()));
  ASSERT_EQ(vtl_vtltp_read_pass(ctx_), 0);
  EXPECT_EQ(vtl_vtltp_socket_recv_capacity(&ctx_->sock), 65600);  // never shrinks
  EXPECT_EQ(feed(trunk(0, u16(1) + u32(0x1000000))), -1);         // beyond what a trunk head can carry
  EXPECT_EQ(feed(trunk(0, u16(9))), 0);                           // unknown command: skipped
  EXPECT_EQ(vtl_vtltp_send_trunk_cmd(ctx_, 0, reinterpret_cast<const uint8_t*>(Bytes(127, 'x').data()), 127), -1);
}

TEST_F(VtltpSession, AWallClockStepBackDoesNotEndALiveSession) {
  tk::FakeClock base;
  tk::vtl::WallStepClock clock(base);
  tv::ScopedDefaultClock use(clock);
  sock_.fd = sv_[0];
  ASSERT_EQ(fcntl(sv_[0], F_SETFL, fcntl(sv_[0], F_GETFL) | O_NONBLOCK), 0);
  vtl_time_mark(&ctx_->lastRecv);
  vtl_time_mark(&ctx_->keepaliveTimer);
  base.advanceMs(5000);
  clock.stepWallMs(-3600LL * 1000);
  EXPECT_EQ(vtl_vtltp_trans_proc(ctx_, 0, 0, nullptr), 0);
  base.advanceMs(25000);  // 30 s of real silence still ends it
  EXPECT_EQ(vtl_vtltp_trans_proc(ctx_, 0, 0, nullptr), VTL_ERR_TIMEOUT);
}

TEST_F(VtltpSession, StreamReaderCases) {
  struct Case {
    const char* what;
    Bytes bytes;
    int result;
  } cases[] = {
      {"first trunk of 3 bytes", trunk(2, "abc"), -19},
      {"command message with empty payload", trunk(2, tk::vtldev::messageBody(0, "")), -19},
      {"empty service payload", trunk(2, tk::vtldev::messageBody(4, "")), 0},
      {"command message without member", trunk(1, emptyCmdBody()), 0},
      {"service data on the command stream", trunk(1, tk::vtldev::messageBody(4, "x")), -19},
      {"payload above the cap",
       trunk(3, tk::vtldev::messageBody(4, "").substr(0, 4) + Bytes("\x08\x04\x10\xFF\xFF\xFF\xFF\x0F", 8)), -19},
      {"relay unit not starting with 1", Bytes("\x02\x09\x01\x00\x00\x00\x00\x00\x00", 9), -1},
  };
  for (const auto& c : cases) {
    ctx_->expectServerHeads = c.bytes[0] == 2 ? 1 : 0;
    EXPECT_EQ(feed(c.bytes), c.result) << c.what;
  }
  // 9 to 11 bytes of a forward head wait for more.
  ctx_->expectServerHeads = 1;
  int consumed = -1;
  EXPECT_EQ(feed(Bytes("\x01\x09\x01\x00\x00\x00\x00\x10\x00\x00\x00", 11), &consumed), 0);
  EXPECT_EQ(consumed, 0);
}

TEST_F(VtltpSession, StreamsAPeerNamesReserveNothingAheadAndHoldABoundedSum) {
  vtl_vtltp_set_max_payload(64 * 1024);
  Bytes full = tk::vtldev::messageBody(4, Bytes(64 * 1024, 'x'));
  uint32_t l1 = (uint32_t(uint8_t(full[0])) << 24) | (uint32_t(uint8_t(full[1])) << 16) |
                (uint32_t(uint8_t(full[2])) << 8) | uint8_t(full[3]);
  Bytes head = full.substr(0, 4 + l1);  // announces the largest message, carries none of it
  auto held = [&] {
    uint64_t sum = 0;
    for (int id = 10; id < 50; ++id)
      if (auto* st = static_cast<vtl_vtltp_stream*>(vtl_idtable_get(ctx_->streams, id))) sum += st->payloadCap;
    return sum;
  };
  for (int id = 10; id < 50; ++id) ASSERT_EQ(feed(trunk(id, head)), 0) << id;
  EXPECT_EQ(held(), 0u) << "forty announced messages reserve nothing";
  // What arrives is held; beyond four largest messages unfinished at once the session is refused.
  int r = 0, taken = 0;
  for (int id = 10; id < 50 && r == 0; ++id) {
    r = feed(trunk(id, Bytes(60000, 'y')));
    if (r == 0) ++taken;
  }
  EXPECT_EQ(taken, 4);
  EXPECT_LT(r, 0);
  EXPECT_LE(held(), 4u * 64 * 1024);
  vtl_vtltp_set_max_payload(0);
}

TEST_F(VtltpSession, AMessageOverFourTrunksIsCollectedOnce) {
  // A stream opened by this side, so its service data is delivered (no connection: dropped after parsing).
  vtl_vtltp_stream* st = vtl_vtltp_alloc_stream(ctx_, 5);
  ASSERT_NE(st, nullptr);
  st->state = VTLTP_STREAM_OPEN;
  st->serviceId = 4;
  Bytes payload(100000, 'p');
  Bytes first = tk::vtldev::messageBody(4, payload);
  int consumed = 0;
  size_t off = 0;
  int trunks = 0;
  while (off < first.size()) {
    Bytes part = first.substr(off, 32744);
    off += part.size();
    ++trunks;
    ASSERT_EQ(feed(trunk(5, part), &consumed), 0);
    if (off < first.size()) {
      EXPECT_EQ(st->inMessage, 1);
    }
  }
  EXPECT_EQ(trunks, 4);
  EXPECT_EQ(st->inMessage, 0);
  EXPECT_EQ(st->collected, 100000u);
}

}  // namespace
