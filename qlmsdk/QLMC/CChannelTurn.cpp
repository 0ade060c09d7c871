// The relay (TURN) route: relay requests to the online servers, relay lists by load, the transport link to a
// relay that forwards by device number, and the recheck and password check over it.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "CChannel.h"
#include "CChannelLog.h"
#include "CChannelNbrUtil.h"
#include "CChannelUdt.h"
#include "platform/base/byteorder.h"

namespace {

// The group bytes need not end in a zero, so the length stops at 4: a full group gives four
// characters, a shorter one ends at its first zero.
std::string groupText(const char g[4]) { return std::string(g, strnlen(g, 4)); }

int sendTo(int s, const uint8_t* b, int n, const sockaddr_in& to, int sec) {
  return CCChannel::UDPSend(s, b, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to, sec);
}

// The marks work as the cursor of the relay route. A server that fails loses its mark, so the next
// search lands on the one after it; -1 means that the list is used up.
int firstMarked(const std::vector<STCSERVER>& list) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].bUsable) return int(i);
  return -1;
}

}  // namespace

// One pass sends the request to the first marked server that takes it and goes to WAIT_TURN. With
// none left it falls through, in this order, to the request over public servers, the hole punch
// (route code 2) and FAILD. The waiting states come back here with NEW_TURN after a failure, so
// repeated passes walk through m_SList.
void CCChannel::DealNEWTURN(STCONNQUERY& q) {
  if (m_nRouteCode == 3) {
    DealF("connect fail!", "Connect Timeout");
    return;
  }
  if (!m_IndexList.empty()) RcvIndexSvrList(q, false);
  m_param.nTryKind = 3;
  std::string detail = q.detail;
  bool sent = false;
  if (m_param.nPathMode != 0) {
    CH_DBGLOG(40, "m_SList.size(); count:%d, ch:%d, LOCH_%d", int(m_SList.size()), m_nChannel, m_nLocalChannel);
    for (size_t i = 0; i < m_SList.size(); ++i) {
      if (!m_SList[i].bUsable) continue;
      if (SendTSToSvr(m_SList[i].addr, int(i), detail)) {
        m_nStatus = WAIT_TURN;
        m_nTsResends = 0;
        // DealTSConnect and DealWaitTSReCheck use this index to unmark the server if the relay it
        // named does not work out.
        m_nTsIndex = int(i);
        m_tStatus = ChNowMs();
        m_tTsResend = m_tStatus;
        sent = true;
        break;
      }
      // Clearing the mark here also keeps firstMarked in step: once a send succeeds, the server
      // asked is the first one still marked, and DealWaitTURN relies on that to find it.
      m_SList[i].bUsable = 0;
    }
  }
  std::snprintf(q.detail, sizeof q.detail, "%s", detail.c_str());
  // After a refused password a sent request no longer holds the route open. The forward and the
  // hole punch below both test m_bPassRefused too, so control ends in a failure.
  if (sent && !m_bPassRefused) return;
  CH_DBGLOG(40, "no find online svr return, ch:%d, LOCH_%d, svrnum:%d, total:%d", m_nChannel, m_nLocalChannel,
            int(m_SList.size()), int(m_PubSvrList.servers.size()));
  if (!m_SList.empty() && !m_bPassRefused && m_param.nPathMode != 0) {
    if (m_PubSvrList.servers.empty() && m_pWorker && m_bGroupValid) {
      m_pWorker->GetGroupSvrList(m_param.chGroup, m_PubSvrList);
      QlmKeepValid(m_PubSvrList.servers, kMaxServers);
    }
    // The forwarded request needs at least one public server that is not in m_SList. An
    // m_ReqSvrList that already holds servers is not built a second time.
    if (!m_PubSvrList.servers.empty() && m_ReqSvrList.servers.empty() && SelectAliveSvrList(m_SList) > 0) {
      m_nStatus = REQ_FORWARD_TURNADDR;
      return;
    }
  }
  // The relay route ends here; the hole punch it may hand over to does not come back to it.
  const bool first = m_nTsResends >= 0;
  // The value -1 marks the route as ended, and `first` must be read before it is set. A later pass
  // that arrives here again finds -1 and skips the hole punch; a successful send sets the count
  // back to 0.
  m_nTsResends = -1;
  if (m_nRouteCode == 4) {
    DealF("connect fail!", "Connect Timeout");
    return;
  }
  if (m_nRouteCode == 2 && first && !m_bPassRefused) {
    m_nStatus = WAIT_MAKE_HOLE;
    BeginHoleOrTurn(q);
    // A status of NEW_TURN after the call would only lead back into this method, so it counts as a
    // failure now. Any other status stands.
    if (m_nStatus != NEW_TURN) return;
  }
  m_nStatus = FAILD;
  ReportFailure(m_bPassRefused ? "Passwords is wrong" : "Connect Timeout", 0, __FILE__, __LINE__, __func__);
  CH_RUNLOG(m_nLocalChannel, "NBR(TURN) connect failed.Infos:", q.detail);
}

