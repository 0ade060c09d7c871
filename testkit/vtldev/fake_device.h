// A fake relay-service device written from the transport's byte layouts: it listens on 127.0.0.1 port 0
// over TCP or over the reliable-UDP transport, makes an RSA-2048 key pair at start, answers the
// public-key request, decrypts user, password and session key of a connect, answers with device
// information, and serves streams from the test's handlers. It records what arrives (all of it unless bounded,
// see keepAtMost) and can go silent, drop the connection or send hostile bytes. Message code is C++ protobuf from the
// same .proto files; framing, ciphers and command handling are its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/core/received_log.h"

namespace tk::vtldev {

using Bytes = std::string;

struct OpenReply {
  int err = 0;     // error of the open rpc itself (0: the stream opens)
  Bytes response;  // the service's packed start response
};

struct RpcReply {
  bool answer = true;  // false: never answer (the client's request times out)
  int err = 0;
  Bytes result;
};

struct Notify {
  int stream;
  int command;
  Bytes data;
};

// A message the client sent on a service stream (talk audio and the like).
struct ServiceData {
  int stream;
  Bytes data;
};

struct Options {
  bool rudp = false;
  std::string user = "admin";
  std::string password = "s3cret";
  int encryptType = 1;
  int loginError = -10;  // code answered to wrong credentials
  // Device information sent with a successful connect.
  std::string eid = "134351234564";
  std::string name = "fake camera";
  uint32_t devType = 3;
  uint32_t channels = 1;
  // The device side of the switch to a direct path (transport over RUDP only): answers NAT traversal
  // requests with its direct address (a plain UDP port on 127.0.0.1 that answers probes and passes the
  // transport's datagrams on to the listener), answers p2p connects and the in-band switch.
  bool p2p = false;
  // Offer the direct address as a UPnP-mapped one (the client checks it with connect tests) instead of
  // as a public address to probe.
  bool upnpDirect = false;
};

class FakeDevice {
 public:
  explicit FakeDevice(Options o = {});
  ~FakeDevice();
  FakeDevice(const FakeDevice&) = delete;
  FakeDevice& operator=(const FakeDevice&) = delete;

  int port() const { return port_; }
  const Bytes& publicKeyBlob() const { return pubBlob_; }
  // RSA-decrypts one or more 256-byte blocks with the device's private key (PKCS#1 v1.5).
  bool rsaDecrypt(const Bytes& cipher, Bytes& plain);

  // Handlers, called on the connection's thread.
  std::function<OpenReply(int stream, int service, const Bytes& request)> onOpen;
  std::function<RpcReply(int command, uint32_t reqId, const Bytes& param)> onRpc;
  std::function<void(int stream, const Bytes& payload)> onServiceData;  // default for talk: echo
  // Each notice the client sends on a stream (command and data), after it is recorded (`notifies`).
  std::function<void(int stream, int command, const Bytes& data)> onNotify;
  // Each stream the client closes, after it is recorded (`journal`).
  std::function<void(int stream)> onClose;

  // Called with the packed traversal result the device would answer and its error code; the test may
  // change both (hostile values), or return false to leave the request unanswered.
  std::function<bool(Bytes& result, int& err)> onNatRequest;

  // The direct path: its address, probes seen and answered, whether client datagrams pass.
  int directPort() const { return directPort_; }
  int natRequests() const { return natRequests_.load(); }
  int probesAnswered() const { return probesAnswered_.load(); }
  int connectTestsAnswered() const { return connectTests_.load(); }
  int p2pConnects() const { return p2pConnects_.load(); }
  bool switched() const { return switched_.load(); }
  void setDirectBlocked(bool blocked) { directBlocked_ = blocked; }

  // Waits in real time (bounded) for a condition on the device's records.
  bool waitFor(const std::function<bool()>& pred, int ms = 5000);
  bool waitLogin(int ms = 5000) {
    return waitFor([this] { return loggedIn_.load(); }, ms);
  }
  // Connections accepted since the start.
  int connections() const { return accepted_.load(); }
  // Connections whose serving thread has not been joined yet: those still open, and for a moment those just
  // ended (each is joined and its record dropped once it ends, so a device that serves many short connections
  // holds only the open ones).
  size_t connectionRecords();

  // Keeps only the newest records of the journal, the notices and the service data (from `n` to twice `n`
  // each, n at least 1): a device of a world that runs for hours then holds no more than that. Unbounded by
  // default, so a test reads everything from the start.
  void keepAtMost(size_t n);

