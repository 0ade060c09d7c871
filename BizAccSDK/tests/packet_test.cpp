#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BizAccSDK/BizAccPacket.h"
#include "testkit/account/fake_account_server.h"

namespace {
using Bytes = std::vector<uint8_t>;

Bytes encode(CBizAccPacket& p) {
  CBizCpStream s;
  EXPECT_TRUE(p.Encode(s));
  return Bytes(s.ReadPointer(), s.ReadPointer() + s.Size());
}

// Feeds `bytes` to a stream and decodes one packet the way the session core does.
std::unique_ptr<CBizAccPacket> decode(const Bytes& bytes, bool* headerOk = nullptr) {
  CBizCpStream s;
  s.PutBytes(bytes.data(), bytes.size());
  CBizAccPacketFactory f;
  CBizAccPacketStreamer st(f);
  BizAccHeader h;
  bool ok = st.GetPacketInfo(s, h);
  if (headerOk) *headerOk = ok;
  if (!ok) return nullptr;
  return std::unique_ptr<CBizAccPacket>(st.Decode(s, h));
}
}  // namespace

TEST(BizAccPacket, GoldenEncodings) {
  CBizAccPacketAlive alive;
  alive.SetSid(100);
  EXPECT_EQ(encode(alive), (Bytes{0, 0, 0, 8, 0, 2, 0, 0x64}));

  CBizAccPacketPushSwitch sw;
  sw.SetSid(101);
  sw.SetSwitchValue(1);
  EXPECT_EQ(encode(sw), (Bytes{0, 0, 0, 0x0A, 0, 5, 0, 0x65, 1, 1}));

  CBizAccPacketPush push;
  push.SetType(5);
  ASSERT_TRUE(push.SetData("abc", 3));
  Bytes b = encode(push);
  EXPECT_EQ(push.GetLen(), 14u);
  EXPECT_EQ(Bytes(b.begin() + 8, b.end()), (Bytes{5, 0, 3, 'a', 'b', 'c'}));

  CBizAccPacketOnline on;
  on.SetSid(100);
  on.SetUser("u");
  on.SetPlatform(2);
  on.SetAppid(0x0102);
  on.SetPassword("pw");
  on.SetToken("t");
  on.SetBundleId("b");
  EXPECT_EQ(encode(on), (Bytes{0, 0, 0, 21, 0, 1, 0, 100, 1, 1, 'u', 2, 1, 2, 2, 'p', 'w', 1, 't', 1, 'b'}));
}

TEST(BizAccPacket, HeaderLengthLimits) {
  struct Case {
    uint32_t len;
    bool ok;
  } cases[] = {{0, false}, {7, false}, {8, true}, {67108864, true}, {67108865, false}};
  for (const auto& c : cases) {
    Bytes h{static_cast<uint8_t>(c.len >> 24),
            static_cast<uint8_t>(c.len >> 16),
            static_cast<uint8_t>(c.len >> 8),
            static_cast<uint8_t>(c.len),
            0x80,
            2,
            0,
            1};
    CBizCpStream s;
    s.PutBytes(h.data(), h.size());
    CBizAccPacketFactory f;
    CBizAccPacketStreamer st(f);
    BizAccHeader hdr;
    EXPECT_EQ(st.GetPacketInfo(s, hdr), c.ok) << c.len;
  }
}

TEST(BizAccPacket, DecodesWhatTheServiceSends) {
  // Written by the fake service, so a symmetric mistake cannot pass.
  auto p = decode(tk::FakeAccountServer::frame(0x8009, 4, {0, 0, 60, 0, 150}));
  auto* tc = dynamic_cast<CBizAccTimeControlResp*>(p.get());
  ASSERT_NE(tc, nullptr);
  EXPECT_EQ(tc->GetSid(), 4);
  EXPECT_EQ(tc->GetKeepalive(), 60);
  EXPECT_EQ(tc->GetExpires(), 150);

  tk::FakeAccountServer dummy("127.0.0.1");
  Bytes body{1, 0, 2, 'b', 's'};
  Bytes blk = tk::FakeAccountServer::sessionBlock("0123456789abcdef", "00FF", 1);
  body.insert(body.end(), blk.begin(), blk.end());
  p = decode(tk::FakeAccountServer::frame(0x8001, 100, body));
  auto* r = dynamic_cast<CBizAccPacketOnlineResp*>(p.get());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetResult(), 0);
  EXPECT_EQ(r->GetBrandSession(), "bs");
  ASSERT_EQ(r->GetSession().size(), 64u);
  EXPECT_EQ(r->GetSession().find_first_not_of("0123456789ABCDEF"), std::string::npos);

  // Only mode and result: empty session and brand session.
  p = decode(tk::FakeAccountServer::frame(0x8001, 1, {1, 0}));
  r = dynamic_cast<CBizAccPacketOnlineResp*>(p.get());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetSession(), "");
  EXPECT_EQ(r->GetBrandSession(), "");

  p = decode(tk::FakeAccountServer::frame(7, 3, {2, 3, 'a', 'b', 'c', 0x01, 0x02}));
  auto* rl = dynamic_cast<CBizAccPacketRemoteLogin*>(p.get());
  ASSERT_NE(rl, nullptr);
  EXPECT_EQ(rl->GetKind(), 2);
  EXPECT_EQ(rl->GetText(), "abc");
  EXPECT_EQ(rl->GetValue(), 0x0102);
}

