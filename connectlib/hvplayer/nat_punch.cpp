/*
 * Punches a hole to a device through both NATs by taking a connector through three phases, held
 * one at a time: fetch, wait and process. Fetch asks a server for the phone's own mapping, wait
 * sends it over the relay link and stays until the device's NAT data arrives, and that data picks
 * the process. Repeated calls of check drive the resends and time-outs; its 0 means the connector
 * has queued its own deletion. A process succeeds when a probe with the agreed conversation
 * arrives and makeConnection turns it into a link, and otherwise runs out of rounds.
 */
#include "connectlib/hvplayer/nat_punch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "connectlib/hv_buf.h"
#include "connectlib/hv_log.h"
#include "connectlib/hvplayer/hv_device.h"
#include "connectlib/hvplayer/hv_msg.h"
#include "connectlib/hvplayer/hv_player.h"
#include "connectlib/hvplayer/kcp_connection.h"
#include "connectlib/hvplayer/net_engine.h"
#include "connectlib/hvplayer/router_nat_test.h"

// ---- port prediction ----

namespace {

constexpr int kRandomPorts = 439;

// Draws 439 ports from 1024 to 65534 with replacement, so the same port can be in the list twice.
void randomPorts(std::vector<uint16_t>& out) {
  for (int i = 0; i < kRandomPorts; ++i) out.push_back(static_cast<uint16_t>(rand() % 64511 + 1024));
}

// Both ends are included and an empty list results when from is above to. The counter is an int
// because a 16-bit one would wrap after 65535 and never pass it.
void range(std::vector<uint16_t>& out, int from, int to) {
  for (int p = from; p <= to; ++p) out.push_back(static_cast<uint16_t>(p));
}

std::vector<uint16_t> prefix(uint16_t a, uint16_t b, bool preserving) {
  return preserving ? std::vector<uint16_t>{a, b} : std::vector<uint16_t>{};
}

// The mask drops the 0x40 flag before the kind is compared: 0x45 counts as 5, a cone. Kind 7 is
// the one treated as symmetric further down.
bool isCone(uint32_t natType) {
  uint32_t low = natType & 0x3f;
  return low == 4 || low == 5 || low == 6;
}

}  // namespace

// Lists the ports strictly between the two mappings, whichever is higher: 5000 and 5004 give 5001,
// 5002, 5003. The range is taken to run from 1024 to 65535 and to wrap, so 65530 and 1030 give
// 65531 to 65535, then 1024 to 1029. Mappings further apart show no usable step and random ports
// are listed instead.
std::vector<uint16_t> nat_predict_a(uint16_t a, uint16_t b, bool preserving) {
  std::vector<uint16_t> out;
  if (b >= a && b - a <= 20) {
    // Equal or neighbouring mappings have nothing between them, so the mappings themselves are
    // returned, whatever the preserving flag says.
    if (a == b) return {a};
    if (b == a + 1) return {a, b};
    out = prefix(a, b, preserving);
    range(out, a + 1, b - 1);
  } else if (a >= 65516 && b <= 1043) {
    out = prefix(a, b, preserving);
    range(out, a + 1, 65535);
    range(out, 1024, b - 1);
  } else if (a >= b && a - b <= 20) {
    if (a == b + 1) return {a, b};
    out = prefix(a, b, preserving);
    range(out, b + 1, a - 1);
  } else if (b >= 65516 && a <= 1043) {
    out = prefix(a, b, preserving);
    range(out, b + 1, 65535);
    range(out, 1024, a - 1);
  } else {
    out = prefix(a, b, preserving);
    randomPorts(out);
  }
  return out;
}

