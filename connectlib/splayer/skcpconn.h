// A device link over a punched UDP path: one KCP conversation on one UDP socket, read and written by the
// device like a TCP connection. Engine thread only.
#pragma once

#include <cstdint>
#include <string>

#include "connectlib/kcp/ikcp.h"
#include "connectlib/splayer/sconn.h"

class SKcpConnection : public SConnection {
 public:
  // Adopts `fd` (a bound UDP socket the connector punched with); datagrams go to `peer`'s address and port.
  SKcpConnection(const sp::SAddr& peer, int fd, uint32_t conv, const std::string& pole, int id, int64_t v1, int64_t v2,
                 int mtu, int sndWnd, int rcvWnd);
  ~SKcpConnection() override;

  // One whole message, or kWouldBlockRead when none is complete.
  int read(uint8_t* buf, int size) override;
  int write(const uint8_t* data, int len) override;
  bool isWritable() const override;
  int checkTimeout(uint64_t now) override;
  void destroy() override;
  uint32_t localIp() const override;
  uint32_t peerIp() const override;
  std::string describe() const override;
  void update(uint64_t now) override;

  uint32_t conv() const { return conv_; }
  uint16_t localPort() const;
  ikcp_block* block() const { return kcp_; }

  // Segments waiting to be sent beyond which the link takes no more writes.
  static constexpr int kMaxWaiting = 375;

 private:
  static int output(const char* buf, int len, ikcp_block* kcp, void* user);
  bool takePole(const uint8_t* d, size_t n);

  uint32_t peerIp_ = 0;
  uint16_t peerPort_ = 0;
  uint32_t conv_ = 0;
  ikcp_block* kcp_ = nullptr;
  std::string pole_;
  int64_t v1_ = 0, v2_ = 0;
};

// Conversation numbers (the high 16 bits of a conversation id): 1 to 65535, cyclic from the last one
// given, never one in use. 0 when all are in use.
uint16_t skcp_take_number();
void skcp_release_number(uint16_t n);

// A pole datagram: 0x3C, its sub-type (0 request, 1 answer or MTU offer, 2 MTU agreed), the pole text in 40
// bytes (NUL-terminated), a count n and n values (little-endian): the conversation id, then the MTU.
std::string skcp_pack_pole(uint8_t subtype, const std::string& pole, const uint32_t* values, uint8_t n);
