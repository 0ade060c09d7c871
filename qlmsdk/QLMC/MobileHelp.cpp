#include "MobileHelp.h"

#include <cstdio>
#include <cstring>

#include "CChannelUdt.h"
#include "MobileChannelWire.h"
#include "platform/base/clock.h"
#include "services/NetUtil.h"
#include "services/QLM_DBG.h"

namespace {
constexpr int kStack = 524288;
constexpr int kAnswerMs = 2000;

int32_t le32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}
std::string GroupText(const char g[4]) { return std::string(g, strnlen(g, 4)); }
}  // namespace

CMobileHelp::CMobileHelp(CCWorkerIf* engine) : m_pWorker(engine) {
  m_walkThread.start("MobileHelpProc", kStack, [this] { ConnProc(); });
}

CMobileHelp::~CMobileHelp() {
  {
    std::lock_guard<std::mutex> lk(m_stopLock);
    m_bStop = true;
  }
  m_stopCv.notify_all();
  m_walkThread.join();
  std::vector<std::unique_ptr<TurnThread>> threads;
  {
    std::lock_guard<std::mutex> lk(m_lock);
    threads.swap(m_turnThreads);
  }
  for (auto& t : threads) t->thread.join();
  std::lock_guard<std::mutex> lk(m_lock);
  for (auto& [key, e] : m_entries) {
    CloseLink(e->nLinkSocket);
    if (e->nIndexSock > 0) g_DbgLog.CloseSocket(&e->nIndexSock, __FILE__, __LINE__);
    if (e->nTurnSock > 0) g_DbgLog.CloseSocket(&e->nTurnSock, __FILE__, __LINE__);
  }
  m_entries.clear();
}

std::string CMobileHelp::Key(const char* group, int nbr, int channel) {
  char g[5] = {};
  std::memcpy(g, group, strnlen(group, 4));
  char key[64];
  std::snprintf(key, sizeof key, "%s_%d_%d", g, nbr, channel);
  return key;
}

_CONNECT_DATA* CMobileHelp::Find(const _CONNECT_DATA& key) {
  auto it = m_entries.find(Key(key.chGroup, key.nNbrNo, key.nChannel));
  return it == m_entries.end() ? nullptr : it->second.get();
}

bool CMobileHelp::WaitStop(int ms) {
  tv::Clock& clock = tv::defaultClock();
  const int64_t deadline = clock.steadyUs() + int64_t(ms) * 1000;
  std::unique_lock<std::mutex> lk(m_stopLock);
  while (!m_bStop.load() && clock.steadyUs() < deadline) clock.waitUntil(m_stopCv, lk, deadline);
  return m_bStop.load();
}

void CMobileHelp::CloseLink(int& sock) {
  if (sock <= 0) return;
  if (m_pWorker)
    m_pWorker->CloseUDTSocket(sock);
  else
    QlmcUdtClose(sock);
  sock = 0;
}

int CMobileHelp::SetNewHelp(const void* records, int len) {
  if (!records || len < 0 || len % kRecordSize != 0) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(records);
  const int count = len / kRecordSize;
  for (int i = 0; i < count; ++i, p += kRecordSize) {
    char group[4];
    std::memcpy(group, p, 4);
    const int nbr = le32(p + 4), channel = le32(p + 8);
    g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "...new SetNewHelp LOCH_%d, nbr:%s%d", channel,
                 GroupText(group).c_str(), nbr);
    AddEntry(group, nbr, channel);
  }
  return count;
}

void CMobileHelp::AddEntry(const char group[4], int nbr, int channel) {
  std::lock_guard<std::mutex> lk(m_lock);
  const std::string key = Key(group, nbr, channel);
  if (m_entries.count(key)) return;
  auto e = std::make_unique<_CONNECT_DATA>();
  e->SetZero();
  e->pOwner = this;
  std::memcpy(e->chGroup, group, 4);
  e->nNbrNo = nbr;
  e->nChannel = channel;
  e->tTime = GetTimeMs();
  m_entries.emplace(key, std::move(e));
}

size_t CMobileHelp::EntryCount() {
  std::lock_guard<std::mutex> lk(m_lock);
  return m_entries.size();
}

int CMobileHelp::State(const char* group, int nbr, int channel) {
  std::lock_guard<std::mutex> lk(m_lock);
  auto it = m_entries.find(Key(group, nbr, channel));
  return it == m_entries.end() ? -1 : it->second->nState;
}

int CMobileHelp::LinkSocket(const char* group, int nbr, int channel) {
  std::lock_guard<std::mutex> lk(m_lock);
  auto it = m_entries.find(Key(group, nbr, channel));
  return it == m_entries.end() ? -1 : it->second->nLinkSocket;
}

// ---- the walk ----------------------------------------------------------------------------------------------

