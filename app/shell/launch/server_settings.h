// Where the application finds its servers: one JSON settings file read at start, so a deployment names every
// host in one place and the simulated world points them all at loopback. A key left out keeps the shipped
// default; the device connect library's look-up host and the relay SDK's configuration servers have no
// built-in host, so a deployment that uses those devices sets them here.
//
//   {
//     "accountAddressList":   "http://host[:port]",    base of the account service-address list download
//     "classicListHost":      "host",  "classicListPort": 80,   classic network library server lists
//     "classicNetCard":       "eth0",                           the card its engine binds and announces
//     "classicLanHost":       "255.255.255.255", "classicLanPort": 6666,   where its LAN search asks
//     "connectLookupHost":    "host",  "connectLookupPort": 10000, "connectNewLookupPort": 12000,
//     "connectSearchHost":    "255.255.255.255", "connectSearchPort": 18888,   where its LAN searches ask
//     "relaySearchHost":      "255.255.255.255",   where the relay SDK's LAN search asks (an IPv4 address)
//     "relayConfigServers":   [{"host": "host", "port": 6088}, ...]   at most five
//     "publicProbeHost":      "host",  "makerProbeHost": "host",  "ownPageHost": "host[:port]"
//     "bellConfigHost":       "host[:port]",   the door bells' configuration records
//     "cloudSignSalt":        "text",          the cloud player's and the alarm list's cloud signing salt
//     "k7StopRingSalt":       "text",          the salt of the K7 stop-ring signature
//   }
#pragma once

#include <string>

#include "app/shell/ShellSettings.h"

namespace launch {

// $TOLLIVANE_SERVERS, else Library/Preferences/servers.json in the sandbox.
std::string serverSettingsPath();

// Reads the file and applies it to the libraries' settings and `shell`. A missing file is no error (the
// defaults stay). A file that cannot be read whole (bad JSON, a value of the wrong type, a host with spaces,
// a port out of range) changes nothing and returns false with the key at fault in `error`.
bool applyServerSettingsFile(const std::string& path, ShellSettings& shell, std::string& error);

}  // namespace launch
