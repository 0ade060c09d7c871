// The peer input the move to a direct path reads: the compact and legacy address records, the address
// lists of a traversal answer, the traversal answer and the p2p connect answer as whole messages, and
// the transport reader with a switch marker where no switch was begun, and on a device the traversal and
// p2p connect requests. Nothing may read outside its
// buffer, every decoded address is empty or of a known family, and a refused answer starts nothing.
#include <netinet/in.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"
#include "VtlSDK/src/vtltp/vtl_vtltp.h"
#include "testkit/core/fake_clock.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {

bool knownFamily(const sockaddr_storage& a) {
  return a.ss_family == 0 || a.ss_family == AF_INET || a.ss_family == AF_INET6;
}

// Splits the input into length-prefixed records, each copied into its own exact-size buffer so that a
// read past a record's end is caught.
struct Records {
  std::vector<std::vector<uint8_t>> bufs;
  std::vector<ProtobufCBinaryData> views;
  Records(const uint8_t* p, size_t n) {
    while (n > 0) {
      size_t len = p[0] % 40;
      ++p, --n;
      if (len > n) len = n;
      bufs.emplace_back(p, p + len);
      p += len, n -= len;
    }
    for (auto& b : bufs) views.push_back({b.size(), b.empty() ? nullptr : b.data()});
  }
};

void checkAddrs(const sockaddr_storage* out, int n, int cap) {
  if (n < 0 || n > cap) abort();
  for (int i = 0; i < n; ++i)
    if (!knownFamily(out[i])) abort();
}

// This side's candidates: one public address and only an IPv6 socket, so that no answer, however it is
// made, can get as far as starting a connector task here.
int natAddrs(int, const char*, sockaddr_storage* pub, int* pubCount, sockaddr_storage*, int* upnpCount, int* udp4,
             int* udp6) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(40000);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  memcpy(&pub[0], &a, sizeof a);
  *pubCount = 1;
  *upnpCount = 0;
  *udp4 = -1;
  *udp6 = 5;
  return 0;
}
int acceptRequest(vtl_conn*, const sockaddr_storage*, int, int, int) { return 0; }

