// Hole punching towards a device reached only through a relay: CKcpNatConnector learns the phone's external
// address, exchanges NAT data with the device over the relay link (29), then runs one of four processes
// chosen by the pair of NAT kinds (cone or symmetric on each side), which probe, and spray predicted ports
// towards a symmetric NAT, until the device's probe arrives and a CKcpConnection is made.
// Engine thread only; deleted through deferred calls.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "connectlib/hvplayer/tcp_transport.h"

class CKcpNatConnector;

// Ports to try towards a symmetric NAT from its two observed mappings `a` and `b`; `preserving` (flag 0x40
// of its NAT type) puts a and b themselves first. A: the phone's NAT is a cone; B: both are symmetric.
std::vector<uint16_t> nat_predict_a(uint16_t a, uint16_t b, bool preserving);
std::vector<uint16_t> nat_predict_b(uint16_t x, uint16_t y, bool preserving);

class NatConnectProcess {
 public:
  explicit NatConnectProcess(CKcpNatConnector* c) : connector(c) {}
  virtual ~NatConnectProcess() = default;
  virtual void start() = 0;
  virtual void onExternalAddress(uint32_t address, uint16_t port, uint32_t srcAddress, uint16_t srcPort) = 0;
  // 1 consumed, 0 not this process's (the datagram goes on to the KCP routing).
  virtual int onPeerProbe(uint32_t conv, uint32_t address, uint16_t port) = 0;
  // 1 keep, 0 finished.
  virtual int check(uint64_t now) = 0;

  CKcpNatConnector* connector;
  uint8_t state = 0;
  uint8_t tries = 0;
  uint64_t stepMs = 0;
};

class CKcpNatConnector : public CConnector {
 public:
  struct Fetch {
    uint8_t state = 1;
    uint8_t tries = 1;
    uint64_t stepMs = 0;
  };
  struct Wait {
    uint8_t state = 1;
    uint8_t tries = 0;
    uint64_t stepMs = 0;
    uint32_t address = 0;
    uint16_t port = 0;
  };
  struct EarlyProbe {
    uint32_t conv, address;
    uint16_t port;
  };

  // `nbrno` of 20 characters or more does not fit the number field: Connect then refuses to start.
  CKcpNatConnector(uint32_t natType, const std::string& nbrno, uint32_t deviceLinkId);
  ~CKcpNatConnector() override;

  // Starts the fetch (cone phone) or the wait (symmetric phone) and registers with the player; -1 (nothing
  // started, the caller deletes the connector) for an unusable device number.
  int Connect(const std::string& host, uint16_t port, const std::set<std::string>& options, CNetCb* owner) override;
  void onExternalAddress(uint32_t address, uint16_t port, uint32_t srcAddress, uint16_t srcPort);
  void onPeerAddress(uint32_t natType, uint32_t address, uint16_t port1, uint16_t port2, uint32_t conv);
  int onPeerProbe(uint32_t conv, uint32_t address, uint16_t port);
  int check(uint64_t now);

  const std::string& session() const { return sessionId_; }
  const char* number() const { return nbrno; }
  int cid() const { return static_cast<int>(id); }

  // Used by the processes.
  // Ends the connector from a process: its check then returns 0.
  int endFromProcess();
  // Sends form 2 (the two mappings) on the relay link; false when it could not.
  bool sendMappings(uint32_t address, uint16_t port1, uint16_t port2);
  // Makes the link from an accepted probe and hands it to the device; `socket` -1 for the shared socket.
  int makeConnection(uint32_t probeConv, uint32_t address, uint16_t port, int socket);
  void sendRequest(int fd, uint16_t port);

  uint32_t deviceLinkId = 0;
  char nbrno[20] = {0};
  uint32_t myNatType = 0;
  uint32_t myAddress = 0;
  uint32_t peerNatType = 0;
  char peerHost[46] = {0};
  uint16_t peerPort1 = 0;
  uint16_t peerPort2 = 0;
  uint32_t conv = 0;
  std::unique_ptr<Fetch> fetch;
  std::unique_ptr<Wait> wait;
  std::unique_ptr<NatConnectProcess> process;
  std::vector<EarlyProbe> earlyProbes;
  uint8_t ending = 0;

 private:
  void startWait(uint32_t address, uint16_t port);
  int finish();
  static void deleteEvent(uint32_t id, void* a, void* b);

  std::string sessionId_;
  bool numberFits_ = false;
};
