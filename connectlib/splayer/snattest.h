// Classifying the NAT in front of the phone before a UDP path to a device is punched: one test at a time,
// against the NAT test servers the login answers name, one result per network letter. Engine thread only.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connectlib/splayer/smsg.h"
#include "connectlib/splayer/snet.h"

namespace sp {

// NAT type flags: the low six bits are the type, the others as below.
enum : uint64_t {
  kNatOpen = 2,
  kNatNoAnswer = 3,
  kNatFullCone = 4,
  kNatAddressRestricted = 5,
  kNatPortRestricted = 6,
  kNatSymmetric = 7,
  kNatFirewall = 8,
  kNatTypeMask = 0x3F,
  kNatPortPreserved = 0x40,
  kNatHairpin = 0x80,
  kNatComputedPort = 0x100,
  kNatPortIncrement = 0x200,
};
constexpr int kNatStepShift = 56;

std::string nat_type_name(uint64_t flags);
bool nat_type_known(uint64_t flags);

// The probe a test sends: byte 0 is 1, byte 1 the test id, the rest 0x01.
constexpr size_t kNatProbeLen = 42;
enum NatTestId : uint8_t {
  kNatTestI = 1,
  kNatTestII = 2,
  kNatTestIII = 3,
  kNatTestI2 = 10,
  kNatTestHairpin = 11,
  kNatTestPortProbe = 20,  // 20 to 25
};

// A UDP socket the engine loop watches: what arrives goes to `onDatagram` with the socket it came on.
class SUdpHandler {
 public:
  virtual ~SUdpHandler() = default;
  virtual void onDatagram(int fd, const uint8_t* data, size_t len, const sockaddr_in& from) = 0;
};

class SNatTestWorker : public SUdpHandler {
 public:
  SNatTestWorker();
  ~SNatTestWorker() override;
  SNatTestWorker(const SNatTestWorker&) = delete;
  SNatTestWorker& operator=(const SNatTestWorker&) = delete;

  // Binds its sockets and sends the first pass; false when no port pair could be bound.
  bool start(const SAddr& server);
  // One 200 ms pass; the test ends on the pass that finds nothing left to wait for.
  void tick();
  void onDatagram(int fd, const uint8_t* data, size_t len, const sockaddr_in& from) override;

  bool running() const { return running_; }
  uint64_t result() const { return flags_; }
  const SAddr& mapped() const { return mapped_; }
  // The test server this test asked; the port-guessing connector asks it for the phone's address.
  const SAddr& server() const { return server_; }
  int localPort() const { return localPort_; }
  // The four sockets (0 when not open), for whoever plays the engine loop.
  const int* sockets() const { return socks_; }

  // Random source of the first port (2000 + value % 30000) and the "is this address ours" check; both
  // replaceable so a test can pin them.
  static std::function<uint32_t()>& randomSource();
  static std::function<bool(uint32_t ip)>& canBindLocally();

 private:
  struct Watch;
  void closeAll();
  void sendPass();
  void sendProbe(int fd, uint8_t id, uint32_t ip, uint16_t port);
  bool fromKnownServer(const sockaddr_in& from) const;
  void finish();

  uint64_t flags_ = 0;
  std::string serverText_;
  SAddr server_;
  uint32_t serverIp_ = 0;
  uint16_t serverPort_ = 0;
  SAddr mapped_;
  bool running_ = false;
  int localPort_ = 0;
  int socks_[4] = {0, 0, 0, 0};
  std::unique_ptr<Watch> watches_[4];
  int passes_ = 0;
  bool portPreserved_ = false, hairpinSeen_ = false, testI_ = false, behindNat_ = true;
  uint32_t testIIp_ = 0;
  uint16_t testIPort_ = 0;
  bool testI2_ = false, i2Same_ = false;
  uint32_t testI2Ip_ = 0;
  uint16_t testI2Port_ = 0;
  uint32_t changedIp_ = 0;
  uint16_t changedPort_ = 0;
  bool testII_ = false, testIII_ = false;
  bool probe_[6] = {};
  uint16_t probePort_[6] = {};
  uint32_t altIp_ = 0;
  uint16_t altPort_ = 0;
  bool hairpin_ = false;
};

struct SNatGroup {
  uint8_t net = 0;
  std::vector<SAddr> servers;
  size_t next = 0;
};

struct SNatResult {
  uint64_t flags = 0;
  SAddr mapped;
  uint8_t net = 0;
  SAddr server;  // the test server that answered
};

class SNatTestManager {
 public:
  static SNatTestManager& instance();

  void addServers(uint8_t net, const std::vector<SAddr>& servers);
  void kick();
  void tick();

  const SNatResult* resultFor(uint8_t net) const;
  const std::vector<SNatGroup>& waiting() const { return waiting_; }
  const std::vector<SNatGroup>& retired() const { return retired_; }
  const std::vector<SNatResult>& results() const { return results_; }
  SNatTestWorker* worker() const { return worker_.get(); }
  // Takes a result as a finished test would leave it (its network's group leaves the queue). Loopback
  // always looks like an open address, so tests of what a NAT result starts put one here.
  void injectResult(const SNatResult& r);
  // Forgets everything (the library's release, and tests).
  void reset();

 private:
  void startNext();

  std::unique_ptr<SNatTestWorker> worker_;
  std::vector<SNatGroup> waiting_;
  std::vector<SNatGroup> retired_;
  std::vector<SNatResult> results_;
};

}  // namespace sp