// Builds the 10 byte request in m_tsReq, a member, so that ResendTSToSvr can repeat the same
// bytes: type at 0 and device number at 4, both little endian, then two flag bytes. On success the
// new socket belongs to m_nRelaySocket; on failure both the new and the old one are closed and the
// server's index is added to `detail`.
bool CCChannel::SendTSToSvr(const sockaddr_in& server, int index, std::string& detail) {
  int t = m_nProtocolType;
  if (t == 2 || t == 3) return false;
  CloseLinkSocketAs(false);
  int s = QlmOpenUdp(m_pWorker ? m_pWorker->GetNetCardIP() : 0, false);
  uint8_t* b = m_tsReq;
  uint32_t type = 142;
  if (t == 5 || t == 6 || m_nChannel == 999) type = 157;
  // The last match wins. Protocol type 7 on channel 999 first gets 157 and then 159, while byte 8
  // is still 2 because it depends on the channel first.
  if (t == 7) type = 159;
  tv::putLE32(b, type);
  tv::putLE32(b + 4, uint32_t(m_param.nNbrNo));
  b[8] = m_nChannel == 999 ? 2 : (m_param.nPathMode == 2 ? 1 : 0);
  b[9] = m_param.bRelayRequest ? 1 : 0;
  m_addrTsServer = server;
  if (s > 0 && sendTo(s, b, 10, server, 2) > 0) {
    CloseSysSocket(m_nRelaySocket);
    m_nRelaySocket = s;
    // This is a copy of the descriptor in m_nRelaySocket, not a second owner. The timeout, the
    // refusal and the failed send set it to 0 along with the close, so ResendTSToSvr does not
    // write to a closed number.
    m_nTsSock = s;
    return true;
  }
  char text[64];
  std::snprintf(text, sizeof text, "<[S%d]send data TS to server failed>**", index);
  detail += text;
  if (s > 0) ::close(s);
  CloseSysSocket(m_nRelaySocket);
  m_nTsSock = 0;
  return false;
}

// Each call makes one receive and at most one change of state. A 141 answer leads to RECV_TURN, a
// refusal (136) or 1500 ms without a usable answer leads to the next server, and a packet that
// RecvSTURN ignores (-2) leaves the wait as it is.
void CCChannel::DealWaitTURN(STCONNQUERY& q) {
  q.time = ChNowMs();
  if (q.time - m_tStatus > 1500) {
    m_nStatus = NEW_TURN;
    CH_DBGLOG(40, "wait Turn timeout, ch:%d, LOCH_%d", m_nChannel, m_nLocalChannel);
    CloseSysSocket(m_nRelaySocket);
    m_nTsSock = 0;
    int i = firstMarked(m_SList);
    if (i >= 0) m_SList[size_t(i)].bUsable = 0;
    return;
  }
  int i = firstMarked(m_SList);
  std::string detail;
  int r = RecvSTURN(i, detail);
  // The old text is copied to a string first because snprintf must not read from the buffer it is
  // writing.
  if (!detail.empty()) std::snprintf(q.detail, sizeof q.detail, "%s%s", std::string(q.detail).c_str(), detail.c_str());
  if (r == -1) {
    if (q.time - m_tStatus > 100) ResendTSToSvr();
  } else if (r == 141) {
    m_nStatus = RECV_TURN;
    m_tStatus = ChNowMs();
  } else if (r == 136) {
    if (i >= 0) m_SList[size_t(i)].bUsable = 0;
    m_nStatus = NEW_TURN;
    m_tStatus = ChNowMs();
  }
}

