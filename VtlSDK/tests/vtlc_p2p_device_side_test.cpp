// The device side of the switch to a direct path: the SDK accepts connections as a device, and a client
// scripted here byte by byte (trunk head, message header, command message) logs in, asks for a traversal,
// and names its existing connection in a p2p connect on a second socket, well-formed or hostile.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "VtlSDK/src/client/vtl_p2p_connector.h"
#include "VtlSDK/src/net/vtl_sock.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"
#include "testkit/core/temp_dir.h"
#include "testkit/vtldev/fake_device.h"
#include "testkit/vtldev/sdk_rig.h"
#include "vtltp.pb.h"

namespace rig = tk::vtlrig;
using Bytes = std::string;

namespace {

void be32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(char((v >> s) & 0xff));
}
uint32_t rd32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A client that speaks the transport over a plain TCP socket, built from the byte layouts.
class ScriptedClient {
 public:
  explicit ScriptedClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~ScriptedClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return ok_; }
  int localPort() const {
    sockaddr_in a{};
    socklen_t l = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
    return ntohs(a.sin_port);
  }

  void sendRaw(const Bytes& b) { ASSERT_EQ(::send(fd_, b.data(), b.size(), MSG_NOSIGNAL), ssize_t(b.size())); }
  // A system command: u32 length + packed command message, behind a message header of service 0.
  void sendCmd(const VtlVtltpCmdMsg& m) {
    Bytes cmd;
    Bytes packed = m.SerializeAsString();
    be32(cmd, uint32_t(packed.size()));
    cmd += packed;
    Bytes body = tk::vtldev::messageBody(0, cmd);
    sendRaw(tk::vtldev::trunkHead(1, false, uint32_t(body.size() + 8)) + body);
  }
  void request(int command, const Bytes& param) {
    VtlVtltpCmdMsg m;
    auto* q = m.mutable_rpc_request();
    q->set_command(uint32_t(command));
    q->set_req_id(0);
    q->set_param(param);
    sendCmd(m);
  }
  // The trunk command switch (2) on stream 0.
  void sendSwitch() { sendRaw(tk::vtldev::trunkHead(0, false, 10) + Bytes("\x00\x02", 2)); }

  // Reads trunks until the response to `command` (true) or a trunk command `trunkCmd` on stream 0 (when
  // not negative); false on close or after `ms` without it.
  bool readResponse(int command, VtlVtltpResponseCmdMsg* out, int ms = 5000) {
    return readUntil(ms, [&](int stream, const Bytes& body) {
      if (stream != 1 || body.size() < 4) return false;
      uint32_t l1 = rd32(reinterpret_cast<const uint8_t*>(body.data()));
      if (body.size() < 8 + l1) return false;
      uint32_t l2 = rd32(reinterpret_cast<const uint8_t*>(body.data()) + 4 + l1);
      VtlVtltpCmdMsg m;
      if (body.size() < 8 + l1 + l2 || !m.ParseFromString(body.substr(8 + l1, l2))) return false;
      if (!m.has_rpc_response() || int(m.rpc_response().command()) != command) return false;
      *out = m.rpc_response();
      return true;
    });
  }
  bool readTrunkCmd(int cmd, int ms = 5000) {
    return readUntil(ms, [&](int stream, const Bytes& body) {
      return stream == 0 && body.size() >= 2 && (uint8_t(body[0]) << 8 | uint8_t(body[1])) == cmd;
    });
  }
  // True once the device closed the socket (bounded real-time wait).
  bool closedByPeer(int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 20) {
      int n = fill(20);
      if (n < 0) return true;
    }
    return false;
  }

 private:
  // -1 on close, else bytes added.
  int fill(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return 0;
    char tmp[8192];
    ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
    if (n <= 0) return -1;
    buf_.append(tmp, size_t(n));
    return int(n);
  }
  template <class F>
  bool readUntil(int ms, F match) {
    for (int waited = 0; waited <= ms;) {
      while (buf_.size() >= 8) {
        const auto* p = reinterpret_cast<const uint8_t*>(buf_.data());
        uint32_t headLen = p[1], len = uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
        if (headLen < 8 || len < headLen) return false;
        if (buf_.size() < len) break;
        int stream = p[2] << 8 | p[3];
        Bytes body = buf_.substr(headLen, len - headLen);
        buf_.erase(0, len);
        if (match(stream, body)) return true;
      }
      if (fill(20) < 0) return false;
      waited += 20;
    }
    return false;
  }
  int fd_ = -1;
  bool ok_ = false;
  Bytes buf_;
};

