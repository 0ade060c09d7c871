#include "channel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common.h"
#include "platform/base/clock.h"
#include "qlmsdk/QLMC/services/QLM_DBG.h"
#include "qlmsdk/QLMC/services/UdpHook.h"

namespace {

void toNetwork(CPacket& packet) {
  if (packet.getFlag()) {
    uint32_t* p = static_cast<uint32_t*>(packet.m_PacketVector[2].iov_base);
    int n = packet.getLength() / 4;
    for (int i = 0; i < n; ++i) p[i] = htonl(p[i]);
  }
  for (auto& w : packet.m_nHeader) w = htonl(w);
}

void toHost(CPacket& packet, bool payloadToo) {
  for (auto& w : packet.m_nHeader) w = ntohl(w);
  if (payloadToo && packet.getFlag()) {
    uint32_t* p = static_cast<uint32_t*>(packet.m_PacketVector[2].iov_base);
    int n = packet.getLength() / 4;
    for (int i = 0; i < n; ++i) p[i] = ntohl(p[i]);
  }
}

int addrLen(int ver) { return ver == AF_INET ? int(sizeof(sockaddr_in)) : int(sizeof(sockaddr_in6)); }

}  // namespace

CChannel::CChannel(int version, int hook)
    : m_iOwnSocket(1), m_iHook(hook), m_iIPversion(version), m_iSocket(0), m_iSndBufSize(65536), m_iRcvBufSize(65536) {}

CChannel::~CChannel() = default;

void CChannel::open(const sockaddr* addr) {
  m_iSocket = ::socket(m_iIPversion, SOCK_DGRAM, 0);
  if (m_iSocket < 0) {
    m_iSocket = 0;
    throw CUDTException(1, 0, errno);
  }
  m_iOwnSocket = 1;
  m_iLocalPort = 0;
  g_DbgLog.Trace(18, __FILE__, __LINE__, "open", ".......@@@@@@@@@@@@@@@@@@........udt open socket: %d", m_iSocket);
  if (addr) {
    if (::bind(m_iSocket, addr, socklen_t(addrLen(m_iIPversion))) != 0) {
      int e = errno;
      ::close(m_iSocket);
      m_iSocket = 0;
      throw CUDTException(1, 3, e);
    }
  }
  try {
    setUDPSockOpt();
  } catch (...) {
    ::close(m_iSocket);
    m_iSocket = 0;
    throw;
  }
}

void CChannel::open(int udpsock) {
  m_iSocket = udpsock;
  m_iOwnSocket = 0;
  m_iLocalPort = 0;
  setUDPSockOpt();
}