// Repeats the request at most five times, at least 300 ms apart. m_tTsResend starts at the time of
// the first send, so the earliest repeats come 300, 600, 900, 1200 and 1500 ms after it.
void CCChannel::ResendTSToSvr() {
  int64_t now = ChNowMs();
  if (m_nTsResends >= 5 || now - m_tTsResend < 300 || m_nTsSock <= 0) return;
  m_tTsResend = now;
  ++m_nTsResends;
  sendTo(m_nTsSock, m_tsReq, 10, m_addrTsServer, 2);
}

// Returns 141 with m_addrRelay filled, 136 for a refusal with its reason added to `detail`, -1
// when nothing came and -2 for a packet to ignore. Only -1 makes the caller think of a resend.
int CCChannel::RecvSTURN(int index, std::string& detail) {
  int t = m_nProtocolType;
  if (t == 2 || t == 3) return -1;
  uint8_t b[1024];
  sockaddr_in from{};
  int got = QlmRecvFrom(m_nRelaySocket, b, sizeof b, from, 1000);
  if (got <= 0) return -1;
  // Only the server the request went to answers for the relay.
  if (!QlmSameAddr(from, m_addrTsServer) || got < 4) return -2;
  const uint32_t type = tv::getLE32(b);
  if (type == 141) {
    // The fields used end at byte 16, yet an answer under 24 bytes is dropped as incomplete.
    if (got < 24) return -2;
    sockaddr_in relay{};
    relay.sin_family = AF_INET;
    // Port and address are copied as raw bytes because both the packet and sockaddr_in hold them
    // in network order; a swap here would spoil them.
    std::memcpy(&relay.sin_port, b + 10, 2);
    std::memcpy(&relay.sin_addr, b + 12, 4);
    if (!QlmValidServer(relay)) return -2;
    m_addrRelay = relay;
    m_addrAnswerServer = from;
    char text[16] = {};
    inet_ntop(AF_INET, &relay.sin_addr, text, sizeof text);
    CH_DBGLOG(40, "recv trun addr success ip[%s:%d]", text, ntohs(relay.sin_port));
    return 141;
  }
  if (type == 136) {
    // The earlier length check guarantees at least 4 bytes, so the length passed on is never
    // negative.
    QlmAppendRefusal(detail, index, b + 4, got - 4, m_param.nNbrNo);
    CloseSysSocket(m_nRelaySocket);
    m_nTsSock = 0;
    CloseLinkSocketAs(false);
    return 136;
  }
  return -2;
}

// Appends to m_ReqSvrList the public servers whose address is not among `asked`, ignoring the
// port. With five public servers, two of them already asked, an empty list grows to three and 3 is
// returned. The loop variable is a copy, so clearing its mark leaves m_PubSvrList as it was.
int CCChannel::SelectAliveSvrList(const std::vector<STCSERVER>& asked) {
  for (auto s : m_PubSvrList.servers) {
    bool known = false;
    for (const auto& a : asked) known = known || a.addr.sin_addr.s_addr == s.addr.sin_addr.s_addr;
    if (known) continue;
    s.bUsable = 0;
    m_ReqSvrList.servers.push_back(s);
  }
  return int(m_ReqSvrList.servers.size());
}

