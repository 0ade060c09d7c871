// Connect by nickname: the name becomes a device number through another channel's lookup, the index
// servers or the online servers of the group.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

#include "CChannel.h"
#include "CChannelLog.h"
#include "CChannelNbrUtil.h"
#include "platform/base/byteorder.h"

namespace {

constexpr size_t kMaxNickServers = 50;

int sendTo(int s, const uint8_t* b, int n, const sockaddr_in& to, int sec) {
  return CCChannel::UDPSend(s, b, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to, sec);
}

}  // namespace

void CCChannel::DealNewNickName(STCONNQUERY&) {
  if (!m_pWorker || m_param.chNickName[0] == 0) {
    DealF("no nickname", "NickName not exist");
    return;
  }
  char ip[20] = {};
  int port = 0, sock = 0;
  if (m_pWorker->CheckNbrLinkState(m_param.chNickName, ip, &port, &sock) != 0) {
    m_nStatus = NICK_INDEX_REQ;
    return;
  }
  // Another channel resolves this nickname now: its result is taken over.
  const int64_t start = ChNowMs();
  while (!m_bExit && !m_bConnStop) {
    int64_t now = ChNowMs();
    if (now < start || now - start > 60000) return;
    std::memset(ip, 0, sizeof ip);
    int r = m_pWorker->CheckNbrLinkState(m_param.chNickName, ip, &port, &sock);
    ip[sizeof ip - 1] = 0;
    if (r == 1) {
      std::memset(m_param.chServerIP, 0, sizeof m_param.chServerIP);
      std::memcpy(m_param.chServerIP, ip, strnlen(ip, sizeof m_param.chServerIP - 1));
      m_param.nServerPort = port;
      m_param.nCacheSocket = sock;
      m_nStatus = NEW_HAVEIP;
      return;
    }
    if (r == 3) {
      STCSERVER s;
      s.addr.sin_family = AF_INET;
      s.addr.sin_port = htons(uint16_t(port));
      if (inet_pton(AF_INET, ip, &s.addr.sin_addr) != 1 || !QlmValidServer(s.addr)) {
        DealF("bad shared relay", "Connect Timeout");
        return;
      }
      s.bUsable = 1;
      m_SList = {s};
      m_nStatus = NEW_TURN;
      return;
    }
    if (r == 2) {
      DealF("shared lookup failed", "Connect Timeout");
      return;
    }
    ChSleepMs(50);
  }
}

void CCChannel::DealWaitIndexNickNameSerREQ(STCONNQUERY& q) {
  QlmCloseFd(q.sock);
  q.sock = QlmOpenUdp(0, false);
  if (q.sock <= 0) {
    ChRunLog(m_pWorker, 0, "Connect Server failed.bind server sock failed.", __FILE__, __LINE__, nullptr);
    return;
  }
  uint8_t* b = q.work;
  std::memset(b, 0, 37);
  b[0] = 'D';
  tv::putBE32(b + 1, 32);
  std::memcpy(b + 5, m_param.chNickName, strnlen(m_param.chNickName, 32));
  if (m_IndexList.empty()) LoadSvrList("index.dat", m_IndexList);
  if (m_IndexList.empty()) {
    m_nStatus = NICK_ONLINE_REQ;
    return;
  }
  for (const auto& s : m_IndexList) sendTo(q.sock, b, 37, s.addr, 1);
  m_nStatus = NICK_INDEX_RSP;
  q.time = ChNowMs();
}

void CCChannel::NickNameMissing(STCONNQUERY& q, const char* func) {
  if (m_pWorker) m_pWorker->SetNbrLinkState(m_param.chNickName, "", 0, 0, 2, false);
  QlmCloseFd(q.sock);
  m_nStatus = FAILD;
  ReportFailure("NickName not exist", 0, __FILE__, __LINE__, func);
  CH_RUNLOG(m_nLocalChannel, "connect failed. Nickname not exist", nullptr);
}