void CChannel::setUDPSockOpt() {
  if (setsockopt(m_iSocket, SOL_SOCKET, SO_RCVBUF, &m_iRcvBufSize, sizeof(int)) != 0 ||
      setsockopt(m_iSocket, SOL_SOCKET, SO_SNDBUF, &m_iSndBufSize, sizeof(int)) != 0) {
    throw CUDTException(1, 3, errno);
  }
  timeval tv{};
  tv.tv_sec = 0;
  tv.tv_usec = 100;
  if (setsockopt(m_iSocket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) throw CUDTException(1, 3, errno);
  // Receive stamps time each datagram of a batch by when it came in, not by when the batch was read. A
  // socket that refuses them still works: its datagrams are timed when read.
  int on = 1;
  (void)setsockopt(m_iSocket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  // Receive offload: a train that a peer sent as one offloaded send comes up the stack (and wakes the
  // receiver) once, not once per datagram; on loopback that work falls on the sending thread. Without it
  // (an older system) every datagram comes alone, as before.
  m_bCoalesce = setsockopt(m_iSocket, SOL_UDP, UDP_GRO, &on, sizeof on) == 0;
}

void CChannel::close() {
  if (m_iOwnSocket && m_iSocket > 0) {
    ::close(m_iSocket);
  } else if (m_iSocket > 0 && m_bCoalesce) {
    // The owner of an adopted descriptor reads it datagram by datagram again.
    int off = 0;
    (void)setsockopt(m_iSocket, SOL_UDP, UDP_GRO, &off, sizeof off);
  }
  m_bCoalesce = false;
  m_iSocket = 0;
  m_iLocalPort = 0;
}

int CChannel::localPort() const {
  int port = m_iLocalPort.load(std::memory_order_relaxed);
  if (port != 0) return port;
  sockaddr_in6 local{};
  socklen_t llen = sizeof local;
  if (::getsockname(m_iSocket, reinterpret_cast<sockaddr*>(&local), &llen) != 0) {
    printf("getsockname() error:%s\n", strerror(errno));
    return 0;
  }
  // sin_port and sin6_port sit at the same offset. Port 0: not bound yet, ask again next time.
  port = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
  m_iLocalPort.store(port, std::memory_order_relaxed);
  return port;
}

int CChannel::getSockAddr(sockaddr* addr) const {
  socklen_t len = socklen_t(addrLen(m_iIPversion));
  return ::getsockname(m_iSocket, addr, &len);
}

int CChannel::sendto(const sockaddr* addr, CPacket& packet, const sockaddr* fwd, int nbr, const char* group) const {
  toNetwork(packet);

  uint8_t prefix[UDT_ADDR_PREFIX_SIZE];
  iovec vec[3];
  int nvec = 0;
  if (fwd) {
    memset(prefix, 0, sizeof prefix);
    prefix[0] = uint8_t(UDT_ADDR_PREFIX_TAG);
    memcpy(prefix + 4, fwd, 16);
    prefix[4] = 0;  // length and family bytes travel as 0
    prefix[5] = 0;
    vec[nvec].iov_base = prefix;
    vec[nvec++].iov_len = UDT_ADDR_PREFIX_SIZE;
  } else if (nbr > 0) {
    memset(prefix, 0, sizeof prefix);
    prefix[0] = uint8_t(UDT_NBR_PREFIX_TAG);
    for (int i = 0; i < 4; ++i) prefix[4 + i] = uint8_t(uint32_t(nbr) >> (8 * i));
    if (group) memcpy(prefix + 8, group, 4);
    vec[nvec].iov_base = prefix;
    vec[nvec++].iov_len = UDT_NBR_PREFIX_SIZE;
  }
  vec[nvec++] = packet.m_PacketVector[1];
  vec[nvec++] = packet.m_PacketVector[2];

  msghdr mh{};
  mh.msg_name = const_cast<sockaddr*>(addr);
  mh.msg_namelen = socklen_t(addrLen(m_iIPversion));
  mh.msg_iov = vec;
  mh.msg_iovlen = size_t(nvec);
  m_llSendCalls.fetch_add(1, std::memory_order_relaxed);
  int res = int(::sendmsg(m_iSocket, &mh, MSG_NOSIGNAL));

  toHost(packet, true);

  if (g_DbgLog.m_nCategoryFlags & 0x800) {
    char ip[64] = {};
    const sockaddr_in* a = reinterpret_cast<const sockaddr_in*>(addr);
    inet_ntop(AF_INET, &a->sin_addr, ip, sizeof ip);
    g_DbgLog.Log(18, __FILE__, __LINE__, "sendto", ".......sendto [%s:%d] return: %d,m_iSocket:%d", ip,
                 ntohs(a->sin_port), res, m_iSocket);
  }
  return res;
}

bool CChannel::waitReadable() const {
  // poll, not select: the descriptor may be numbered 1024 or higher.
  pollfd pfd{};
  pfd.fd = m_iSocket;
  pfd.events = POLLIN | POLLPRI;
  int ready = ::poll(&pfd, 1, 10);
  if (ready > 0) return true;
  if (g_DbgLog.m_nCategoryFlags & 0x2)
    g_DbgLog.Trace(0, __FILE__, __LINE__, "recvfrom", "...........iRet: %d,m_iSocket: %d,errno:%d", ready, m_iSocket,
                   errno);
  return false;
}

int CChannel::recvfrom(sockaddr* addr, CPacket& packet) const {
  const int capacity = packet.getLength();
  iovec vec[2];
  vec[0] = packet.m_PacketVector[1];
  vec[1].iov_base = packet.m_PacketVector[2].iov_base;
  vec[1].iov_len = capacity > 0 ? size_t(capacity) : 0;
  msghdr mh{};
  mh.msg_name = addr;
  mh.msg_namelen = socklen_t(addrLen(m_iIPversion));
  mh.msg_iov = vec;
  mh.msg_iovlen = 2;
  // Room for the train's datagram size, after the receive stamp that the socket gives as well.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(int))];
  if (m_bCoalesce) {
    mh.msg_control = control;
    mh.msg_controllen = sizeof control;
  }

  if (!waitReadable()) {
    packet.setLength(-1);
    return -1;
  }

  // MSG_TRUNC makes the result the datagram's real length even when it did not fit.
  int res = int(::recvmsg(m_iSocket, &mh, MSG_TRUNC | MSG_DONTWAIT));
  if (res <= 0) {
    if (g_DbgLog.m_nCategoryFlags & 0x2)
      g_DbgLog.Trace(0, __FILE__, __LINE__, "recvfrom", "...........res: %d,m_iSocket: %d", res, m_iSocket);
    packet.setLength(-1);
    return -1;
  }
  if (mh.msg_control) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c)) {
      if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_GRO && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
        int seg = 0;
        memcpy(&seg, CMSG_DATA(c), sizeof seg);
        if (seg > 0 && res > seg) res = seg;  // a joined train: its first datagram only
      }
    }
  }
  return takeDatagram(addr, mh.msg_namelen > 0, packet, capacity, res);
}

