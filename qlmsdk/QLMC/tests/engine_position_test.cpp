// The position check against the IP-location and the maker's position services (on loopback), the reply
// parse, and the connect-time report.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/QlClient.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/channel/qlk_app.h"
#include "testkit/core/temp_dir.h"
#include "testkit/servers/server_farm.h"

namespace {

using Bytes = std::vector<uint8_t>;
const char* kIpLookup = "/iplookup/iplookup.php?format=js";

struct PosEngine {
  tk::TempDir dir;
  explicit PosEngine(tk::HttpListServer& http) {
    tk::LoopbackEngineSettings(http.host(), http.port());
    auto& s = QlmcWorkerSettings();
    s.posHostIpLoc = http.host();
    s.posHostMaker = http.host();
    s.posPortIpLoc = http.port();
    s.posPortMaker = http.port();
    QLK_InitSDK(0, dir.path().c_str(), nullptr, 0);
  }
  ~PosEngine() { QLK_ReleaseSDK(); }
};

bool Asked(tk::HttpListServer& http, const std::string& path) {
  for (auto& r : http.requested())
    if (r == path) return true;
  return false;
}

TEST(EnginePosition, HomeCountryFromTheIpLocationAlone) {
  tk::HttpListServer http;
  http.put(kIpLookup, "var remote_ip_info = {\"country\":\"\\u4e2d\\u56fd\"};");
  PosEngine e(http);
  ASSERT_TRUE(tk::WaitTrue([] { return QlkEngine()->ServerListKind() == 0; }));
  // The list refresh follows the new kind.
  ASSERT_TRUE(tk::WaitTrue([&] { return Asked(http, "/down/NBR/A/nbr_home.txt"); }));
  EXPECT_FALSE(Asked(http, "/getpos/"));
}

TEST(EnginePosition, AbroadFromTheMakersServiceNamesTheCountryList) {
  tk::HttpListServer http;
  http.put(kIpLookup, "var remote_ip_info = {\"country\":\"\\u7f8e\\u56fd\"};");
  http.put("/getpos/", "PKey=eu1;PCountry=DE;PProvince=BE;PCity=Berlin;");
  PosEngine e(http);
  ASSERT_TRUE(tk::WaitTrue([] { return QlkEngine()->ServerListKind() == 1; }));
  EXPECT_EQ(QlkEngine()->CountryFile(), "/nbr_eu1.txt");
  ASSERT_TRUE(tk::WaitTrue([&] { return Asked(http, "/down/NBR/A/nbr_eu1.txt"); }));
}

TEST(EnginePosition, CheckResults) {
  tk::HttpListServer http;
  PosEngine e(http);
  CCWorker& w = *QlkEngine();
  char text[1024];
  struct Case {
    const char* reply;  // null: no reply (404)
    int result;
    int kind;  // the list kind afterwards
  };
  const Case cases[] = {
      {nullptr, -1, -1},
      {"PKey=eu1", -1, -1},                 // unterminated key
      {"PKey=../etc;PCountry=x;", -1, -1},  // a key that is no country code never names a file
      {"PKey=;PCountry=CN;", 0, 0},
      {"PKey=us2;", 1, 1},
  };
  for (const auto& c : cases) {
    if (c.reply) http.put("/getpos/", c.reply);
    std::memset(text, 0, sizeof text);
    EXPECT_EQ(w.CheckPos(0, text), c.result) << (c.reply ? c.reply : "none");
    EXPECT_EQ(w.ServerListKind(), c.kind) << (c.reply ? c.reply : "none");
    EXPECT_EQ(std::string(text), "Checkpos\r\nCheckPosByTesmor\r\n");
  }
}

TEST(EnginePosition, ReplyParse) {
  struct Case {
    const char* reply;
    int result;
    const char *key, *country, *city;
  };
  const Case cases[] = {
      {"PKey=eu1;PCountry=DE;PProvince=BE;PCity=Berlin;", 1, "eu1", "DE", "Berlin"},
      {"xx PCity=Rome; PKey=;PCountry=IT", 0, "", "", "Rome"},
      {"PKey=eu1", -1, "", "", ""},
      {"PCountry=DE;", -1, "", "DE", ""},
  };
  for (const auto& c : cases) {
    int result = 5;
    char key[256], country[50], province[50], city[50];
    CCWorker::ParsePosReply(c.reply, int(std::strlen(c.reply)), &result, key, country, province, city);
    EXPECT_EQ(result, c.result) << c.reply;
    if (result >= 0) {
      EXPECT_STREQ(key, c.key) << c.reply;
      EXPECT_STREQ(country, c.country) << c.reply;
      EXPECT_STREQ(city, c.city) << c.reply;
    }
  }
}

TEST(EnginePosition, ConnectTimeReport) {
  uint8_t r[16];
  CCWorker::BuildConnectReport(r, 123456, 2, 3, 100000, 107900);
  EXPECT_EQ(Bytes(r, r + 16), (Bytes{0x09, 0x02, 0, 0, 0x40, 0xE2, 0x01, 0, 0x02, 0x03, 0x07, 0, 0, 0, 0, 0}));

  tk::HttpListServer http;
  PosEngine e(http);
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in server = tk::LoopbackAddr("127.0.0.1", 0);
  ::bind(fd, reinterpret_cast<sockaddr*>(&server), sizeof server);
  socklen_t l = sizeof server;
  getsockname(fd, reinterpret_cast<sockaddr*>(&server), &l);
  timeval tv{0, 300000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  auto received = [&] {
    uint8_t b[64];
    return int(::recv(fd, b, sizeof b, 0));
  };
  sockaddr_in none{};
  QlkEngine()->ReportConnectTime("A", 5, 1, 1, 0, none);
  EXPECT_EQ(received(), -1);  // no address yet: nothing sent
  QlkEngine()->ReportConnectTime("A", 5, 1, 1, 0, server);
  EXPECT_EQ(received(), 16);
  QlkEngine()->ReportConnectTime("A", 5, 1, 1, 0, none);
  EXPECT_EQ(received(), 16);  // the remembered address
  ::close(fd);
}

}  // namespace
