// The mobile helper links against fake index, online and relay servers written from the byte layouts: an
// entry walks to a ready relay link, a light channel takes it over and a new one is prepared.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/CChannelUdt.h"
#include "qlmsdk/QLMC/MobileHelp.h"
#include "qlmsdk/QLMC/QlClient.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_light_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/channel/qlk_app.h"
#include "testkit/core/temp_dir.h"
#include "testkit/servers/server_farm.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace light = tk::light;

Bytes Record(const char* group, int32_t nbr, int32_t channel) {
  Bytes r(12, 0);
  std::memcpy(r.data(), group, strnlen(group, 4));
  for (int i = 0; i < 4; ++i) {
    r[size_t(4 + i)] = uint8_t(uint32_t(nbr) >> (8 * i));
    r[size_t(8 + i)] = uint8_t(uint32_t(channel) >> (8 * i));
  }
  return r;
}

_CONNECT_DATA KeyOf(const char* group, int nbr, int channel) {
  _CONNECT_DATA k;
  k.SetZero();
  std::memcpy(k.chGroup, group, strnlen(group, 4));
  k.nNbrNo = nbr;
  k.nChannel = channel;
  return k;
}

TEST(MobileHelp, RecordsAreAddedOnceAndOnlyWhole) {
  tk::FakeEngine eng;  // no index list anywhere: entries stay new
  CMobileHelp help(&eng);
  Bytes two = Record("A", 1, 1);
  Bytes b = Record("B", 2, 1);
  two.insert(two.end(), b.begin(), b.end());
  EXPECT_EQ(help.SetNewHelp(two.data(), 24), 2);
  EXPECT_EQ(help.SetNewHelp(two.data(), 24), 2);
  EXPECT_EQ(help.EntryCount(), 2u);
  Bytes odd = two;
  odd.push_back(0);
  EXPECT_EQ(help.SetNewHelp(odd.data(), 25), 0);
  EXPECT_EQ(help.EntryCount(), 2u);
  int sock = 7;
  EXPECT_EQ(help.GetStatus(KeyOf("C", 3, 1), &sock, nullptr), 0);
  EXPECT_EQ(sock, 0);
  EXPECT_EQ(help.Reconnect(KeyOf("C", 3, 1)), 0);
  EXPECT_EQ(help.State("A", 1, 1), 0);
}

// The servers and the device a helper entry walks to: index (127.0.0.2), online (127.0.0.3), a relay that
// forwards by number, the device behind it.
struct Farm {
  Farm() { UDT::startup(); }
  tk::FakeLightDevice device;
  tk::RelayForwarder fwd;
  std::unique_ptr<tk::FakeQueryServer> online, index;
  tk::FakeEngine eng;
  void start(int nbr) {
    fwd.registerDevice(nbr, light::Addr("127.0.0.1", device.port()));
    const std::string host = fwd.host();
    const int port = fwd.port();
    online = std::make_unique<tk::FakeQueryServer>(
        [host, port](const Bytes& req) {
          if (req.size() != 9) return std::vector<Bytes>{};
          return std::vector<Bytes>{light::TurnReply({{host, port, 3, 0}})};
        },
        "127.0.0.3");
    const sockaddr_in onlineAddr = online->address();
    index = std::make_unique<tk::FakeQueryServer>(
        [onlineAddr](const Bytes& req) {
          if (req.size() != 13) return std::vector<Bytes>{};
          return std::vector<Bytes>{light::IndexReply({onlineAddr})};
        },
        "127.0.0.2");
    eng.openUdpSocket();
    eng.listFiles["index.dat"] = {tk::FakeEngine::Server(index->address())};
  }
};