int CChannel::takeDatagram(sockaddr* addr, bool haveAddr, CPacket& packet, int capacity, int res) const {
  const int copied = res < 12 + capacity ? res : 12 + (capacity > 0 ? capacity : 0);

  uint8_t head[12];
  memcpy(head, packet.m_nHeader, copied < 12 ? size_t(copied) : 12);
  const bool tagged = UDTIsTagged(head, res);

  if ((g_DbgLog.m_nCategoryFlags & 0x800) && haveAddr) {
    char ip[64] = {};
    const sockaddr_in* a = reinterpret_cast<const sockaddr_in*>(addr);
    inet_ntop(AF_INET, &a->sin_addr, ip, sizeof ip);
    g_DbgLog.Log(18, __FILE__, __LINE__, "recvfrom", ".......rcv from  [%s:%d] size: %d,m_iSocket: %d", ip,
                 ntohs(a->sin_port), res, m_iSocket);
  }

  if (UDTIsHookLength(res) || tagged) {
    if (res == 152)
      g_DbgLog.Log(18, __FILE__, __LINE__, "recvfrom", ".........@@@@.........finderrdata  ,len: %d,bNewUDP: %d", res,
                   int(tagged));
    // The hook is handed only bytes that were actually received, never more than its 2048-byte buffer.
    char* buf = m_HookBuf;
    int hookLen = copied < kHookBufSize ? copied : kHookBufSize;
    const int head = hookLen < 12 ? hookLen : 12;
    const int body = hookLen > 12 ? hookLen - 12 : 0;
    memcpy(buf, packet.m_nHeader, size_t(head));
    if (body > 0) memcpy(buf + 12, packet.m_PacketVector[2].iov_base, size_t(body));
    if (m_iHookUsed > head + body) memset(buf + head + body, 0, size_t(m_iHookUsed - head - body));
    m_iHookUsed = head + body;
    const int port = localPort();
    if (UDT_DATAGRAM_HOOK hook = GetUDTDatagramHook(m_iHook)) hook(m_iSocket, port, addr, buf, hookLen, tagged);
    if (tagged) return -1;
  }

  if (res < 12) {
    if (g_DbgLog.m_nCategoryFlags & 0x800)
      g_DbgLog.Log(18, __FILE__, __LINE__, "recvfrom", ".....************.......sys socket rcverrsize: %d", res);
    return -1;
  }
  // A transport datagram larger than the unit it was received into cannot be ours: drop it whole.
  if (res > copied) return -1;

  packet.setLength(res - 12);
  toHost(packet, true);

  if (g_DbgLog.m_nCategoryFlags & 0x800)
    g_DbgLog.Log(18, __FILE__, __LINE__, "recvfrom", ".....sys socket rcv  size: %d ,id: %d,pkglen:%d", res,
                 packet.m_iID, packet.getLength());
  return packet.getLength();
}

