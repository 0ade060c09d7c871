// A relay (media transfer server) over UDP on its own loopback address, written from the byte layouts: it
// answers public-address requests with the sender's address and connect requests with success, then
// pushes the joined session to the client; reliable-UDP datagrams (prefix 01, marker, 02, FF) are
// forwarded by session id between the client that joined and the device. A client datagram reaches the
// device only when it carries marker 9 and the session id; a device datagram goes to the client stamped
// with both. It can push the duration limit and send any bytes to the client (hostile values included).
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tk::vtlsrv {

class FakeRelay {
 public:
  struct Options {
    uint32_t sessionId = 0x5a17c0de;
    sockaddr_in device{};                          // where the device's transport listens
    bool push = true;                              // push the session after a connect request
    std::string pushedLinkKey;                     // non-empty: push this key instead of the one asked with
    std::string deviceEndpoint = "198.51.100.20";  // the device's public address in the push
    uint32_t deviceEndpointPort = 6100;
  };
  explicit FakeRelay(const std::string& host, Options o);
  ~FakeRelay();
  FakeRelay(const FakeRelay&) = delete;
  FakeRelay& operator=(const FakeRelay&) = delete;

  int port() const { return port_; }
  const std::string& host() const { return host_; }

  // Counters and records, read from the wire.
  int connectRequests() const { return connects_.load(); }
  int pushes() const { return pushes_.load(); }
  int pushSessionReplies() const { return pushReplies_.load(); }
  int forwardedToDevice() const { return toDevice_.load(); }
  int forwardedToClient() const { return toClient_.load(); }
  // Client datagrams of the transport that lacked marker 9 or the session id (dropped).
  int unmarkedFromClient() const { return unmarked_.load(); }
  std::string lastConnectEid();
  std::string lastConnectKey();
  // Result codes of the duration-limit replies, in order.
  std::vector<uint32_t> pushMsgReplyCodes();
  bool clientKnown();

  // Pushes the duration limit for `sessionId` to the client.
  void pushDurationLimit(uint32_t sessionId, uint32_t msgId = 77);
  // Sends raw bytes to the client that joined.
  void sendToClient(const std::string& bytes);
  // Stops forwarding (the relayed link is lost).
  void cut() { cut_ = true; }

 private:
  void run();
  void onServerMessage(const uint8_t* d, size_t n, const sockaddr_in& from);
  void send(const sockaddr_in& to, const std::string& bytes);

  std::string host_;
  Options opt_;
  int port_ = 0;
  int fd_ = -1;
  std::atomic<bool> stop_{false}, cut_{false};
  std::atomic<int> connects_{0}, pushes_{0}, pushReplies_{0}, toDevice_{0}, toClient_{0}, unmarked_{0};
  std::mutex mu_;
  bool haveClient_ = false;             // guarded by mu_
  sockaddr_in client_{};                // guarded by mu_
  std::string eid_, key_;               // guarded by mu_
  std::vector<uint32_t> pushMsgCodes_;  // guarded by mu_
  std::thread thread_;
};

}  // namespace tk::vtlsrv
