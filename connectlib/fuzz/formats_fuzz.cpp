// Everything else a peer or a file hands the library: every message body unpacker, the look-up's XML
// play addresses, the device file, LAN search answers and the engine's datagrams.
#include <map>
#include <string>

#include "connectlib/hv_interface.h"
#include "connectlib/hvplayer/cateye.h"
#include "connectlib/hvplayer/cateye_search.h"
#include "connectlib/hvplayer/hv_device.h"
#include "connectlib/hvplayer/hv_msg.h"
#include "connectlib/hvplayer/net_engine.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  std::string xml =
      "<root><server><netconfig><ip>127.0.0.3</ip><tports><port>80</port></tports><uports><port>1</port>"
      "</uports><op>a</op></netconfig></server><pht>1</pht><ip>16777343</ip><port>80</port></root>";
  seeds.push_back(std::vector<uint8_t>(xml.begin(), xml.end()));
  // One block of type 3 with one entry: the number AB1234 behind its length 6, then a relay text
  // of length 0, 16 bytes in all.
  std::vector<uint8_t> file = {3, 0, 0, 0, 1, 0, 6, 0, 'A', 'B', '1', '2', '3', '4', 0, 0};
  seeds.push_back(file);
  // A file head message (73): name "name", length 10.
  seeds.push_back({73, 100, 0, 0, 0, 18, 0, 0, 0, 4, 0, 'n', 'a', 'm', 'e', 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // The literal is split because a hex escape swallows every hex digit after it: joined up, \x09
  // would run on into C12345678.
  std::string a1 =
      "10000001\x09"
      "C12345678"
      "\x02"
      "ok";
  seeds.push_back(std::vector<uint8_t>(a1.begin(), a1.end()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int n = static_cast<int>(size);
  // Message bodies, under every type a message could claim.
  std::vector<uint8_t> m(data, data + size);
  // The body unpackers are handed only buffers that hold at least a whole head; shorter input
  // still reaches the parsers further down.
  if (m.size() >= HVMSG_HEAD) {
    hv_login_body lb;
    hvmsg_unpack_login(m.data(), n, &lb);
    uint32_t r = 0;
    // t, ts, p and pl are reused from call to call, so an unpacker may find values left by an
    // earlier one in its outputs.
    std::string t;
    hvmsg_unpack_result_text(m.data(), n, &r, &t);
    hv_request_res rr;
    hvmsg_unpack_request_res(m.data(), n, &rr);
    uint64_t ts = 0;
    const uint8_t* p = nullptr;
    int pl = 0;
    hvmsg_unpack_frame(m.data(), n, &ts, &p, &pl);
    uint8_t inner = 0;
    hvmsg_unpack_record(m.data(), n, &inner, &ts, &p, &pl);
    hv_file_head fh;
    if (hvmsg_unpack_file_head(m.data(), n, &fh) == 0) TollivaneFuzzReached("file head");
    std::vector<hv_relay_entry> re;
    hvmsg_unpack_new_relay(m.data(), n, &t, &re);
    hv_upnp_addr ua;
    hvmsg_unpack_upnp(m.data(), n, &ua);
    hv_transmit_res tr;
    hvmsg_unpack_transmit_res(m.data(), n, &tr);
    hv_switch2 s2;
    hvmsg_unpack_switch2(m.data(), n, &s2);
    hv_function_property fp;
    hvmsg_unpack_function_property(m.data(), n, &fp);
    std::vector<std::string> nums, texts;
    hvmsg_unpack_addr_answer(m.data(), n, &nums, &texts);
    hvmsg_unpack_addr_request(m.data(), n, &t, &nums);
  }
  std::map<std::string, hv_device_entry> map;
  if (hv_parse_device_info(data, size, &map) >= 0) {
    // Entries read before a damaged spot stay in the map, so the map, not the return code, tells
    // whether the input held a device.
    if (!map.empty()) TollivaneFuzzReached("device info");
    // Building from a parsed map feeds the writer numbers and relay texts that came from the
    // input, not just tidy ones.
    hv_build_device_info(map);
  }
  std::string a, b;
  if (cateye_parse_answer(data, n, &a, &b) > 0) TollivaneFuzzReached("cat-eye answer");
  ne_parse_search_answer(data, n, &a, &b);
  uint32_t ip = 0, k = 0, v = 0;
  uint16_t port = 0;
  ne_parse_addr_answer(data, n, &a, &ip, &port);
  ne_parse_punch_probe(data, n, &a, &b, &k, &v);
  std::string text(reinterpret_cast<const char*>(data), size);
  // Both device classes parse the same text, each on a fresh object, so nothing carries over from
  // one input to the next.
  CHvDevice d("HV0001234");
  if (d.parsePlayAddr(text) == 0) TollivaneFuzzReached("play address");
  CHvPHDevice c("C00012345");
  c.parsePlayAddr(text);
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  // These four must match the marks set above; the other decoders run without one.
  decoders = {"file head", "device info", "cat-eye answer", "play address"};
}