// Continues past the second mapping in the direction the NAT moved, instead of filling the gap as
// nat_predict_a does: 5000 then 5004 lists 5005 to 5024, and 5004 then 5000 lists 4999 down to
// 4980. Equal mappings count as moving up.
std::vector<uint16_t> nat_predict_b(uint16_t x, uint16_t y, bool preserving) {
  std::vector<uint16_t> out = prefix(x, y, preserving);
  if (y >= x && y - x <= 20) {
    int p = y + 1;
    for (int i = 0; i < 20; ++i, ++p) {
      // Past the top the list goes on at 1024: with y at 65534 it holds 65535 and then 1024 to
      // 1042, twenty ports in all.
      if (p > 65535) p = 1024;
      out.push_back(static_cast<uint16_t>(p));
    }
  } else if (y <= 1043 && x >= 65516) {
    // The step from x to y already crossed the top, so the next twenty ports end at 1063 at the
    // latest and need no wrap.
    range(out, y + 1, y + 20);
  } else if (x >= y && x - y <= 20) {
    if (x == y + 1) return {x, y};
    int p = y - 1;
    for (int i = 0; i < 20; ++i, --p) {
      // The downward walk wraps the other way: with y at 1026 it gives 1025, 1024, 65535, 65534
      // and so on.
      if (p < 1024) p = 65535;
      out.push_back(static_cast<uint16_t>(p));
    }
  } else if (x > 1043 || y < 65516) {
    randomPorts(out);
  }
  return out;
}

// ---- processes ----

namespace {

// Probe checks shared by the processes: the conversation must be the device's; the source address (and,
// towards a cone device, the port) is followed when it changed.
bool probeConvMatches(CKcpNatConnector* k, uint32_t cv) {
  // A false result makes the process answer 0, so the datagram is offered to the KCP routing
  // instead of being swallowed.
  if (cv != k->conv) {
    hv_log(HV_LOG_WARN, "connect=%d, recv peer pole cb, but ikcp conv no-consist", k->cid());
    return false;
  }
  return true;
}

// Compares addresses in text form and overwrites the stored one when they differ. The buffer
// behind stored must have 46 bytes, the size written below. The port arguments only shape the log
// line; followPort is what updates the port.
void followAddress(CKcpNatConnector* k, char* stored, uint32_t address, uint16_t port, bool withStoredPort) {
  char src[46];
  hv_ip_to_cstr(address, src);
  if (strcmp(src, stored) == 0) return;
  if (withStoredPort)
    hv_log(HV_LOG_TRACE, "connect=%d, recv peer pole cb, but ip no-consist, %s:%d, %s:%d", k->cid(), stored,
           k->peerPort1, src, port);
  else
    hv_log(HV_LOG_TRACE, "connect=%d, recv peer pole cb, but ip no-consist, %s, %s:%d", k->cid(), stored, src, port);
  snprintf(stored, 46, "%s", src);
}

// A probing state's paced rounds: 1 while the gap has not passed, 0 after the last round (logged), 2 when
// a new round begins (tries raised, step time now).
int nextRound(NatConnectProcess* p, uint64_t now, uint64_t gapMs, int maxTries) {
  // The subtraction is unsigned, so now must not be earlier than stepMs, or the gap would look
  // huge and a round would begin at once.
  if (now - p->stepMs < gapMs) return 1;
  // The start methods set tries to 1, which counts the first sending as a round. With a gap of
  // 1000 and 6 tries, rounds 2 to 6 begin after about 1 to 5 seconds and the time-out comes after
  // about 6.
  if (p->tries >= maxTries) {
    hv_log(HV_LOG_WARN, "connect=%d, pole timeout when pole", p->connector->cid());
    return 0;
  }
  p->tries += 1;
  p->stepMs = now;
  return 2;
}

// Probes sent later go to peerPort1, so a port that changed on the way has to be taken over here
// to be reached.
void followPort(CKcpNatConnector* k, uint16_t port) {
  if (port == k->peerPort1) return;
  hv_log(HV_LOG_TRACE, "connect=%d, recv peer pole cb, but port no-consist, %d, %d", k->cid(), k->peerPort1, port);
  k->peerPort1 = port;
}

// Both sides are cones, so one known address and port is enough and the shared socket is used.
// State 1 is probing; state 2 means the link was made, and the next check then ends the process.
class CloneCloneProcess : public NatConnectProcess {
 public:
  using NatConnectProcess::NatConnectProcess;
  ~CloneCloneProcess() override { hv_log(HV_LOG_INFO, "connect=%d, destroy process, clone, clone", connector->cid()); }
  void start() override {
    state = 1;
    tries = 1;
    stepMs = ne_now_ms();
    probe();
  }
  // This process asks for no mapping. An answer here can only belong to a request repeated in the
  // fetch phase.
  void onExternalAddress(uint32_t, uint16_t, uint32_t, uint16_t) override {
    hv_log(HV_LOG_WARN, "connect=%d, ccprocess, fetch eaddr, why?", connector->cid());
  }
  int onPeerProbe(uint32_t cv, uint32_t address, uint16_t port) override {
    if (!probeConvMatches(connector, cv)) return 0;
    // The address is followed before the link is made because makeConnection sends its answering
    // probe to peerHost.
    followAddress(connector, connector->peerHost, address, port, false);
    followPort(connector, port);
    if (state != 1) return 0;
    hv_log(HV_LOG_TRACE, "connect=%d, recv peer pole cb when pole state, peer=%s:%d", connector->cid(),
           connector->peerHost, connector->peerPort1);
    // The state changes first, so a repeated probe returns 0 above and cannot make a second link.
    state = 2;
    return connector->makeConnection(cv, address, port, -1);
  }
  int check(uint64_t now) override {
    int r = state == 1 ? nextRound(this, now, 1000, 6) : 0;
    if (r == 0) return connector->endFromProcess();
    // Rounds 2 and 4 send again and the others only wait, so with the one from start three probes
    // go out at most.
    if (r == 2 && (tries == 2 || tries == 4)) {
      hv_log(HV_LOG_INFO, "connect=%d, pole check when pole, peer=%s:%d", connector->cid(), connector->peerHost,
             connector->peerPort1);
      probe();
    }
    return 1;
  }