// Opens a transport link to m_addrRelay, which the caller must have set. The relay serves many
// devices, so group and number go along to tell it where to forward. On success m_nSocket takes
// over `u`; a failed connect closes it here, together with the relay socket.
bool CCChannel::ConnectTURN(int, std::string&) {
  int t = m_nProtocolType;
  if (t == 2 || t == 3) return false;
  int u = NewLinkUdt();
  if (u <= 0) {
    CloseSysSocket(m_nRelaySocket);
    CloseLinkSocketAs(false);
    return false;
  }
  char text[16] = {};
  inet_ntop(AF_INET, &m_addrRelay.sin_addr, text, sizeof text);
  CH_DBGLOG(40, "connecting a ch:%d, LOCH_%d nbr:%s%d, %s:%d", m_nChannel, m_nLocalChannel,
            groupText(m_param.chGroup).c_str(), m_param.nNbrNo, text, ntohs(m_addrRelay.sin_port));
  QlmcUdtConnect c;
  c.u = u;
  c.name = reinterpret_cast<const sockaddr*>(&m_addrRelay);
  c.namelen = 16;
  c.nChannel = m_nChannel;
  std::memcpy(c.chRelayGroup, m_param.chGroup, 4);
  c.nRelayNbr = m_param.nNbrNo;
  c.nOldVersion = QLMC_VER_OLD;
  c.nNewVersion = QLMC_VER_OWN;
  c.nTimeoutMs = 3000;
  // The address is tested first, so an unusable relay fails without a connect attempt.
  if (!QlmValidServer(m_addrRelay) || QlmcUdtConnectTo(c) != 0) {
    CloseSysSocket(m_nRelaySocket);
    CloseLinkSocketAs(false);
    QlmcUdtClose(u);
    // In connect mode 2 the worker hears of both outcomes: empty values for a failed connect, and
    // the server that named the relay after a successful one.
    if (m_param.nConnectMode == 2 && m_pWorker) m_pWorker->SetNbrLinkState(m_param.chNickName, "", 0, 0, 2, false);
    CH_DBGLOG(40, "Connect turn addr failed.ch:%d, LOCH_%d, svr [%s:%d], localport_%d", m_nChannel, m_nLocalChannel,
              text, ntohs(m_addrRelay.sin_port), m_nLocalPort);
    return false;
  }
  if (m_param.nConnectMode == 2 && m_pWorker) {
    char srv[16] = {};
    inet_ntop(AF_INET, &m_addrAnswerServer.sin_addr, srv, sizeof srv);
    m_pWorker->SetNbrLinkState(m_param.chNickName, srv, ntohs(m_addrAnswerServer.sin_port), m_param.nCacheSocket, 1,
                               true);
  }
  CloseLinkSocketAs(false);
  m_nSocket = u;
  m_nFNBRVER = QlmcUdtPeerVer(u);
  m_bRelayed = true;
  return true;
}

// The step counts as done only when the link stands and the recheck has been sent. Otherwise the
// server that named this relay loses its mark and the route goes on with the next one.
void CCChannel::DealTSConnect(STCONNQUERY&) {
  m_param.nTryKind = 3;
  std::string detail;
  if (ConnectTURN(m_nTsIndex, detail) && SendReCheck(true)) {
    m_nStatus = WAIT_TSRECHECK;
    m_tStatus = ChNowMs();
    return;
  }
  if (m_nTsIndex >= 0 && size_t(m_nTsIndex) < m_SList.size()) m_SList[size_t(m_nTsIndex)].bUsable = 0;
  m_nStatus = NEW_TURN;
}

// Waits up to 4000 ms for the recheck answer. Result 1 leads to the password check in partner mode
// and to the old channel otherwise, 2 leads to the old channel, and 0 ends the whole attempt
// without trying another server. Other results keep waiting.
void CCChannel::DealWaitTSReCheck(STCONNQUERY& q) {
  q.time = ChNowMs();
  auto nextServer = [&] {
    CloseLinkSocketAs(false);
    if (m_nTsIndex >= 0 && size_t(m_nTsIndex) < m_SList.size()) m_SList[size_t(m_nTsIndex)].bUsable = 0;
    m_nStatus = NEW_TURN;
  };
  if (q.time - m_tStatus > 4000) {
    nextServer();
    return;
  }
  int order = 0;
  std::memset(q.reason, 0, sizeof q.reason);
  int r = RecvReCheck(&order, q.reason);
  if (r == 1) {
    if (m_bPartnerMode && SendPWCheck()) {
      m_nStatus = WAIT_TSPWCHECK;
      m_tStatus = ChNowMs();
      return;
    }
    if (!m_bPartnerMode && HandToOldChannel(WAIT_TSW_CONNECTOLD, 1)) return;
    // Reached when the password check could not be sent or the old channel did not take the link
    // over.
    nextServer();
    return;
  }
  if (r == 2) {
    if (!HandToOldChannel(WAIT_TSW_CONNECTOLD, 0)) nextServer();
    return;
  }
  if (r == 0) {
    m_nStatus = FAILD;
    ReportFailure(order != 0 ? "Local Version too old" : "Recheck error", 0, __FILE__, __LINE__, __func__);
  }
}