TEST(MobileHelp, PreparesARelayLinkThatALightChannelTakesOver) {
  Farm f;
  f.start(361);
  auto help = std::make_shared<CMobileHelp>(&f.eng);
  const Bytes rec = Record("A", 361, 1);
  ASSERT_EQ(help->SetNewHelp(rec.data(), 12), 1);
  ASSERT_TRUE(tk::WaitTrue([&] { return help->State("A", 361, 1) == 4; }));
  EXPECT_EQ(f.index->requests()[0], (Bytes{'A', 0, 0, 0, 8, 'A', 0, 0, 0, 0, 0, 0x01, 0x69}));
  EXPECT_EQ(f.online->requests()[0], (Bytes{0x14, 0x02, 0, 0, 0x69, 0x01, 0, 0, 0}));
  EXPECT_EQ(f.fwd.prefixes()[0], (std::pair<int, std::string>{361, "A"}));
  // The device counts the link on its own thread.
  ASSERT_TRUE(tk::WaitTrue([&] { return f.device.accepted() >= 1; }));
  EXPECT_EQ(f.device.accepted(), 1);

  // A light channel for that number starts from the ready link: no query of its own, and the helper
  // prepares the next link at once.
  STMOBILECONNPARAM p;
  p.nConnectKind = 1;
  p.nLocalChannel = 2;
  p.nChannel = 1;
  p.nNbrNo = 361;
  std::memcpy(p.chGroup, "A", 1);
  p.nUseHelp = 1;
  p.bReqVedio = 1;
  const size_t indexAsked = f.index->requests().size();
  CMobileChannel ch(&p, &f.eng, help);
  ASSERT_TRUE(f.device.waitCount(2));
  EXPECT_EQ(f.device.types(), (Bytes{0x72, 0x70}));
  ASSERT_TRUE(f.eng.waitForConnectChange());
  EXPECT_EQ(f.eng.events("connect")[0].text, "connect ok");
  EXPECT_EQ(ch.Attempts(), 1);
  EXPECT_EQ(f.index->requests().size(), indexAsked);
  ASSERT_TRUE(tk::WaitTrue([&] { return f.device.accepted() == 2 && help->State("A", 361, 1) == 4; }));
  EXPECT_GE(f.online->requests().size(), 2u);
  ch.DisConnect();
}

TEST(MobileHelp, ReadyLinkIsHandedOutOnceAndABrokenOneIsReplaced) {
  Farm f;
  f.start(9);
  CMobileHelp help(&f.eng);
  const Bytes rec = Record("A", 9, 1);
  help.SetNewHelp(rec.data(), 12);
  ASSERT_TRUE(tk::WaitTrue([&] { return help.State("A", 9, 1) == 4; }));
  // A link that broke while it waited is closed and the relays are asked again.
  const int broken = help.LinkSocket("A", 9, 1);
  QlmcUdtClose(broken);
  int sock = -1;
  EXPECT_EQ(help.GetStatus(KeyOf("A", 9, 1), &sock, nullptr), 2);
  EXPECT_EQ(sock, 0);
  ASSERT_TRUE(tk::WaitTrue([&] { return help.State("A", 9, 1) == 4; }));
  // A link with nothing waiting on it is handed out, then the entry is re-armed.
  EXPECT_EQ(help.GetStatus(KeyOf("A", 9, 1), &sock, nullptr), 4);
  EXPECT_GT(sock, 0);
  int again = -1;
  EXPECT_EQ(help.GetStatus(KeyOf("A", 9, 1), &again, nullptr), 4);
  EXPECT_EQ(again, 0);  // the same link is never given twice
  EXPECT_EQ(help.Reconnect(KeyOf("A", 9, 1)), 2);
  QlmcUdtClose(sock);
}

// The engine keeps the newest helper links, made with a helper of type 3, and ends them at release.
TEST(MobileHelp, EngineMakesThemWithTheMobileHelperAndEndsThemAtRelease) {
  tk::TempDir dir;
  tk::LoopbackEngineSettings();
  QLK_InitSDK(0, dir.path().c_str(), nullptr, 0);
  const Bytes rec = Record("A", 5, 1);
  EXPECT_FALSE(QLK_SetNewNbr(rec.data(), 12));
  QLK_EnableHelp(true, 3, 0);
  ASSERT_NE(QlkEngine()->MobileHelp(), nullptr);
  EXPECT_TRUE(QLK_SetNewNbr(rec.data(), 12));
  EXPECT_FALSE(QLK_SetNewNbr(rec.data(), 13));
  EXPECT_EQ(QlkEngine()->MobileHelp()->EntryCount(), 1u);
  std::weak_ptr<CMobileHelp> kept = QlkEngine()->MobileHelp();
  QLK_ReleaseSDK();
  EXPECT_TRUE(kept.expired());
}

}  // namespace
