// A cat-eye link's byte stream: the 8-byte framing, every command and data frame, in each link state.
#include "connectlib/hv_settings.h"
#include "connectlib/hvplayer/cateye.h"
#include "connectlib/hvplayer/hv_player.h"
#include "connectlib/hvplayer/net_engine.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {
void sink(uint32_t, int, const uint8_t* d, uint32_t len, uint64_t, int) {
  TollivaneFuzzReached("data frame");
  volatile uint8_t x = 0;
  for (uint32_t i = 0; i < len; ++i) x = x ^ d[i];
}
int cmd(int, int, intptr_t, const char*) {
  TollivaneFuzzReached("command");
  return 0;
}
void connected(uint32_t, int, int) {}
}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  seeds.push_back({1, 0, 0, 0, 1, 0, 0, 0, 49, 0xFF, 0xFF, 0xFF, 0xFF, 6, 0, 0, 0, 5, 56, 0, 0, 0, 0});
  seeds.push_back({0xFF, 0xFF, 0xFF, 0xFF, 10, 0, 0, 0, 9, 2, 1, 0, 0, 0, 0, 0, 0, 0});
  seeds.push_back({1, 0, 0, 0, 7, 0, 0, 0, 25, 127, 0, 0, 1, 0x50, 0});
  seeds.push_back({1, 0, 0, 0, 5, 0, 0, 0, 37, 1, 0, 0, 0});
  // A video frame on a link already logged in (the first byte, 2, also picks that state).
  seeds.push_back({2, 0, 0, 0, 13, 0, 0, 0, 1, 0x10, 0x27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    hv_settings s = hv_get_settings();
    s.kcpPort = 0;  // the engine's UDP socket on a port the system picks
    hv_set_settings(s);
    ne_init();
    hvcore_player()->dataCb = sink;
    hvcore_player()->cmdCb = cmd;
    hvcore_player()->connectedCb = connected;
    return true;
  }();
  (void)once;
  auto* device = new CHvPHDevice("C00012345");
  auto* conn = new CTcpConnection(nextConnectionId());
  conn->owner = device;
  device->connection = conn;
  device->hplayer = 2000001;
  device->linkData = new CCatEyeLinkData(device, conn, "127.0.0.5", 80);
  device->linkData->state = size > 0 ? data[0] % 3 : 0;
  device->onRead(conn, data, static_cast<int>(size));
  uint8_t buf[kSendBuf];
  int len = 0;
  device->onWritable(conn, buf, &len);
  conn->owner = nullptr;
  delete device;
  delete conn;
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"data frame", "command"}; }
