// What the direct-path tests share: the old engine driven on the test thread on the virtual clock, with
// the player routing its datagrams, one device with one relay link to the play server's fake at
// 127.0.0.3 (whose UDP address service answers external-address requests), and a device end at 127.0.0.4.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "connectlib/hv_settings.h"
#include "connectlib/hvplayer/hv_device.h"
#include "connectlib/hvplayer/hv_player.h"
#include "connectlib/hvplayer/net_engine.h"
#include "testkit/connectlib/old_punch_run.h"
#include "testkit/connectlib/peers.h"
#include "testkit/connectlib/rig.h"
#include "testkit/connectlib/udp_peers.h"
#include "testkit/connectlib/wire.h"
#include "testkit/net/udp.h"

inline constexpr const char* kDirectNum = "HV0001234";

class DirectPath : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tk::hv::startDirectPathEngine(), 0);
    attachDevice("127.0.0.3", server.port());
    kdev.setPhone(tk::loopbackAddr("127.0.0.1", ne_kcp_port()));
  }

  // The device with its relay link to the play server at `host`:`port`.
  void attachDevice(const char* host, uint16_t port) {
    link.attach(kDirectNum, host, port);
    device = link.device;
    relay = link.relay;
    relayData = link.data;
  }

  // Turns of the engine until `pred` holds (the fakes answer on their own threads in real time).
  bool turnUntil(const std::function<bool()>& pred) {
    return tk::hv::waitUntil([&] {
      ne_run_once(2);
      return pred();
    });
  }

  // Form 1 of the 29 exchange, as the device writes it.
  static tk::hv::Bytes form1(const std::string& session, uint32_t natType, uint32_t netIp, uint16_t p1, uint16_t p2,
                             uint32_t conv, const std::string& number = kDirectNum) {
    return tk::hv::form1(session, natType, netIp, p1, p2, conv, number);
  }

  // Turns until the device end got the phone's login over the direct link.
  bool loginOverLink(tk::hv::KcpDevice& end) {
    return turnUntil([&] {
      device->flushConnections();
      rig::clock().advanceMs(20);
      end.serve(1);
      return end.count(103) == 1;
    });
  }

  // Moves virtual time in 200 ms steps, checking the connectors as the player's timer does.
  void checks(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 200) {
      rig::clock().advanceMs(200);
      ne_run_once(0);
      hvcore_player()->checkConnectors(ne_now_ms());
    }
  }

  // The next message queued on the relay link.
  tk::hv::Msg nextOnRelay() { return link.next(); }

  int deliver(const tk::hv::Bytes& m) { return link.deliver(m); }

  // The play server's address service on a port whose next port is free as well, held by a placeholder socket
  // until a test asks for the service above it (some punches fetch a second mapping there): a test never
  // depends on a port being free by chance.
  struct AdjacentPorts {
    std::unique_ptr<tk::hv::AddrServer> low;
    std::unique_ptr<tk::UdpSocket> hold;
    AdjacentPorts() {
      for (int i = 0; i < 50 && !hold; ++i) {
        auto s = std::make_unique<tk::hv::AddrServer>("127.0.0.3", 0);
        if (!s->ok() || s->port() == 65535) continue;
        auto h = std::make_unique<tk::UdpSocket>("127.0.0.3", uint16_t(s->port() + 1));
        if (!h->ok()) continue;
        low = std::move(s);
        hold = std::move(h);
      }
      if (!low) low = std::make_unique<tk::hv::AddrServer>("127.0.0.3", 0);
    }
  };
  // The address service on the port above the server's; null when that port could not be had.
  std::unique_ptr<tk::hv::AddrServer> upperServer() {
    if (!ports.hold) return nullptr;
    ports.hold.reset();
    auto u = std::make_unique<tk::hv::AddrServer>("127.0.0.3", uint16_t(server.port() + 1));
    return u->ok() ? std::move(u) : nullptr;
  }

  AdjacentPorts ports;
  tk::hv::AddrServer& server = *ports.low;
  tk::hv::KcpDevice kdev{"127.0.0.4"};
  tk::hv::RelayLink link;
  CHvDevice* device = nullptr;
  CTcpConnection* relay = nullptr;
  CConnectionData* relayData = nullptr;
};
