// The in-process mobile helper: its list records byte by byte, the list calls through the engine, and a
// pre-connection that reaches a fake device over the transport and is published to channels.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/CHelpCtrl.h"
#include "qlmsdk/QLMC/QlClient.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/channel/qlk_app.h"
#include "testkit/core/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One list record as the application lays it out (integers little-endian).
Bytes Record(const char* group, int32_t nbr, int32_t channel, const std::string& user, const std::string& pass) {
  Bytes r(528, 0);
  std::memcpy(r.data(), group, strnlen(group, 3));
  for (int i = 0; i < 4; ++i) {
    r[size_t(4 + i)] = uint8_t(uint32_t(nbr) >> (8 * i));
    r[size_t(8 + i)] = uint8_t(uint32_t(channel) >> (8 * i));
  }
  std::memcpy(r.data() + 12, user.data(), std::min<size_t>(user.size(), 256));
  std::memcpy(r.data() + 268, pass.data(), std::min<size_t>(pass.size(), 256));
  return r;
}

TEST(HelperRecords, ListRecordLayout) {
  Bytes in = Record("AB", 0x01020304, 7, "admin", "pw");
  in[524] = 9;
  HelpNbrRecord r = QlmGetHelpNbr(in.data());
  EXPECT_STREQ(r.chGroup, "AB");
  EXPECT_EQ(r.nNbrNo, 0x01020304);
  EXPECT_EQ(r.nChannel, 7);
  EXPECT_STREQ(r.chUser, "admin");
  EXPECT_STREQ(r.chPassword, "pw");
  EXPECT_EQ(r.nConnectType, 9);
  Bytes out(528, 0xEE);
  QlmPutHelpNbr(r, out.data());
  EXPECT_EQ(out, in);
  // Texts that fill their whole field are cut to leave their terminator.
  Bytes full = Record("ABCD", 1, 1, std::string(256, 'u'), std::string(256, 'p'));
  r = QlmGetHelpNbr(full.data());
  EXPECT_EQ(std::string(r.chGroup), "ABC");
  EXPECT_EQ(std::string(r.chUser).size(), 255u);
  EXPECT_EQ(std::string(r.chPassword).size(), 255u);
}

struct Helper {
  Helper() { UDT::startup(); }
  tk::FakeEngine eng;  // no server lists: a new pre-connection fails its own way at once
  std::unique_ptr<CCHelpCtrlM> help;
  void make() {
    eng.openUdpSocket();
    help = std::make_unique<CCHelpCtrlM>(&eng, 0);
  }
  Bytes list() {
    int size = 528 * 8;
    Bytes out(size_t(size), 0);
    EXPECT_EQ(help->GetHelpNBRNO(out.data(), &size), 1);
    out.resize(size_t(size));
    return out;
  }
};

TEST(HelperMobile, ListCallsAddUpdateAndCopyOut) {
  Helper h;
  h.make();
  Bytes one = Record("A", 361, 1, "admin", "old");
  EXPECT_EQ(h.help->SetHelpNBRNO(one.data(), 527), 1);  // shorter than a record: nothing
  EXPECT_EQ(h.help->Size(), 0u);
  Bytes none = Record("A", 0, 1, "u", "p");
  EXPECT_EQ(h.help->SetHelpNBRNO(none.data(), 528), 1);  // number 0: nothing, still 1
  EXPECT_EQ(h.help->Size(), 0u);
  one.resize(1000, 0xAB);  // a trailing part of a record is ignored
  EXPECT_EQ(h.help->SetHelpNBRNO(one.data(), 1000), 1);
  Bytes b = Record("B", 5, 2, "x", "y");
  EXPECT_EQ(h.help->SetHelpNBRNO(b.data(), 528), 1);
  EXPECT_EQ(h.help->Size(), 2u);
  EXPECT_EQ(h.help->Reconnects("A", 361), 4);  // a new pre-connection is not restarted once it is old

  // Unused entries are updated in place; the copy is in key order with the connect type.
  Bytes update = Record("A", 361, 3, "admin", "new");
  h.help->SetHelpNBRNO(update.data(), 528);
  Bytes got = h.list();
  ASSERT_EQ(got.size(), 2u * 528);
  HelpNbrRecord first = QlmGetHelpNbr(got.data()), second = QlmGetHelpNbr(got.data() + 528);
  EXPECT_STREQ(first.chGroup, "A");
  EXPECT_EQ(first.nChannel, 3);
  EXPECT_STREQ(first.chPassword, "new");
  EXPECT_EQ(first.nConnectType, 0);
  EXPECT_EQ(second.nNbrNo, 5);

  int small = 528;
  Bytes room(528);
  EXPECT_EQ(h.help->GetHelpNBRNO(room.data(), &small), -1);
  EXPECT_EQ(small, 528);

  STVLINK q;
  std::memcpy(&q.nGroup, "C", 1);
  q.nNbrNo = 1;
  EXPECT_EQ(h.help->SearchNBRNO(q), 0);
  EXPECT_EQ(h.help->AddRemoteConnect("C", 1, 5, "127.0.0.1", 9), 0);
  h.help->DelHelpNBRNO("B", 5);
  EXPECT_EQ(h.help->Size(), 1u);
}