 private:
  void probe() {
    ne_send_punch_probe(connector->session().c_str(), connector->nbrno, connector->peerHost, connector->peerPort1,
                        connector->conv);
  }
};

// The device's port cannot be known in advance, so this side only sprays the predicted ports to
// open its own NAT towards them. It sends no punch probe until the device's probe has come through
// and shown its port.
class CloneSymmetricProcess : public NatConnectProcess {
 public:
  CloneSymmetricProcess(CKcpNatConnector* c, uint32_t myAddress) : NatConnectProcess(c), myAddress_(myAddress) {}
  ~CloneSymmetricProcess() override {
    hv_log(HV_LOG_INFO, "connect=%d, destroy process, clone, sym", connector->cid());
  }
  void start() override {
    state = 1;
    tries = 1;
    stepMs = ne_now_ms();
    ports = nat_predict_a(connector->peerPort1, connector->peerPort2, (connector->peerNatType & 0x40) != 0);
    spray();
  }
  void onExternalAddress(uint32_t, uint16_t, uint32_t, uint16_t) override {
    hv_log(HV_LOG_WARN, "connect=%d, csprocess, fetch eaddr, why?", connector->cid());
  }
  int onPeerProbe(uint32_t cv, uint32_t address, uint16_t port) override {
    if (!probeConvMatches(connector, cv)) return 0;
    followAddress(connector, connector->peerHost, address, port, false);
    // The port is not stored in peerPort1: the link takes it straight from the probe that got
    // through.
    if (state != 1) return 0;
    hv_log(HV_LOG_TRACE, "connect=%d, recv peer pole cb when pole state", connector->cid());
    state = 2;
    return connector->makeConnection(cv, address, port, -1);
  }
  int check(uint64_t now) override {
    // Four rounds of 2 seconds: the spray goes out at the start and once more after about 2
    // seconds, and the process ends after about 8.
    int r = state == 1 ? nextRound(this, now, 2000, 4) : 0;
    if (r == 0) return connector->endFromProcess();
    if (r == 2 && tries == 2) {
      hv_log(HV_LOG_INFO, "connect=%d, pole check when pole, peer=%s:%d", connector->cid(), connector->peerHost,
             connector->peerPort1);
      spray();
    }
    return 1;
  }
  // Kept between the two sprays, so the second one hits the same ports, random ones included.
  std::vector<uint16_t> ports;

