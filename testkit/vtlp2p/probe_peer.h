// The far end of NAT traversal, written from the 52-byte probe table: it sends probe requests with any
// session, eid and role, answers requests that reach it by echoing them with the response type, and can
// misbehave (stay silent, answer connect tests from another socket; raw bytes go out as given). It also
// plays a device's connect-test end: connect-test requests (common head 1, 7, 3, 1 and the message
// {1: eid, 2: session}) for its eid get a result (direction 2) with the same fields.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/net/udp.h"

namespace tk::vtlp2p {

constexpr uint16_t kProbeRequest = 0x6001;
constexpr uint16_t kProbeResponse = 0x6002;

// A probe packet of `len` bytes (52 for a request): head 1, 9, 3, 0, body length 44, mark 10000, type,
// session, eid zero-padded to 32 bytes, role, three zero bytes. Shorter lengths cut it.
std::vector<uint8_t> probePacket(uint16_t type, uint32_t session, const std::string& eid, uint8_t role,
                                 size_t len = 52);
// A connect-test message: head 1, 7, 3, `direction` with the body length, then the message bytes.
std::vector<uint8_t> connectTestPacket(uint8_t direction, const std::string& eid, uint32_t session);
// Reads a connect-test message body {eid, session}; false when it is not one.
bool readConnectTest(const std::vector<uint8_t>& dg, uint8_t* direction, std::string* eid, uint32_t* session);

struct Seen {
  std::vector<uint8_t> bytes;
  sockaddr_in from{};
  bool probe = false;  // a probe packet (kind 9), else connect-test or other
  uint16_t type = 0;
  uint32_t session = 0;
  std::string eid;
  uint8_t role = 0;
};

class ProbePeer {
 public:
  explicit ProbePeer(const std::string& ip);
  ~ProbePeer();

  sockaddr_in address() const { return sock_.address(); }
  int fd() const { return sock_.fd(); }

  // Probe requests that reach the peer are answered (the default), or not.
  void setAnswerRequests(bool on) { answer_ = on; }
  // Connect tests for this eid are answered; empty: none are.
  void setConnectTestEid(const std::string& eid);
  // Answers to connect tests leave from this socket instead (another port of the same host).
  void setAnswerFrom(UdpSocket* other) { answerFrom_ = other; }

  void sendRequest(const sockaddr_in& to, uint32_t session, const std::string& eid, uint8_t role);
  void sendRaw(const sockaddr_in& to, const std::vector<uint8_t>& bytes);

  std::vector<Seen> seen();
  size_t count(bool probe, uint16_t typeOrDirection);

 private:
  void run();

  UdpSocket sock_;
  std::atomic<bool> answer_{true};
  std::atomic<UdpSocket*> answerFrom_{nullptr};
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::string testEid_;     // guarded by mu_
  std::vector<Seen> seen_;  // guarded by mu_
  std::thread thread_;
};

}  // namespace tk::vtlp2p
