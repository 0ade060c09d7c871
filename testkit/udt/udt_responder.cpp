#include "testkit/udt/udt_responder.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/base/crypto.h"
#include "qlmsdk/QLUDT/core.h"

namespace tk {

int32_t UdtResponder::Conn::id() const { return udt_->m_SocketID; }
int32_t UdtResponder::Conn::peerId() const { return udt_->m_PeerID; }
bool UdtResponder::Conn::broken() const { return udt_->m_bBroken; }
uint64_t UdtResponder::Conn::sendIntervalUs() const { return udt_->sendInterval() / CTimer::getCPUFrequency(); }

bool UdtResponder::Conn::sendMsg(const char* data, int len) {
  int off = 0;
  while (off < len) {
    int l = len - off;
    int r = udt_->sendmsg(data + off, l, false);
    if (r < 0) return false;
    off += r;
  }
  return true;
}

int UdtResponder::Conn::recvMsg(char* buf, int len, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    int l = len;
    int r = udt_->recvmsg(buf, l);
    if (r != 0) return r;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return 0;
    if (wakeFd_ >= 0) {
      // The transport counts on the descriptor each time a message becomes readable, so a message that came
      // between the read above and this wait still ends it.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
      pollfd pfd{wakeFd_, POLLIN, 0};
      if (poll(&pfd, 1, int(std::min<int64_t>(left + 1, 5))) > 0) {
        uint64_t n = 0;
        (void)!read(wakeFd_, &n, sizeof n);
      }
      continue;
    }
    std::unique_lock<std::mutex> lk(udt_->m_RecvDataLock);
    udt_->m_RecvDataCond.wait_for(lk, std::chrono::milliseconds(5));
  }
}

void UdtResponder::Conn::sendControl(int type, uint32_t addInfo, const std::vector<uint32_t>& words) {
  std::vector<uint32_t> payload = words;
  if (payload.empty()) payload.push_back(0);
  CPacket pkt;
  pkt.m_nHeader[0] = 0x80000000u | (uint32_t(type & 0x7FFF) << 16);
  pkt.m_nHeader[1] = addInfo;
  pkt.m_nHeader[2] = uint32_t(udt_->m_PeerID);
  pkt.setData(reinterpret_cast<char*>(payload.data()));
  pkt.setLength(int(payload.size() * 4));
  owner_->channel_->sendto(udt_->m_pPeerAddr, pkt);
}

UdtResponder::UdtResponder() : UdtResponder(Options{}) {}

UdtResponder::UdtResponder(const Options& o)
    : opt_(o), nextId_(int32_t(1000000 + (tv::randomU32() % 1000000))), cookieSecret_(tv::randomU32()) {
  channel_ = new CChannel(AF_INET, 1);
  channel_->setRcvBufSize(opt_.udpRcvBuf);
  channel_->setSndBufSize(opt_.udpSndBuf);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = opt_.bindAddr;
  a.sin_port = 0;
  channel_->open(reinterpret_cast<sockaddr*>(&a));
  sockaddr_in local{};
  channel_->getSockAddr(reinterpret_cast<sockaddr*>(&local));
  port_ = ntohs(local.sin_port);
  timer_ = new CTimer;
  sndQueue_ = new CSndQueue;
  sndQueue_->init(channel_, timer_);
  rcvQueue_ = new CRcvQueue;
  rcvQueue_->init(32, opt_.mss - 40, AF_INET, 1024, channel_, timer_);
  rcvQueue_->setListener(this);
}

UdtResponder::~UdtResponder() { stop(true); }

