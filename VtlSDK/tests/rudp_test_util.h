// Small helpers shared by the reliable-UDP tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include "VtlSDK/src/rudp/api.h"
#include "testkit/net/udp.h"

namespace rudp_test {

inline sockaddr_in loopback(uint16_t port) { return tk::loopbackAddr("127.0.0.1", port); }

inline uint16_t portOf(VTL_UDT::UDTSOCKET u) {
  sockaddr_in a{};
  int len = sizeof a;
  VTL_UDT::UDT::getsockname(u, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

}  // namespace rudp_test