void CCChannel::DealWaitTSPWCheck(STCONNQUERY& q) {
  q.time = ChNowMs();
  if (q.time - m_tStatus > 5000) {
    CloseLinkSocketAs(false);
    m_nStatus = NEW_TURN;
    return;
  }
  int32_t value = 0;
  int r = RecvPWCheckAnswer(&value);
  if (r == 1) {
    // Over a relay the address reached is the relay's own, not the device's.
    m_addrReached = m_addrRelay;
    m_nStatus = OK;
    return;
  }
  if (r == 0) {
    // DealNEWTURN reads this flag to end the route instead of asking the next server. The
    // disconnect command has to go out before the link is closed.
    m_bPassRefused = true;
    SendData(QLM_CMD_DISCONN, nullptr, 0);
    CloseLinkSocketAs(false);
    m_nStatus = NEW_TURN;
  }
}

// The relay list answer (516 to a direct request, 517 through a server) from one of `asked`.
int CCChannel::RcvTurnList(int sock, uint32_t type, const std::vector<STCSERVER>& asked) {
  uint8_t b[1024];
  sockaddr_in from{};
  int got = QlmRecvFrom(sock, b, sizeof b, from, 100);
  // The result 0 covers both no packet and a sender outside `asked`, so callers simply poll again
  // until their time is up.
  if (got <= 0 || !QlmAskedFrom(from, asked)) return 0;
  return QlmParseRelayList(b, got, type, m_param.nNbrNo, kMaxRelays, m_TurnList);
}

// Runs from start to end in one call: asks each public server about the device, collects those
// that answer and hands them in q.answers to DealReqCompleteTurn. The wait ends after 2000 ms,
// when all have answered, or on exit.
void CCChannel::DealWaitReqDevPubAddr(STCONNQUERY& q) {
  int s = QlmOpenUdp(0, true);
  uint8_t b[8];
  tv::putLE32(b, 515);
  tv::putLE32(b + 4, uint32_t(m_param.nNbrNo));
  const std::vector<STCSERVER> asked = m_PubSvrList.servers;
  for (const auto& srv : asked) {
    if (s > 0) sendTo(s, b, 8, srv.addr, 1);
    ChSleepMs(20);
  }
  q.answers.clear();
  const int64_t start = ChNowMs();
  while (!m_bExit && ChNowMs() - start <= 2000 && q.answers.size() < asked.size()) {
    uint8_t a[1024];
    sockaddr_in from{};
    int got = QlmRecvFrom(s, a, sizeof a, from, 100);
    // The length test must stay first, since the reads after it need 8 bytes. The last test drops
    // repeats: a server answering twice would otherwise count as two and end the wait early.
    if (got == 13 && tv::getLE32(a) == 515 && int32_t(tv::getLE32(a + 4)) == m_param.nNbrNo &&
        QlmAskedFrom(from, asked) && !QlmAskedFrom(from, q.answers)) {
      STCSERVER srv;
      srv.addr = from;
      srv.bUsable = 1;
      q.answers.push_back(srv);
      continue;
    }
    ChSleepMs(got > 0 ? 0 : 5);
  }
  if (s > 0) ::close(s);
  CH_DBGLOG(40, ".........%d svr return dev pub addr, LOCH_%d!", int(q.answers.size()), m_nLocalChannel);
  if (q.answers.empty() || m_bExit) {
    m_nStatus = FAILD;
    ReportFailure("NBR is Offline", 0, __FILE__, __LINE__, "DealWaitReqDevPubAddr");
    CH_RUNLOG(m_nLocalChannel, "connect failed. dev not online", nullptr);
  } else {
    DealReqCompleteTurn(q);
  }
  q.answers.clear();
}

void CCChannel::DealReqCompleteTurn(STCONNQUERY& q) {
  QlmCloseFd(q.sock);
  q.sock = QlmOpenUdp(0, true);
  uint8_t b[10];
  tv::putLE32(b, 516);
  tv::putLE32(b + 4, uint32_t(m_param.nNbrNo));
  b[8] = uint8_t(m_param.nPathMode);
  b[9] = 0;
  // The copy is needed because q.answers is cleared below, while the servers asked still serve as
  // sender filter and as count.
  const std::vector<STCSERVER> asked = q.answers;
  for (const auto& srv : asked) {
    if (q.sock > 0) sendTo(q.sock, b, 10, srv.addr, 1);
    ChSleepMs(20);
  }
  q.answers.clear();
  const int64_t start = ChNowMs();
  // Relays held are compared with servers asked: with three servers asked, three relays end the
  // wait, whichever servers named them.
  while (!m_bExit && ChNowMs() - start <= 2000 && m_TurnList.size() < asked.size()) {
    if (RcvTurnList(q.sock, 516, asked) == 0) ChSleepMs(5);
  }
  if (m_TurnList.empty() || m_bExit) {
    m_nStatus = FAILD;
    ReportFailure("not find turn server", 0, __FILE__, __LINE__, "DealReqCompleteTurn");
    CH_RUNLOG(m_nLocalChannel, "connect failed. not get turnsvr addr", nullptr);
  } else {
    // A failed relay list has reported its own failure: the application hears of it once.
    DealRecvTURNLIST(q);
  }
  QlmCloseFd(q.sock);
}