 private:
  void spray() {
    ne_send_ttl_spray(connector->peerHost, ports.data(), static_cast<int>(ports.size()),
                      static_cast<int>(hvcore_player()->natTtlOf(myAddress_)));
  }
  uint32_t myAddress_;
};

// The two symmetric processes share the own socket and the two mappings fetched from P and P + 1.
class SymmetricBase : public NatConnectProcess {
 public:
  using NatConnectProcess::NatConnectProcess;
  // Closes the socket only while the process still owns it; after takeSocket it is -1.
  ~SymmetricBase() override {
    if (socket > 0) ne_close_nat_socket(socket);
  }
  // Collects the answers to the two requests, in whichever order they come, and sends the pair to
  // the device once both are there. Only state 1 accepts them; state 3 makes the next check end
  // the process.
  void onExternalAddress(uint32_t address, uint16_t port, uint32_t, uint16_t srcPort) override {
    if (state != 1) {
      hv_log(HV_LOG_WARN, "connect=%d, fetch external addr cb, pole state failed, %d", connector->cid(), state);
      return;
    }
    if (nat_same_router(address, connector->myNatType, connector->peerHost, connector->peerNatType) == -1) {
      hv_log(HV_LOG_WARN, "connect=%d, cchp", connector->cid());
      state = 3;
      return;
    }
    // The port the answer came from tells which request it belongs to. The cast below matches the
    // one used when sending, so a server port of 65535 pairs with 0 on both sides.
    if (srcPort == connector->port) {
      first = {address, port};
      // Port 0 marks a mapping that has not arrived. A repeated answer just overwrites its own
      // entry.
      if (second.port == 0) return;
    } else if (srcPort == static_cast<uint16_t>(connector->port + 1)) {
      second = {address, port};
      if (first.port == 0) return;
    } else {
      return;
    }
    // The ports are only comparable when both mappings lie on one external address, so differing
    // addresses end the attempt.
    if (first.address != second.address) {
      std::string a = hv_ip_to_string(first.address), b = hv_ip_to_string(second.address);
      hv_log(HV_LOG_WARN, "fetch external addr cb 2, ip no-consist, %s:%d, %s:%d", a.c_str(), first.port, b.c_str(),
             second.port);
      state = 3;
      return;
    }
    state = 2;
    if (!connector->sendMappings(first.address, first.port, second.port)) {
      state = 3;
      return;
    }
    logSuccess();
    // Rounds and time start anew here, so the fetch does not eat into the time for probing.
    tries = 1;
    stepMs = ne_now_ms();
  }
  // State 1: both requests again every 800 ms, four rounds at most.
  int checkFetch(uint64_t now) {
    if (now - stepMs < 800) return 1;
    // Counted from the requests sent by start, the repeats go out after about 0.8, 1.6 and 2.4
    // seconds and the end comes after about 3.2.
    if (tries >= 4) {
      hv_log(HV_LOG_WARN, "connect=%d, pole timeout when fetch", connector->cid());
      return connector->endFromProcess();
    }
    requests();
    tries += 1;
    stepMs = now;
    return 1;
  }
  // One socket towards two ports of the same server: a symmetric NAT gives each destination its
  // own mapping, and the difference between the two shows its step.
  void requests() {
    connector->sendRequest(socket, connector->port);
    connector->sendRequest(socket, static_cast<uint16_t>(connector->port + 1));
  }
  // Hands the socket over: the caller must pass it on or close it, and the destructor no longer
  // touches it.
  int takeSocket() {
    int s = socket;
    socket = -1;
    return s;
  }
  virtual void logSuccess() = 0;

