// What a peer can send a port-guessing process: datagrams on its socket (answers, poles, anything) and
// route messages through the device's connection. The input is cut into records (kind, length, bytes);
// kind 2 writes the process's own id and handle into a pole so the checks past them are reached too.
#include <arpa/inet.h>

#include <cstring>

#include "connectlib/splayer/snattest.h"
#include "connectlib/splayer/snet.h"
#include "connectlib/splayer/srudpa.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {
struct Router : sp::SMsgRouteHandler {
  int route(const sp::RouteTarget&, const sp::Bytes&) override { return 0; }
};
// The connector deletes itself once it has given its result; nothing may touch it after that.
struct Owner : SNetHandler {
  void onConnectResult(SConnector*, SConnection* c) override {
    delete c;
    done = true;
  }
  bool done = false;
};
}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  // An address answer, then a pole that fits.
  std::vector<uint8_t> s = {0, 13, '3', 0, 0, 0, 0, 0, 127, 0, 0, 1, 0x39, 0x30, 'a'};
  std::vector<uint8_t> pole = {2, 51, '<', 0};
  pole.resize(4 + 40, 0);
  pole.push_back(2);
  for (int i = 0; i < 8; ++i) pole.push_back(uint8_t(i == 5 ? 5 : 0));
  s.insert(s.end(), pole.begin(), pole.end());
  seeds.push_back(s);
  seeds.push_back({1, 5, 1, 0, 3, 'a', 'b'});
  // A route message naming no process of this connector: an empty id and no handles.
  seeds.push_back({1, 4, 3, 0, 0, 0});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Router router;
  Owner owner;
  in_addr lo{};
  inet_pton(AF_INET, "127.0.0.1", &lo);
  sp::SNatTestEntry e;
  e.nat =
      size > 0 && (data[0] & 1) ? sp::kNatSymmetric | sp::kNatPortIncrement | (uint64_t(2) << 56) : sp::kNatFullCone;
  e.stun = sp::makeAddr(lo.s_addr, 9, 's', 'a');  // the discard port: nothing answers for real
  auto* k = new sp::SRudpAConnector(e, &owner, &router, sp::RouteTarget{1, "N"});
  k->connect(51200, 51200);
  size_t at = 0;
  int records = 0;
  while (!owner.done && at + 2 <= size && records++ < 64) {
    const uint8_t kind = data[at] % 4;
    const size_t n = std::min<size_t>(data[at + 1], size - at - 2);
    std::vector<uint8_t> rec(data + at + 2, data + at + 2 + n);
    at += 2 + n;
    auto ports = k->processes();
    if (ports.empty()) break;
    sp::SABasePort* p = ports[0];
    switch (kind) {
      case 0: {
        const uint32_t before = p->state();
        p->onDatagram(rec.data(), rec.size(), lo.s_addr, 9);
        if (before == sp::SABasePort::kWaitEip && p->state() != before) TollivaneFuzzReached("address answer");
        break;
      }
      case 1:
        if (!rec.empty() && k->route(rec[0], rec.data() + 1, uint32_t(rec.size() - 1)) >= 0)
          TollivaneFuzzReached("route message");
        break;
      case 2:
        if (rec.size() >= 42) std::memcpy(rec.data() + 2, p->pid().c_str(), p->pid().size() + 1);
        // The process's own handle as the first one the pole names, likewise.
        if (rec.size() >= 47 && rec[42] >= 1)
          for (int i = 0; i < 4; ++i) rec[43 + size_t(i)] = uint8_t(p->handle() >> (8 * i));
        p->onDatagram(rec.data(), rec.size(), lo.s_addr, 4000);
        // Only a pole that fits the process takes its sender as the peer.
        if (p->peer().port == 4000) TollivaneFuzzReached("pole");
        break;
      default:
        k->checkTimeout(0);
        break;
    }
    snet_run_deferred();
  }
  if (!owner.done) k->cancel();
  snet_run_deferred();
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"address answer", "route message", "pole"};
}
