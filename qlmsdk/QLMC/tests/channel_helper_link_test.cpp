// A channel that runs through the local helper: the helper's envelope, what is acknowledged, keep-alives,
// connect changes and silence.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "qlmsdk/QLMC/CChannel.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/partner_peer.h"
#include "testkit/core/fake_clock.h"

namespace {

// The transport's collector thread of earlier tests may look up the process clock while a test has its
// virtual clock installed: that clock lives as long as the process.
tk::FakeClock& TestClock() {
  static auto* clock = new tk::FakeClock;
  return *clock;
}

using tk::PeerBytes;
using tk::PeerFrame;
using tk::PeerLE32;

PeerBytes Cat(std::initializer_list<PeerBytes> parts) {
  PeerBytes out;
  for (const PeerBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Outer type 7: [inner type][inner n][payload] where the payload may carry a value before the n bytes.
PeerBytes Forward(uint8_t inner, uint32_t n, const PeerBytes& payload) {
  return PeerFrame(7, Cat({{inner}, PeerLE32(n), payload}));
}

PeerBytes Change(uint8_t type, uint32_t value, const std::string& text) {
  return PeerFrame(
      6, Cat({{type}, PeerLE32(value), PeerLE32(uint32_t(text.size())), PeerBytes(text.begin(), text.end())}));
}

struct HelperChannel {
  tk::FakeClock& clock = TestClock();
  tv::ScopedDefaultClock useClock{clock};
  tk::FakeEngine eng;
  std::unique_ptr<CCChannel> ch;
  tk::HelperLinkFake* help = nullptr;

  HelperChannel() {
    STCONNECTPARAM p;
    p.nConnectMode = 5;
    p.nLocalChannel = 4;
    ch = std::make_unique<CCChannel>(p, &eng);
    while (!ch->m_bConnThreadEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    help = new tk::HelperLinkFake();  // the channel owns it
    ch->m_pHelp = help;
    ch->m_nProtocolType = 1;
    STCONNQUERY q;
    ch->DealHelpOK(q);
  }
  bool ackCount(size_t* n) {
    // Acknowledgements go out wrapped: [5][len][0x07][0,0,0,0].
    PeerBytes w = help->written();
    size_t c = 0;
    for (size_t i = 0; i + 6 <= w.size(); ++i)
      if (w[i] == 5 && w[i + 5] == 0x07) ++c;
    *n = c;
    return true;
  }
};

TEST(HelperLink, ConnectsAsHelperRouteAndAcknowledgesOnlyDownloads) {
  HelperChannel h;
  ASSERT_TRUE(h.eng.waitFor([](const std::vector<tk::EngineEvent>& ev) {
    for (auto& e : ev)
      if (e.kind == "connect" && e.type == 1 && e.text == "(HP2P)") return true;
    return false;
  }));
  h.ch->m_bPlayOrDownload = true;
  // Playback data (kind 1: [kind][length:4][8 more header bytes][data]) and a download piece.
  PeerBytes play = Cat({{1}, PeerLE32(3), PeerBytes(8, 0), {7, 8, 9}});
  h.help->push(Forward(0x31, uint32_t(play.size()), play));
  h.help->push(Forward(0x21, 3, Cat({PeerLE32(1000), {4, 5, 6}})));
  // A video frame arrives ready to play.
  h.help->push(Forward(0x03, 4, {1, 2, 3, 4}));
  ASSERT_TRUE(h.eng.waitFor([](const std::vector<tk::EngineEvent>& ev) {
    int n = 0;
    for (auto& e : ev) n += e.kind == "play" || e.kind == "download" || (e.kind == "normal" && e.type == 3);
    return n == 3;
  }));
  size_t acks = 0;
  h.ackCount(&acks);
  EXPECT_EQ(acks, 1u);
  auto dl = h.eng.events("download");
  ASSERT_EQ(dl.size(), 1u);
  EXPECT_EQ(dl[0].data, (PeerBytes{4, 5, 6}));
  EXPECT_EQ(dl[0].value, 1000);
  auto play2 = h.eng.events("play");
  ASSERT_EQ(play2.size(), 1u);
  EXPECT_EQ(play2[0].data, (PeerBytes{7, 8, 9}));
}

TEST(HelperLink, FramingErrorsCostOneOrFiveBytesAndKeepAliveStoresTheStatus) {
  HelperChannel h;
  ASSERT_TRUE(h.eng.waitForConnectChange());
  h.ch->m_linkInfo.assign(102400, 0);
  h.help->push({2, 0, 0, 0, 0});                                   // outer type 2: one byte
  h.help->push({7, 0xFF, 0xFF, 0xFF, 0x7F});                       // impossible length: five bytes
  h.help->push(Forward(0x7A, 0, {}));                              // refusal: no handler, one byte at a time
  h.help->push(PeerFrame(1, Cat({{0}, PeerLE32(3), {9, 9, 9}})));  // keep-alive with 3 status bytes
  h.help->push(PeerFrame(1, Cat({{0}, PeerLE32(102400)})));        // too long: status unchanged
  h.help->push(Forward(0x64, 4, {1, 2, 3, 4}));
  ASSERT_TRUE(h.eng.waitFor([](const std::vector<tk::EngineEvent>& ev) {
    for (auto& e : ev)
      if (e.kind == "normal" && e.type == 0x64) return true;
    return false;
  }));
  EXPECT_EQ(h.ch->m_nLinkInfoLen, 3);
  EXPECT_EQ(h.ch->m_linkInfo[0], 9);
}

TEST(HelperLink, ConnectChangeFromTheHelperEndsTheLinkOnce) {
  HelperChannel h;
  ASSERT_TRUE(h.eng.waitForConnectChange());
  h.help->push(Change(6, 0, "link lost"));
  h.help->push(Change(7, 0, "later"));
  ASSERT_TRUE(h.eng.waitFor([](const std::vector<tk::EngineEvent>& ev) {
    for (auto& e : ev)
      if (e.kind == "connect" && e.type == 6) return true;
    return false;
  }));
  h.ch->DisConnect();
  EXPECT_EQ(h.eng.countConnect(6), 1);
  EXPECT_EQ(h.eng.countConnect(7), 0);
  EXPECT_EQ(h.ch->m_nStatus.load(), 6);
}

TEST(HelperLink, FiveSecondsOfSilenceLoseTheLink) {
  HelperChannel h;
  // The receive thread is running once a forwarded frame came through; its silence is counted from here.
  h.help->push(Forward(0x64, 4, {1, 2, 3, 4}));
  ASSERT_TRUE(h.eng.waitFor([](const std::vector<tk::EngineEvent>& ev) {
    for (auto& e : ev)
      if (e.kind == "normal" && e.type == 0x64) return true;
    return false;
  }));
  h.clock.advanceMs(2100);
  for (int i = 0; i < 4000 && h.help->keepAlives() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(h.help->keepAlives(), 1);
  EXPECT_EQ(h.eng.countConnect(6), 0);
  h.clock.advanceMs(3000);
  ASSERT_TRUE(h.eng.waitFor([](const std::vector<tk::EngineEvent>& ev) {
    for (auto& e : ev)
      if (e.kind == "connect" && e.type == 6) return true;
    return false;
  }));
  EXPECT_EQ(h.help->Socket(), 0);
}

}  // namespace