void CArrivalStamps::spread(int64_t* stamps, int n) {
  int i = 0;
  while (i < n) {
    int64_t t = stamps[i];
    if (t <= 0) {
      ++i;
      continue;
    }
    int m = 1;
    while (i + m < n && stamps[i + m] == t) ++m;
    if (t == m_iTrain) {
      for (int k = 0; k < m; ++k) stamps[i + k] = m_iLast += m_iGap;
    } else if (t > m_iLast) {
      m_iGap = 0;
      if (m > 1 && m_iLast > 0) {
        int64_t span = t - m_iLast;
        if (span > kQuantumUs) span = kQuantumUs;
        for (int k = 0; k < m; ++k) stamps[i + k] = t - span * (m - 1 - k) / m;
        m_iGap = span / m;
      }
      m_iLast = t;
    } else {
      m_iGap = 0;  // before the last laid-out stamp: left as it is, to count as arriving with it
    }
    m_iTrain = t;
    i += m;
  }
}

uint64_t CChannel::arrivalTime(int64_t stampUs, uint64_t nowUs) {
  if (stampUs <= 0 || uint64_t(stampUs) > nowUs || nowUs - uint64_t(stampUs) > 1000000) return nowUs;
  return uint64_t(stampUs);
}

int CChannel::recvBatch(sockaddr_in6* addrs, CPacket* const* packets, int* lengths, int n, bool queued, int64_t* stamps,
                        int* pieces) const {
  if (n > m_iMaxBatch) n = m_iMaxBatch;
  if (n <= 0) return -1;
  const bool coalesce = m_bCoalesce;
  if (coalesce && m_Overflow.empty()) m_Overflow.resize(size_t(m_iMaxBatch) * kOverflow);
  iovec vecs[m_iMaxBatch][3];
  mmsghdr msgs[m_iMaxBatch];
  // Room for the receive stamp and the train's datagram size of each read.
  alignas(cmsghdr) char control[m_iMaxBatch][CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(int))];
  int capacity[m_iMaxBatch];
  for (int i = 0; i < n; ++i) {
    CPacket& p = *packets[i];
    capacity[i] = p.getLength() > 0 ? p.getLength() : 0;
    vecs[i][0] = p.m_PacketVector[1];
    vecs[i][1].iov_base = p.m_PacketVector[2].iov_base;
    vecs[i][1].iov_len = size_t(capacity[i]);
    msgs[i] = mmsghdr{};
    msgs[i].msg_hdr.msg_name = &addrs[i];
    msgs[i].msg_hdr.msg_namelen = socklen_t(addrLen(m_iIPversion));
    msgs[i].msg_hdr.msg_iov = vecs[i];
    msgs[i].msg_hdr.msg_iovlen = 2;
    if (coalesce) {
      vecs[i][2].iov_base = m_Overflow.data() + size_t(i) * kOverflow;
      vecs[i][2].iov_len = kOverflow;
      msgs[i].msg_hdr.msg_iovlen = 3;
    }
    if (stamps || coalesce) {
      msgs[i].msg_hdr.msg_control = control[i];
      msgs[i].msg_hdr.msg_controllen = sizeof control[i];
    }
  }

  // While datagrams keep coming in full batches the readiness wait is skipped: one system call a batch.
  if (!queued && !waitReadable()) return -1;
  // MSG_TRUNC makes each length the datagram's real length even when it did not fit.
  int got = ::recvmmsg(m_iSocket, msgs, unsigned(n), MSG_TRUNC | MSG_DONTWAIT, nullptr);
  if (got <= 0) {
    if (g_DbgLog.m_nCategoryFlags & 0x2)
      g_DbgLog.Trace(0, __FILE__, __LINE__, "recvfrom", "...........res: %d,m_iSocket: %d", got, m_iSocket);
    return -1;
  }
  for (int i = 0; i < got; ++i) {
    int res = int(msgs[i].msg_len);
    sockaddr* addr = reinterpret_cast<sockaddr*>(&addrs[i]);
    int seg = 0;
    if (stamps) stamps[i] = 0;
    if (pieces) pieces[i] = 0;
    m_Trains[i] = Train{};
    msghdr& h = msgs[i].msg_hdr;
    if (h.msg_control) {
      for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(&h, c)) {
        if (stamps && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS &&
            c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
          timespec ts{};
          memcpy(&ts, CMSG_DATA(c), sizeof ts);
          // The kernel stamps on the machine's wall clock; the transport's times carry the phone's offset.
          stamps[i] = int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000 + tv::systemWallOffset();
        } else if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_GRO && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
          memcpy(&seg, CMSG_DATA(c), sizeof seg);
        }
      }
    }
    if (res <= 0) {
      packets[i]->setLength(-1);
      lengths[i] = -1;
      continue;
    }
    if (seg > 0 && res > seg) {
      // A joined train: datagrams of `seg` bytes (the last may be shorter), read as one. The first is taken
      // here like any datagram; the rest wait for trainPiece.
      const int inUnit = 12 + capacity[i];
      if (seg > inUnit) {
        // Each datagram of it is larger than the unit: all are dropped whole, as each alone would be.
        packets[i]->setLength(-1);
        lengths[i] = -1;
        continue;
      }
      Train& t = m_Trains[i];
      t.seg = seg;
      t.len = res;
      // Bytes of the second datagram on that the read put into the unit behind the first: kept aside, since
      // the unit's data is the first datagram's from now on.
      t.spill = (res < inUnit ? res : inUnit) - seg;
      if (t.spill > 0) {
        if (m_iSpillStride < capacity[i]) {
          m_iSpillStride = capacity[i];
          m_Spill.assign(size_t(m_iMaxBatch) * size_t(m_iSpillStride), 0);
        }
        memcpy(m_Spill.data() + size_t(i) * size_t(m_iSpillStride),
               static_cast<char*>(packets[i]->m_PacketVector[2].iov_base) + (seg - 12), size_t(t.spill));
      }
      if (pieces) pieces[i] = (res - 1) / seg;
      res = seg;
    }
    lengths[i] = takeDatagram(addr, msgs[i].msg_hdr.msg_namelen > 0, *packets[i], capacity[i], res);
  }
  return got;
}

