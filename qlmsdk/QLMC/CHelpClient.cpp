/*
 * Mirrors the link records that a helper sends over a loopback TCP connection and answers searches
 * from that copy. A keeper thread connects and starts one receive thread per link; m_sock at 0
 * tells it that the link has ended and a new one is due. A search that misses only sends a
 * request, and the record arrives later through the receive thread. m_mirrorLock guards the map,
 * m_sendLock the sending and the end of a link.
 */
#include "CHelpClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CChannel.h"
#include "CChannelLog.h"
#include "CHelpCtrl.h"
#include "CHelpServer.h"
#include "platform/base/byteorder.h"
#include "platform/base/own_port.h"

namespace {
// Takes at most three group characters: group "abc" with number 12 gives "abc12". Storing and
// searching must build the key the same way.
std::string keyOf(const char* group, int nbr) {
  char k[32];
  std::snprintf(k, sizeof k, "%.3s%d", group, nbr);
  return k;
}
const uint64_t kSilenceMs = 30000;
}  // namespace

CCHelpCtrlP::CCHelpCtrlP(CCWorkerIf* engine) : m_pWorker(engine) {
  m_keeper.start("HelpKeeper", 524288, [this] { KeeperProc(); });
}

CCHelpCtrlP::~CCHelpCtrlP() {
  // The flag has to be set before the join, as both thread loops end only when they see it.
  m_bStop = true;
  m_keeper.join();  // the keeper joins the receive thread it started
  std::lock_guard<std::mutex> lk(m_mirrorLock);
  m_mirror.clear();
}

size_t CCHelpCtrlP::MirrorSize() {
  std::lock_guard<std::mutex> lk(m_mirrorLock);
  return m_mirror.size();
}

void CCHelpCtrlP::KeeperProc() {
  while (!m_bStop) {
    if (m_sock.load() == 0) {
      m_recv.join();  // the last link's thread has ended
      Connect();
    }
    ChSleepMs(100);
  }
  m_recv.join();
}

bool CCHelpCtrlP::Connect() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s <= 0) return false;
  int yes = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  sockaddr_in srv{};
  srv.sin_family = AF_INET;
  srv.sin_port = htons(uint16_t(CHelpLinkSettings::cmdPort.load()));
  srv.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Linger with a time of 0 makes close drop unsent data and reset the connection at once.
  linger l{1, 0};
  if (tv::bindOwnPort(s, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
      fcntl(s, F_SETFL, fcntl(s, F_GETFL, 0) | O_NONBLOCK) != 0 ||
      CCChannel::ConnectTCP(s, reinterpret_cast<sockaddr*>(&srv), sizeof srv, 3) != 0 ||
      setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) {
    shutdown(s, SHUT_RDWR);
    g_DbgLog.CloseSocket(&s, __FILE__, __LINE__);
    return false;
  }
  // Set before the thread starts, because RecvProc writes 0 when it ends. Set afterwards, it could
  // overwrite that 0 and the keeper would never reconnect.
  m_sock = s;
  if (!m_recv.start("HelpRecv", 524288, [this, s] { RecvProc(s); })) {
    m_sock = 0;
    g_DbgLog.CloseSocket(&s, __FILE__, __LINE__);
    return false;
  }
  return true;
}

bool CCHelpCtrlP::SendFrame(const uint8_t* frame, int len) {
  std::lock_guard<std::mutex> lk(m_sendLock);
  int s = m_sock.load();
  return s > 0 && CCChannel::TCPSend(s, frame, len, 1) == len;
}

