// The relay service that finds the world's relay camera by its id, as a connect from the device list asks it: the
// configuration server lists one status index for the id's region, the status index names one device-management
// server, and that server sends the client to a relay over TCP, which joins each connection to the camera's TCP
// port (one link per connection, so the settings hub, the live page and later visits each get their own).
#pragma once

#include <memory>
#include <string>

#include "testkit/vtlsrv/fake_css.h"
#include "testkit/vtlsrv/fake_tcp.h"
#include "testkit/vtlsrv/fake_udp.h"

namespace tk::world {

// The region code of a relay-service id (its fourth and fifth characters in the ids' base-32 alphabet), -1 when
// they are outside it.
int relayRegionOf(const std::string& eid);

class RelayService {
 public:
  // Scripts `css` for the region of `eid` and starts the status index, the device-management server and the relay
  // (each on a loopback address of its own), the relay joining connections to 127.0.0.1:`devicePort`.
  RelayService(vtlsrv::FakeCss& css, const std::string& eid, int devicePort);
  ~RelayService();
  RelayService(const RelayService&) = delete;
  RelayService& operator=(const RelayService&) = delete;

  // Connections the relay was asked to join to the camera.
  int relayConnects() const { return relay_->connectRequests(); }
  // Look-ups the device-management server answered.
  size_t deviceLookups() { return dms_.count(); }

 private:
  vtlsrv::FakeUdp dsidx_{"127.0.0.21"};
  vtlsrv::FakeUdp dms_{"127.0.0.22"};
  std::unique_ptr<vtlsrv::FakeTcpRelay> relay_;
};

}  // namespace tk::world
