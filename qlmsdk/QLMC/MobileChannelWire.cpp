#include "MobileChannelWire.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "CCWorkerIf.h"
#include "CChannelNbrUtil.h"
#include "CChannelUdt.h"
#include "platform/base/own_port.h"
#include "services/QLM_DBG.h"
#include "services/RunLog.h"

namespace mobile {

namespace {
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint32_t be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
bool waitFor(int sock, short events, int us) {
  pollfd p{sock, events, 0};
  // poll counts in milliseconds: a wait below one millisecond becomes a look without waiting.
  int r = ::poll(&p, 1, us >= 1000 ? us / 1000 : 0);
  return r > 0 && (p.revents & (events | POLLERR | POLLHUP)) != 0;
}
}  // namespace

std::array<uint8_t, 13> IndexRequest(const char group[4], int32_t nbr) {
  std::array<uint8_t, 13> r{};
  r[0] = 'A';
  r[4] = 8;
  std::memcpy(&r[5], group, 4);
  const uint32_t n = uint32_t(nbr);
  for (int i = 0; i < 4; ++i) r[size_t(9 + i)] = uint8_t(n >> (24 - 8 * i));
  return r;
}

std::array<uint8_t, 9> TurnRequest(int32_t nbr) {
  std::array<uint8_t, 9> r{};
  const uint32_t n = uint32_t(nbr);
  for (int i = 0; i < 4; ++i) {
    r[size_t(i)] = uint8_t(uint32_t(kTurnType) >> (8 * i));
    r[size_t(4 + i)] = uint8_t(n >> (8 * i));
  }
  return r;
}

bool ParseIndexReply(const uint8_t* data, int len, std::vector<sockaddr_in>& out) {
  if (!data || len < 5 || data[0] != 'A') return false;
  const uint32_t bytes = be32(data + 1);
  if (bytes % 16 != 0) return false;
  const size_t count = std::min<size_t>(bytes / 16, size_t(len - 5) / 16);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = data + 5 + 16 * i;
    // Servers store the family in either byte order: it is not read, the address is IPv4 by definition.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    std::memcpy(&a.sin_port, e + 2, 2);
    std::memcpy(&a.sin_addr.s_addr, e + 4, 4);
    if (QlmValidServer(a)) out.push_back(a);
  }
  return true;
}

bool ParseTurnReply(const uint8_t* data, int len, std::vector<TurnEntry>& out) {
  out.clear();
  if (!data || len < 4 || int32_t(le32(data)) != kTurnType) return false;
  if (len < 12) return true;
  const int32_t announced = int32_t(le32(data + 8));
  const size_t count = announced <= 0 ? 0 : std::min<size_t>(size_t(announced), size_t(len - 12) / 8);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = data + 12 + 8 * i;
    TurnEntry t;
    t.addr.sin_family = AF_INET;
    std::memcpy(&t.addr.sin_addr.s_addr, e, 4);
    t.addr.sin_port = htons(uint16_t(e[4] | (e[5] << 8)));
    t.load = e[6];
    t.last = e[7];
    out.push_back(t);
  }
  if (out.size() > 1) {
    auto end = out.back().last == 1 ? out.end() - 1 : out.end();
    std::stable_sort(out.begin(), end, [](const TurnEntry& a, const TurnEntry& b) { return a.load < b.load; });
  }
  // A relay without a usable unicast address and port is never tried.
  std::erase_if(out, [](const TurnEntry& t) { return !QlmValidServer(t.addr); });
  return true;
}

