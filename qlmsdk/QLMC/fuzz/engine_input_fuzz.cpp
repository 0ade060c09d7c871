// What the engine takes from outside: server-list replies (parsed into cache files and read back), the
// position service's reply, and datagrams the transport hands over. Every server read back is a real
// address and port; nothing is read beyond the bytes given.
#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/QlClient.h"
#include "testkit/channel/qlk_app.h"
#include "testkit/core/temp_dir.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  auto text = [](const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); };
  seeds.push_back(text("HTTP/1.1 200 OK\r\n\r\nIP:1.2.3.4:10000\r\nIP:5.6.7.8:0\r\n"));
  seeds.push_back(text("IP:1.2.3.4:99999999999999999999\r\nIP:IP:IP:\r\n"));
  seeds.push_back(text("PKey=eu1;PCountry=DE;PProvince=BE;PCity=Berlin;"));
  seeds.push_back({120, 0, 0, 0, 5, 0, 0, 0});
  seeds.push_back({178, 0, 0, 0, 1, 2, 3, 4});
}

namespace {
// One engine for the whole run, released (before its folder goes) when the process ends.
CCWorker& Engine() {
  static tk::TempDir dir;
  static bool started = [] {
    tk::LoopbackEngineSettings();
    QLK_InitSDK(0, dir.path().c_str(), nullptr, 0);
    std::atexit([] { QLK_ReleaseSDK(); });
    return true;
  }();
  (void)started;
  return *QlkEngine();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) size = 4096;
  std::vector<uint8_t> b(data, data + size);
  CCWorker& w = Engine();
  if (w.ParseSvrListData("index.dat", "A", b.data(), int(b.size()))) {
    TollivaneFuzzReached("server list");
    std::vector<STCSERVER> got;
    if (!w.ReadSvrListFile("index.dat", "A", got) || got.empty()) __builtin_trap();
    for (const auto& s : got)
      if (s.addr.sin_family != AF_INET || s.addr.sin_port == 0) __builtin_trap();
  }
  int result = 0;
  char key[256], country[50], province[50], city[50];
  CCWorker::ParsePosReply(reinterpret_cast<const char*>(b.data()), int(b.size()), &result, key, country, province,
                          city);
  if (result < -1 || result > 1 || strnlen(key, sizeof key) >= sizeof key) __builtin_trap();
  if (result == 1) TollivaneFuzzReached("position reply");
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  from.sin_port = htons(9);
  // A socket the engine does not own: echo answers have nowhere to go.
  w.OnUdpDatagram(-1, 1, reinterpret_cast<sockaddr*>(&from), reinterpret_cast<const char*>(b.data()), int(b.size()));
  std::vector<UDP_PACKAGE> out;
  w.CollectNatReplies(-1, 5, out);
  for (const auto& p : out)
    if (p.len < 8 || p.len > int(sizeof p.data)) __builtin_trap();
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"server list", "position reply"};
}
