// Two KCP engines on real loopback UDP sockets, joined through the impairment proxy: A is the proxy's
// client, B its server. One thread drives both: it feeds each engine the datagrams waiting on its socket
// and steps both clocks from the real monotonic clock (the proxy's delays run in real time as well).
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "connectlib/kcp/ikcp.h"
#include "platform/base/clock.h"
#include "testkit/net/impairment_proxy.h"
#include "testkit/net/udp.h"

namespace kcptest {

struct Side {
  tk::UdpSocket sock;
  sockaddr_in to{};
  ikcp_block* kcp = nullptr;
  uint64_t datagramsOut = 0;

  explicit Side(uint32_t conv) {
    kcp = ikcp_create(conv, this);
    kcp->output = [](const char* buf, int len, ikcp_block*, void* user) {
      auto* s = static_cast<Side*>(user);
      s->datagramsOut++;
      s->sock.sendTo(s->to, reinterpret_cast<const uint8_t*>(buf), size_t(len));
      return 0;
    };
  }
  ~Side() { ikcp_release(kcp); }
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;

  // Feeds every datagram already waiting on the socket to the engine.
  void drainSocket() {
    uint8_t buf[65536];
    for (;;) {
      ssize_t n = ::recv(sock.fd(), buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR || errno == ECONNREFUSED) continue;
        return;
      }
      ikcp_input(kcp, reinterpret_cast<const char*>(buf), long(n));
    }
  }
};

struct Link {
  Side a, b;
  std::unique_ptr<tk::ImpairmentProxy> proxy;

  // Fast mode: no-delay, 10 ms interval, fast resend after 2, no congestion window. Otherwise the device
  // link's settings: windows 102400/307200, 40 ms interval, no fast resend, congestion window on.
  Link(const tk::Impairment& imp, uint64_t seed, bool fast = true, uint32_t conv = 0x5A5A0001) : a(conv), b(conv) {
    proxy = std::make_unique<tk::ImpairmentProxy>(b.sock.address(), seed);
    proxy->setBoth(imp);
    ok = a.sock.ok() && b.sock.ok() && proxy->start();
    a.to = proxy->address();
    b.to = proxy->address();
    for (Side* s : {&a, &b}) {
      if (fast) {
        ikcp_wndsize(s->kcp, 256, 256);
        ikcp_nodelay(s->kcp, 1, 10, 2, 1);
      } else {
        ikcp_wndsize(s->kcp, 102400, 307200);
        ikcp_nodelay(s->kcp, 0, 40, 0, 0);
      }
    }
  }
  bool ok = false;

  static uint32_t nowMs() { return uint32_t(tv::systemClock().steadyMs()); }

  // One round: waits up to `waitMs` for datagrams on either socket, feeds them, steps both clocks.
  void round(int waitMs = 1) {
    pollfd p[2] = {{a.sock.fd(), POLLIN, 0}, {b.sock.fd(), POLLIN, 0}};
    ::poll(p, 2, waitMs);
    a.drainSocket();
    b.drainSocket();
    uint32_t now = nowMs();
    ikcp_update(a.kcp, now);
    ikcp_update(b.kcp, now);
  }
};

// The bytes of message i: its size and content come from i alone, so the receiver can rebuild it.
inline std::vector<char> messageFor(uint32_t i) {
  uint32_t x = i * 2654435761u + 12345;
  size_t len = 1 + (x >> 7) % 6000;
  std::vector<char> m(len);
  for (size_t k = 0; k < len; k++) {
    x = x * 1103515245u + 12345;
    m[k] = char(x >> 16);
  }
  for (size_t k = 0; k < 4 && k < len; k++) m[k] = char(i >> (8 * k));
  return m;
}

}  // namespace kcptest