bool CreateAnySocket(int* slot, CCWorkerIf* engine) {
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return false;
  int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  if (tv::bindOwnPort(s, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
    std::printf("CreateAnySocket err---------------------%d\n", errno);
    std::perror("bind");
    if (engine && engine->GetRunLog())
      engine->GetRunLog()->SetRunInfo(0, "init LANSerch sock faild.Info:bind port faild.", __FILE__, __LINE__, "");
    ::shutdown(s, SHUT_RDWR);
    ::close(s);
    return false;
  }
  ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  int sndbuf = 204800;
  ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
  if (*slot > 0) g_DbgLog.CloseSocket(slot, __FILE__, __LINE__);
  *slot = s;
  return true;
}

int UdpSendUs(int sock, const uint8_t* data, int len, const sockaddr_in& to, int us) {
  if (sock <= 0) return -1;
  if (!waitFor(sock, POLLOUT, us)) return 0;
  ssize_t n = ::sendto(sock, data, size_t(len), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (n < 0) std::perror("sendto");
  return n < 0 ? -1 : int(n);
}

int UdpRecvUs(int sock, uint8_t* buf, int size, sockaddr_in* from, int us) {
  if (sock <= 0) return -1;
  if (!waitFor(sock, POLLIN, us)) return 0;
  sockaddr_in src{};
  socklen_t sl = sizeof src;
  ssize_t n = ::recvfrom(sock, buf, size_t(size), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&src), &sl);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  if (from) *from = src;
  return int(n);
}

bool LoadListServers(CCWorkerIf* engine, const char* name, const char group[4], const char* file, int port,
                     std::vector<sockaddr_in>& out, const std::atomic<bool>* quit) {
  if (!engine) return false;
  auto read = [&] {
    std::vector<STCSERVER> got;
    if (!engine->ReadSvrListFile(name, group, got) || got.empty()) return false;
    for (auto& s : got) {
      sockaddr_in a = s.addr;
      a.sin_family = AF_INET;
      out.push_back(a);
    }
    return true;
  };
  if (read()) return true;
  char g[5] = {};
  std::memcpy(g, group, 4);
  const std::string path = std::string("/down/NBR/") + g + "/" + file;
  for (int which = 0; which < 2; ++which) {
    const char* host = engine->GetSvrListHost(which);
    if (!host || !*host) continue;
    uint8_t buf[1024] = {};
    int len = 0;
    if (!engine->DownLoadFile(host, path.c_str(), port, buf, &len, int(sizeof buf), 1, quit)) continue;
    if (len <= 0 || len > int(sizeof buf)) continue;
    engine->ParseSvrListData(name, group, buf, len);
    return read();
  }
  return false;
}

int ConnectLink(CCWorkerIf* engine, int udpSock, const sockaddr_in& peer, int channel, const char* relayGroup,
                int relayNbr, int timeoutMs) {
  int u = QlmcUdtSocket();
  if (u < 0) return -1;
  const uint8_t on = 1, off = 0;
  const int mss = 1400, rcv = 1536000, snd = 1024000;
  QlmcUdtSetOpt(u, QLMC_UDT_REUSEADDR, &on, 1);
  QlmcUdtSetOpt(u, QLMC_UDT_MSS, &mss, sizeof mss);
  QlmcUdtSetOpt(u, QLMC_UDP_RCVBUF, &rcv, sizeof rcv);
  QlmcUdtSetOpt(u, QLMC_UDP_SNDBUF, &snd, sizeof snd);
  auto closeIt = [&] {
    if (engine)
      engine->CloseUDTSocket(u);
    else
      QlmcUdtClose(u);
    return -1;
  };
  if (udpSock <= 0 || QlmcUdtBind2(u, udpSock) < 0) return closeIt();
  QlmcUdtSetOpt(u, QLMC_UDT_SNDSYN, &off, 1);
  QlmcUdtSetOpt(u, QLMC_UDT_RCVSYN, &off, 1);
  const int32_t linger[2] = {0, 0};
  QlmcUdtSetOpt(u, QLMC_UDT_LINGER, linger, sizeof linger);
  sockaddr_in to = peer;
  to.sin_family = AF_INET;
  QlmcUdtConnect p;
  p.u = u;
  p.name = reinterpret_cast<const sockaddr*>(&to);
  p.namelen = 16;
  p.nChannel = channel;
  if (relayGroup) {
    std::memcpy(p.chRelayGroup, relayGroup, 4);
    p.nRelayNbr = relayNbr;
  }
  p.nOldVersion = kFirstVersion;
  p.nNewVersion = kSecondVersion;
  p.nTimeoutMs = timeoutMs;
  if (QlmcUdtConnectTo(p) < 0) return closeIt();
  return u;
}

AddrText::AddrText(const sockaddr_in& a) {
  inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
  port = ntohs(a.sin_port);
}

}  // namespace mobile