void CMobileHelp::ConnProc() {
  while (!m_bStop.load()) {
    {
      std::lock_guard<std::mutex> lk(m_lock);
      // Relay-connect threads that ended are joined here, so their number stays small.
      std::erase_if(m_turnThreads, [](const std::unique_ptr<TurnThread>& t) {
        if (!t->done.load()) return false;
        t->thread.join();
        return true;
      });
      for (auto& [key, e] : m_entries) {
        if (m_bStop.load()) break;
        const uint64_t now = GetTimeMs();
        switch (e->nState) {
          case 0:
            if (LoadIndexServers(*e)) SendIndexQuery(*e);
            break;
          case 1:
            if (now - e->tTime <= uint64_t(kAnswerMs) && RecvIndexReply(*e) > 0) SendTurnQuery(*e);
            break;
          case 2:
            if (now - e->tTime <= uint64_t(kAnswerMs) && RecvTurnReply(*e) > 0) {
              e->nState = 3;
              auto t = std::make_unique<TurnThread>();
              TurnThread* raw = t.get();
              _CONNECT_DATA* entry = e.get();
              if (raw->thread.start("MobileTurnProc", kStack, [this, entry, raw] {
                    ConnTurnProc(entry);
                    raw->done = true;
                  }))
                m_turnThreads.push_back(std::move(t));
            }
            break;
          default:
            break;
        }
      }
    }
    WaitStop(10);
  }
}

bool CMobileHelp::LoadIndexServers(_CONNECT_DATA& e) {
  std::vector<sockaddr_in> servers;
  if (!mobile::LoadListServers(m_pWorker, "index.dat", e.chGroup, "nbr_index.txt", CMobileChannel::s_svrListPort.load(),
                               servers, &m_bStop))
    return false;
  e.lstIndex.insert(e.lstIndex.end(), servers.begin(), servers.end());
  return !e.lstIndex.empty();
}

void CMobileHelp::SendIndexQuery(_CONNECT_DATA& e) {
  mobile::CreateAnySocket(&e.nIndexSock, m_pWorker);
  e.nState = 1;
  const auto req = mobile::IndexRequest(e.chGroup, e.nNbrNo);
  const std::string group = GroupText(e.chGroup);
  for (const sockaddr_in& s : e.lstIndex) {
    mobile::UdpSendUs(e.nIndexSock, req.data(), int(req.size()), s, 100);
    mobile::AddrText t(s);
    g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "...new help send to index ip[%s:%d], LOCH_%d, nbr:%s%d", t.ip,
                 t.port, e.nChannel, group.c_str(), e.nNbrNo);
  }
  e.tTime = GetTimeMs();
}

int CMobileHelp::RecvIndexReply(_CONNECT_DATA& e) {
  uint8_t buf[mobile::kQueryBufSize];
  const int n = mobile::UdpRecvUs(e.nIndexSock, buf, sizeof buf, nullptr, 100);
  if (n <= 0) return 0;
  std::vector<sockaddr_in> got;
  if (!mobile::ParseIndexReply(buf, n, got) || got.empty()) return 0;
  e.lstOnline.insert(e.lstOnline.end(), got.begin(), got.end());
  e.nState = 2;
  return int(got.size());
}

bool CMobileHelp::SendTurnQuery(_CONNECT_DATA& e) {
  if (e.lstOnline.empty()) return false;
  mobile::CreateAnySocket(&e.nTurnSock, m_pWorker);
  const auto req = mobile::TurnRequest(e.nNbrNo);
  const std::string group = GroupText(e.chGroup);
  for (const sockaddr_in& s : e.lstOnline) {
    mobile::UdpSendUs(e.nTurnSock, req.data(), int(req.size()), s, 100);
    mobile::AddrText t(s);
    g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "...new send to online ser [%s:%d], LOCH_%d, nbr:%s%d", t.ip, t.port,
                 e.nChannel, group.c_str(), e.nNbrNo);
  }
  e.tTime = GetTimeMs();
  return true;
}

int CMobileHelp::RecvTurnReply(_CONNECT_DATA& e) {
  uint8_t buf[mobile::kQueryBufSize];
  const int n = mobile::UdpRecvUs(e.nTurnSock, buf, sizeof buf, nullptr, 100);
  if (n <= 0) return 0;
  std::vector<mobile::TurnEntry> entries;
  if (!mobile::ParseTurnReply(buf, n, entries)) return 0;
  const std::string group = GroupText(e.chGroup);
  for (const auto& t : entries) {
    e.lstTurn.push_back(t.addr);
    mobile::AddrText a(t.addr);
    g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "...new help get turn ip[%s:%d], LOCH_%d, nbr:%s%d, load:%x", a.ip,
                 a.port, e.nChannel, group.c_str(), e.nNbrNo, t.load);
  }
  return int(entries.size());
}