  struct Mapping {
    uint32_t address = 0;
    uint16_t port = 0;
  };
  Mapping first, second;
  int socket = -1;
};

class SymmetricCloneProcess : public SymmetricBase {
 public:
  using SymmetricBase::SymmetricBase;
  ~SymmetricCloneProcess() override {
    hv_log(HV_LOG_INFO, "connect=%d, destroy process, sym, clone", connector->cid());
  }
  void start() override {
    socket = ne_open_nat_socket();
    // start cannot report a failure, so state 3 lets the next check end the connector.
    if (socket < 0) {
      state = 3;
      hv_log(HV_LOG_WARN, "connect, create nat kcp sock failed, errno=%d", errno);
      return;
    }
    state = 1;
    tries = 1;
    stepMs = ne_now_ms();
    // The order matters: the probe to the device goes out between the two requests, on the same
    // socket. A NAT that hands out ports in sequence then maps it between the two reported ports,
    // which is the gap nat_predict_a lists.
    connector->sendRequest(socket, connector->port);
    probe();
    connector->sendRequest(socket, static_cast<uint16_t>(connector->port + 1));
  }
  void logSuccess() override {
    std::string a = hv_ip_to_string(first.address), b = hv_ip_to_string(second.address);
    hv_log(HV_LOG_INFO, "connect=%d, success fetch external addr, first=%s:%d, second=%s:%d", connector->cid(),
           a.c_str(), first.port, b.c_str(), second.port);
  }
  int onPeerProbe(uint32_t cv, uint32_t address, uint16_t port) override {
    if (!probeConvMatches(connector, cv)) return 0;
    followAddress(connector, connector->peerHost, address, port, true);
    followPort(connector, port);
    // A probe that comes before the own mappings were sent makes no link, but the address and port
    // taken over above stay and aim the later probes.
    if (state != 2) return 0;
    hv_log(HV_LOG_TRACE, "connect=%d, recv peer pole cb when pole state", connector->cid());
    state = 3;
    return connector->makeConnection(cv, address, port, takeSocket());
  }
  int check(uint64_t now) override {
    if (state == 1) return checkFetch(now);
    int r = state == 2 ? nextRound(this, now, 1000, 6) : 0;
    if (r == 0) return connector->endFromProcess();
    if (r == 2 && (tries == 2 || tries == 4)) probe();
    return 1;
  }

 private:
  // Sends from the process's own socket, since the NAT would give a probe from another socket a
  // mapping unrelated to the two reported ones.
  void probe() {
    hv_log(HV_LOG_INFO, "connect=%d, udp pole to=%s:%d", connector->cid(), connector->peerHost, connector->peerPort1);
    ne_send_punch_probe(connector->session().c_str(), connector->nbrno, connector->peerHost, connector->peerPort1,
                        connector->conv, socket);
  }
};

// Neither port is known, so both directions are guessed: a spray opens the own NAT at the start,
// and after the mappings have been exchanged each check sends real probes to a part of the
// predicted ports.
class SymmetricSymmetricProcess : public SymmetricBase {
 public:
  explicit SymmetricSymmetricProcess(CKcpNatConnector* c) : SymmetricBase(c) {
    hv_log(HV_LOG_INFO, "connect=%d, create process, sym, sym", c->cid());
  }
  ~SymmetricSymmetricProcess() override {
    hv_log(HV_LOG_INFO, "connect=%d, destroy process, sym, sym", connector->cid());
  }
  void start() override {
    socket = ne_open_nat_socket();
    // State stays 0 here, which check treats as finished.
    if (socket < 0) {
      hv_log(HV_LOG_WARN, "connect, create nat kcp sock failed, errno=%d", errno);
      return;
    }
    // The requests go before the spray, so on a NAT that counts upwards the ports opened by the
    // spray follow the two reported ones.
    requests();
    ports = nat_predict_b(connector->peerPort1, connector->peerPort2, (connector->peerNatType & 0x40) != 0);
    // Splits the list into interleaved slices, one per check. 439 ports give 7 * 2 + 1 = 15 slices
    // of 29 or 30 probes; 20 ports give a step of 1, so each check probes them all.
    step = static_cast<uint32_t>(ports.size() / 60) * 2 + 1;
    offset = 0;
    ne_send_ttl_spray(connector->peerHost, ports.data(), static_cast<int>(ports.size()),
                      static_cast<int>(hvcore_player()->maxNatTtl()), socket);
    state = 1;
    tries = 1;
    stepMs = ne_now_ms();
  }
  void logSuccess() override { hv_log(HV_LOG_TRACE, "connect=%d, success fetch external addr", connector->cid()); }
  int onPeerProbe(uint32_t cv, uint32_t address, uint16_t port) override {
    if (!probeConvMatches(connector, cv)) return 0;
    followAddress(connector, lastSource, address, port, false);
    // State 1 is accepted as well: the spray may let the device's probe in before the own mappings
    // are known.
    if (state != 1 && state != 2) return 0;
    hv_log(HV_LOG_TRACE, "connect=%d, recv peer pole cb when pole state", connector->cid());
    state = 3;
    return connector->makeConnection(cv, address, port, takeSocket());
  }
  int check(uint64_t now) override {
    if (state == 1) return checkFetch(now);
    if (state != 2) return connector->endFromProcess();
    // The time runs from the sending of the mappings, when stepMs was last set.
    if (now - stepMs >= 13000) {
      hv_log(HV_LOG_WARN, "connect=%d, pole timeout when pole", connector->cid());
      return connector->endFromProcess();
    }
    for (size_t i = offset; i < ports.size(); i += step)
      ne_send_punch_probe(connector->session().c_str(), connector->nbrno, connector->peerHost, ports[i],
                          connector->conv, socket);
    // The offset runs from 0 to step - 1 and starts over, so after step checks every port has been
    // probed once.
    offset = offset + 1 >= step ? 0 : offset + 1;
    return 1;
  }