int CChannel::trainPiece(int i, int k, sockaddr* addr, CPacket& packet) const {
  if (i < 0 || i >= m_iMaxBatch || k < 1) return -1;
  const Train& t = m_Trains[i];
  const int start = k * t.seg;
  if (t.seg <= 0 || start >= t.len) return -1;
  const int len = t.len - start < t.seg ? t.len - start : t.seg;
  const int capacity = packet.getLength() > 0 ? packet.getLength() : 0;
  // After the first datagram the train reads on in the spilled bytes, then in the overflow room.
  const char* spill = m_Spill.data() + size_t(i) * size_t(m_iSpillStride);
  const char* overflow = m_Overflow.data() + size_t(i) * kOverflow;
  auto copy = [&](char* to, int from, int count) {
    // `from`: offset after the first datagram.
    if (from < t.spill) {
      int n = t.spill - from < count ? t.spill - from : count;
      memcpy(to, spill + from, size_t(n));
      to += n;
      from += n;
      count -= n;
    }
    if (count > 0) memcpy(to, overflow + (from - t.spill), size_t(count));
  };
  const int rel = start - t.seg;
  const int head = len < 12 ? len : 12;
  copy(reinterpret_cast<char*>(packet.m_nHeader), rel, head);
  const int body = len - 12 < capacity ? len - 12 : capacity;
  if (body > 0) copy(static_cast<char*>(packet.m_PacketVector[2].iov_base), rel + 12, body);
  return takeDatagram(addr, true, packet, capacity, len);
}

