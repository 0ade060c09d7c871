// The transport's library interface: socket ids, states, options, the connect record and the UDT functions.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include "common.h"

typedef int UDTSOCKET;

enum UDTSTATUS { INIT = 1, OPENED = 2, LISTENING = 3, CONNECTED = 4, BROKEN = 5, CLOSED = 6 };

enum UDTOpt {
  UDT_MSS = 0,     // segment size, bytes
  UDT_SNDSYN = 1,  // send blocks
  UDT_RCVSYN = 2,  // receive blocks
  UDT_CC = 3,      // congestion-control factory
  UDT_FC = 4,      // flight window, packets
  UDT_SNDBUF = 5,  // send buffer, bytes
  UDT_RCVBUF = 6,  // receive buffer, bytes
  UDT_LINGER = 7,  // linger (on/off, seconds)
  UDP_SNDBUF = 8,  // UDP send buffer, bytes
  UDP_RCVBUF = 9,  // UDP receive buffer, bytes
  UDT_RENDEZVOUS = 12,
  UDT_SNDTIMEO = 13,  // ms
  UDT_RCVTIMEO = 14,  // ms
  UDT_REUSEADDR = 15,
  UDT_MAXBW = 16,    // bytes per second
  UDT_RCVUNIT = 17,  // receive unit setting, bytes
  UDT_PACING1 = 18,
  UDT_VERSION = 19,  // own versions
  UDT_GROUP = 20,    // device group letters
  UDT_NBR = 21,      // device number
  UDT_FLAG = 22,     // own flag
  UDT_PACING2 = 23,
  UDT_SPARE = 24,
  UDT_OPTBLOCK = 25,  // 64-byte option block
};

// Linger value of option 7: on/off and seconds.
struct UDT_LINGER_VALUE {
  int l_onoff;
  int l_linger;
};

// The connect record; set it to all zeros, then fill what is needed.
struct UDT_CONNECT_PARAM {
  int u;
  const sockaddr* name;
  int namelen;
  int nChannel;
  char chRelayGroup[4];
  int nRelayNbr;
  char chGroup[4];
  int nNbr;
  int nReserved1;
  int nReserved2;
  int nReserved3;
  int nOldVersion;
  int nNewVersion;
  int nTimeoutMs;
  unsigned char uchVirtual;
  int nLocalChannel;
  unsigned char bPeerFlag;
};

namespace UDT {

typedef CUDTException ERRORINFO;
typedef UDTOpt SOCKOPT;

int startup();
int cleanup();
UDTSOCKET socket(int af, int type, int protocol);
int bind(UDTSOCKET u, const sockaddr* name, int namelen, int hook = 0);
int bind2(UDTSOCKET u, int udpsock, int hook = 0);
int connect(UDT_CONNECT_PARAM param);
int close(UDTSOCKET u);
int getsockname(UDTSOCKET u, sockaddr* name, int* namelen);
int getpeerver(UDTSOCKET u);
int getpeerflag(UDTSOCKET u);
int setsockopt(UDTSOCKET u, int level, int optname, const void* optval, int optlen);
int getsockopt(UDTSOCKET u, int level, int optname, void* optval, int* optlen);
int sendmsg(UDTSOCKET u, const char* buf, int len, int ttl = -1, bool inorder = false);
int recv(UDTSOCKET u, char* buf, int len, int flags);
int recvmsg(UDTSOCKET u, char* buf, int len);
// Registers an eventfd (-1: none) the transport adds 1 to whenever a message on `u` became readable or the
// connection broke or closed, so a non-blocking reader can wait for it together with other descriptors.
// 0, or -1 for an absent, closing or unopened socket. Closing the socket drops the registration.
int setrecvnotify(UDTSOCKET u, int fd);
// The UDP descriptor that bind2 recorded; -1 for an absent socket.
int getudpsock(UDTSOCKET u);
int isconnected(UDTSOCKET u);
int getsockstate(UDTSOCKET u);
// The calling thread's last error.
ERRORINFO& getlasterror();
void tracestate(UDTSOCKET u);

}  // namespace UDT