Bytes legacyAddr(uint32_t ip, uint16_t port) {
  Bytes b(16, '\0');
  b[0] = 2;  // little-endian family
  b[2] = char(port >> 8);
  b[3] = char(port & 0xff);
  b[4] = char(ip >> 24), b[5] = char(ip >> 16), b[6] = char(ip >> 8), b[7] = char(ip);
  return b;
}
Bytes compactV4(uint32_t ip, uint16_t port) {
  Bytes b{0, 2, char(port >> 8), char(port & 0xff), char(ip >> 24), char(ip >> 16), char(ip >> 8), char(ip)};
  return b;
}
Bytes compactV6Loopback(uint16_t port) {
  Bytes b{0, 23, char(port >> 8), char(port & 0xff)};
  Bytes a(16, '\0');
  a[15] = 1;
  return b + a;
}

constexpr uint32_t kLoop = 0x7f000001;
int g_udp4 = -1;
std::atomic<int> g_natAsks{0};
// What the device's candidate callback lacks: 0 nothing, 1 public addresses, 2 sockets.
std::atomic<int> g_lack{0};

// The device's own candidates: 127.0.0.1:41000 and [::1]:41001 public, 127.0.0.1:41002 mapped.
int deviceAddrs(int, const char*, sockaddr_storage* pub, int* pubCount, sockaddr_storage* upnp, int* upnpCount,
                int* udp4, int* udp6) {
  g_natAsks++;
  auto* a = reinterpret_cast<sockaddr_in*>(&pub[0]);
  *a = sockaddr_in{};
  a->sin_family = AF_INET;
  a->sin_port = htons(41000);
  a->sin_addr.s_addr = htonl(kLoop);
  auto* b = reinterpret_cast<sockaddr_in6*>(&pub[1]);
  *b = sockaddr_in6{};
  b->sin6_family = AF_INET6;
  b->sin6_port = htons(41001);
  b->sin6_addr = in6addr_loopback;
  *pubCount = 2;
  auto* u = reinterpret_cast<sockaddr_in*>(&upnp[0]);
  *u = sockaddr_in{};
  u->sin_family = AF_INET;
  u->sin_port = htons(41002);
  u->sin_addr.s_addr = htonl(kLoop);
  *upnpCount = 1;
  *udp4 = g_udp4;
  *udp6 = -1;
  if (g_lack == 1) *pubCount = 0;
  if (g_lack == 2) *udp4 = -1;
  return 0;
}

int verify(int, const char*, const char* pwd, const char*) { return strcmp(pwd, "pw") == 0 ? 0 : -10; }

