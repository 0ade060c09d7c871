// A device link's byte stream: framing, every message handler, direct-transmit and AP-mode answers, on a
// link that carries a play (so frames and files reach the data callback).
#include <cstring>

#include "connectlib/hv_settings.h"
#include "connectlib/hvplayer/hv_device.h"
#include "connectlib/hvplayer/hv_player.h"
#include "connectlib/hvplayer/net_engine.h"
#include "testkit/connectlib/wire.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {
void sink(uint32_t, int, const uint8_t* d, uint32_t len, uint64_t, int) {
  TollivaneFuzzReached("data");
  // Folding every byte into a volatile keeps the compiler from dropping the reads, so a length
  // that runs past the buffer shows up under a memory checker.
  volatile uint8_t x = 0;
  for (uint32_t i = 0; i < len; ++i) x = x ^ d[i];
}
void connected(uint32_t, int, int) {}
}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  using namespace tk::hv;
  seeds.push_back(msg(102, Out().u32(0).text("dct=4;eaddr=16777343:5000;tnt=16777343:6000;dnum=3;").b));
  seeds.push_back(msg(108, Out().u8(1).u8(0).u32(2000001).u32(0).b));
  seeds.push_back(msg(68, Out().u32(0).u64(1).raw("frame").b));
  seeds.push_back(msg(72, Out().u8(69).u64(1).raw("rec").b));
  seeds.push_back(msg(73, Out().text("name").u32(10).u32(0).u32(0).b));
  seeds.push_back(msg(74, Bytes(100, 1)));
  seeds.push_back(msg(78, Out().text("").u8(1).text("127.0.0.2").u8(1).text("80").u8(0).text("b").b));
  seeds.push_back(msg(80, Out().text("u").u32(0x0100007F).u16(80).u8(1).b));
  seeds.push_back(msg(118, Out().text("c").text("HV0001234").u32(1).u32(0).raw("ok").b, 1));
  seeds.push_back(msg(36, Out().u32(1).u32(2).u32(3).u32(4).text("p").b));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The engine and its callbacks belong to the process, so they are set up on the first input
  // alone, with the port changed before ne_init.
  static bool once = [] {
    hv_settings s = hv_get_settings();
    s.kcpPort = 0;  // the engine's UDP socket on a port the system picks
    hv_set_settings(s);
    ne_init();
    hvcore_player()->dataCb = sink;
    hvcore_player()->connectedCb = connected;
    return true;
  }();
  (void)once;
  auto* device = new CHvDevice("HV0001234");
  auto* conn = new CTcpConnection(nextConnectionId());
  conn->owner = device;
  auto* cd = new CConnectionData(device, conn, "127.0.0.3", 10000, {"a"});
  // The link is entered in the device's map and marked logged in, so input goes to the message
  // handlers without a login exchange first.
  device->connections[conn] = cd;
  cd->loggedIn = 1;
  device->hplayer = 2000001;
  device->current = conn;
  device->dtId = 1;
  device->dtConn = conn;
  device->onRead(conn, data, static_cast<int>(size));
  uint8_t buf[kSendBuf];
  // A read or a write may drop the link, which takes it out of the map; the count check stops
  // further writes to it.
  for (int i = 0; i < 8 && device->connections.count(conn); ++i) {
    int len = 0;
    device->onWritable(conn, buf, &len);
  }
  // The flag has to be read before ne_run_once, which may free a dropped connection. One that was
  // not dropped is detached from the device and deleted here.
  bool dropped = conn->closing;
  if (!dropped) conn->owner = nullptr;
  ne_run_once(0);  // deferred deletions
  delete device;
  if (!dropped) delete conn;
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"data"}; }