namespace {
// Bytes of the datagram a message carries.
size_t datagramLength(const mmsghdr& m) {
  size_t len = 0;
  for (size_t k = 0; k < m.msg_hdr.msg_iovlen; ++k) len += m.msg_hdr.msg_iov[k].iov_len;
  return len;
}

bool sameDestination(const sockaddr* a, const sockaddr* b) {
  if (a == b) return true;
  if (a->sa_family != b->sa_family) return false;
  if (a->sa_family == AF_INET) {
    const sockaddr_in* x = reinterpret_cast<const sockaddr_in*>(a);
    const sockaddr_in* y = reinterpret_cast<const sockaddr_in*>(b);
    return x->sin_port == y->sin_port && x->sin_addr.s_addr == y->sin_addr.s_addr;
  }
  const sockaddr_in6* x = reinterpret_cast<const sockaddr_in6*>(a);
  const sockaddr_in6* y = reinterpret_cast<const sockaddr_in6*>(b);
  return x->sin6_port == y->sin6_port && x->sin6_scope_id == y->sin6_scope_id &&
         memcmp(&x->sin6_addr, &y->sin6_addr, sizeof x->sin6_addr) == 0;
}

// Limits of one train: the system cuts at most 64 segments, and the train must fit one IP datagram.
constexpr int kMaxSegments = 64;
constexpr size_t kMaxTrainBytes = 65000;
}  // namespace