  std::vector<uint16_t> ports;
  uint32_t offset = 0;
  uint32_t step = 0;
  // Holds the last probe source apart from peerHost, so the probes keep going to the address the
  // device reported.
  char lastSource[46] = {0};
};

}  // namespace

// ---- connector ----

CKcpNatConnector::CKcpNatConnector(uint32_t natType, const std::string& number, uint32_t linkId)
    : CConnector(2), deviceLinkId(linkId), myNatType(natType), sessionId_(hv_make_uuid()) {
  // The number field keeps its terminator: a longer number is never copied in.
  numberFits_ = !number.empty() && number.size() < sizeof nbrno;
  if (numberFits_) memcpy(nbrno, number.data(), number.size());
  hv_log(HV_LOG_TRACE, "connect=%d, create kcp nat connector", cid());
}

CKcpNatConnector::~CKcpNatConnector() {
  // The process goes while the connector is still whole, because its destructor logs the
  // connector's id and may close its socket.
  fetch.reset();
  wait.reset();
  process.reset();
  hv_log(HV_LOG_TRACE, "connect=%d, kcp nat connector destructor", cid());
}

void CKcpNatConnector::sendRequest(int fd, uint16_t p) {
  ne_send_addr_request(sessionId_.c_str(), host.c_str(), p, fd);
}

int CKcpNatConnector::Connect(const std::string& h, uint16_t p, const std::set<std::string>& opts, CNetCb* o) {
  host = h;
  port = p;
  options = opts;
  owner = o;
  if (!numberFits_) {
    hv_log(HV_LOG_WARN, "connect=%d, kcp nat connector, device number does not fit, not started", cid());
    return -1;
  }
  startTime = ne_now_ms();
  // A cone keeps one mapping for all destinations, so it is worth learning first. A symmetric
  // phone has none to offer yet, sends zeros and fetches its mappings later inside the process.
  if (isCone(myNatType)) {
    hv_log(HV_LOG_TRACE, "connect=%d, fetch external addr, ip=%s, port=%d", cid(), h.c_str(), p);
    fetch = std::make_unique<Fetch>();
    fetch->stepMs = ne_now_ms();
    sendRequest(-1, p);
  } else {
    hv_log(HV_LOG_TRACE, "connect=%d, wait peer eaddr, ip=%s, port=%d", cid(), h.c_str(), p);
    startWait(0, 0);
  }
  // Answers are read in a later pass of the engine loop, so registering after the first request
  // loses none.
  hvcore_player()->addNatConnector(this);
  return 0;
}

// Tells the device the phone's NAT type and mapping, once. A failure only marks the wait with
// state 2, and the next check ends the connector; nothing is deleted under the caller.
void CKcpNatConnector::startWait(uint32_t address, uint16_t p) {
  wait = std::make_unique<Wait>();
  wait->address = address;
  wait->port = p;
  hv_np2p m;
  m.form = 0;
  m.natType = myNatType;
  m.ip = address;
  m.port1 = p;
  m.nbrno = nbrno;
  m.session = sessionId_;
  hvbytes out;
  if (hvmsg_pack_np2p(m, &out) != 0) {
    hv_log(HV_LOG_WARN, "pack notify np2p kcp1 failed");
    wait->state = 2;
    return;
  }
  CConnectionData* cd = hvcore_player()->findConnectionData(deviceLinkId);
  if (cd == nullptr) {
    hv_log(HV_LOG_WARN, "connect=%d, connect=%d has no-exit", cid(), static_cast<int>(deviceLinkId));
    wait->state = 2;
    return;
  }
  cd->queueControl(std::move(out));
  hv_log(HV_LOG_TRACE, "connect=%d, np2p kcp1", cid());
  wait->tries = 1;
  wait->stepMs = ne_now_ms();
}

