// The port-guessing connector: where no LAN or relay address reaches a device, the phone and the device
// learn their external addresses from a NAT test server, exchange them through the device's existing
// connection ('~' route messages) and send pole datagrams at each other until both have seen the other's
// and agreed on an MTU; the winning UDP socket then carries a KCP conversation. Engine thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "connectlib/splayer/sconn.h"
#include "connectlib/splayer/smsg.h"

namespace sp {

// The route a connector's '~' messages take: an existing connection of a device.
struct RouteTarget {
  int connId = 0;
  std::string nbrno;
};

class SMsgRouteHandler {
 public:
  virtual ~SMsgRouteHandler() = default;
  // Sends a whole message on the target's connection: 0, or -1 when the device or connection is gone.
  virtual int route(const RouteTarget& target, const Bytes& message) = 0;
};

// The engine's router: finds the device by number and the connection by id.
class SMsgRouter : public SMsgRouteHandler {
 public:
  static SMsgRouter& instance();
  int route(const RouteTarget& target, const Bytes& message) override;
};

// The phone's NAT test result a connector works for.
struct SNatTestEntry {
  uint64_t nat = 0;  // NAT type value: low six bits the type, flag bits above, step in bits 56-63
  SAddr stun;        // the test server that answered; it also tells the phone its external address
  uint8_t net = 0;   // the phone's external network letter
};

// Datagram kinds on a port-guessing socket.
inline constexpr uint8_t kEipRequest = '2';
inline constexpr uint8_t kEipAnswer = '3';
inline constexpr uint8_t kPole = '<';
inline constexpr size_t kEipRequestLen = 6;
inline constexpr size_t kEipAnswerLen = 13;
inline constexpr size_t kPoleHeadLen = 43;
inline constexpr size_t kPolePidLen = 40;
inline constexpr int kMinPoleMtu = 700;

// 0 for an external-address answer (13 bytes, '3'), -1 for anything else: lets a KCP link drop late answers.
int is_not_kcping(const uint8_t* d, size_t n);
// How the peer's NAT changes ports: 1 keeps them (full and address-restricted cone), 3 counts them up or
// down by a step, 2 anything else.
int port_change_kind(uint64_t nat);
// The TTL of low-TTL poles: no per-address hop counts are kept.
int snet_hop_count(uint32_t ip);

class SRudpAConnector;

// One port-guessing process on its own UDP socket.
class SABasePort : public SReactorHandler {
 public:
  enum State : uint32_t { kWaitEip = 1, kWaitRoute = 2, kPoling = 3, kMtu = 4, kDone = 6 };

  SABasePort(SRudpAConnector* owner, const char* name);
  ~SABasePort() override;
  SABasePort(const SABasePort&) = delete;
  SABasePort& operator=(const SABasePort&) = delete;

  virtual void start() = 0;
  // The peer's route answer: its external address, NAT type value, port-change kind and handles.
  virtual void onRoute(const SAddr& peer, uint64_t peerNat, int peerKind, const std::vector<uint32_t>& handles);
  void onDatagram(const uint8_t* d, size_t n, uint32_t ip, uint16_t port);
  // One 200 ms tick; false when the process has ended and is to be destroyed.
  bool tick();

  uint32_t state() const { return state_; }
  const std::string& pid() const { return pid_; }
  const char* name() const { return name_; }
  uint32_t handle() const { return handle_; }
  int mtu() const { return mtu_; }
  int fd() const { return fd_; }
  const SAddr& peer() const { return peer_; }
  uint64_t peerNat() const { return peerNat_; }
  void leaveTtlMode() { ttlMode_ = false; }
  void finish() { setState(kDone); }

  void handleRead() override;
  void handleWrite() override {}
  void handleException() override {}