  // What the client sent.
  std::string seenUser();
  std::string seenPassword();
  uint32_t seenClientType();
  uint32_t seenEncryptType();
  size_t seenAesKeyCipherLen();
  // The records kept (all of them unless bounded).
  std::vector<Notify> notifies();
  // "ack:<id>", "pkg:<id>", "open:<service>", "close:<stream>", "closed:<stream>" (the phone answered the
  // device's close), ...
  std::vector<std::string> journal();
  std::vector<Bytes> serviceData(int stream);
  // The records numbered `next` on (from 0 since the start, those let go included) and `next` moved past them,
  // so a reader that looks again and again copies only what is new; records let go before it looked are
  // skipped. Each log has its own numbers.
  std::vector<Notify> notifiesFrom(size_t& next);
  std::vector<std::string> journalFrom(size_t& next);
  std::vector<ServiceData> serviceDataFrom(size_t& next);
  int keepalivesSeen() const { return keepalives_.load(); }
  bool disconnectSeen() const { return disconnectSeen_.load(); }

  // Sending on the newest connection. Stream messages are cut into trunks of at most 32768 bytes.
  void sendStreamMessage(int stream, int service, const Bytes& payload, bool encrypt = false);
  void sendMetadata(int stream, int service, uint32_t vcodec, uint32_t width, uint32_t height, uint32_t fps10k,
                    uint32_t acodec, const Bytes& userDefined = {});
  void sendVideo(int stream, int service, uint32_t type, const Bytes& data, uint64_t ts);
  void sendAudio(int stream, int service, const Bytes& data, uint64_t ts);
  void sendCommandRequest(int stream, int command, uint32_t reqId, const Bytes& param);
  void sendRpcResponse(int stream, int command, uint32_t reqId, int err, const Bytes& result);
  void closeStream(int stream);  // the device asks to close a stream
  void sendDisconnect(int code);
  void sendRaw(const Bytes& b);
  void setSilent(bool silent) { silent_ = silent; }  // stop reading, answering and sending, and go on again
  void dropConnection();
  // Every connection it serves closed (a device whose links are gone: one back on the network after a time away).
  void dropConnections();
  // Sends a download package (header + data) and records "pkg:<id>" before sending.
  void sendDownPackage(int stream, uint32_t id, const Bytes& data, uint64_t fileSize, uint64_t pos);

  struct Conn;

 private:
  void acceptLoop();
  void joinEnded();
  void serve(std::shared_ptr<Conn> c);
  std::shared_ptr<Conn> current();
  void handleTrunk(Conn& c, int stream, const uint8_t* body, size_t len);
  void handleMessage(Conn& c, int stream, uint32_t service, const Bytes& payload);
  void handleCommand(Conn& c, int stream, const Bytes& cmdBytes);
  void sendTrunk(Conn& c, int stream, const Bytes& body, bool encrypt);
  void sendCmd(Conn& c, int stream, const Bytes& packedCmdMsg, bool encrypt);
  void sendSplit(Conn& c, int stream, int service, const Bytes& payload, bool encrypt);
  void record(const std::string& line);
  void directLoop();
  void answerNat(Conn& c, const Bytes& param);
  void answerP2pConnect(const std::shared_ptr<Conn>& c, const Bytes& param);
  std::shared_ptr<Conn> self(Conn& c);

  Options opt_;
  int port_ = 0;
  int listenFd_ = -1;
  int udpFd_ = -1;
  void* rudpListener_ = nullptr;
  Bytes pubBlob_;
  struct Keys;
  std::unique_ptr<Keys> keys_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> silent_{false};
  std::atomic<bool> loggedIn_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> keepalives_{0};
  std::atomic<bool> disconnectSeen_{false};
  std::thread acceptThread_;
  std::mutex mu_;  // guards the records and the connection list
  std::condition_variable cv_;
  // A connection and the thread serving it, kept until the thread has ended and been joined.
  struct Serving {
    std::shared_ptr<Conn> conn;
    std::thread thread;
  };
  std::vector<Serving> serving_;  // guarded by mu_ (the accept thread alone moves a thread out and joins it)
  // The connections sends go to (see current()), kept past their end: the newest accepted and the newest a
  // client logged in on. Guarded by mu_.
  std::shared_ptr<Conn> newest_, newestLogin_;
  std::string user_, password_;
  uint32_t clientType_ = 0, encryptType_ = 0;
  size_t aesCipherLen_ = 0;
  ReceivedLog<Notify> notifies_;
  ReceivedLog<std::string> journal_;
  ReceivedLog<ServiceData> data_;
  int directFd_ = -1;
  int directPort_ = 0;
  std::thread directThread_;
  std::atomic<bool> directBlocked_{false};
  std::atomic<int> natRequests_{0}, probesAnswered_{0}, p2pConnects_{0}, connectTests_{0};
  std::atomic<bool> switched_{false};
  uint32_t natSession_ = 0;  // guarded by mu_: the session of the last traversal answered
};

// Trunk head and forward head written from the byte tables (for golden tests of the SDK's writers).
Bytes trunkHead(int stream, bool encrypted, uint32_t trunkLen);
// Body of the first trunk of a stream message: u32 length, MessageHeader, then the payload.
Bytes messageBody(uint32_t service, const Bytes& payload);

}  // namespace tk::vtldev