int CMobileHelp::ConnectTurn(const _CONNECT_DATA& e, const sockaddr_in& relay) {
  const int udp = m_pWorker ? m_pWorker->GetUdpSocket() : 0;
  const int u = mobile::ConnectLink(m_pWorker, udp, relay, e.nChannel, e.chGroup, e.nNbrNo, 3000);
  mobile::AddrText t(relay);
  const std::string group = GroupText(e.chGroup);
  if (u < 0)
    g_DbgLog.Log(40, __FILE__, __LINE__, __func__,
                 "...new help connect turn addr failed. LOCH_%d, nbr:%s%d svr [%s:%d]", e.nChannel, group.c_str(),
                 e.nNbrNo, t.ip, t.port);
  else
    g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "...new help connect turn addr ok. LOCH_%d, nbr:%s%d svr [%s:%d]",
                 e.nChannel, group.c_str(), e.nNbrNo, t.ip, t.port);
  return u;
}

// Works on a copy of the entry's fixed fields and relay list: the walk may add relays to it meanwhile.
void CMobileHelp::ConnTurnProc(_CONNECT_DATA* e) {
  _CONNECT_DATA mine;
  {
    std::lock_guard<std::mutex> lk(m_lock);
    std::memcpy(mine.chGroup, e->chGroup, 4);
    mine.nNbrNo = e->nNbrNo;
    mine.nChannel = e->nChannel;
    mine.lstTurn = e->lstTurn;
  }
  const std::string group = GroupText(mine.chGroup);
  for (int pass = 0; pass < 3 && !m_bStop.load(); ++pass) {
    for (const sockaddr_in& relay : mine.lstTurn) {
      if (m_bStop.load()) return;
      mobile::AddrText t(relay);
      g_DbgLog.Log(40, __FILE__, __LINE__, __func__,
                   "...new help start Connect turn addr. LOCH_%d nbr:%s%d, svr [%s:%d], fd:%d", mine.nChannel,
                   group.c_str(), mine.nNbrNo, t.ip, t.port, m_pWorker ? m_pWorker->GetUdpSocket() : 0);
      const int u = ConnectTurn(mine, relay);
      if (u < 0) continue;
      {
        // Socket and state are published together, so whoever sees state 4 sees the link.
        std::lock_guard<std::mutex> lk(m_lock);
        if (e->nLinkSocket > 0 && e->nLinkSocket != u) CloseLink(e->nLinkSocket);
        e->nLinkSocket = u;
        e->nState = 4;
      }
      g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "...new help Connect ok!!!!. LOCH_%d nbr:%s%d, svr [%s:%d], fd:%d",
                   mine.nChannel, group.c_str(), mine.nNbrNo, t.ip, t.port, u);
      return;
    }
    if (WaitStop(1000)) return;
  }
}

// ---- the light channel's questions -------------------------------------------------------------------------

int CMobileHelp::GetStatus(const _CONNECT_DATA& key, int* sock, CMobileChannel* channel) {
  if (sock) *sock = 0;
  std::lock_guard<std::mutex> lk(m_lock);
  _CONNECT_DATA* e = Find(key);
  if (!e) return 0;
  const int state = e->nState;
  if (channel && state >= 1)
    for (const auto& a : e->lstIndex) channel->AddGroupIndexServer(a);
  if (channel && state >= 2)
    for (const auto& a : e->lstOnline) channel->AddIndexServer(a);
  if (state == 4 && e->nLinkSocket > 0) {
    uint8_t buf[100];
    if (QlmcUdtRecvMsg(e->nLinkSocket, buf, sizeof buf) < 0) {
      g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "help recvmsg error, disconnect LOCH_%d, nbr:%s%d", e->nChannel,
                   GroupText(e->chGroup).c_str(), e->nNbrNo);
      CloseLink(e->nLinkSocket);
      SendTurnQuery(*e);
      e->nState = 2;
      return 2;
    }
    // The link changes hands: the entry no longer holds it, so no second channel is given the same link.
    if (sock) *sock = e->nLinkSocket;
    e->nLinkSocket = 0;
  }
  if (channel && !e->lstOnline.empty()) channel->SetReportAddr(e->lstOnline.front());
  return state;
}

int CMobileHelp::Reconnect(const _CONNECT_DATA& key) {
  std::lock_guard<std::mutex> lk(m_lock);
  _CONNECT_DATA* e = Find(key);
  if (!e) return 0;
  if (e->nState == 4) {
    g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "...new Reconnect LOCH_%d, nbr:%s%d", e->nChannel,
                 GroupText(e->chGroup).c_str(), e->nNbrNo);
    SendTurnQuery(*e);
    e->nState = 2;
  }
  return e->nState;
}
