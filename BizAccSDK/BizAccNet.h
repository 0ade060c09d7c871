// The account session's network layer: one network thread that keeps a single TCP connection to one server
// of the configured list, a queue of outgoing packets, the buffer of received bytes, and the rules for
// choosing a server and reconnecting with growing waits. A connection is made only when a packet waits.
//
// Threads: NetPostPacket, NetClose, NetTriggerReconnect and NetTerm may be called from any thread; the
// hooks run on the network thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BizAccSDK/BizAccPacket.h"
#include "BizAccSDK/BizCpSocket.h"
#include "BizAccSDK/BizCpUtil.h"

struct WakePipe {
  int readFd = -1;
  int writeFd = -1;
};

class CBizAccNet : public CBizCpSocket {
 public:
  // A connect to a server that neither accepts nor refuses gives up after this, as the kernel's own limit is
  // about two minutes; NetTerm ends one at once.
  static constexpr int kConnectTimeoutMs = 10000;

  CBizAccNet();
  ~CBizAccNet() override;

  bool NetInit();
  // Stops the network thread and waits for it (unless called on it); a connect in progress ends at once.
  bool NetTerm();
  void SetPort(uint16_t port);
  uint16_t GetPort();
  void NetAddServerIp(const std::string& address);
  // The queue owns `packet` from here on.
  bool NetPostPacket(CBizAccPacket* packet);
  // Encodes and sends one packet now on the calling thread; the caller keeps the packet.
  bool SendPacket(CBizAccPacket* packet);
  bool NetClose();
  bool NetTriggerReconnect();
  std::string CurrentServer();

  CBizCpLogFileEx& Log() { return log_; }
  // Wakes the network loop for one extra pass (one tick) without a command; tests use it with a virtual
  // clock, where the loop's 5-second wait would otherwise be real time.
  void NetKick();
  uint64_t TickCount() const { return ticks_.load(); }
  std::thread::id NetThreadId() const { return thread_.GetHandle(); }

 protected:
  virtual void ProcessData() {}
  virtual void OnNetSendResult(CBizAccPacket* /*packet*/, bool /*sent*/) {}
  virtual void OnNetTick() {}
  virtual void OnNetConnectFail() {}
  virtual void OnNetConnected() {}
  virtual void OnNetClosed() {}
  virtual int OnNetServerListEmpty() { return -1; }
  bool Running() const { return running_.load(); }
  void ClearServers();

  CBizCpStream recvStream_;  // network thread only

 private:
  static void* NetThreadLoop(void* self);
  void Loop();
  int NetWaitRead(int seconds);
  void NetProcessPipe();
  void NetCloseAndClear();
  bool NetSendQueued();
  bool NetSelectServer();
  bool NetReConnectServer();
  void NetWait(int64_t ms);
  void WritePipe(char command);

  std::atomic<bool> running_{false};
  std::mutex serverMu_;
  std::string currentServer_;         // guarded by serverMu_
  uint16_t port_ = 0;                 // guarded by serverMu_
  std::vector<std::string> servers_;  // guarded by serverMu_
  int reconnectInitial_ = 10;
  int reconnectMax_ = 120;
  int switchThreshold_ = 1;
  CBizCpLogFileEx log_;
  CBizCpMutex queueLock_;
  std::deque<CBizAccPacket*> queue_;  // guarded by queueLock_
  CBizCpThread thread_;
  WakePipe pipe_;
  // Readable from NetTerm until the next NetInit: ends a connect in progress at once.
  int stopFd_ = -1;
  CBizCpMutex reconnectLock_;
  CBizCpCond reconnectCond_;
  std::atomic<uint64_t> ticks_{0};
};