TEST(HelperMobile, ConnectedPreConnectionIsPublishedToChannels) {
  Helper h;
  tk::DeviceScript s;
  s.passReply = tk::PassAnswer(1, false);
  tk::FakeUdtDevice dev(s);
  h.make();
  Bytes rec = Record("A", 361, 1, "admin", "secret");
  h.help->SetHelpNBRNO(rec.data(), 528);
  // A channel that reached the device tells its address; the pre-connection then connects there itself.
  ASSERT_TRUE(tk::WaitTrue([&] { return h.help->Cycles() > 2; }));
  EXPECT_EQ(h.help->AddRemoteConnect("A", 361, h.eng.udpSocket, "127.0.0.1", dev.port()), 1);
  ASSERT_TRUE(tk::WaitTrue([&] { return h.help->ConnectType("A", 361) == 1; }, std::chrono::milliseconds(15000)));
  STVLINK q;
  std::memcpy(&q.nGroup, "A", 1);
  q.nNbrNo = 361;
  EXPECT_EQ(h.help->SearchNBRNO(q), 1);
  EXPECT_EQ(ntohs(q.devAddr.sin_port), dev.port());
  EXPECT_EQ(q.nLinkSocket, h.eng.udpSocket);
  // The password went out whole from the entry's own copy.
  bool sawPass = false;
  for (const auto& m : dev.messages()) sawPass |= m.type == 0x71;
  EXPECT_TRUE(sawPass);
  h.help->StopHelp();
  EXPECT_EQ(h.help->Size(), 0u);
}

TEST(HelperMobile, EngineKeepsOneMobileHelperAndStopsItOnRequest) {
  tk::TempDir dir;
  tk::LoopbackEngineSettings();
  QLK_InitSDK(0, dir.path().c_str(), nullptr, 0);
  ASSERT_TRUE(QLK_EnableHelp(true, 3, 0));
  CCHelpCtrl* first = QlkEngine()->GetHelpCtrl();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetHelpType(), 3);
  Bytes rec = Record("A", 9, 1, "u", "p");
  EXPECT_TRUE(QLK_SetHelpNBRNO(rec.data(), 528));
  ASSERT_TRUE(QLK_EnableHelp(true, 3, 0));  // the same type keeps the helper and its pre-connections
  EXPECT_EQ(QlkEngine()->GetHelpCtrl(), first);
  Bytes out(528 * 4);
  int size = int(out.size());
  EXPECT_EQ(QLK_GetHelpNBRNO(out.data(), &size), 1);
  EXPECT_EQ(size, 528);
  QLK_DelHelpNBRNO("A", 9);
  size = int(out.size());
  EXPECT_EQ(QLK_GetHelpNBRNO(out.data(), &size), 1);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(QLK_StopHelp(), 1);
  EXPECT_EQ(QlkEngine()->GetHelpCtrl(), nullptr);
  // Enabled again, then left to the release, which stops and joins it.
  ASSERT_TRUE(QLK_EnableHelp(true, 3, 0));
  QLK_SetHelpNBRNO(rec.data(), 528);
  QLK_ReleaseSDK();
}

}  // namespace