void CCHelpCtrlP::RecvProc(int fd) {
  uint64_t lastRecord = GetTimeMs();
  uint64_t lastKeep = lastRecord - 10;
  bool clear = false;
  // Reads exactly n bytes or fails. Empty reads add up over the whole call, so about one second of
  // waiting in total ends the link.
  auto readAll = [&](uint8_t* p, int n) {
    int got = 0, idle = 0;
    while (got < n) {
      if (m_bStop) return false;
      ssize_t r = ::recv(fd, p + got, size_t(n - got), 0);
      if (r > 0) {
        got += int(r);
        continue;
      }
      if (r == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) || ++idle > 1000) return false;
      ChSleepMs(1);
    }
    return true;
  };
  while (!m_bStop) {
    const uint64_t now = GetTimeMs();
    // Only complete records count as a sign of life. This silence also empties the mirror, while a
    // link that breaks leaves it filled.
    if (now - lastRecord > kSilenceMs) {
      clear = true;
      break;
    }
    if (now - lastKeep > 2000) {
      const uint8_t ka[5] = {QLM_HELP_KEEPALIVE, 0, 0, 0, 0};
      SendFrame(ka, 5);
      lastKeep = now;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    uint8_t type = 0;
    ssize_t r = ::recv(fd, &type, 1, 0);
    if (r == 0) break;
    if (r < 0) {
      if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) break;
      continue;
    }
    if (type != QLM_HELP_VLINK) continue;  // skipped byte by byte
    uint8_t lb[4];
    if (!readAll(lb, 4)) break;
    const int32_t len = int32_t(tv::getLE32(lb));
    if (len != QLM_VLINK_SIZE) continue;
    uint8_t rec[QLM_VLINK_SIZE];
    if (!readAll(rec, QLM_VLINK_SIZE)) break;
    lastRecord = GetTimeMs();
    HelpVLinkRecord v = QlmGetVLink(rec);
    // SearchNBRNO then returns 0 for such a record, the same value as for an unknown number.
    if (v.nConnectType == 2) v.nConnectType = 0;
    std::lock_guard<std::mutex> lk(m_mirrorLock);
    m_mirror[keyOf(v.chGroup, v.nNbrNo)] = v;
    ChSleepMs(1);
  }
  if (clear) {
    std::lock_guard<std::mutex> lk(m_mirrorLock);
    m_mirror.clear();
  }
  {
    // Under this lock no send is in progress, so the descriptor is not closed while SendFrame
    // still uses it.
    std::lock_guard<std::mutex> lk(m_sendLock);
    m_sock = 0;
  }
  int s = fd;
  shutdown(s, SHUT_RDWR);
  g_DbgLog.CloseSocket(&s, __FILE__, __LINE__);
}

int CCHelpCtrlP::SearchNBRNO(STVLINK& query) {
  if (m_sock.load() <= 0) return 0;
  char group[4] = {};
  // Three bytes are copied and the fourth stays zero.
  std::memcpy(group, &query.nGroup, 3);
  {
    std::lock_guard<std::mutex> lk(m_mirrorLock);
    auto it = m_mirror.find(keyOf(group, query.nNbrNo));
    if (it != m_mirror.end()) {
      const HelpVLinkRecord& v = it->second;
      query.devAddr = v.addr;
      char ip[16] = {};
      inet_ntop(AF_INET, &v.addr.sin_addr, ip, sizeof ip);
      g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "helper search ok, type:%d, %s:%d", v.nConnectType, ip,
                   ntohs(v.addr.sin_port));
      return v.nConnectType;
    }
  }
  HelpVLinkRecord add;
  std::memcpy(add.chGroup, group, 3);
  add.nNbrNo = query.nNbrNo;
  add.nChannel = query.nChannel;
  std::memcpy(add.chUser, query.chUser, strnlen(query.chUser, 31));
  std::memcpy(add.chPassword, query.chPassword, strnlen(query.chPassword, 31));
  uint8_t frame[5 + QLM_VLINK_SIZE];
  frame[0] = QLM_HELP_ADDNBR;
  tv::putLE32(frame + 1, QLM_VLINK_SIZE);
  QlmPutVLink(add, frame + 5);
  SendFrame(frame, sizeof frame);
  return 0;
}

int CCHelpCtrlP::GetHelpNBRNO(void* out, int* size) {
  if (!out || !size) return 0;
  // Held for the whole copy, so the caller gets one consistent state of the mirror.
  std::lock_guard<std::mutex> lk(m_mirrorLock);
  return QlmCopyHelpList(m_mirror, out, size, [](const HelpVLinkRecord& v) {
    HelpNbrRecord r;
    std::memcpy(r.chGroup, v.chGroup, sizeof r.chGroup);
    r.nNbrNo = v.nNbrNo;
    r.nChannel = v.nChannel;
    std::memcpy(r.chUser, v.chUser, sizeof v.chUser);
    std::memcpy(r.chPassword, v.chPassword, sizeof v.chPassword);
    r.nConnectType = v.nConnectType;
    return r;
  });
}
