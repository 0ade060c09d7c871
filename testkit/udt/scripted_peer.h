// A raw-UDP peer that answers the transport's connection handshake byte by byte, as a device (or the
// forwarding server in front of one) does. It shares no code with the transport: every field is read and
// written here by offset, so a mistake in the transport's own encoder cannot hide behind a matching decoder.
//
// The peer records every datagram it gets, prefixes included, so a test can assert on the bytes the
// transport put on the wire. It checks what it can of each request on its own (see problems()).
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/thread.h"

namespace tk {

namespace udtwire {

constexpr size_t kHeaderBytes = 12;
constexpr size_t kHandshakeBytes = 140;
constexpr size_t kAddressPrefixBytes = 20;
constexpr size_t kNumberPrefixBytes = 12;

constexpr int32_t kReqFirst = 1;
constexpr int32_t kReqSecond = -1;
constexpr int32_t kReqRejected = 1002;

// The handshake record with every field in host values.
struct Handshake {
  int32_t version = 4;
  int32_t socketType = 1;
  int32_t isn = 0;
  int32_t mss = 0;
  int32_t flowWindow = 0;
  int32_t reqType = 0;
  int32_t socketId = 0;
  int32_t cookie = 0;
  uint32_t peerAddr[4] = {};
  int32_t channel = 0;
  uint32_t addrB[4] = {};
  uint32_t addrA[4] = {};
  int32_t portB = 0;
  int32_t portA = 0;
  int32_t reserved[3] = {};
  char group[4] = {};  // letters as written, first letter first
  int32_t number = 0;
  int32_t reqVersion = 0;
  int32_t respVersion = 0;
  uint8_t virtualLink = 0;
  int32_t localChannel = 0;
  uint8_t reqFlag = 0;
  uint8_t respFlag = 0;
  int32_t reqVersion2 = 0;
  int32_t respVersion2 = 0;
};

// Reads a 140-byte record (false when shorter). Bytes that must be zero but are not are left out of the
// record; checkRequest() reports them.
bool parseHandshake(const uint8_t* p, size_t n, Handshake& out);
std::vector<uint8_t> encodeHandshake(const Handshake& h);

// An IPv4 address as the handshake holds it: the address bytes in network order read least significant first.
uint32_t ipv4Word(const sockaddr_in& a);

// Header and control packets, words in network byte order.
std::vector<uint8_t> header(uint32_t w0, uint32_t w1, uint32_t w2);
std::vector<uint8_t> control(uint16_t type, uint32_t addInfo, int32_t destId, const std::vector<uint32_t>& words);
std::vector<uint8_t> data(int32_t seq, uint32_t msgWord, int32_t destId, const std::vector<uint8_t>& payload);

}  // namespace udtwire

// One datagram as the peer received it.
struct PeerDatagram {
  std::vector<uint8_t> bytes;  // exactly as on the wire, prefix included
  sockaddr_in from{};
  size_t prefixLen = 0;  // 0, 12 (number prefix) or 20 (address prefix)

  const uint8_t* packet() const { return bytes.data() + prefixLen; }
  size_t packetLen() const { return bytes.size() - prefixLen; }
  bool isTransport() const { return packetLen() >= udtwire::kHeaderBytes; }
  uint32_t word(size_t i) const;  // header word i in host order
  bool isControl() const { return isTransport() && (word(0) & 0x80000000u); }
  int type() const { return isControl() ? int((word(0) >> 16) & 0x7FFF) : -1; }
  size_t payloadLen() const { return isTransport() ? packetLen() - udtwire::kHeaderBytes : 0; }
  uint32_t payloadWord(size_t i) const;  // control payload word i in host order
};

class ScriptedPeer {
 public:
  enum class Final {
    Accept,    // final answer (request type -1) with the requester's initial sequence number
    Reject,    // request type 1002
    WrongIsn,  // final answer whose initial sequence number is one more than the requester's
    Silent,    // no final answer at all
  };
  struct Script {
    bool cookieRound = true;  // answer the first request with a cookie and wait for the second
    Final final = Final::Accept;
    int32_t cookie = 0x5EC0C1E5;
    int32_t socketId = 0x00ABCDEF;  // the responder's socket id
    int32_t respVersion = 20130116;
    int32_t respVersion2 = 20170518;
    uint8_t respFlag = 1;
    int32_t flowWindow = 8192;
    int32_t mss = 0;  // segment size to answer with; 0 echoes the requester's
    // The forwarding pair of the final answer (sin_family 0: the pair stays zero).
    sockaddr_in forwardA{};
    sockaddr_in forwardB{};
    // Last say over the final answer's fields (hostile answers: any value in any field).
    std::function<void(udtwire::Handshake&)> editFinal;
  };

  explicit ScriptedPeer(const Script& script, const std::string& ip = "127.0.0.1");
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  bool start();
  void stop();
  sockaddr_in address() const { return addr_; }

  // Every datagram received, in arrival order.
  std::vector<PeerDatagram> received() const;
  // The handshake requests received, decoded, in arrival order.
  std::vector<udtwire::Handshake> requests() const;
  // The handshake answers sent, as datagrams, in order.
  std::vector<std::vector<uint8_t>> answers() const;
  // What the peer found wrong in the requests (empty when all was well).
  std::vector<std::string> problems() const;
  bool finalSent() const;
  // The requester as the peer saw it (valid once a request arrived).
  sockaddr_in requester() const;
  int32_t requesterSocketId() const;
  int32_t requesterIsn() const;

  // Waits (real time, as a bound for something expected to happen) until `pred` holds over the datagrams
  // received so far; false when it did not within `timeoutMs`.
  bool waitFor(const std::function<bool(const std::vector<PeerDatagram>&)>& pred, int timeoutMs = 5000) const;

  // Sends raw bytes to the requester.
  bool send(const std::vector<uint8_t>& datagram);
  // A data packet / control packet addressed to the requester's socket.
  bool sendData(int32_t seq, uint32_t msgWord, const std::vector<uint8_t>& payload);
  bool sendControl(uint16_t type, uint32_t addInfo, const std::vector<uint32_t>& words);
  // Sends a handshake request (type 1) to the requester's connected socket, which answers it with a
  // handshake of its own once its receive side serves the connection. Returns when that answer came
  // (true) or after `timeoutMs` (false). A data packet sent before that may be taken for a late handshake
  // answer and lost, so tests that send data at once probe first.
  bool probeServed(int timeoutMs = 5000);

 private:
  void run();
  void onDatagram(PeerDatagram d);
  void checkRequest(const PeerDatagram& d, const udtwire::Handshake& h);
  std::vector<uint8_t> answer(const udtwire::Handshake& req, int32_t reqType, bool final);
  void reply(const std::vector<uint8_t>& bytes, const sockaddr_in& to);

  Script script_;
  std::string ip_;
  int fd_ = -1;
  int wakeFd_ = -1;
  sockaddr_in addr_{};
  std::atomic<bool> stop_{false};
  tv::Thread thread_;

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<PeerDatagram> received_;
  std::vector<udtwire::Handshake> requests_;
  std::vector<std::vector<uint8_t>> answers_;
  std::vector<std::string> problems_;
  bool haveRequester_ = false;
  sockaddr_in requester_{};
  int32_t requesterId_ = 0;
  int32_t requesterIsn_ = 0;
  bool finalSent_ = false;
};

}  // namespace tk