TEST(BizAccPacket, HostileBodies) {
  struct Case {
    const char* what;
    Bytes frame;
    bool decodes;
  } cases[] = {
      {"token length with top bit", tk::FakeAccountServer::frame(8, 1, {0x80}), false},
      {"brand session with top bit", tk::FakeAccountServer::frame(0x8001, 1, {1, 0, 0x81, 'x'}), false},
      {"brand session cut short", tk::FakeAccountServer::frame(0x8001, 1, {1, 0, 9, 'x'}), false},
      {"push payload cut short", tk::FakeAccountServer::frame(3, 1, {5, 0, 9, 'x'}), false},
      {"unknown id 4", tk::FakeAccountServer::frame(4, 1, {}), false},
      {"time control missing expires", tk::FakeAccountServer::frame(0x8009, 1, {0, 0, 60}), false},
      {"session update short", tk::FakeAccountServer::frame(6, 1, Bytes(31, 0)), false},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.frame) != nullptr, c.decodes) << c.what;
}

TEST(BizAccPacket, OversizedPushIsSkippedWithEmptyPayload) {
  Bytes body{0, 0x13, 0x88};  // type 0, length 5000
  body.resize(3 + 5000, 'z');
  Bytes stream = tk::FakeAccountServer::frame(3, 1, body);
  Bytes next = tk::FakeAccountServer::frame(0x8002, 2, {0});
  stream.insert(stream.end(), next.begin(), next.end());

  CBizCpStream s;
  s.PutBytes(stream.data(), stream.size());
  CBizAccPacketFactory f;
  CBizAccPacketStreamer st(f);
  BizAccHeader h;
  ASSERT_TRUE(st.GetPacketInfo(s, h));
  std::unique_ptr<CBizAccPacket> p(st.Decode(s, h));
  auto* push = dynamic_cast<CBizAccPacketPush*>(p.get());
  ASSERT_NE(push, nullptr);
  EXPECT_EQ(push->Length(), 0u);
  EXPECT_EQ(push->Data()[0], 0);
  // The stream stands at the next packet.
  ASSERT_TRUE(st.GetPacketInfo(s, h));
  EXPECT_EQ(h.rid, 0x8002);
}

TEST(BizAccPacket, PushDataLimits) {
  CBizAccPacketPush p;
  Bytes big(4097, 'x');
  ASSERT_TRUE(p.SetData("keep", 4));
  EXPECT_FALSE(p.SetData(big.data(), big.size()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.Data())), "keep");
  EXPECT_TRUE(p.SetData(big.data(), 4096));
  uint8_t small[100];
  size_t n = 0;
  EXPECT_FALSE(p.CopyData(small, sizeof small, &n));
}

TEST(BizAccPacket, HexConversions) {
  uint8_t in[2] = {0x0F, 0xA0};
  char text[4];
  EXPECT_EQ(Hex2Str(in, text, 2), 4u);
  EXPECT_EQ(std::string(text, 4), "0FA0");
  for (const char* t : {"0fa0", "0FA0"}) {
    uint8_t out[2] = {0, 0};
    EXPECT_EQ(Str2Hex(t, out, 4), 2u);
    EXPECT_EQ(out[0], 0x0F);
    EXPECT_EQ(out[1], 0xA0);
  }
  uint8_t out[1];
  Str2Hex("zz", out, 2);
  EXPECT_EQ(out[0], 0);
}

TEST(BizAccPacket, StreamGrowth) {
  Bytes filler(250, 1);
  {  // 50 unread after 150 consumed: a 100-byte write moves them to the front.
    CBizCpStream s;
    s.PutBytes(filler.data(), 200);
    ASSERT_EQ(s.Capacity(), 256u);
    s.DrainData(150);
    s.PutBytes(filler.data(), 100);
    EXPECT_EQ(s.Capacity(), 256u);
    EXPECT_EQ(s.Size(), 150u);
  }
  {  // 220 unread after 30 consumed: a new 512-byte buffer.
    CBizCpStream s;
    s.PutBytes(filler.data(), 250);
    s.DrainData(30);
    s.PutBytes(filler.data(), 100);
    EXPECT_EQ(s.Capacity(), 512u);
    EXPECT_EQ(s.Size(), 320u);
  }
  CBizCpStream s;
  s.PutU8(1);
  s.DrainData(5);
  EXPECT_EQ(s.Size(), 0u);
}

TEST(BizAccPacket, SessionBlockNeedsTheConfiguredKey) {
  CBizAccPacketSessionUpdate su;
  su.SetToken("00112233");
  BizAccSetSessionBlockKey("");
  CBizCpStream s;
  EXPECT_FALSE(su.Encode(s));
  BizAccSetSessionBlockKey("0123456789abcdef");
  CBizCpStream s2;
  EXPECT_TRUE(su.Encode(s2));
  EXPECT_EQ(s2.Size(), 40u);
  CBizAccPacketOnlineResp r;
  r.SetResult(0);
  r.SetToken(std::string(33, 'A'));
  CBizCpStream s3;
  EXPECT_FALSE(r.Encode(s3));
  BizAccSetSessionBlockKey("");
}
