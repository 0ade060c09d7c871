// Servers of the relay service over TCP on their own loopback addresses, written from the byte layouts:
//  - FakeTcpServer: a status index, a device management server or a device answering the local probe. Each
//    connection carries one request behind the 8-byte common head; a script answers it with any byte chunks
//    (hostile ones included), sent one after another, or with nothing (closed unanswered); a silent server
//    keeps the connection open and never answers.
//  - FakeTcpRelay: a relay that answers connect requests, pushes the joined session on the same connection
//    (optionally with the device's first bytes glued behind it), then bridges the client and the fake device:
//    every unit from the client must be a forward head (1, 9, 1, 0, trunk length + 4, session id) and a trunk,
//    which goes to the device without its head; every trunk from the device goes to the client behind one.
//    It can push the duration limit in-band, send any bytes and cut the link.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/core/received_log.h"
#include "testkit/vtlsrv/fake_udp.h"

namespace tk::vtlsrv {

class FakeTcpServer {
 public:
  using Script = std::function<std::vector<std::string>(const Datagram&)>;
  explicit FakeTcpServer(const std::string& host);
  ~FakeTcpServer();
  FakeTcpServer(const FakeTcpServer&) = delete;
  FakeTcpServer& operator=(const FakeTcpServer&) = delete;
  int port() const { return port_; }
  const std::string& host() const { return host_; }
  void setScript(Script s);
  void setSilent(bool silent) { silent_ = silent; }
  std::vector<Datagram> received();
  size_t count();

 private:
  void run();
  void serve(int fd, const sockaddr_in& from);
  std::string host_;
  int port_ = 0;
  int lfd_ = -1;
  std::atomic<bool> stop_{false}, silent_{false};
  std::mutex mu_;
  Script script_;              // guarded by mu_
  std::vector<Datagram> got_;  // guarded by mu_
  std::vector<int> held_;      // run thread only
  std::thread thread_;
};

class FakeTcpRelay {
 public:
  struct Options {
    uint32_t sessionId = 0x7c9e0001;
    uint16_t devicePort = 0;  // the fake device's TCP port on 127.0.0.1
    bool push = true;
    std::string pushedLinkKey;  // non-empty: push this key instead of the one asked with
    bool glueProbe = false;     // a keep-alive probe from the device side rides behind the push session
    std::string instead;        // non-empty: answer a connect request with these bytes only
    size_t dribble = 0;         // non-zero: send the replies in pieces of this many bytes
  };
  static constexpr uint32_t kGluedProbeId = 0xC0FFEE;
  static constexpr uint64_t kGluedProbeT1 = 0x1122334455;

  FakeTcpRelay(const std::string& host, Options o);
  ~FakeTcpRelay();
  FakeTcpRelay(const FakeTcpRelay&) = delete;
  FakeTcpRelay& operator=(const FakeTcpRelay&) = delete;
  int port() const { return port_; }
  const std::string& host() const { return host_; }

  int connections() const { return accepted_.load(); }
  int connectRequests() const { return connects_.load(); }
  int pushes() const { return pushes_.load(); }
  int pushSessionReplies() const { return pushReplies_.load(); }
  int trunksToDevice() const { return toDevice_.load(); }
  int trunksToClient() const { return toClient_.load(); }
  // Client units that were not a well-formed forward head with the session id and a trunk.
  int badFromClient() const { return bad_.load(); }
  // The client's answers to the glued keep-alive probe (same id, its t1 echoed).
  int gluedProbeAnswers() const { return probeAnswers_.load(); }
  // Client connections that the client closed.
  int clientCloses() const { return clientCloses_.load(); }
  std::string lastConnectEid();
  std::string lastConnectKey();
  std::vector<uint32_t> pushMsgReplyCodes();
  // Keeps only about the newest `n` push replies, for a relay that a world keeps up for hours.
  void keepAtMost(size_t n);
  // Client connections whose threads are not yet joined.
  size_t servingThreads();

  // In-band to the joined client: the duration limit, or any bytes.
  void pushDurationLimit(uint32_t sessionId, uint32_t msgId = 77);
  void sendToClient(const std::string& bytes);
  // Closes both sides of the bridged link.
  void cut();

 private:
  struct Link;
  void run();
  void serve(int fd);
  bool onClientBytes(Link& l, std::string& buf);
  void onDeviceBytes(Link& l, std::string& buf);
  void sendClient(Link& l, const std::string& bytes);

  std::string host_;
  Options opt_;
  int port_ = 0;
  int lfd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0}, connects_{0}, pushes_{0}, pushReplies_{0}, toDevice_{0}, toClient_{0}, bad_{0},
      probeAnswers_{0}, clientCloses_{0};
  std::mutex mu_;
  std::string eid_, key_;               // guarded by mu_
  ReceivedLog<uint32_t> pushMsgCodes_;  // guarded by mu_
  int joinedFd_ = -1;                   // guarded by mu_: the client that was pushed a session
  int joinedDevFd_ = -1;                // guarded by mu_: its link to the device
  std::mutex sendMu_;                   // one writer at a time towards a client
  // A thread for each client connection; one whose connection ended is joined at the next accept, so a relay
  // that serves connection after connection for hours holds only the open ones.
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> threads_;  // guarded by mu_
  std::thread thread_;
};

}  // namespace tk::vtlsrv