 protected:
  void setState(uint32_t s);
  bool openSocket();
  void sendEip(uint16_t port);
  void sendPole(uint8_t subtype);
  // Route type 0 with the phone's external address, type 2 after the peer's answer; false on failure.
  bool sendRoute0(const SAddr& external);
  bool sendRoute2();
  void takeRouteAnswer(const SAddr& peer, uint64_t peerNat, const std::vector<uint32_t>& handles);
  virtual void onEip(const uint8_t* d, size_t n, uint32_t ip, uint16_t port) = 0;
  SAddr eipAddress(const uint8_t* d) const;
  int cid() const;

  SRudpAConnector* owner_;
  const char* name_;
  uint32_t state_ = 0;
  uint32_t ticks_ = 0;
  int fd_ = -1;
  SAddr peer_;
  uint64_t peerNat_ = 0;
  uint64_t nat_;
  SAddr stun_;
  uint8_t net_;
  std::string pid_;
  bool ttlMode_ = false;
  uint32_t handle_ = 0;
  int mtu_ = -1;

 private:
  void onPole(const uint8_t* d, size_t n, uint32_t ip, uint16_t port);
  void succeed();
};

// For a phone behind a cone NAT: its external port is the one the test server saw.
class SAStableFixedPort : public SABasePort {
 public:
  explicit SAStableFixedPort(SRudpAConnector* owner, const char* name = "stable fport") : SABasePort(owner, name) {}
  void start() override;
  void onRoute(const SAddr& peer, uint64_t peerNat, int peerKind, const std::vector<uint32_t>& handles) override;

 protected:
  void onEip(const uint8_t* d, size_t n, uint32_t ip, uint16_t port) override;
};

// Ten of these run side by side for a port-restricted or symmetric NAT, each on its own mapping.
class SAFixedPort : public SAStableFixedPort {
 public:
  explicit SAFixedPort(SRudpAConnector* owner) : SAStableFixedPort(owner, "fport") {}

 protected:
  void onEip(const uint8_t* d, size_t n, uint32_t ip, uint16_t port) override;
};

// For a phone whose NAT counts ports up or down by a step: the next port is guessed from two answers.
class SAIncDecPort : public SABasePort {
 public:
  SAIncDecPort(SRudpAConnector* owner, uint16_t step) : SABasePort(owner, "IncDec port"), step_(step) {}
  void start() override;
  void onRoute(const SAddr& peer, uint64_t peerNat, int peerKind, const std::vector<uint32_t>& handles) override;
  uint16_t step() const { return step_; }

 protected:
  void onEip(const uint8_t* d, size_t n, uint32_t ip, uint16_t port) override;

 private:
  uint16_t step_;
  uint16_t lower_ = 0, upper_ = 0;
  bool haveLower_ = false, haveUpper_ = false;
  int peerKind_ = 0;
};

class SRudpAConnector : public SConnector {
 public:
  // `kind` 1 is KCP, the only kind built.
  SRudpAConnector(const SNatTestEntry& nat, SNetHandler* owner, SMsgRouteHandler* router, RouteTarget target,
                  uint16_t kind = 1);
  ~SRudpAConnector() override;

  void connect(int sndBuf, int rcvBuf) override;
  void cancel() override;
  void checkTimeout(uint64_t now) override;
  int route(uint8_t type, const uint8_t* data, uint32_t n) override;

  const SNatTestEntry& nat() const { return nat_; }
  uint16_t kind() const { return kind_; }
  size_t processCount() const { return ports_.size(); }
  std::vector<SABasePort*> processes() const { return {ports_.begin(), ports_.end()}; }

  // Called by a process: sends a '~' message; false when it could not be routed.
  bool sendRoute(uint8_t type, const Bytes& body, const char* name);
  // Called by the process whose poles agreed: ends every process and hands its socket over.
  void succeeded(SABasePort* winner);

 private:
  void report(SConnection* c);

  SNatTestEntry nat_;
  SMsgRouteHandler* router_;
  RouteTarget target_;
  uint16_t kind_;
  std::set<SABasePort*> ports_;
  bool emptyReported_ = false;
  bool done_ = false;
};

}  // namespace sp
