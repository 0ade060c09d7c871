// Connections, connectors and the acceptor of the new engine, over non-blocking TCP sockets, and the
// owner interface they report to. All of it runs on the engine thread.
#pragma once

#include <cstdint>
#include <string>

#include "connectlib/splayer/smsg.h"
#include "connectlib/splayer/snet.h"

class SConnection;
class SConnector;
class SAcceptor;

class SNetHandler {
 public:
  virtual ~SNetHandler() = default;
  virtual void onAccept(SAcceptor*, SConnection*) {}
  virtual void onConnectResult(SConnector*, SConnection*) {}
  virtual void onReadable(SConnection*) {}
  virtual void onClosed(SConnection*) {}
};

inline constexpr int kWouldBlockRead = 0x7FFFFFFE;
inline constexpr int kWouldBlockWrite = 0x7FFFFFFF;

// A device link the engine reads and writes like a TCP connection: a TCP socket here, a KCP conversation
// over UDP in SKcpConnection.
class SConnection : public SReactorHandler {
 public:
  SConnection(int fd, int id, const sp::SAddr& remote);
  ~SConnection() override;
  int id() const { return id_; }
  virtual int read(uint8_t* buf, int size);
  // Bytes taken, kWouldBlockWrite when the socket is full (it then waits for writability), or below 0.
  virtual int write(const uint8_t* data, int len);
  virtual bool isWritable() const { return writable_; }
  // -1 when nothing was sent or received for time-out + 10000 ms.
  virtual int checkTimeout(uint64_t now);
  // Closes without telling the owner; the object is deleted from the deferred queue.
  virtual void destroy();
  virtual uint32_t localIp() const;
  virtual uint32_t peerIp() const;
  virtual std::string describe() const;
  // The clock step of links that keep their own timers (KCP); nothing for TCP.
  virtual void update(uint64_t) {}
  void updateNetworkLetter();

  sp::SAddr remote;
  sp::SAddr local;
  uint32_t timeoutMs = 50000;
  SNetHandler* owner = nullptr;

  void handleRead() override;
  void handleWrite() override;
  void handleException() override;

 protected:
  // For links that own no TCP socket: `fd` is the socket they watch (or -1).
  struct NoTcp {};
  SConnection(NoTcp, int fd, int id, const sp::SAddr& remote);
  void closed();
  int fd_;
  int id_;
  bool writable_ = true;
  bool notify_ = true;
  bool destroyed_ = false;
  uint64_t lastSend_, lastRecv_;
};

// An outgoing connect: TCP here; the port-guessing connector (srudpa.h) punches a UDP path instead. Either
// delivers its outcome once, through the owner's onConnectResult, and deletes itself.
class SConnector : public SReactorHandler {
 public:
  SConnector(const sp::SAddr& target, SNetHandler* owner, uint32_t timeoutMs);
  ~SConnector() override;
  int id() const { return id_; }
  const sp::SAddr& target() const { return target_; }
  // Starts the connect; a failure is delivered like any other outcome.
  virtual void connect(int sndBuf, int rcvBuf);
  // No outcome is delivered afterwards.
  virtual void cancel();
  virtual void checkTimeout(uint64_t now);
  // A '~' route message the device offers: 0 when it was this connector's, 1 when no part of it matches,
  // -1 on a malformed message. Only the port-guessing connector takes them.
  virtual int route(uint8_t /*type*/, const uint8_t* /*data*/, uint32_t /*n*/) { return -1; }

  void handleRead() override {}
  void handleWrite() override;
  void handleException() override;

 private:
  void deliver(bool ok);
  int id_;
  sp::SAddr target_;

 protected:
  SNetHandler* owner_;

 private:
  uint64_t deadline_;
  int fd_ = -1;
  bool done_ = false;
};

class SAcceptor : public SReactorHandler {
 public:
  ~SAcceptor() override;
  int listen(uint16_t port, SNetHandler* owner, int sndBuf, int rcvBuf);
  uint16_t port() const { return port_; }
  void handleRead() override;
  void handleWrite() override {}
  void handleException() override {}

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  SNetHandler* owner_ = nullptr;
};

// The engine's address-to-network table (at most 80 learnt addresses) and the letter of an address.
uint8_t snet_network_letter(uint32_t ip);
void snet_learn_network(uint32_t ip, uint8_t net);
std::vector<sp::NatEntry> snet_network_table();
