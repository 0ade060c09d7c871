// The UDP socket of a multiplexer: opens or adopts it, sends packets with an optional forwarding prefix and
// receives them, handing the engine's own small datagrams to the datagram hook.
#pragma once

#include <sys/socket.h>

#include "packet.h"

class CChannel {
 public:
  CChannel(int version = AF_INET, int hook = 0);
  ~CChannel();

  // Creates a datagram socket, bound to addr when given. Throws CUDTException.
  void open(const sockaddr* addr = nullptr);
  // Adopts an open descriptor (left open by close).
  void open(int udpsock);
  void close();

  int getSndBufSize() const { return m_iSndBufSize; }
  int getRcvBufSize() const { return m_iRcvBufSize; }
  void setSndBufSize(int size) { m_iSndBufSize = size; }
  void setRcvBufSize(int size) { m_iRcvBufSize = size; }

  int getSockAddr(sockaddr* addr) const;

  // Sends one packet (header words and control payload in host order; restored after sending). With a
  // forwarding record the 20-byte address prefix goes in front; else with nbr > 0 the 12-byte number prefix.
  int sendto(const sockaddr* addr, CPacket& packet, const sockaddr* fwd = nullptr, int nbr = 0,
             const char* group = nullptr) const;
  // Waits up to 10 ms for one datagram; gives the payload length or -1.
  int recvfrom(sockaddr* addr, CPacket& packet) const;

  int getSocket() const { return m_iSocket; }
  bool ownsSocket() const { return m_iOwnSocket != 0; }

 private:
  void setUDPSockOpt();

  int m_iOwnSocket;
  int m_iHook;
  int m_iIPversion;
  int m_iSocket;
  int m_iSndBufSize;
  int m_iRcvBufSize;
};
