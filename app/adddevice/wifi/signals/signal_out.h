// Where the provisioning signals leave the phone. The senders describe each datagram (destination, port,
// payload, type of service); the system outlet sends it on a UDP socket, tests put a recorder in its place so
// nothing reaches a real multicast group or broadcast address.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wifisig {

struct Datagram {
  std::string host;  // dotted IPv4 or an IPv6 group address
  uint16_t port = 0;
  std::vector<uint8_t> payload;
  int tos = -1;           // IP type of service, -1 for the default
  std::string interface;  // outgoing interface for IPv6 groups ("" for the default)
};

class DatagramOut {
 public:
  virtual ~DatagramOut() = default;
  // True when the datagram left. Called from the senders' own threads.
  virtual bool send(const Datagram& d) = 0;
};

// The outlet in use: the one a test installed, else the system's UDP outlet.
std::shared_ptr<DatagramOut> datagramOut();
// Installs `out` for every sender started afterwards (nullptr restores the system outlet).
void setDatagramOut(std::shared_ptr<DatagramOut> out);

// RFC 1071 Internet checksum of `len` bytes (big-endian words, odd last byte as a high byte).
uint16_t internetChecksum(const uint8_t* data, size_t len);

}  // namespace wifisig
