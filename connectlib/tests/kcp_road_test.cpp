// A direct path end to end through the hv_* interface: after the relay login the phone asks the play
// server for its external address (151/152), tells the device over the relay link (27), the device answers
// with its own (27) and probes (153); the KCP link that results logs in and carries the play's frames.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

#include "connectlib/hv_interface.h"
#include "testkit/connectlib/fake_splayer.h"
#include "testkit/connectlib/peers.h"
#include "testkit/connectlib/rig.h"
#include "testkit/connectlib/udp_peers.h"
#include "testkit/media/media.h"

namespace {

using tk::hv::Bytes;
using tk::hv::In;
using tk::hv::Out;

constexpr const char* kNum = "HV0001234";

TEST(KcpRoad, RelayLoginLeadsToADirectLinkThatCarriesThePlay) {
  tk::TempDir dir;
  tk::hv::LookupServer lookup;
  tk::hv::PlayDevice dev;
  dev.requestResult = -1;  // the relay never answers the play: it must go over the direct link
  tk::hv::AddrServer addrs(dev.ip(), dev.port());
  ASSERT_TRUE(addrs.ok());
  tk::hv::KcpDevice kdev("127.0.0.4");

  lookup.texts[kNum] = rig::playAddr(dev.ip(), dev.port());
  tk::hv::FakeSplayer::get().script(kNum, 1);
  rig::start(rig::loopback(lookup.ip(), lookup.port()), dir.path());
  hv_set_user_id("user42");
  std::vector<char> sl = rig::slots({kNum});
  ASSERT_EQ(hv_add_nbrnos(sl.data(), 1), 0);

  // Relay login, then the external-address request and the notice on the relay link.
  ASSERT_TRUE(rig::pumpUntil([&] { return dev.count(27) == 1; }));
  auto reqs = addrs.requests();
  ASSERT_GE(reqs.size(), 1u);
  In n(dev.last(27));
  EXPECT_EQ(n.u8(), 2);
  EXPECT_EQ(n.text(), "user42");
  EXPECT_EQ(n.text(), kNum);
  uint32_t phoneIp = n.u32();
  uint16_t phonePort = n.u16();
  n.u8();
  std::string session = n.text();
  EXPECT_EQ(session, reqs[0].session);
  EXPECT_EQ(phoneIp, reqs[0].from.sin_addr.s_addr);
  EXPECT_EQ(phonePort, ntohs(reqs[0].from.sin_port));
  sockaddr_in phone{};
  phone.sin_family = AF_INET;
  phone.sin_addr.s_addr = phoneIp;
  phone.sin_port = htons(phonePort);
  kdev.setPhone(phone);

  // The device's notice with its address and conversation, then its probe.
  const uint32_t conv = 0x2A2A;
  kdev.conv = conv;
  sockaddr_in da = kdev.address();
  Out o;
  o.u8(2).text("dev").text(kNum);
  o.put(&da.sin_addr.s_addr, 4);
  o.u16(ntohs(da.sin_port)).u8(0).text(session).u32(conv).u32(0);
  ASSERT_TRUE(dev.sendMsg(27, o.b));
  ASSERT_TRUE(rig::pumpUntil([&] {
    kdev.serve(1);
    return kdev.probesReceived() >= 1;
  }));
  ASSERT_TRUE(kdev.sendProbe(session, kNum, conv));
  ASSERT_TRUE(rig::pumpUntil([&] {
    kdev.serve(1);
    return kdev.count(103) == 1;
  }));
  ASSERT_TRUE(kdev.sendMsg(104, Out().u32(0).text("").b));

  // The play goes out on both links; the device answers on the direct one.
  int reason = -1;
  int h = hv_connect(kNum, "", 1, &reason, "admin", "secret");
  ASSERT_EQ(h, 2000001);
  ASSERT_TRUE(rig::pumpUntil([&] {
    kdev.serve(1);
    return kdev.count(107) == 1;
  }));
  ASSERT_TRUE(kdev.sendMsg(108, Out().u8(1).u8(0).u32(2000001).u32(0).b));
  ASSERT_TRUE(rig::pumpUntil([&] {
    kdev.serve(1);
    return !rig::connected().empty();
  }));
  EXPECT_EQ(rig::connected()[0].reason, 0);

  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_NE(clip, nullptr);
  std::vector<Bytes> sent;
  for (int i = 0; i < 250; ++i) {
    size_t k = i % clip->frames.size();
    bool key = clip->key[k];
    Out f;
    if (key) f.u32(0);
    f.u64(static_cast<uint64_t>(i) * 40).raw(clip->frames[k]);
    ASSERT_TRUE(kdev.sendMsg(key ? 68 : 69, f.b));
    sent.push_back(clip->frames[k]);
    if (i % 4 == 3) {
      rig::step(50);
      kdev.serve(1);
    }
  }
  ASSERT_TRUE(rig::pumpUntil([&] {
    kdev.serve(1);
    return rig::data().size() >= 250;
  }));
  auto d = rig::data();
  ASSERT_EQ(d.size(), 250u);
  for (int i = 0; i < 250; ++i) {
    ASSERT_EQ(d[i].hplayer, 2000001u);
    ASSERT_EQ(d[i].ts, static_cast<uint64_t>(i) * 40) << i;
    ASSERT_EQ(d[i].bytes, sent[i]) << i;
  }
}

}  // namespace
