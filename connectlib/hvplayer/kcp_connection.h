// Direct UDP links of the old engine: CKcpConnection carries a device link as one KCP conversation on a
// punched UDP path, and CKcpConnector sets such a path up after a relay login (phone's external address
// from the play server, the device's through message 27 on the relay link, then punch probes).
// Engine thread only; both are deleted through deferred calls, never inside their own callbacks.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <set>
#include <string>

#include "connectlib/hvplayer/net_engine.h"
#include "connectlib/hvplayer/tcp_transport.h"

struct ikcp_block;

class CKcpConnection : public CConnection, public ne_kcp_input {
 public:
  // Messages stop being taken while KCP holds this many segments waiting to be sent.
  static constexpr int kSendLimit = 375;

  // `peerIp` in network order, `peerPort` in host order; `socket` -1 uses the engine's shared KCP socket,
  // a NAT socket (above 0) becomes this connection's and is closed with it.
  CKcpConnection(uint32_t id, uint32_t conv, uint32_t peerIp, uint16_t peerPort, int socket);
  ~CKcpConnection() override;
  CKcpConnection(const CKcpConnection&) = delete;
  CKcpConnection& operator=(const CKcpConnection&) = delete;

  void Flush() override;
  void CheckTimeout() override;
  // Takes one message of at most kSendBuf bytes; 1 when the send window limit was reached, -1 when the
  // message is too long or the link is closing.
  int Send(const uint8_t* data, int length) override;
  void Destroy() override;

  // From the net engine: a datagram of this conversation from the peer, and the clock of every turn.
  void kcpInput(const uint8_t* data, int len) override { input(data, len); }
  void kcpClock(uint32_t nowMs) override { clockStep(nowMs); }
  void input(const uint8_t* data, int len);
  void clockStep(uint32_t nowMs);

  uint32_t conv = 0;
  sockaddr_in peer{};
  int socket = -1;
  uint64_t lastSendMs = 0;
  uint64_t lastRecvMs = 0;
  uint32_t regAddress = 0;
  uint16_t regPort = 0;
  int registered = -1;
  int waitingSegments() const;

 private:
  bool sendStep();
  void close();
  static int output(const char* buf, int len, ikcp_block* kcp, void* user);
  static void deleteEvent(uint32_t id, void* a, void* b);

  ikcp_block* kcp_ = nullptr;
  uint8_t* recvBuf_;
  int recvLen_ = 0;
  uint8_t sendBuf_[kSendBuf];
  int sendLen_ = 0;
};

class CKcpConnector : public CConnector {
 public:
  enum State : uint8_t { kIdle = 0, kFetching = 1, kWaitingDevice = 2, kProbing = 3, kFinished = 4 };

  // `nbrno` of 20 characters or more does not fit the number field: Connect then refuses to start.
  CKcpConnector(const std::string& nbrno, uint32_t deviceLinkId);
  ~CKcpConnector() override;

  // Sends the first external-address request to the play server and registers with the player;
  // -1 (nothing started, the caller deletes the connector) for an unusable device number.
  int Connect(const std::string& host, uint16_t port, const std::set<std::string>& options, CNetCb* owner) override;
  void onExternalAddress(uint32_t address, uint16_t port);
  void onDeviceAddress(uint32_t conv, uint32_t address, uint16_t port);
  // 1 when the probe was taken, 0 when it goes on to the KCP routing.
  int onPeerProbe(uint32_t conv, uint32_t address, uint16_t port);
  // Every 200 ms from the player: 1 keep, 0 finished (the connector's deletion is posted).
  int check(uint64_t now);

  const std::string& session() const { return sessionId_; }
  const char* number() const { return nbrno; }

  uint8_t state = kIdle;
  uint8_t tries = 0;
  uint64_t stepMs = 0;
  char nbrno[20] = {0};
  uint32_t deviceLinkId = 0;
  uint32_t conv = 0;
  char peerHost[46] = {0};
  uint16_t peerPort = 0;
  uint8_t ending = 0;

 private:
  int finish();
  void sendRequest();
  void sendProbe();
  static void deleteEvent(uint32_t id, void* a, void* b);
  int cid() const { return static_cast<int>(id); }

  std::string sessionId_;
  bool numberFits_ = false;
};