int CChannel::sendBatch(const sockaddr* const* addrs, CPacket* const* packets, const sockaddr* const* fwds,
                        int n) const {
  if (n > m_iMaxSendBatch) n = m_iMaxSendBatch;
  if (n <= 0) return 0;
  if (n == 1) return sendto(addrs[0], *packets[0], fwds[0], 0, nullptr) >= 0 ? 1 : 0;
  iovec vecs[m_iMaxSendBatch][3];
  uint8_t prefixes[m_iMaxSendBatch][UDT_ADDR_PREFIX_SIZE];
  mmsghdr msgs[m_iMaxSendBatch];
  for (int i = 0; i < n; ++i) {
    CPacket& p = *packets[i];
    toNetwork(p);
    int nvec = 0;
    if (fwds[i]) {
      uint8_t* prefix = prefixes[i];
      memset(prefix, 0, UDT_ADDR_PREFIX_SIZE);
      prefix[0] = uint8_t(UDT_ADDR_PREFIX_TAG);
      memcpy(prefix + 4, fwds[i], 16);
      prefix[4] = 0;  // length and family bytes travel as 0
      prefix[5] = 0;
      vecs[i][nvec].iov_base = prefix;
      vecs[i][nvec++].iov_len = UDT_ADDR_PREFIX_SIZE;
    }
    vecs[i][nvec++] = p.m_PacketVector[1];
    vecs[i][nvec++] = p.m_PacketVector[2];
    msgs[i] = mmsghdr{};
    msgs[i].msg_hdr.msg_name = const_cast<sockaddr*>(addrs[i]);
    msgs[i].msg_hdr.msg_namelen = socklen_t(addrLen(m_iIPversion));
    msgs[i].msg_hdr.msg_iov = vecs[i];
    msgs[i].msg_hdr.msg_iovlen = size_t(nvec);
  }
  // Trains: a run of packets for one destination, without prefix, each as long as the first but the last,
  // which may be shorter, leave as one message that the system cuts at the first packet's length.
  mmsghdr out[m_iMaxSendBatch];
  int first[m_iMaxSendBatch], count[m_iMaxSendBatch];
  iovec flat[m_iMaxSendBatch * 2];
  alignas(cmsghdr) char control[m_iMaxSendBatch][CMSG_SPACE(sizeof(uint16_t))];
  const bool segment = m_bSegment.load(std::memory_order_relaxed);
  int nout = 0, nflat = 0;
  for (int i = 0; i < n;) {
    const size_t seg = datagramLength(msgs[i]);
    size_t total = seg;
    int j = i + 1;
    if (segment && !fwds[i]) {
      while (j < n && j - i < kMaxSegments && !fwds[j] && sameDestination(addrs[i], addrs[j])) {
        const size_t len = datagramLength(msgs[j]);
        if (len > seg || total + len > kMaxTrainBytes) break;
        total += len;
        ++j;
        if (len < seg) break;  // a shorter packet ends the train
      }
    }
    if (j - i >= 2) {
      mmsghdr& m = out[nout];
      m = mmsghdr{};
      m.msg_hdr.msg_name = msgs[i].msg_hdr.msg_name;
      m.msg_hdr.msg_namelen = msgs[i].msg_hdr.msg_namelen;
      m.msg_hdr.msg_iov = flat + nflat;
      for (int k = i; k < j; ++k) {
        flat[nflat++] = vecs[k][0];
        flat[nflat++] = vecs[k][1];
      }
      m.msg_hdr.msg_iovlen = size_t(2 * (j - i));
      m.msg_hdr.msg_control = control[nout];
      m.msg_hdr.msg_controllen = sizeof control[nout];
      cmsghdr* c = CMSG_FIRSTHDR(&m.msg_hdr);
      c->cmsg_level = SOL_UDP;
      c->cmsg_type = UDP_SEGMENT;
      c->cmsg_len = CMSG_LEN(sizeof(uint16_t));
      const uint16_t segSize = uint16_t(seg);
      memcpy(CMSG_DATA(c), &segSize, sizeof segSize);
    } else {
      out[nout] = msgs[i];
    }
    first[nout] = i;
    count[nout] = j - i;
    ++nout;
    i = j;
  }
  int sent = 0;
  while (sent < nout) {
    m_llSendCalls.fetch_add(1, std::memory_order_relaxed);
    int r = ::sendmmsg(m_iSocket, out + sent, unsigned(nout - sent), MSG_NOSIGNAL);
    if (r <= 0) {
      if (r < 0 && errno == EINTR) continue;
      if (count[sent] > 1 && (errno == EINVAL || errno == EIO || errno == ENOPROTOOPT || errno == EOPNOTSUPP)) {
        // The system does not cut trains here: this train and every later batch go datagram by datagram.
        m_bSegment = false;
        for (int k = first[sent]; k < first[sent] + count[sent];) {
          m_llSendCalls.fetch_add(1, std::memory_order_relaxed);
          int rr = ::sendmmsg(m_iSocket, msgs + k, unsigned(first[sent] + count[sent] - k), MSG_NOSIGNAL);
          if (rr < 0 && errno == EINTR) continue;
          k += rr > 0 ? rr : 1;
        }
      }
      // Otherwise the message at `sent` was refused: its packets are lost like a failed single send (loss
      // recovery resends them).
      ++sent;
      continue;
    }
    sent += r;
  }
  // What the system reported for each packet, for the trace below.
  for (int k = 0; k < nout; ++k)
    for (int i = first[k]; i < first[k] + count[k]; ++i)
      if (count[k] == 1 || out[k].msg_len > 0)
        msgs[i].msg_len = count[k] == 1 ? out[k].msg_len : unsigned(datagramLength(msgs[i]));
  for (int i = 0; i < n; ++i) {
    toHost(*packets[i], true);
    if (g_DbgLog.m_nCategoryFlags & 0x800) {
      char ip[64] = {};
      const sockaddr_in* a = reinterpret_cast<const sockaddr_in*>(addrs[i]);
      inet_ntop(AF_INET, &a->sin_addr, ip, sizeof ip);
      g_DbgLog.Log(18, __FILE__, __LINE__, "sendto", ".......sendto [%s:%d] return: %d,m_iSocket:%d", ip,
                   ntohs(a->sin_port), int(msgs[i].msg_len), m_iSocket);
    }
  }
  return n;
}
