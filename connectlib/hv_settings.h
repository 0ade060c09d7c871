// Fixed addresses and ports of the device connect library. Each is the default of a setting so tests can
// point the library at loopback peers and free ports.
#pragma once

#include <cstdint>
#include <string>

struct hv_settings {
  // The look-up service has no public address of its own here; deployments set it.
  std::string lookupHost = "hvlookup.invalid";
  uint16_t lookupPort = 10000;
  std::string searchHost = "255.255.255.255";  // LAN search broadcast
  uint16_t searchPort = 18888;
  uint16_t kcpPort = 18889;          // the old engine's UDP socket
  std::string apHost = "10.10.0.1";  // a device in access-point mode
  uint16_t apPort = 10020;
  uint16_t newLookupPort = 12000;  // the new engine's look-up server, on lookupHost
  uint16_t newApPort = 10200;      // a new-engine device in access-point mode
  // Listener links that have not logged in are closed after this long.
  uint32_t listenerLoginMs = 10000;
  uint32_t catEyeSearchPollMs = 40;  // the cat-eye answer receiver's wait per turn
};

// A copy of the current settings.
hv_settings hv_get_settings();
// Replaces the settings; takes effect for sockets and connects made afterwards.
void hv_set_settings(const hv_settings& s);
