// The transport calls the channel makes, in one place.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

#if __has_include("qlmsdk/QLUDT/udt.h")
#include "qlmsdk/QLUDT/udt.h"
#define QLMC_HAVE_UDT 1
#else
#define QLMC_HAVE_UDT 0
#endif

// Option numbers of the transport's setsockopt.
enum QlmcUdtOpt {
  QLMC_UDT_MSS = 0,
  QLMC_UDT_SNDSYN = 1,
  QLMC_UDT_RCVSYN = 2,
  QLMC_UDT_LINGER = 7,
  QLMC_UDP_SNDBUF = 8,
  QLMC_UDP_RCVBUF = 9,
  QLMC_UDT_REUSEADDR = 15,
};

struct QlmcUdtConnect {
  int u = 0;
  const sockaddr* name = nullptr;
  int namelen = 0;
  int nChannel = 0;
  // A relay forwards the handshake by this number (the transport puts it in front as a prefix).
  char chRelayGroup[4] = {};
  int nRelayNbr = 0;
  char chGroup[4] = {};
  int nNbr = 0;
  int nReserved1 = 0, nReserved2 = 0, nReserved3 = 0;
  int nOldVersion = 0;
  int nNewVersion = 0;
  int nTimeoutMs = 0;
  uint8_t uchVirtual = 0;
  int nLocalChannel = 0;
  uint8_t bPeerFlag = 0;
};

int QlmcUdtSocket();
int QlmcUdtSetOpt(int u, int opt, const void* val, int len);
int QlmcUdtBind2(int u, int udpSock);
int QlmcUdtBind(int u, const sockaddr_in& addr);
int QlmcUdtConnectTo(const QlmcUdtConnect& p);
int QlmcUdtClose(int u);
int QlmcUdtSendMsg(int u, const uint8_t* buf, int len);
int QlmcUdtRecvMsg(int u, uint8_t* buf, int len);
int QlmcUdtRecv(int u, uint8_t* buf, int len);
// Has the transport add 1 to eventfd `fd` (-1: stop) whenever a message on `u` became readable or the link
// broke or closed. 0, or -1 when the socket is gone or closing.
int QlmcUdtSetRecvNotify(int u, int fd);
int QlmcUdtPeerVer(int u);
int QlmcUdtPeerFlag(int u);
int QlmcUdtIsConnected(int u);
int QlmcUdtSockName(int u, sockaddr_in* out);
// The text of the transport's last error ("" when none).
const char* QlmcUdtLastError();
