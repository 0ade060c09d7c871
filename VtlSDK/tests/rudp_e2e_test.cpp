/*
 * Runs real UDT sockets over loopback and checks that the bytes read equal the bytes sent. Pair
 * sets up a listener and a client, and its connect() may be pointed at the listener itself or at a
 * relay in front of it. transfer() then sends on a second thread while the caller reads. The
 * relays drop and reorder datagrams or rewrite handshakes. The session option belongs to the whole
 * process, so the test that turns it on also turns it off at its end.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "VtlSDK/src/rudp/api.h"
#include "VtlSDK/tests/rudp_test_util.h"
#include "testkit/net/impairment_proxy.h"
#include "testkit/net/udp.h"
#include "testkit/vtl/scripted_peer.h"

using namespace VTL_UDT;

namespace {

using rudp_test::loopback;
using rudp_test::portOf;

// Owns the sockets of one connection. Port 0 lets the kernel choose, and listenPort is read back
// afterwards, so tests never compete for a fixed port. The constructor uses EXPECT because gtest's
// fatal assertions cannot be used in constructors.
struct Pair {
  UDTSOCKET listener = UDT::socket(AF_INET, 1, 0);
  UDTSOCKET client = UDT::socket(AF_INET, 1, 0);
  UDTSOCKET server = INVALID_SOCK;
  uint16_t listenPort = 0;
  Pair() {
    sockaddr_in a = loopback(0);
    EXPECT_EQ(UDT::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(UDT::listen(listener, 4), 0);
    listenPort = portOf(listener);
  }
  // accept is reached only after the client connected, so a failed connect returns at once instead
  // of waiting for a connection. The target may be a relay, since the listener accepts whatever
  // reaches it.
  bool connect(const sockaddr_in& to) {
    if (UDT::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return false;
    server = UDT::accept(listener, nullptr, nullptr);
    return server != INVALID_SOCK;
  }
  // Also runs when an ASSERT leaves the test early; server is skipped if nothing was accepted.
  ~Pair() {
    UDT::close(client);
    if (server != INVALID_SOCK) UDT::close(server);
    UDT::close(listener);
  }
};

// std::mt19937 gives the same sequence on every platform, so a seed fixes the bytes. Each transfer
// within a test uses its own seed, so data left over from an earlier one would not match.
std::vector<char> pattern(size_t n, uint32_t seed) {
  std::vector<char> v(n);
  std::mt19937 rng(seed);
  for (auto& c : v) c = char(rng());
  return v;
}

// Sends `data` from one socket and reads it whole on the other.
std::vector<char> transfer(UDTSOCKET from, UDTSOCKET to, const std::vector<char>& data) {
  // Sending needs its own thread: a payload larger than the buffers would block send forever if
  // nobody were reading.
  std::thread sender([&] {
    size_t off = 0;
    while (off < data.size()) {
      // Each call offers at most 1 MiB, and send may take less, so the offset moves by what was
      // really accepted.
      int n = UDT::send(from, data.data() + off, int(std::min<size_t>(data.size() - off, 1 << 20)), 0);
      if (n < 0) return;
      off += size_t(n);
    }
  });
  std::vector<char> got(data.size());
  size_t off = 0;
  while (off < got.size()) {
    int n = UDT::recv(to, got.data() + off, int(got.size() - off), 0);
    if (n < 0) break;
    off += size_t(n);
  }
  // The lambda holds references to this function's variables, so the thread must end before they
  // go away.
  sender.join();
  // Cutting to the bytes received makes an interrupted transfer differ from the input.
  got.resize(off);
  return got;
}

// A loopback relay that hands every handshake on with version 100: each end then meets a peer without
// the session flag, as when only one side runs session mode.
class SessionStripper {
 public:
  // The worker starts last, once the socket is bound and self_ holds its address, because run()
  // uses the socket straight away.
  explicit SessionStripper(const sockaddr_in& upstream) : up_(upstream) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(0);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof self_;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&self_), &l);
    worker_ = std::thread([this] { run(); });
  }
  ~SessionStripper() {
    // The worker sees the flag within one 50 ms poll; the descriptor is closed only after the
    // join, since run() still reads from it.
    stop_ = true;
    worker_.join();
    ::close(fd_);
  }
  sockaddr_in address() const { return self_; }

 private:
  // Relays for a single client, taken from the first datagram that does not come from upstream.
  // Handshakes are rewritten in both directions: version 356 is 0x0164 in bytes 30 and 31, and
  // clearing byte 30 leaves 0x0064, which is 100. The length test ensures that byte 31 was
  // received.
  void run() {
    std::vector<uint8_t> buf(65536);
    sockaddr_in client{};
    bool haveClient = false;
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      ssize_t n = recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n <= 0) continue;
      // A handshake: control bit and type 0 in header word 0 (bytes 12-15); its version is payload word 0.
      if (n >= 32 && (buf[12] & 0x80) && (buf[12] & 0x7F) == 0 && buf[13] == 0 && buf[30] == 0x01 && buf[31] == 0x64)
        buf[30] = 0x00;
      bool fromUp = from.sin_port == up_.sin_port && from.sin_addr.s_addr == up_.sin_addr.s_addr;
      if (!fromUp && !haveClient) {
        client = from;
        haveClient = true;
      }
      const sockaddr_in& to = fromUp ? client : up_;
      // Until a client is known its address is all zero, so an upstream datagram has nowhere to go
      // and is dropped.
      if (fromUp && !haveClient) continue;
      sendto(fd_, buf.data(), size_t(n), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
  }
  sockaddr_in up_;
  sockaddr_in self_{};
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

}  // namespace

TEST(RudpE2E, ConnectTransferAndClose) {
  Pair p;
  ASSERT_TRUE(p.connect(loopback(p.listenPort)));
  EXPECT_EQ(UDT::getsockstate(p.client), CONNECTED);
  EXPECT_EQ(UDT::getsockstate(p.server), CONNECTED);
  std::vector<char> data = pattern(64 << 20, 1);
  EXPECT_TRUE(transfer(p.client, p.server, data) == data);
  std::vector<char> back = pattern(100000, 2);
  EXPECT_TRUE(transfer(p.server, p.client, back) == back);
}

TEST(RudpE2E, LossAndReorderThroughTheProxy) {
  // The callback gets a length with the text, so it prints by length and does not rely on a
  // terminator.
  if (getenv("RUDP_LOG")) UDT::set_log([](const char* t, int n) { fprintf(stderr, "%.*s\n", n, t); });
  Pair p;
  tk::ImpairmentProxy proxy(loopback(p.listenPort), 42);
  tk::Impairment imp;
  // setBoth applies this to both directions, so acknowledgements and loss reports suffer as well
  // as data, and so does the handshake.
  imp.drop = 0.02;
  imp.reorder = 0.01;
  proxy.setBoth(imp);
  ASSERT_TRUE(proxy.start());
  ASSERT_TRUE(p.connect(proxy.address()));
  std::vector<char> data = pattern(64 << 20, 3);
  EXPECT_TRUE(transfer(p.client, p.server, data) == data);
  // Without a real drop the transfer above would prove nothing about recovery.
  EXPECT_GT(proxy.up().dropped, 0u);
}

TEST(RudpE2E, HostileControlPacketsStallNoOtherConnection) {
  namespace wire = tk::rudp;
  Pair p;
  sockaddr_in to = loopback(p.listenPort);
  ASSERT_TRUE(p.connect(to));

  // A scripted peer gets its own connection on the same port, then turns hostile.
  wire::ScriptedPeer peer;
  auto isHs = [](const wire::Datagram& d) { return d.control() && d.type() == 0; };
  // The handshake takes two rounds: the first request carries no cookie and the answer supplies
  // one; the second returns it with type -1 and is answered with the new socket's ID.
  peer.send(peer.request(1, 0), to);
  wire::Datagram d;
  ASSERT_TRUE(peer.receiveUntil(d, nullptr, 2000, isHs));
  wire::Handshake h;
  wire::decodeHandshake(d.payload, h);
  peer.send(peer.request(-1, h.cookie), to);
  ASSERT_TRUE(peer.receiveUntil(d, nullptr, 2000, isHs));
  wire::decodeHandshake(d.payload, h);
  ASSERT_EQ(h.reqType, -1);
  uint32_t victim = uint32_t(h.id);
  // Pair::connect already accepted the first client, so this call yields the scripted peer's
  // socket.
  UDTSOCKET accepted = UDT::accept(p.listener, nullptr, nullptr);
  ASSERT_EQ(accepted, UDTSOCKET(victim));

  const uint32_t isn = uint32_t(peer.isn);
  // Each entry is addressed to the peer's own socket. In a loss report the high bit marks the
  // start of a range, so {0x80000000 | (isn + 20), isn} starts 20 after its end.
  std::vector<wire::Datagram> hostile = {
      wire::control(7, victim, 1, wire::words({isn, isn - 1})),                   // drop request running backwards
      wire::control(7, victim, 1, wire::words({5, 0x7FFFFFF0u})),                 // drop request spanning 2^31
      wire::control(7, victim, 1, wire::words({0xFFFFFFFFu, 3})),                 // negative first number
      wire::control(3, victim, 0, wire::words({0x80000000u | (isn + 20), isn})),  // loss range backwards
      wire::control(3, victim, 0, wire::words({0x80000000u | isn})),              // range without its end
      wire::control(2, victim, 9, wire::words({0xFFFFFFFFu})),                    // light ACK, negative
      wire::control(2, victim, 9, wire::words({isn + 1000, 100, 50, 0})),         // ACK beyond what was sent
      wire::control(6, victim, 12345),                                            // ACK-of-ACK never stored
      wire::control(0, victim, 0, wire::Bytes(12, 0xFF)),                         // short handshake
  };
  for (const auto& x : hostile) peer.send(x, to);

  // This runs over the other connection, which shares the listening port with the offender.
  std::vector<char> data = pattern(2 << 20, 9);
  EXPECT_TRUE(transfer(p.client, p.server, data) == data);
  // Impossible ACKs break the offender only (the collector may already have taken it away).
  UDTSTATUS st = UDT::getsockstate(accepted);
  EXPECT_TRUE(st == BROKEN || st == CLOSED || st == NONEXIST) << st;
  UDT::close(accepted);
}

// Option 21 is one value for the whole process, so both ends here run with it: BBR on both sides, with
// and without damage on the path.
TEST(RudpE2E, SessionModeOnBothEndsCarries64MiB) {
  if (getenv("RUDP_LOG")) UDT::set_log([](const char* t, int n) { fprintf(stderr, "%.*s\n", n, t); });
  // A throwaway socket is enough to reach the process-wide option. It is set before any Pair
  // exists, so both ends are created under it.
  int tmp = UDT::socket(AF_INET, 2, 0);
  bool on = true;
  ASSERT_EQ(UDT::setsockopt(tmp, 0, UDT_SESSION, &on, sizeof on), 0);
  UDT::close(tmp);
  struct Row {
    double drop, reorder;
  };
  // The undamaged row passes through the proxy too, so the two rows differ only in the impairment.
  for (Row row : {Row{0, 0}, Row{0.02, 0.01}}) {
    SCOPED_TRACE(row.drop);
    Pair p;
    tk::ImpairmentProxy proxy(loopback(p.listenPort), 5);
    tk::Impairment imp;
    imp.drop = row.drop;
    imp.reorder = row.reorder;
    proxy.setBoth(imp);
    ASSERT_TRUE(proxy.start());
    ASSERT_TRUE(p.connect(proxy.address()));
    std::vector<char> data = pattern(64 << 20, 11);
    EXPECT_TRUE(transfer(p.client, p.server, data) == data);
    std::vector<char> back = pattern(100000, 12);
    EXPECT_TRUE(transfer(p.server, p.client, back) == back);
    if (row.drop > 0) {
      EXPECT_GT(proxy.up().dropped, 0u);
    }
  }
  // A peer without the session flag keeps the default controller: 64 MiB through damage still arrive.
  {
    Pair p;
    tk::ImpairmentProxy proxy(loopback(p.listenPort), 6);
    tk::Impairment imp;
    imp.drop = 0.02;
    imp.reorder = 0.01;
    proxy.setBoth(imp);
    ASSERT_TRUE(proxy.start());
    // The path is client, stripper, proxy, listener, so the handshake is rewritten before it meets
    // the damage.
    SessionStripper strip(proxy.address());
    ASSERT_TRUE(p.connect(strip.address()));
    std::vector<char> data = pattern(64 << 20, 13);
    EXPECT_TRUE(transfer(p.client, p.server, data) == data);
  }
  bool got = false;
  int len = sizeof got;
  on = false;
  tmp = UDT::socket(AF_INET, 2, 0);
  // A new socket reads back true although it never set the option; got starts false, so the value
  // must come from the call.
  UDT::getsockopt(tmp, 0, UDT_SESSION, &got, &len);
  EXPECT_TRUE(got);
  UDT::setsockopt(tmp, 0, UDT_SESSION, &on, sizeof on);
  UDT::close(tmp);
}