void CCChannel::DealWaitIndexNickNameSerRSP(STCONNQUERY& q) {
  if (ChNowMs() - q.time > 2000) {
    m_nStatus = NICK_ONLINE_REQ;
    return;
  }
  sockaddr_in from{};
  int got = QlmRecvFrom(q.sock, q.work, sizeof q.work, from, 20000);
  if (got < 14 || q.work[0] != 'D' || !QlmAskedFrom(from, m_IndexList)) return;
  const uint8_t* b = q.work;
  const uint32_t L = tv::getBE32(b + 1);
  const int32_t nbr = int32_t(tv::getBE32(b + 9));
  if (nbr == 0) {
    NickNameMissing(q, "DealWaitIndexNickNameSerRSP");
    return;
  }
  char group[4];
  std::memcpy(group, b + 5, 4);
  if (nbr < 0 || !QlmGroupValid(group)) return;
  size_t n = L >= 9 ? (L - 9) / 16 : 0;
  if (n > kMaxNickServers) n = kMaxNickServers;
  std::vector<STCSERVER> list;
  QlmParseServerEntries(b, got, 14, n, kMaxServers, list);
  if (list.empty()) return;
  std::memcpy(m_param.chGroup, group, 4);
  m_param.nNbrNo = nbr;
  m_bGroupValid = true;
  m_nNatType = b[13];
  q.answers = list;
  m_SList = list;
  m_SList1 = list;
  QlmCloseFd(q.sock);
  int t = m_param.nConnectType;
  if (t == 4 || t == 5 || t == 6 || t == 7 || m_param.nPathMode == 2) {
    m_nStatus = NEW_TURN;
    return;
  }
  m_nStatus = WAIT_MAKE_HOLE;
  BeginHoleOrTurn(q);
}

void CCChannel::DealWaitNbrNickNameSerREQ(STCONNQUERY& q) {
  std::vector<STCSERVER> list;
  if (!LoadSvrList("nbr.dat", list) || q.sock <= 0) {
    QlmCloseFd(q.sock);
    m_nStatus = FAILD;
    ReportFailure("NickName not exist", 0, __FILE__, __LINE__, "DealWaitNbrNickNameSerREQ");
    CH_RUNLOG(m_nLocalChannel, "connect failed. Nickname No server", nullptr);
    return;
  }
  const size_t n = strnlen(m_param.chNickName, sizeof m_param.chNickName - 1);
  uint8_t* b = q.work;
  tv::putLE32(b, 261);
  tv::putLE32(b + 4, uint32_t(n));
  std::memcpy(b + 8, m_param.chNickName, n);
  m_nickAsked = list;
  for (const auto& s : list) sendTo(q.sock, b, int(8 + n), s.addr, 1);
  m_nStatus = NICK_ONLINE_RSP;
  q.time = ChNowMs();
}

void CCChannel::DealWaitNbrNickNameSerRSP(STCONNQUERY& q) {
  if (ChNowMs() - q.time > 2000) {
    QlmCloseFd(q.sock);
    m_nStatus = FAILD;
    ReportFailure("Nickname query timeout", 0, __FILE__, __LINE__, "DealWaitNbrNickNameSerRSP");
    CH_RUNLOG(m_nLocalChannel, "connect failed. Nickname query timeout", nullptr);
    return;
  }
  sockaddr_in from{};
  int got = QlmRecvFrom(q.sock, q.work, sizeof q.work, from, 20000);
  if (got < 16 || tv::getLE32(q.work) != 261 || !QlmAskedFrom(from, m_nickAsked)) return;
  QlmCloseFd(q.sock);
  const int32_t nbr = int32_t(tv::getLE32(q.work + 12));
  if (nbr == 0) {
    NickNameMissing(q, "DealWaitNbrNickNameSerRSP");
    return;
  }
  char group[4];
  std::memcpy(group, q.work + 8, 4);
  if (nbr < 0 || !QlmGroupValid(group)) {
    DealF("bad nickname answer", "NickName not exist");
    return;
  }
  std::memcpy(m_param.chGroup, group, 4);
  m_param.nNbrNo = nbr;
  m_bGroupValid = true;
  m_nStatus = NEW_NBR;
}