// A relayed connection whose first traversal request is out, so that an answer is expected.
vtl_conn* connAwaitingAnswer(tk::FakeClock& clock) {
  vtl_conn* c = vtl_conn_alloc(VTL_SIDE_ADK);
  if (!c || vtl_conn_arm_nat_traversal(c, "134351234564") != 0) abort();
  clock.advanceMs(2000);
  if (vtl_conn_nat_traversal_tick(c) != 0 || vtl_conn_nat_attempts(c) != 1) abort();
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tk::FakeClock& clock = *new tk::FakeClock;  // outlives every use, also at exit
  static bool once = [] {
    vtl_log_init_side(1, VTL_LOG_NONE, nullptr, VTL_LOG_NONE);
    vtl_vtltp_set_max_payload(1 << 20);
    tv::setDefaultClock(&clock);
    if (vtl_conn_side_init(VTL_SIDE_ADK, 0) != 0) abort();
    vtl_conn_set_nat_addrs_callback(VTL_SIDE_ADK, natAddrs);
    vtl_conn_set_nat_request_fn(acceptRequest);
    return true;
  }();
  (void)once;
  if (size < 2) return 0;
  int mode = data[0] % 7;
  // The first byte picks the mode, the second its flags; the rest is the peer's bytes.
  std::vector<uint8_t> rest(data + 2, data + size);
  switch (mode) {
    case 0: {  // one compact record, then the legacy form
      sockaddr_storage a{};
      int cap = (data[1] & 1) ? int(sizeof a) : int(sizeof(sockaddr_in));
      int r = vtl_sockaddr_decode(rest.data(), int(rest.size()), reinterpret_cast<sockaddr*>(&a), cap);
      if (r != -1 && r != 0 && r != 8 && r != 20) abort();
      if (r > int(rest.size())) abort();
      if (r > 0 && a.ss_family != AF_INET && a.ss_family != AF_INET6) abort();
      if (r > 0) TollivaneFuzzReached("compact address");
      sockaddr_in l{};
      int lr = vtl_sockaddr_decode_legacy(rest.data(), int(rest.size()), &l);
      if (lr == 0 && (rest.size() != 16 || l.sin_family != AF_INET)) abort();
      if (lr == 0) TollivaneFuzzReached("legacy address");
      break;
    }
    case 1: {  // the two address lists: compact wins when it has elements
      size_t half = rest.size() / 2;
      Records compact(rest.data(), half), legacy(rest.data() + half, rest.size() - half);
      int cap = 1 + data[1] % kVtlNatMaxAddrs;
      std::vector<sockaddr_storage> out(static_cast<size_t>(cap));
      int n = vtl_vtltp_read_addrs(compact.views.data(), (data[1] & 0x80) ? 0 : compact.views.size(),
                                   legacy.views.data(), legacy.views.size(), out.data(), cap);
      checkAddrs(out.data(), n, cap);
      if (n > 0) TollivaneFuzzReached("address lists");
      break;
    }
    case 2:    // the traversal answer
    case 3: {  // the p2p connect answer
      // With bit 2 the traversal answer reaches a connection that asked for it.
      vtl_conn* c = mode == 2 && (data[1] & 4) ? connAwaitingAnswer(clock) : nullptr;
      vtl_vtltp_ctx* ctx =
          c ? vtl_conn_session(c) : vtl_vtltp_create(VTL_SIDE_ADK, nullptr, 0, 1, 1, nullptr, nullptr, 0, nullptr, 0);
      if (!ctx) abort();
      if (!c) ctx->state = (data[1] & 1) ? VTLTP_STATE_CONNECTING : VTLTP_STATE_CONNECTED;
      VtlVtltpResponseCmdMsg r = VTL_VTLTP_RESPONSE_CMD_MSG__INIT;
      r.has_command = 1;
      r.command = mode == 2 ? VTLTP_CMD_NAT_TRAVERSAL : VTLTP_CMD_P2P_CONNECT;
      r.has_err_code = (data[1] & 2) ? 1 : 0;
      r.err_code = (data[1] & 2) ? int32_t(int8_t(data[1])) : 0;
      r.has_result = 1;
      r.result = {rest.size(), rest.empty() ? nullptr : rest.data()};
      int ret = mode == 2 ? vtl_vtltp_proc_nat_traversal_resp(ctx, &r) : vtl_vtltp_proc_p2p_connect_resp(ctx, &r);
      if (ret > 0) abort();
      if (mode == 2 && c) TollivaneFuzzReached("traversal answer");
      // No connection stands behind this session: a p2p connect answer is a stray and changes nothing.
      if (mode == 3 && (ret == 0 || ctx->state != ((data[1] & 1) ? VTLTP_STATE_CONNECTING : VTLTP_STATE_CONNECTED)))
        abort();
      if (c) {
        // Nothing started: no other connection object, traversal still on for the next attempt.
        if (vtl_conn_count(VTL_SIDE_ADK) != 1 || vtl_conn_nat_enabled(c) != 1) abort();
        vtl_conn_unref(c);
      } else {
        vtl_vtltp_destroy(ctx);
      }
      break;
    }
    case 5:    // a traversal request to a device
    case 6: {  // a p2p connect request to a device
      // No connection stands behind this session: whatever the request, nothing is probed or handed over.
      vtl_vtltp_ctx* ctx = vtl_vtltp_create(VTL_SIDE_EDK, nullptr, 0, 1, 1, nullptr, nullptr, 0, nullptr, 0);
      if (!ctx) abort();
      ctx->state = (data[1] & 1) ? VTLTP_STATE_ACCEPTING : VTLTP_STATE_CONNECTED;
      VtlVtltpRequestCmdMsg q = VTL_VTLTP_REQUEST_CMD_MSG__INIT;
      q.has_command = 1;
      q.command = mode == 5 ? VTLTP_CMD_NAT_TRAVERSAL : VTLTP_CMD_P2P_CONNECT;
      q.has_param = 1;
      q.param = {rest.size(), rest.empty() ? nullptr : rest.data()};
      int ret = mode == 5 ? vtl_vtltp_proc_nat_traversal_req(ctx, &q) : vtl_vtltp_proc_p2p_connect_req(ctx, &q);
      // A traversal may at most be answered with an error; a p2p connect is never taken.
      if (ret > 0 || (mode == 6 && ret == 0)) abort();
      vtl_vtltp_destroy(ctx);
      break;
    }
    default: {  // received bytes on a session where no switch was begun
      vtl_vtltp_ctx* ctx = vtl_vtltp_create(VTL_SIDE_ADK, nullptr, 0, 1, 1, nullptr, nullptr, 0, nullptr, 0);
      if (!ctx) abort();
      ctx->state = VTLTP_STATE_CONNECTED;
      ctx->expectServerHeads = data[1] & 1;
      int consumed = -1;
      int r = vtl_vtltp_proc_recv_data(ctx, rest.data(), int(rest.size()), &consumed);
      if (consumed < 0 || consumed > int(rest.size()) || r > 0) abort();
      if (consumed > 0) TollivaneFuzzReached("session bytes");
      if (ctx->recvSwitched || ctx->switched) abort();
      vtl_vtltp_destroy(ctx);
      break;
    }
  }
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  // Compact IPv4 and IPv6 records and a legacy record.
  seeds.push_back({0, 0, 0, 2, 0x1f, 0x90, 127, 0, 0, 1});
  std::vector<uint8_t> v6 = {0, 1, 0, 30, 0x1f, 0x90};
  v6.resize(2 + 20, 0);
  v6.back() = 1;
  seeds.push_back(v6);
  std::vector<uint8_t> legacy = {0, 0, 2, 0, 0x1f, 0x90, 127, 0, 0, 1};
  legacy.resize(2 + 16, 0);
  seeds.push_back(legacy);
  // Two compact records and one legacy record.
  seeds.push_back(
      {1, 8, 8, 0, 2, 0x1f, 0x90, 127, 0, 0, 1, 16, 2, 0, 0x1f, 0x90, 127, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
  // A traversal answer: field 1 (err 0), compact address list (field 6) with one IPv4 record, session 7.
  seeds.push_back({2, 0, 0, 8, 0, 0x32, 8, 0, 2, 0x1f, 0x90, 127, 0, 0, 1, 0x20, 7});
  // The same answer to a connection that asked for it, with an IPv6 record as well.
  std::vector<uint8_t> asked = {2, 4, 0, 8, 0, 0x32, 8, 0, 2, 0x1f, 0x90, 127, 0, 0, 1, 0x32, 20, 0, 30, 0x1f, 0x90};
  asked.resize(asked.size() + 16, 0);
  asked.back() = 1;
  asked.push_back(0x20);
  asked.push_back(7);
  seeds.push_back(asked);
  // A p2p connect answer with a peer host.
  seeds.push_back({3, 1, 0, 0x0a, 9, '1', '2', '7', '.', '0', '.', '0', '.', '1', 0x10, 0x90, 0x3f});
  // A device's traversal request: legacy IPv4 address (field 1), proto_ver 1, compact address (field 5).
  std::vector<uint8_t> req = {5, 0, 0, 0x0a, 16, 2, 0, 0x1f, 0x90, 127, 0, 0, 1};
  req.resize(req.size() + 8, 0);
  for (uint8_t b : {0x10, 1, 0x2a, 8, 0, 2, 0x1f, 0x90, 127, 0, 0, 1}) req.push_back(b);
  seeds.push_back(req);
  // A p2p connect request on an accepting session: session 7, conn 1, gid 1.
  seeds.push_back({6, 1, 0, 0x08, 7, 0x10, 1, 0x18, 1});
  // A switch marker trunk shaped like the transport reader's own seeds.
  seeds.push_back({4, 0, 1, 1, 8, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2});
  // A keep-alive probe unit, the transport reader's own seed, on a plain session.
  std::vector<uint8_t> ka = {4, 0, 1, 8, 0, 0, 0, 0, 0, 30};
  ka.resize(2 + 30, 0);
  ka[20] = 5;
  seeds.push_back(ka);
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"compact address", "legacy address", "address lists", "traversal answer", "session bytes"};
}