// Sends one 13 byte packet per server in m_SList, with that server's address in bytes 9 to 12. The
// first failed send gives up on this public server.
bool CCChannel::SendTurnAddrReq(const sockaddr_in& server, int sock) {
  if (m_SList.empty()) return false;
  uint8_t b[13];
  tv::putLE32(b, 517);
  tv::putLE32(b + 4, uint32_t(m_param.nNbrNo));
  b[8] = uint8_t(m_param.nPathMode);
  for (const auto& s : m_SList) {
    std::memcpy(b + 9, &s.addr.sin_addr, 4);
    if (sendTo(sock, b, 13, server, 2) <= 0) return false;
  }
  return true;
}

void CCChannel::ReqTurnAddrViaSvr(STCONNQUERY&) {
  int s = QlmOpenUdp(0, true);
  // The count is fixed before the loop because each failed round removes a server. Four servers
  // give at most four rounds, about 12 seconds of waiting.
  const size_t rounds = m_ReqSvrList.servers.size();
  auto fail = [&](bool report) {
    if (s > 0) ::close(s);
    m_nStatus = FAILD;
    if (!report) return;
    ReportFailure("not find turn server", 0, __FILE__, __LINE__, "ReqTurnAddrViaSvr");
    CH_RUNLOG(m_nLocalChannel, "connect failed. req turn addr fail", nullptr);
  };
  for (size_t round = 0; round < rounds && !m_ReqSvrList.servers.empty(); ++round) {
    if (m_bExit) return fail(false);
    std::srand(unsigned(std::time(nullptr)));
    size_t r = size_t(std::rand()) % m_ReqSvrList.servers.size();
    const sockaddr_in server = m_ReqSvrList.servers[r].addr;
    if (s > 0 && SendTurnAddrReq(server, s)) {
      const int64_t start = ChNowMs();
      while (ChNowMs() - start <= 3000) {
        if (m_bExit) return fail(false);
        STCSERVER one;
        // The socket is shared by all rounds, so a late answer from a server of an earlier round
        // is dropped here.
        one.addr = server;
        if (RcvTurnList(s, 517, {one}) > 0) {
          ::close(s);
          m_nStatus = RECV_TURNLIST;
          return;
        }
        ChSleepMs(5);
      }
    }
    m_ReqSvrList.servers.erase(m_ReqSvrList.servers.begin() + long(r));
    ChSleepMs(10);
  }
  fail(true);
}

// Tries the relays one after another, lowest load first and at most four, until one connects and
// takes the recheck. Loads of 3, 1, 1, 0, 2 give the order 3, 1, 2, 4 by index, and index 0 is
// left out; the stable sort keeps equal loads in list order.
bool CCChannel::DealRecvTURNLIST(STCONNQUERY&) {
  const size_t n = std::min<size_t>(m_TurnList.size(), 256);
  std::vector<std::pair<size_t, int8_t>> order;
  for (size_t i = 0; i < n; ++i) order.emplace_back(i, int8_t(m_TurnList[i].nLoad));
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  if (order.size() > 4) order.resize(4);
  for (const auto& [i, load] : order) {
    if (m_bExit) break;
    m_addrRelay = m_TurnList[i].addr;
    m_addrRelay.sin_family = AF_INET;
    std::string detail;
    m_param.nTryKind = 3;
    if (ConnectTURN(int(i), detail) && SendReCheck(true)) {
      m_nStatus = WAIT_TSRECHECK;
      m_tStatus = ChNowMs();
      return true;
    }
    ChSleepMs(20);
  }
  m_nStatus = FAILD;
  ReportFailure("connect turn server timeout", 0, __FILE__, __LINE__, "DealRecvTURNLIST");
  CH_RUNLOG(m_nLocalChannel, "connect failed. connect turn svr fail", nullptr);
  return false;
}
