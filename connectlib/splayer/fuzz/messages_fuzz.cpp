// A device connection's byte stream cut into messages, each read with every body reader of its letter
// (and with the others, since a peer may send any body under any letter).
#include "connectlib/splayer/smsg.h"
#include "testkit/connectlib/new_peers.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  using namespace tk::hv;
  seeds.push_back(nmsg('j', Out()
                                .u8(0)
                                .text("p")
                                .text("u=1;")
                                .text("")
                                .u32(0x0100007F)
                                .u16(1)
                                .u8('a')
                                .u8(1)
                                .u32(0x0100007F)
                                .u16(2)
                                .u8('s')
                                .u8('h')
                                .u8(1)
                                .u32(5)
                                .u8('b')
                                .b));
  seeds.push_back(nmsg('v', Out().u8(1).u8(0).u32(7).u32(0).b));
  seeds.push_back(nmsg('T', Out().u32(0).u64(1).u32(3).raw("abc").b));
  seeds.push_back(nmsg('X', Out().u8('S').u64(1).u32(1).raw("x").b));
  seeds.push_back(nmsg('O', Out().text("N1").u8(1).u32(0x0100007F).u16(5).u8('l').u8('l').text("u=1;").b));
  seeds.push_back(nmsg('|', Out().text("c").text("N1").u32(1).u32(0).u32(2).raw("ok").b));
  seeds.push_back(nmsg('}', Out().u8(1).text("c").u32(1).u32(0).u32(0).b));
  seeds.push_back(nmsg('f', Out().u8(0).u16(1).text("N1").u32(3).b));
  seeds.push_back(nmsg('h', Out().u8(0).u8(1).text("N1").text("127.0.0.1:5000").b));
  seeds.push_back(
      nmsg('A', Out().text("N1").text("t").u32(1).u16(1).u8('l').u8('l').u32(0).u16(0).u8(0).u8(0).u8(0).b));
  seeds.push_back(nmsg('Y', Out().text("f").u32(1).u32(0).u32(0).b));
  seeds.push_back(nmsg('~', Out()
                                .u8(1)
                                .u32(28)
                                .text("p-1")
                                .u32(0x0100007F)
                                .u16(9)
                                .u8('k')
                                .u8('b')
                                .u32(6)
                                .u32(0)
                                .u16(1)
                                .u8(1)
                                .u32(0x10001)
                                .b));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sp;
  sp::splitMessages(data, static_cast<int>(size), kMaxBody, [](uint8_t, const uint8_t* m, int n) {
    TollivaneFuzzReached("message");
    LoginAnswer j;
    if (readLoginAnswer(m, n, &j) == 0) TollivaneFuzzReached("login answer");
    DeviceLogin a;
    readDeviceLogin(m, n, &a);
    Frame f;
    if (readFrame(m, n, &f) == 0 && f.n > 0) {
      TollivaneFuzzReached("frame");
      volatile uint8_t x = f.data[0] ^ f.data[f.n - 1];
      (void)x;
    }
    readNormal(m, n, &f);
    readRecord(m, n, &f);
    PlayAnswer v;
    readPlayAnswer(m, n, &v);
    Online o;
    readOnline(m, n, &o);
    readAddresses(m, n, &o);
    Command s;
    readCommand(m, n, &s);
    RequestAnswer r;
    if (readRequestAnswer(m, n, &r) == 0 && r.n > 0) {
      volatile uint8_t x = r.data[r.n - 1];
      (void)x;
    }
    Switch w;
    readSwitch(m, n, &w);
    FileHead y;
    readFileHead(m, n, &y);
    uint32_t a1 = 0, a2 = 0;
    readFileData(m, n, &a1, &f);
    readFileTail(m, n, &a1, &a2);
    TypeAnswer t;
    readTypeAnswer(m, n, &t);
    RelayAnswer h;
    readRelayAnswer(m, n, &h);
    // Route bodies ride inside '~'; read them from the carried bytes and from the message itself.
    Route rt;
    RouteBody0 b0;
    RouteBody2 b2;
    if (readRoute(m, n, &rt) == 0) {
      TollivaneFuzzReached("route");
      readRouteBody0(rt.data, static_cast<int>(rt.n), &b0);
      readRouteBody2(rt.data, static_cast<int>(rt.n), &b2);
    }
    readRouteBody0(m, n, &b0);
    readRouteBody2(m, n, &b2);
    return 0;
  });
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"message", "login answer", "frame", "route"};
}