// Runs only from a process, so conv is already the value the device gave in onPeerAddress. The
// link is looked up by id each time because it may have gone meanwhile.
bool CKcpNatConnector::sendMappings(uint32_t address, uint16_t port1, uint16_t port2) {
  hv_np2p m;
  m.form = 2;
  m.natType = myNatType;
  m.ip = address;
  m.port1 = port1;
  m.port2 = port2;
  m.conv = conv;
  m.nbrno = nbrno;
  m.session = sessionId_;
  hvbytes out;
  if (hvmsg_pack_np2p(m, &out) != 0) {
    hv_log(HV_LOG_WARN, "pack notify np2p kcp2 failed");
    return false;
  }
  CConnectionData* cd = hvcore_player()->findConnectionData(deviceLinkId);
  if (cd == nullptr) {
    hv_log(HV_LOG_WARN, "connect=%d, connect=%d has no-exit", cid(), static_cast<int>(deviceLinkId));
    return false;
  }
  cd->queueControl(std::move(out));
  return true;
}

void CKcpNatConnector::onExternalAddress(uint32_t address, uint16_t p, uint32_t srcAddress, uint16_t srcPort) {
  if (fetch) {
    if (address != 0 && p != 0) {
      myAddress = address;
      // fetch has to go before the wait begins, since check and this method look at it first.
      fetch.reset();
      hv_log(HV_LOG_INFO, "connect=%d, fetch_external_addr_cb success, %s:%d, start to wait peer eaddr", cid(),
             hv_ip_to_string(address).c_str(), p);
      startWait(address, p);
    } else {
      hv_log(HV_LOG_WARN, "connect=%d, fetch external addr, eip=%u, eport=%d", cid(), address, p);
      // Ended at the next check: the player still holds the connector until then.
      fetch->state = 2;
    }
    return;
  }
  if (wait) {
    hv_log(HV_LOG_INFO, "connect=%d, fetch_external_addr_cb, but it is waiting peer external addr", cid());
    return;
  }
  if (process) process->onExternalAddress(address, p, srcAddress, srcPort);
}

void CKcpNatConnector::onPeerAddress(uint32_t natType, uint32_t address, uint16_t port1, uint16_t port2, uint32_t cv) {
  if (!wait) {
    hv_log(HV_LOG_WARN, "connect=%d, peer external addr cb, why?", cid());
    return;
  }
  // Accepts kinds 4 to 7 with or without the 0x40 flag: 0x47 & 0x3c is 4, while 8 gives 8 and is
  // refused.
  if ((natType & 0x3c) != 4) {
    hv_log(HV_LOG_WARN, "connect=%d, unknown peer nat type, %u", cid(), natType);
    wait->state = 2;  // ended at the next check
    return;
  }
  // All peer fields are set before the process starts, because its start already sends to them and
  // predicts from them.
  peerNatType = natType;
  hv_ip_to_cstr(address, peerHost);
  peerPort1 = port1;
  peerPort2 = port2;
  conv = cv;
  hv_log(HV_LOG_INFO, "connect=%d, peer external addr cb, nat_type=%u, ip=%s, %d-%d, %u", cid(), natType, peerHost,
         port1, port2, cv);
  wait.reset();
  bool phoneSym = (myNatType & 0x3f) == 7, deviceSym = (natType & 0x3f) == 7;
  if (phoneSym && !deviceSym) {
    hv_log(HV_LOG_INFO, "connect=%d, create process, sym, clone", cid());
    process = std::make_unique<SymmetricCloneProcess>(this);
  } else if (phoneSym) {
    process = std::make_unique<SymmetricSymmetricProcess>(this);
  } else if (!deviceSym) {
    hv_log(HV_LOG_INFO, "connect=%d, create process, clone, clone", cid());
    process = std::make_unique<CloneCloneProcess>(this);
  } else {
    hv_log(HV_LOG_INFO, "connect=%d, create process, clone, sym", cid());
    process = std::make_unique<CloneSymmetricProcess>(this, myAddress);
  }
  process->start();
  // Probes that overtook the device's address are replayed in order of arrival. They could not be
  // judged sooner, since conv was not known until now.
  std::vector<EarlyProbe> early;
  early.swap(earlyProbes);
  for (const EarlyProbe& e : early)
    if (process) process->onPeerProbe(e.conv, e.address, e.port);
}

