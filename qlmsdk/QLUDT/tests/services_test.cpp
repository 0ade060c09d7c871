// The engine services the transport calls: logger gates and socket closing, run log, time and address
// helpers, and the datagram hook forwarding to the engine.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "qlmsdk/QLMC/services/NetUtil.h"
#include "qlmsdk/QLMC/services/QLM_DBG.h"
#include "qlmsdk/QLMC/services/RunLog.h"
#include "qlmsdk/QLMC/services/UdpHook.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"

namespace {
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}
}  // namespace

TEST(DbgLog, CloseSocketNeverClosesStandardDescriptors) {
  CDbgLog log;
  for (int fd : {0, 1, 2}) {
    int v = fd;
    EXPECT_EQ(log.CloseSocket(&v, "x.cpp", 1), 0);
    EXPECT_EQ(v, fd);
  }
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  int v = s;
  EXPECT_EQ(log.CloseSocket(&v, "x.cpp", 2), 0);
  EXPECT_EQ(v, 0);
  int again = s;  // already closed: the close fails, the variable is still cleared
  EXPECT_EQ(log.CloseSocket(&again, "x.cpp", 3), -1);
  EXPECT_EQ(again, 0);
}

TEST(DbgLog, GatesAndPerDayConnectLog) {
  tk::TempDir dir;
  CDbgLog log;
  log.SetConnectLogDir(dir.path());
  EXPECT_EQ(log.m_nCategoryFlags, 0);
  EXPECT_EQ(log.traceudt, 0);
  log.Log(40, "a/b/core.cpp", 10, "f", "off %d", 1);
  EXPECT_TRUE(filesIn(dir.path()).empty()) << "logging is off by default";

  log.Enable(true);
  log.Log(40, "a/b/core.cpp", 11, "f", "connect line %d", 2);
  log.Log(14, "a/b/core.cpp", 12, "f", "filtered");
  log.Log(18, "core.cpp", 13, "f", "transport line");
  auto files = filesIn(dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind("nbr_connect_log_", 0), 0u);
  std::ifstream in(dir.file(files[0]));
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("QNL [File:core.cpp,Line:11]...connect line 2"), std::string::npos) << all;
  EXPECT_EQ(all.find("filtered"), std::string::npos);
  EXPECT_NE(all.find("QNL [File:core.cpp,Line:13]...transport line"), std::string::npos);
  log.Enable(false);
  EXPECT_EQ(log.RunMode, 0);
  EXPECT_STREQ(DbgBaseName("a\\b/c\\d.cpp"), "d.cpp");
  EXPECT_STREQ(DbgBaseName("plain"), "plain");
}

TEST(DbgLog, RemotePacketLayout) {
  char text[] = "hello";
  char buf[64];
  EXPECT_EQ(PackRemoteLog(buf, 6 + 15, text, 6), -1);
  char text2[] = "hello";
  ASSERT_EQ(PackRemoteLog(buf, 6 + 16, text2, 6), 22);
  const uint8_t magic[4] = {0x64, 0x4B, 0x25, 0x38};
  EXPECT_EQ(memcmp(buf, magic, 4), 0);
  EXPECT_EQ(uint8_t(buf[8]), 22);
  EXPECT_EQ(uint8_t(buf[18]), 0x81);
  EXPECT_EQ(uint8_t(buf[21]), 0x87);
  EXPECT_EQ(buf[13], 'e') << "odd positions stand as they are";
  EXPECT_EQ(PackRemoteLog(nullptr, 10, text, 1), -1);
}

TEST(RunLog, EngineRunLogWritesNoFileGlobalOneWritesLines) {
  tk::TempDir dir;
  CRunLog engine(0);
  engine.SetRunInfo(3, "event", "x/y/CChannel.cpp", 5, nullptr);
  CRunLog::SetGlobalRoot(dir.path());
  CRunLog global(1);
  global.SetRunInfo(3, "connect failed", "x/y/CChannel.cpp", 77, " detail");
  global.SetRunInfo(0, "no channel", "CChannel.cpp", 78, nullptr);
  global.SetRunInfo(1, nullptr, "CChannel.cpp", 79, nullptr);
  global.SetRunInfo(1, "long path", std::string(257, 'p').c_str(), 80, nullptr);
  auto files = filesIn(dir.path() + "/QLS_DBG_LOG");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].size(), std::string("2026-01-01.qls").size());
  std::ifstream in(dir.path() + "/QLS_DBG_LOG/" + files[0]);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find(" [CHANNEL:3] [FILE:CChannel.cpp LINE:77] <connect failed detail>\n"), std::string::npos) << all;
  EXPECT_NE(all.find(" [FILE:CChannel.cpp LINE:78] <no channel>"), std::string::npos);
  EXPECT_EQ(all.find("CHANNEL:0"), std::string::npos);
  EXPECT_EQ(all.find("LINE:79"), std::string::npos);
  EXPECT_EQ(all.find("LINE:80"), std::string::npos);
  CRunLog::SetGlobalRoot("");
}

TEST(NetUtil, TimeFollowsTheProcessClockAndAddressesCompare) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock scoped(clock);
  uint64_t t0 = GetTimeMs();
  EXPECT_EQ(t0, uint64_t(clock.nowUs() / 1000));
  clock.advanceMs(1500);
  EXPECT_EQ(GetTimeMs() - t0, 1500u);

  sockaddr_in a{}, b{};
  a.sin_family = b.sin_family = AF_INET;
  a.sin_addr.s_addr = b.sin_addr.s_addr = inet_addr("127.0.0.2");
  a.sin_port = b.sin_port = htons(5);
  EXPECT_TRUE(IsSameAddr(&a, &b));
  b.sin_port = htons(6);
  EXPECT_FALSE(IsSameAddr(reinterpret_cast<sockaddr*>(&a), reinterpret_cast<sockaddr*>(&b)));
}

namespace {
int g_engineCalls = 0;
int g_lastLen = 0;
void engineSink(void*, int, int, const sockaddr*, const char*, int len, bool) {
  ++g_engineCalls;
  g_lastLen = len;
}
}  // namespace

TEST(UdpHook, LibraryHookPassesOnlyUntaggedDatagramsToTheEngine) {
  char data[20] = {};
  OnUDPPacket(5, 9200, nullptr, data, 13, false);
  EXPECT_EQ(g_engineCalls, 0) << "no engine: nothing";
  int engine = 1;
  SetEngineUDPPacketSink(&engine, engineSink);
  OnUDPPacket(5, 9200, nullptr, data, 13, false);
  OnUDPPacket(5, 9200, nullptr, data, 20, true);
  EXPECT_EQ(g_engineCalls, 1);
  EXPECT_EQ(g_lastLen, 13);
  SetEngineUDPPacketSink(nullptr, nullptr);

  SetUDTDatagramHook(0, OnUDPPacket);
  EXPECT_EQ(GetUDTDatagramHook(0), &OnUDPPacket);
  EXPECT_EQ(GetUDTDatagramHook(1), nullptr);
  EXPECT_EQ(GetUDTDatagramHook(7), nullptr);
  SetUDTDatagramHook(0, nullptr);
}
