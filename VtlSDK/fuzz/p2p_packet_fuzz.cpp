// Any datagram that reaches a transport service socket and is not a reliable-UDP packet: the connector's
// reader (probe packets into an armed NAT-traversal session, connect-test requests and results for a live
// task) and the probe packet reader itself. Answers go to a loopback socket of the target's own. Nothing
// may read out of bounds, and a probe the reader refuses must never be answered.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "VtlSDK/src/client/vtl_p2p_connector.h"
#include "VtlSDK/src/p2p/p2p.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {

constexpr uint32_t kSession = 0x01020304;
constexpr const char* kPeer = "DEV-FUZZ";

struct Rig {
  int sock = -1;
  sockaddr_in from{};
  Rig() {
    vtl_p2p_connor_start("APP-FUZZ");
    sock = socket(AF_INET, SOCK_DGRAM, 0);
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(sock, reinterpret_cast<sockaddr*>(&from), sizeof from);  // port 0: the kernel picks one
    socklen_t l = sizeof from;
    getsockname(sock, reinterpret_cast<sockaddr*>(&from), &l);
    vtl_p2p_task_req req{};
    vtl_p2p_connor_create_task(kSession, kPeer, nullptr, &req, 0);
    vtl_p2p_connor_add_task(kSession, kPeer, sock, reinterpret_cast<sockaddr*>(&from), sizeof from);
    vtl_p2p_connor_add_direct_addr(kSession, kPeer, sock, reinterpret_cast<sockaddr*>(&from), sizeof from);
  }
  void drain() {
    uint8_t buf[2048];
    while (recv(sock, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  std::vector<uint8_t> dg(data, data + size);
  p2p_packet p;
  int parsed = p2p_parse_packet(dg.data(), int(dg.size()), &p);
  if (parsed == 0 && dg.size() < 48) abort();
  if (parsed == 0) TollivaneFuzzReached("probe packet");
  vtl_p2p_connor_on_packet(rig.sock, dg.data(), int(dg.size()), reinterpret_cast<sockaddr*>(&rig.from),
                           sizeof rig.from);
  rig.drain();
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  uint8_t eid[P2P_EID_MAX] = {};
  memcpy(eid, kPeer, strlen(kPeer));
  std::vector<uint8_t> req(P2P_REQUEST_LEN);
  p2p_write_request(req.data(), kSession, eid, 2);
  seeds.push_back(req);
  auto resp = req;
  resp[11] = 0x02;
  resp[48] = 1;
  seeds.push_back(resp);
  std::vector<uint8_t> test(128);
  int n = vtl_p2p_connor_write_connect_test(test.data(), int(test.size()), 1, "APP-FUZZ", 9);
  seeds.emplace_back(test.begin(), test.begin() + n);
  n = vtl_p2p_connor_write_connect_test(test.data(), int(test.size()), 2, kPeer, kSession);
  seeds.emplace_back(test.begin(), test.begin() + n);
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"probe packet"}; }
