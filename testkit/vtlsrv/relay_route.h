// The servers of a connect by device id through a UDP relay, scripted in one call: the configuration
// server lists one status index for the device's region, the status index names one device management
// server, and that server sends the client to the relay the test gives (asked for at each request, so a
// test may replace its relay).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testkit/vtlsrv/fake_css.h"
#include "testkit/vtlsrv/fake_udp.h"

namespace tk::vtlsrv {

struct RelayEndpoint {
  std::string host;
  int port = 0;
};

// The status index's answer to a device-management look-up (kind 3, number 1) for `eid`: one server at
// dmsHost:dmsPort. Nothing for any other datagram.
std::vector<std::string> answerDeviceManagement(const Datagram& d, const std::string& eid, const std::string& dmsHost,
                                                int dmsPort);

void scriptRelayRoute(FakeCss& css, FakeUdp& dsidx, FakeUdp& dms, const std::string& eid, uint32_t region,
                      std::function<RelayEndpoint()> relay);

}  // namespace tk::vtlsrv