void UdtResponder::stop(bool polite) {
  {
    std::lock_guard<std::mutex> g(mu_);
    if (stopped_) return;
    stopped_ = true;
  }
  if (rcvQueue_) rcvQueue_->removeListener(this);
  for (auto& c : conns_) {
    if (polite) {
      c->udt_->close();
    } else {
      // Silent: mark closing so nothing more goes out, without the shutdown packet.
      c->udt_->m_bClosing = true;
      c->udt_->m_bConnected = false;
      sndQueue_->m_pSndUList->remove(c->udt_);
    }
  }
  // Released connections are closed already; they go with the others once the workers are joined.
  for (auto& c : released_) conns_.push_back(std::move(c));
  released_.clear();
  // Join both workers before anything is freed: they walk the connections (and the listener) until
  // they end. Then the connections go, whose receive buffers still hold units of the receive queue's
  // pool, and only then the queues, the timer they sleep on and the socket they use.
  if (sndQueue_) sndQueue_->stop();
  if (rcvQueue_) rcvQueue_->stop();
  for (auto& c : conns_) {
    // The workers are joined: nothing signals the descriptor any more.
    c->udt_->setRecvNotify(-1);
    delete c->udt_;
    c->udt_ = nullptr;
    if (c->wakeFd_ >= 0) close(c->wakeFd_);
    c->wakeFd_ = -1;
  }
  {
    std::lock_guard<std::mutex> g(mu_);
    conns_.clear();
    pending_.clear();
  }
  delete sndQueue_;
  sndQueue_ = nullptr;
  delete rcvQueue_;
  rcvQueue_ = nullptr;
  delete timer_;
  timer_ = nullptr;
  if (channel_) {
    channel_->close();
    delete channel_;
    channel_ = nullptr;
  }
}

void UdtResponder::goSilent() { stop(false); }

void UdtResponder::setAway(bool away) {
  std::lock_guard<std::mutex> g(mu_);
  if (stopped_) return;
  away_ = away;
  if (!away) return;
  // Each link ends as one whose peer vanished: marked broken, out of the send schedule, no shutdown sent. The links
  // released already are closed; their owner lets the others go as it sees them broken.
  for (auto& c : conns_) {
    c->udt_->m_bBroken = true;
    c->udt_->m_bConnected = false;
    sndQueue_->m_pSndUList->remove(c->udt_);
  }
}

sockaddr_in UdtResponder::address() const {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = opt_.bindAddr;
  a.sin_port = htons(uint16_t(port_));
  return a;
}

void UdtResponder::release(Conn* c) {
  if (!c) return;
  std::unique_ptr<Conn> owned;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (stopped_) return;  // the destructor frees every connection
    auto it = std::find_if(conns_.begin(), conns_.end(), [c](const auto& p) { return p.get() == c; });
    if (it == conns_.end()) return;
    owned = std::move(*it);
    conns_.erase(it);
    pending_.erase(std::remove(pending_.begin(), pending_.end(), c), pending_.end());
  }
  // No lock held: a close sends its shutdown through the send queue and may wait for the send worker.
  owned->udt_->close();
  {
    std::lock_guard<std::mutex> g(mu_);
    released_.push_back(std::move(owned));
  }
  reapReleased();
}

void UdtResponder::reapReleased() {
  std::vector<std::unique_ptr<Conn>> gone;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (stopped_) return;
    for (auto it = released_.begin(); it != released_.end();) {
      // The receive worker drops a closed connection from its list (and its id from the lookup) at its next timer
      // pass; until then it may still reach it.
      if (!(*it)->udt_->m_pRNode->m_bOnList) {
        gone.push_back(std::move(*it));
        it = released_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : gone) {
    // The send worker may still hold it in its schedule: it lets it go first.
    sndQueue_->forget(c->udt_);
    c->udt_->setRecvNotify(-1);
    delete c->udt_;
    c->udt_ = nullptr;
    if (c->wakeFd_ >= 0) close(c->wakeFd_);
    c->wakeFd_ = -1;
  }
}

int UdtResponder::liveCount() {
  reapReleased();
  std::lock_guard<std::mutex> g(mu_);
  return int(conns_.size() + released_.size());
}

UdtResponder::Conn* UdtResponder::accept(int timeoutMs) {
  reapReleased();
  std::unique_lock<std::mutex> lk(mu_);
  cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return !pending_.empty(); });
  if (pending_.empty()) return nullptr;
  Conn* c = pending_.front();
  pending_.pop_front();
  return c;
}

