// The account session client's wrapper around one platform socket: TCP connect by host name over IPv4 or
// IPv6 (bounded by a time-out and a cancel descriptor), waits for readability or writability, send and
// receive; plus the server and datagram operations of the class. Messages go to standard output, not to the
// client's log.
#pragma once
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <string>

class CBizCpSocket {
 public:
  virtual ~CBizCpSocket();
  virtual int GetSocket() { return fd_.load(); }
  virtual void SetSocket(int fd) { fd_.store(fd); }
  virtual void SetRemoteIp(const std::string& host) { remoteHost_ = host; }
  virtual void SetRemotePort(uint16_t port) { remotePort_ = port; }
  virtual bool SetSendBufferSize(int bytes);
  virtual bool SetRecvBufferSize(int bytes);
  virtual std::string GetRemoteIp() { return remoteHost_; }
  virtual uint16_t GetRemotePort() { return remotePort_; }
  virtual std::string GetLocalIp() { return localHost_; }
  virtual uint16_t GetLocalPort() { return localPort_; }
  virtual bool CreateTcp();
  virtual bool CreateUdp();
  virtual bool Listen(const std::string& host, uint16_t port);
  virtual bool Connect(const std::string& host, uint16_t port);
  virtual bool Bind(const std::string& host, uint16_t port);
  // 1 ready, 0 time-out, -1 error.
  virtual int WaitRead(int seconds);
  virtual int WaitSend(int seconds);
  // Count sent; 0 when the socket would block; -1 on error or without a socket.
  virtual int Send(const void* bytes, size_t length);
  virtual int Recv(void* buffer, size_t size);
  virtual int SendTo(const void* bytes, size_t length, const sockaddr_in& to);
  virtual int RecvFrom(void* buffer, size_t size, sockaddr_in* from);
  virtual int GetLastError() { return errno; }
  virtual bool Close();
  virtual bool IsClosed() { return fd_.load() == -1; }
  // 1 accepted (or not readable), 0 time-out, -1 error. The caller owns *out.
  virtual int Accept(CBizCpSocket** out, int seconds);
  virtual bool IsWouldBlock(int error);
  virtual bool SetNonBlocking();
  virtual bool SetReuseAddr(int fd);
  virtual bool SetNoDelay(int fd);
  virtual bool MakeAddress(const std::string& host, uint16_t port, sockaddr_in* out);
  virtual bool IsConnected();
  // A connect gives up after `timeoutMs`, or at once when `cancelFd` (when >= 0) becomes readable, so a
  // stopping owner never waits for the kernel's own connect time-out.
  void SetConnectLimits(int timeoutMs, int cancelFd) {
    connectTimeoutMs_ = timeoutMs;
    cancelFd_ = cancelFd;
  }

 private:
  bool ConnectOne(int family, const sockaddr* address, socklen_t length);
  int Wait(int seconds, bool forWrite);
  bool OpenBound(const std::string& host, uint16_t port, int type);

  std::string remoteHost_;
  uint16_t remotePort_ = 0;
  std::string localHost_;
  uint16_t localPort_ = 0;
  // Read by the network thread while another thread may close it.
  std::atomic<int> fd_{-1};
  int connectTimeoutMs_ = 10000;
  int cancelFd_ = -1;
};