int CKcpNatConnector::onPeerProbe(uint32_t cv, uint32_t address, uint16_t p) {
  if (!process) {
    hv_log(HV_LOG_INFO, "connect=%d, recv peer pole first before peer external addr", cid());
    earlyProbes.push_back({cv, address, p});
    return 1;
  }
  return process->onPeerProbe(cv, address, p);
}

// Takes over the socket, if one is passed: it is closed when the device is no longer listed, and
// otherwise goes to the new connection. Returns 1 in both cases, as the probe is used up.
int CKcpNatConnector::makeConnection(uint32_t probeConv, uint32_t address, uint16_t p, int socket) {
  auto it = hvcore_player()->devices.find(nbrno);
  if (it == hvcore_player()->devices.end()) {
    hv_log(HV_LOG_WARN, "connect=%d, nbrno=%s no-exist", cid(), nbrno);
    if (socket > 0) ne_close_nat_socket(socket);
    return 1;
  }
  // Answers the device on the same socket. It has to come before conv is cleared below, as the
  // probe carries it.
  ne_send_punch_probe(sessionId_.c_str(), nbrno, peerHost, p, conv, socket);
  auto* c = new CKcpConnection(id, probeConv, address, p, socket);
  c->owner = it->second;
  c->created = ne_now_ms();
  it->second->onConnect(this, c);
  conv = 0;
  return 1;
}

// Deletes nothing, so the calling process may go on using its members. The 0 travels through its
// check to the connector's check, which then calls finish.
int CKcpNatConnector::endFromProcess() {
  hv_log(HV_LOG_TRACE, "connect=%d, pole check timeout, clear", cid());
  return 0;
}

int CKcpNatConnector::check(uint64_t now) {
  if (fetch) {
    if (fetch->state != 1) return finish();
    if (now - fetch->stepMs < 800) return 1;
    if (fetch->tries >= 4) {
      hv_log(HV_LOG_WARN, "connect=%d, pole timeout when fetch", cid());
      return finish();
    }
    sendRequest(-1, port);
    fetch->tries += 1;
    fetch->stepMs = now;
    return 1;
  }
  if (wait) {
    if (wait->state != 1) return finish();
    if (now - wait->stepMs < 1000) return 1;
    // Nothing is sent again in this phase; the tries only count seconds, and the wait ends after
    // about five.
    if (wait->tries >= 5) {
      hv_log(HV_LOG_WARN, "connect=%d, pole timeout when wait", static_cast<int>(deviceLinkId));
      return finish();
    }
    wait->tries += 1;
    wait->stepMs = now;
    return 1;
  }
  if (process && process->check(now) != 0) return 1;
  return finish();
}

int CKcpNatConnector::finish() {
  // Queues the deletion once, however often check is called afterwards. Deferring it keeps the
  // connector and its process valid until the calls now on the stack have returned.
  if (!ending) {
    ending = 1;
    ne_post_local(deleteEvent, 0, this, nullptr);
  }
  return 0;
}

void CKcpNatConnector::deleteEvent(uint32_t id, void* a, void*) {
  auto* c = static_cast<CKcpNatConnector*>(a);
  if (id != 0) {
    hv_log(HV_LOG_WARN, "connect=%d, unknown event type=%u", c->cid(), id);
    return;
  }
  hv_log(HV_LOG_TRACE, "connect=%d, kcp nat connector delete this", c->cid());
  delete c;
}
