#define OBSS_SRC "libObss/src/obss_tcptrans.cpp"
#include <cstdlib>

#include "libObss/src/obss.h"
#include "libObss/src/obss_log.h"

OBSS_TcpTrans::~OBSS_TcpTrans() {
  close();
  std::free(__HostIp);
}

int OBSS_TcpTrans::config(const char* hostName, uint16_t port, int timeout) {
  OBSS_CHECK_RET(hostName != NULL, -1);
  char ip[20] = {};
  int ret = tcp_GetHostIp(hostName, ip, sizeof(ip));
  OBSS_CHECK_RET(ret == 0, -1);
  std::free(__HostIp);
  __HostIp = obss_dupString(ip);
  __Port = port;
  __Timeout = timeout;
  return 0;
}

int OBSS_TcpTrans::connect() {
  close();
  int socket = tcp_Connect(__HostIp, __Port, __Timeout);
  OBSS_CHECK_RET(socket > 0, -1);
  __Socket = socket;
  return 0;
}

int OBSS_TcpTrans::send(const void* data, size_t length) {
  OBSS_CHECK_RET(__Socket > 0, -1);
  return tcp_Send(__Socket, data, length, __Timeout);
}

int OBSS_TcpTrans::recv(void* buffer, size_t size) {
  OBSS_CHECK_RET(__Socket > 0, -1);
  return tcp_Recv(__Socket, buffer, size, __Timeout);
}

void OBSS_TcpTrans::close() {
  if (__Socket > 0) tcp_Close(__Socket);
  __Socket = -1;
}