int UdtResponder::acceptedCount() {
  std::lock_guard<std::mutex> g(mu_);
  return int(conns_.size());
}

UdtResponder::Conn* UdtResponder::findConn(const sockaddr* addr, int32_t peerId) {
  for (auto& c : conns_) {
    if (c->udt_->m_PeerID == peerId && CIPAddress::ipcmp(addr, c->udt_->m_pPeerAddr, AF_INET)) return c.get();
  }
  return nullptr;
}

void UdtResponder::answer(const sockaddr* addr, CHandShake& hs, int32_t destId) {
  char buf[CHandShake::m_iContentSize];
  int size = CHandShake::m_iContentSize;
  hs.serialize(buf, size);
  CPacket pkt;
  pkt.pack(UDT_HANDSHAKE, nullptr, buf, size);
  pkt.m_iID = destId;
  channel_->sendto(addr, pkt);
}

int UdtResponder::listen(const sockaddr* addr, CPacket& packet) {
  if (packet.getFlag() != 1 || packet.getType() != UDT_HANDSHAKE || packet.getLength() < CHandShake::m_iContentSize)
    return -1;
  CHandShake req;
  req.deserialize(packet.data(), packet.getLength());

  const sockaddr_in* from = reinterpret_cast<const sockaddr_in*>(addr);
  uint32_t cookie = cookieSecret_ ^ from->sin_addr.s_addr ^ (uint32_t(from->sin_port) << 16) ^ 0x5bd1e995u;

  {
    std::lock_guard<std::mutex> g(mu_);
    if (away_) return -1;  // off the network: nothing is answered
  }
  if (req.m_iReqType == 1) {
    CHandShake ans = req;
    ans.m_iCookie = int32_t(cookie);
    ans.m_iRspVersion = opt_.version;
    ans.m_iRspVersion2 = opt_.version2;
    ans.m_uchRspFlag = opt_.flag;
    answer(addr, ans, req.m_iID);
    return 0;
  }
  if (req.m_iReqType != -1 || uint32_t(req.m_iCookie) != cookie) return -1;

  std::lock_guard<std::mutex> g(mu_);
  if (stopped_) return -1;
  Conn* c = findConn(addr, req.m_iID);
  int mss = req.m_iMSS < opt_.mss ? req.m_iMSS : opt_.mss;
  int fw = opt_.rcvBufPackets < opt_.flightWindow ? opt_.rcvBufPackets : opt_.flightWindow;

  if (!c) {
    auto conn = std::make_unique<Conn>();
    conn->owner_ = this;
    conn->requestBytes.assign(packet.data(), packet.data() + CHandShake::m_iContentSize);
    conn->requestChannel = req.m_iChannel;
    memcpy(conn->requestGroup, req.m_chGroup, 4);
    conn->requestNbr = req.m_iNbr;
    conn->requestVersion = req.m_iReqVersion;
    conn->requestVersion2 = req.m_iReqVersion2;
    conn->requestFlag = req.m_uchReqFlag;

    CUDT* u = new CUDT;
    u->m_SocketID = nextId_--;
    u->m_iSockType = req.m_iType == 2 ? 2 : 1;
    u->m_iIPversion = AF_INET;
    u->m_pCache = &cache_;
    u->m_iMSS = mss;
    u->m_iRcvBufSize = opt_.rcvBufPackets;
    u->m_iFlightFlagSize = opt_.flightWindow;
    u->m_bSynSending = true;
    u->m_bSynRecving = true;
    u->m_Linger.l_onoff = 0;
    u->m_pSndQueue = sndQueue_;
    u->m_pRcvQueue = rcvQueue_;
    u->open();

    u->m_iISN = req.m_iISN;
    u->m_iPeerISN = req.m_iISN;
    u->m_iSndLastAck = req.m_iISN;
    u->m_iSndLastDataAck = req.m_iISN;
    u->m_iSndLastAck2 = req.m_iISN;
    u->m_iSndCurrSeqNo = CSeqNo::decseq(req.m_iISN);
    u->m_iLastDecSeq = CSeqNo::decseq(req.m_iISN);
    u->m_ullSndLastAck2Time = CTimer::getTime();
    u->m_iRcvLastAck = req.m_iISN;
    u->m_iRcvLastAckAck = req.m_iISN;
    u->m_iRcvCurrSeqNo = CSeqNo::decseq(req.m_iISN);
    u->m_PeerID = req.m_iID;
    u->m_iPeerVersion = req.m_iReqVersion;
    u->m_iPeerVersion2 = req.m_iReqVersion2;
    u->m_bPeerFlag = req.m_uchReqFlag == 1;
    int peerFw = req.m_iFlightFlagSize > 2 ? req.m_iFlightFlagSize : 2;
    u->m_iFlowWindowSize = peerFw;
    u->m_iMaxFlowWindow = peerFw;

    u->m_pSndBuffer = new CSndBuffer(32, u->m_iPayloadSize);
    u->m_pRcvBuffer = new CRcvBuffer(&rcvQueue_->m_UnitQueue, u->m_iRcvBufSize);
    u->m_pSndLossList = new CSndLossList(peerFw * 2);
    u->m_pRcvLossList = new CRcvLossList(u->m_iFlightFlagSize);
    u->m_pACKWindow = new CACKWindow(4096);
    u->m_pRcvTimeWindow = new CPktTimeWindow(16, 64);

    u->m_pCC = u->m_pCCFactory->create();
    u->m_pCC->setSocketID(u->m_SocketID);
    u->m_pCC->setMSS(u->m_iMSS);
    u->m_pCC->setMaxCWndSize(peerFw);
    u->m_pCC->setSndCurrSeqNo(u->m_iSndCurrSeqNo);
    u->m_pCC->setRcvRate(u->reportedDeliveryRate());  // as a connecting socket: unknown until the peer reports one
    u->m_pCC->setRTT(u->m_iRTT);
    u->m_pCC->setBandwidth(u->m_iBandwidth);
    u->m_pCC->init();
    u->CCUpdate();

    u->m_pPeerAddr = reinterpret_cast<sockaddr*>(new char[sizeof(sockaddr_in6)]);
    memset(u->m_pPeerAddr, 0, sizeof(sockaddr_in6));
    memcpy(u->m_pPeerAddr, addr, sizeof(sockaddr_in));

    u->m_bConnected = true;
    u->m_pRNode->m_bOnList = true;
    conn->wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (conn->wakeFd_ >= 0 && u->setRecvNotify(conn->wakeFd_) != 0) {
      close(conn->wakeFd_);
      conn->wakeFd_ = -1;
    }
    rcvQueue_->setNewEntry(u);

    conn->udt_ = u;
    c = conn.get();
    conns_.push_back(std::move(conn));
    pending_.push_back(c);
    cv_.notify_all();
  }

  CHandShake ans;
  ans.m_iVersion = 4;
  ans.m_iType = req.m_iType;
  ans.m_iISN = req.m_iISN;
  ans.m_iMSS = mss;
  ans.m_iFlightFlagSize = fw;
  ans.m_iReqType = -1;
  ans.m_iID = c->udt_->m_SocketID;
  ans.m_iCookie = req.m_iCookie;
  CIPAddress::ntop(addr, ans.m_piPeerIP, AF_INET);
  ans.m_iChannel = req.m_iChannel;
  memcpy(ans.m_chGroup, req.m_chGroup, 4);
  ans.m_iNbr = req.m_iNbr;
  ans.m_iReqVersion = req.m_iReqVersion;
  ans.m_iRspVersion = opt_.version;
  ans.m_uchVirtual = req.m_uchVirtual;
  ans.m_iLocalChannel = req.m_iLocalChannel;
  ans.m_uchReqFlag = req.m_uchReqFlag;
  ans.m_uchRspFlag = opt_.flag;
  ans.m_iReqVersion2 = req.m_iReqVersion2;
  ans.m_iRspVersion2 = opt_.version2;
  answer(addr, ans, req.m_iID);
  return 0;
}

}  // namespace tk