class VtlcP2pDeviceSide : public ::testing::Test {
 protected:
  void SetUp() override {
    rig::rec().clear();
    ASSERT_EQ(rig::startSdk(dir_.path()), 0);
    ASSERT_EQ(vtl_conn_side_init(VTL_SIDE_EDK, 0), 0);
    vtl_conn_set_device_callbacks(verify, nullptr);
    vtl_conn_set_nat_addrs_callback(VTL_SIDE_EDK, deviceAddrs);
    g_lack = 0;
    g_udp4 = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(kLoop);
    ASSERT_EQ(::bind(g_udp4, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    listener_ = vtl_sock_create(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(listener_, nullptr);
    ASSERT_EQ(vtl_sock_bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(vtl_sock_listen(listener_, 8), 0);
    socklen_t len = sizeof a;
    vtl_sock_getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  void TearDown() override {
    for (vtl_conn* c : conns_) {
      vtl_conn_set_closed_by_caller(c);
      vtl_conn_close(c);
      vtl_conn_unref(c);
    }
    if (listener_) vtl_sock_close(listener_);
    vtlc_release_sdk();
    vtl_conn_set_nat_addrs_callback(VTL_SIDE_EDK, nullptr);
    vtl_conn_side_release(VTL_SIDE_EDK);
    ::close(g_udp4);
  }

  // A new client socket and the device connection that accepted it.
  vtl_conn* accept(ScriptedClient& cl) {
    EXPECT_TRUE(cl.ok());
    if (vtl_sock_wait_readable(listener_, 3000) <= 0) return nullptr;
    vtl_sock* s = vtl_sock_accept(listener_, nullptr, nullptr);
    if (!s) return nullptr;
    vtl_conn* c = vtl_conn_alloc(VTL_SIDE_EDK);
    if (!c) return nullptr;
    conns_.push_back(c);
    EXPECT_EQ(vtl_conn_start_accepted(c, s), 0);
    return c;
  }
  static bool ended(vtl_conn* c) {
    return rig::waitUntil([c] { return !vtl_conn_is_running(c); }, 5000);
  }
  static void login(ScriptedClient& cl) {
    VtlVtltpRpcConnectParam p;
    p.set_user("viewer");
    p.set_pwd("pw");
    p.set_client_type(1);
    p.set_encrypt_type(0);
    cl.request(1, p.SerializeAsString());
    VtlVtltpResponseCmdMsg r;
    ASSERT_TRUE(cl.readResponse(1, &r));
    ASSERT_EQ(r.err_code(), 0);
  }
  static Bytes natParam(bool withLegacy, bool tryUpnp, uint16_t port) {
    VtlVtltpRpcNatTraversalParam p;
    if (withLegacy) p.add_pub_addrs(legacyAddr(kLoop, port));
    p.add_pub_addrs2(compactV4(kLoop, port));
    p.set_proto_ver(1);
    p.set_try_upnp_addr(tryUpnp);
    return p.SerializeAsString();
  }
  // Logs in and asks for a traversal; the answer's session id.
  uint32_t traverse(ScriptedClient& cl) {
    login(cl);
    cl.request(5, natParam(true, false, 40000));
    VtlVtltpResponseCmdMsg r;
    EXPECT_TRUE(cl.readResponse(5, &r));
    VtlVtltpRpcNatTraversalResult res;
    EXPECT_TRUE(res.ParseFromString(r.result()));
    return res.session();
  }
  static Bytes p2pParam(uint32_t session, int conn, int gid) {
    VtlVtltpRpcP2pConnectParam p;
    p.set_session(session);
    p.set_conn_id(uint32_t(conn));
    p.set_conn_gid(uint32_t(gid));
    return p.SerializeAsString();
  }

  tk::TempDir dir_;
  vtl_sock* listener_ = nullptr;
  int port_ = 0;
  std::vector<vtl_conn*> conns_;
};

TEST_F(VtlcP2pDeviceSide, TraversalAnswerCarriesOwnAddressesSessionAndIds) {
  for (bool tryUpnp : {false, true}) {
    SCOPED_TRACE(tryUpnp ? "requester tries mapped addresses" : "both sides probe");
    ScriptedClient cl(port_);
    vtl_conn* dev = accept(cl);
    ASSERT_NE(dev, nullptr);
    login(cl);
    uint32_t before = vtl_p2p_connor_next_session();
    cl.request(5, natParam(true, tryUpnp, 40000));
    VtlVtltpResponseCmdMsg r;
    ASSERT_TRUE(cl.readResponse(5, &r));
    EXPECT_EQ(r.err_code(), 0);
    VtlVtltpRpcNatTraversalResult res;
    ASSERT_TRUE(res.ParseFromString(r.result()));
    EXPECT_EQ(res.err_code(), 0);
    ASSERT_EQ(res.pub_addrs_size(), 1);  // legacy: IPv4 only
    EXPECT_EQ(res.pub_addrs(0), legacyAddr(kLoop, 41000));
    ASSERT_EQ(res.pub_addrs2_size(), 2);
    EXPECT_EQ(res.pub_addrs2(0), compactV4(kLoop, 41000));
    EXPECT_EQ(res.pub_addrs2(1), compactV6Loopback(41001));
    EXPECT_EQ(res.session(), before + 1);
    EXPECT_EQ(int(res.conn_id()), vtl_conn_get_id(dev));
    EXPECT_EQ(int(res.conn_gid()), vtl_conn_get_serial(dev));
    EXPECT_EQ(res.proto_ver(), 1u);
    EXPECT_EQ(res.try_upnp_addr(), tryUpnp);
    if (tryUpnp) {
      ASSERT_EQ(res.upnp_addrs_size(), 1);
      EXPECT_EQ(res.upnp_addrs(0), compactV4(kLoop, 41002));
    } else {
      EXPECT_EQ(res.upnp_addrs_size(), 0);
    }
  }
}

// The device cannot offer a path: the requester gets the code and no address, and the connection stays.
TEST_F(VtlcP2pDeviceSide, TraversalWithoutOwnCandidatesIsAnsweredWithItsCode) {
  struct Case {
    const char* name;
    bool callback;
    int lack;
    int code;
  } cases[] = {
      {"no candidate callback", false, 0, -1},
      {"no public address", true, 1, -29},
      {"no socket", true, 2, -29},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    vtl_conn_set_nat_addrs_callback(VTL_SIDE_EDK, k.callback ? deviceAddrs : nullptr);
    g_lack = k.lack;
    ScriptedClient cl(port_);
    vtl_conn* dev = accept(cl);
    ASSERT_NE(dev, nullptr);
    login(cl);
    cl.request(5, natParam(true, false, 40000));
    VtlVtltpResponseCmdMsg r;
    ASSERT_TRUE(cl.readResponse(5, &r));
    EXPECT_EQ(r.err_code(), k.code);
    VtlVtltpRpcNatTraversalResult res;
    ASSERT_TRUE(res.ParseFromString(r.result()));
    EXPECT_EQ(res.err_code(), k.code);
    EXPECT_EQ(res.pub_addrs_size() + res.pub_addrs2_size() + res.upnp_addrs_size(), 0);
    EXPECT_TRUE(vtl_conn_is_running(dev));
  }
}

// Requests the device must not act on: each ends the connection without asking for the device's
// addresses (the requester is not logged in, names no legacy address, or sends bytes that do not decode).
TEST_F(VtlcP2pDeviceSide, HostileTraversalRequestsEndTheConnection) {
  struct Case {
    const char* name;
    bool login;
    Bytes param;
  } cases[] = {
      {"no legacy addresses", true, natParam(false, false, 40000)},
      {"not logged in", false, natParam(true, false, 40000)},
      {"undecodable", true, Bytes("\x0a\xff\xff\xff\x0f", 5)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ScriptedClient cl(port_);
    vtl_conn* dev = accept(cl);
    ASSERT_NE(dev, nullptr);
    if (k.login) login(cl);
    g_natAsks = 0;
    cl.request(5, k.param);
    EXPECT_TRUE(ended(dev));
    EXPECT_EQ(g_natAsks.load(), 0);
  }
}

TEST_F(VtlcP2pDeviceSide, P2pConnectNamingItsConnectionTakesOverThePath) {
  ScriptedClient bind(port_);
  vtl_conn* dev = accept(bind);
  ASSERT_NE(dev, nullptr);
  uint32_t session = traverse(bind);

  ScriptedClient direct(port_);
  ASSERT_NE(accept(direct), nullptr);
  direct.request(6, p2pParam(session, vtl_conn_get_id(dev), vtl_conn_get_serial(dev)));
  VtlVtltpResponseCmdMsg r;
  ASSERT_TRUE(direct.readResponse(6, &r));
  EXPECT_EQ(r.err_code(), 0);
  VtlVtltpRpcP2pConnectRespResult res;
  ASSERT_TRUE(res.ParseFromString(r.result()));
  EXPECT_EQ(res.p2p_peer_host(), "127.0.0.1");
  EXPECT_EQ(int(res.p2p_peer_port()), direct.localPort());

  // The in-band switch: our marker ends the old path, the device answers with its own on the old path,
  // then closes it and speaks on the direct socket only.
  bind.sendSwitch();
  EXPECT_TRUE(bind.readTrunkCmd(2));
  EXPECT_TRUE(bind.closedByPeer());
  // A request on the new path reaches the logged-in connection.
  direct.request(5, natParam(true, false, 40000));
  ASSERT_TRUE(direct.readResponse(5, &r));
  VtlVtltpRpcNatTraversalResult nat;
  ASSERT_TRUE(nat.ParseFromString(r.result()));
  EXPECT_EQ(int(nat.conn_id()), vtl_conn_get_id(dev));
}

TEST_F(VtlcP2pDeviceSide, P2pConnectNamingNoOfferedConnectionIsRefused) {
  ScriptedClient bind(port_);
  vtl_conn* dev = accept(bind);
  ASSERT_NE(dev, nullptr);
  uint32_t session = traverse(bind);
  int id = vtl_conn_get_id(dev), gid = vtl_conn_get_serial(dev);
  struct Case {
    const char* name;
    uint32_t session;
    int id, gid;
  } cases[] = {
      {"missing connection", session, id + 100, gid},
      {"wrong serial", session, id, gid + 1},
      {"session not offered", session + 7, id, gid},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ScriptedClient direct(port_);
    vtl_conn* p2p = accept(direct);
    ASSERT_NE(p2p, nullptr);
    direct.request(6, p2pParam(k.session, k.id, k.gid));
    VtlVtltpResponseCmdMsg r;
    ASSERT_TRUE(direct.readResponse(6, &r));
    EXPECT_EQ(r.err_code(), -3);
    EXPECT_TRUE(ended(p2p));
  }
  // The bind connection keeps its path.
  bind.request(5, natParam(true, false, 40000));
  VtlVtltpResponseCmdMsg r;
  EXPECT_TRUE(bind.readResponse(5, &r));
}

TEST_F(VtlcP2pDeviceSide, P2pConnectOutsideTheAcceptingStateOrUndecodableEndsTheConnection) {
  ScriptedClient bind(port_);
  vtl_conn* dev = accept(bind);
  ASSERT_NE(dev, nullptr);
  uint32_t session = traverse(bind);
  // On the logged-in connection itself (state connected): no answer, the connection ends.
  bind.request(6, p2pParam(session, vtl_conn_get_id(dev), vtl_conn_get_serial(dev)));
  EXPECT_TRUE(ended(dev));

  ScriptedClient junk(port_);
  vtl_conn* j = accept(junk);
  ASSERT_NE(j, nullptr);
  junk.request(6, Bytes("\x08\xff\xff", 3));
  EXPECT_TRUE(ended(j));
}

}  // namespace
