// The engine's LAN search and broadcast control, and the questions the application asks without a channel:
// a number's channel count, whether it is online, and which devices answer on the local networks.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "CCWorker.h"
#include "CChannel.h"
#include "services/NetUtil.h"
#include "services/QLM_DBG.h"

namespace {

void NoLanDevice(const STLANDEVICE*) {}

STLANDEVICE ClosingRecord() {
  STLANDEVICE r;
  std::memset(&r, 0, sizeof r);
  r.nTimeout = 1;
  return r;
}

void PutLE(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint32_t GetLE(const uint8_t* p) { return uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// A plain UDP socket bound to the any-address with a system-chosen port; 0 on failure (run-log texts as the
// queries write them).
int QuerySocket(CRunLog* log) {
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) {
    if (log) log->SetRunInfo(0, "get channel count faild.Info:sock invlaid.", __FILE__, __LINE__, "");
    return 0;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::shutdown(s, SHUT_RDWR);
    g_DbgLog.CloseSocket(&s, __FILE__, __LINE__);
    if (log) log->SetRunInfo(0, "get channel count.bind server sock failed.", __FILE__, __LINE__, "");
    return 0;
  }
  return s;
}

// One query to every server; a server that cannot be reached just does not answer.
void SendToServers(int s, const uint8_t* req, int len, const std::vector<STCSERVER>& servers) {
  for (auto& sv : servers)
    CCChannel::UDPSend(s, req, len, 0, reinterpret_cast<const sockaddr*>(&sv.addr), sizeof sv.addr, 1);
}

void CloseQuerySocket(int& s) {
  ::shutdown(s, SHUT_RDWR);
  g_DbgLog.CloseSocket(&s, __FILE__, __LINE__);
}

}  // namespace

// ---- search and broadcast objects ------------------------------------------------------------------------

std::shared_ptr<CSearchLan> CCWorker::LanSearch() {
  std::lock_guard<std::mutex> lk(m_lanLock);
  return m_pLanSearch;
}

int CCWorker::StartLANSerchServer(int localPort, int devicePort, qlkLANSerchCallBack cb, int type,
                                  const char* bindAddr) {
  if (type < 0 || type > 2) type = 1;
  const int paramLocal = localPort, paramDevice = devicePort;
  if (localPort < 0) localPort = m_settings.lanLocalPortFallback;
  if (devicePort < 1) devicePort = m_settings.lanDevicePortFallback;
  const int old = m_nSearchType.exchange(type);
  if (old == type)
    m_bTypeChanged = false;
  else if (old == 1 && type == 0)
    m_bTypeChanged = true;
  m_cbLan = cb;

  std::lock_guard<std::mutex> lk(m_lanCreateLock);
  if (auto s = LanSearch()) {
    s->SetSearchType(type);
    return 1;
  }
  g_DbgLog.Log(42, __FILE__, __LINE__, __func__, ".........new lansech,nport:%d,nsport:%d,paramlport:%d,serport:%d",
               localPort, devicePort, paramLocal, paramDevice);
  auto s = std::make_shared<CSearchLan>(localPort, devicePort, this, CSearchLan::MODE_SEARCH, bindAddr);
  if (!s->IsRunning()) return 0;
  s->SetSearchType(type);
  std::lock_guard<std::mutex> lk2(m_lanLock);
  m_pLanSearch = std::move(s);
  return 1;
}

void CCWorker::StopLANSerchServer() {
  m_helper.StopThread();
  std::lock_guard<std::mutex> lk(m_lanCreateLock);
  std::shared_ptr<CSearchLan> s;
  {
    std::lock_guard<std::mutex> lk2(m_lanLock);
    s.swap(m_pLanSearch);
  }
  // Deleted outside the pointer's lock: its receive thread may be reporting to the engine right now.
  s.reset();
}

bool CCWorker::LANSerchDevice(const char* group, int nbr, int cardType, int variety, const char* name, int timeoutMs,
                              int flag, unsigned frequency, bool endPrevious, bool normal) {
  std::shared_ptr<CSearchLan> s = LanSearch();
  if (!s) return false;
  if (frequency == 0) frequency = 30;
  if (endPrevious) {
    s->SetEndTime(GetTimeMs() + uint64_t(int64_t(timeoutMs) - 200));
    OnLANSerchEnd(true, s.get());
  }
  return s->StartSearch(group, nbr, cardType, variety, name, timeoutMs, flag, int(frequency), normal);
}

void CCWorker::OnLANSerchEnd(bool previous, CSearchLan* search) {
  const bool clear = search && search->ClearFlag();
  if (m_bTypeChanged || clear) {
    g_DbgLog.Log(42, __FILE__, __LINE__, __func__, "CallBackResult,m_LocalList size:%d and clear,change:%d,clear:%d",
                 int(m_helper.Size()), int(m_bTypeChanged.load()), int(clear));
    m_helper.ClearList();
    m_bTypeChanged = false;
    if (search) search->TakeClearFlag();
  }
  qlkLANSerchCallBack cb = m_cbLan.load();
  m_helper.ReportDevices(cb);
  if (previous) return;
  g_DbgLog.Log(42, __FILE__, __LINE__, __func__, "..lancallback,timeout !");
  if (cb) {
    STLANDEVICE end = ClosingRecord();
    cb(&end);
  }
}

void CCWorker::ReportLANDevice(const STLANDEVICE& r) {
  qlkLANSerchCallBack cb = m_cbLan.load();
  if (!cb) return;
  STLANDEVICE copy = r;
  cb(&copy);
}

void CCWorker::ReportBroadcast(const uint8_t* data, int len, const char* ip, int port, int type) {
  if (qlkBroadcastCallBack cb = m_cbBroadcast.load()) cb(data, len, ip, port, type);
}

void CCWorker::ClearAllBuff() {
  m_helper.ClearList();
  g_DbgLog.Log(42, __FILE__, __LINE__, __func__, "ClearAllBuff()=============");
}

int CCWorker::StartBroadcastServer(int localPort, int devicePort, qlkBroadcastCallBack cb) {
  if (cb) m_cbBroadcast = cb;
  std::lock_guard<std::mutex> lk(m_lanCreateLock);
  {
    std::lock_guard<std::mutex> lk2(m_lanLock);
    if (m_pBroadcast) return 1;
  }
  auto s = std::make_shared<CSearchLan>(localPort < 0 ? 0 : localPort, devicePort < 1 ? 0 : devicePort, this,
                                        CSearchLan::MODE_BROADCAST, nullptr);
  if (!s->IsRunning()) return 0;
  std::lock_guard<std::mutex> lk2(m_lanLock);
  m_pBroadcast = std::move(s);
  return 1;
}

void CCWorker::StopBroadcastServer() {
  std::lock_guard<std::mutex> lk(m_lanCreateLock);
  std::shared_ptr<CSearchLan> s;
  {
    std::lock_guard<std::mutex> lk2(m_lanLock);
    s.swap(m_pBroadcast);
  }
  s.reset();
}

int CCWorker::BroadcastPort() {
  std::lock_guard<std::mutex> lk(m_lanLock);
  return m_pBroadcast ? m_pBroadcast->LocalPort() : 0;
}

bool CCWorker::SendBroadcast(const uint8_t* data, int len, const char* ip, int port) {
  std::shared_ptr<CSearchLan> s;
  {
    std::lock_guard<std::mutex> lk(m_lanLock);
    s = m_pBroadcast;
  }
  return s ? s->SendBroadcast(data, len, ip, port) : false;
}

int CCWorker::SetLocalNetCard(const char* addr) {
  std::shared_ptr<CSearchLan> s = LanSearch();
  if (!s) return -2;
  const std::string text = addr ? addr : "";
  {
    std::lock_guard<std::mutex> lk(m_lanLock);
    if (text == m_strLastNetCard) return 2;
    m_strLastNetCard = text;
  }
  return s->SetLocalNetCard(text.c_str());
}

void CCWorker::LanChannelBit(int loch, bool connecting) {
  std::lock_guard<std::mutex> lk(m_lanLock);
  if (m_pLanSearch) m_pLanSearch->SetChannelBit(loch, connecting);
}

bool CCWorker::StartHelperLanList() { return m_helper.StartLanSearchThread(this); }

int CCWorker::FindHelperDevice(const char* group, int nbr, int*, char* ipOut, int* portOut) {
  return m_helper.FindDevice(group, nbr, ipOut, portOut) ? 1 : 0;
}

int CCWorker::FindHelperDeviceByNbrText(const char* text, char* ipOut, int* portOut) {
  return m_helper.FindDeviceByNbrText(text, ipOut, portOut) ? 1 : 0;
}

void CCWorker::StopLanParts() {
  StopLANSerchServer();
  StopBroadcastServer();
  m_bStopQuery = true;
  std::vector<std::unique_ptr<QueryThread>> threads;
  {
    std::lock_guard<std::mutex> lk(m_queryLock);
    threads.swap(m_queryThreads);
  }
  for (auto& t : threads) t->thread.join();
}

// ---- queries ---------------------------------------------------------------------------------------------

// The group's servers from the cache `name`, else downloaded (main host, then backup) and read again.
std::vector<STCSERVER> CCWorker::LoadQueryServers(const char* group, const char* name, const char* file) {
  std::vector<STCSERVER> servers;
  if (ReadSvrListFile(name, group, servers)) return servers;
  std::vector<uint8_t> buf(1024);
  if (DownloadList(group, file, name, buf.data(), int(buf.size()))) ReadSvrListFile(name, group, servers);
  return servers;
}

int CCWorker::WANGetChannelCount(const char* group, int nbr, int timeoutSec) {
  if (!group || !*group || nbr <= 0 || timeoutSec <= 0) return 0;
  if (!QlmcValidGroup(group)) return -3;
  int result = -3;
  std::vector<STCSERVER> servers = LoadQueryServers(group, "index.dat", "/nbr_index.txt");
  if (servers.empty()) return -3;
  int s = QuerySocket(&m_RunLog);
  if (s <= 0) return -3;
  uint8_t req[13] = {69, 0, 0, 0, 8};
  std::memcpy(req + 5, group, strnlen(group, 4));
  const uint32_t be = htonl(uint32_t(nbr));
  std::memcpy(req + 9, &be, 4);
  SendToServers(s, req, sizeof req, servers);
  const uint64_t start = GetTimeMs();
  size_t answers = 0;
  uint8_t buf[1024];
  while (!m_bExit) {
    std::memset(buf, 0, sizeof buf);
    sockaddr_in from{};
    int fl = sizeof from;
    int n = CCChannel::UDPRecv(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl, 2);
    if (n <= 0) {
      if (answers >= servers.size()) break;
      const uint64_t now = GetTimeMs();
      if (now < start || now > start + uint64_t(timeoutSec) * 1000) {
        g_DbgLog.Log(0, __FILE__, __LINE__, __func__, "QNL Recv Data TimeOut!");
        break;
      }
      continue;
    }
    if (buf[0] != 69 || n < 7) continue;
    uint32_t value;
    std::memcpy(&value, buf + 1, 4);
    value = ntohl(value);
    ++answers;
    if (value != 18 && buf[6] != 0) {
      CloseQuerySocket(s);
      return buf[6];
    }
    result = value == 18 ? -1 : -2;
    g_DbgLog.Log(0, __FILE__, __LINE__, __func__,
                 value == 18 ? "QNL NBR NO Online!" : "QNL NBR Online, But NO Channel!");
    g_DbgLog.Log(0, __FILE__, __LINE__, __func__, "QNL Recv Error!");
  }
  CloseQuerySocket(s);
  return result;
}

int CCWorker::WANGetChannelCountAll(const char* group, int nbr, int timeoutSec) {
  if (!group || !*group || nbr < 1 || timeoutSec < 1 || timeoutSec > 60) return -1;
  if (!QlmcValidGroup(group)) return -1;
  char key[4] = {};
  std::memcpy(key, group, strnlen(group, 4));
  {
    // Several application threads may ask at once: the rate-limit state and the recent list are one unit.
    std::lock_guard<std::mutex> lk(m_statusLock);
    const uint64_t now = GetTimeMs();
    if (now < m_nLastStatusTime)
      m_nLastStatusTime = now;
    else if (now - m_nLastStatusTime < 1000)
      return 0;
    for (auto it = m_statusList.begin(); it != m_statusList.end();) {
      if (it->nNbrNo == nbr && std::memcmp(it->chGroup, key, 4) == 0) {
        if (now >= it->tTime && now - it->tTime < 10000) return 0;
        it = m_statusList.erase(it);
      } else {
        ++it;
      }
    }
    // The slot is taken now, so a second caller racing this one is limited too.
    m_nLastStatusTime = now;
  }
  std::vector<STCSERVER> servers = LoadQueryServers(group, "nbr.dat", ListFileFor(m_nSvrListKind.load()).c_str());
  int result = 3;
  if (!servers.empty()) {
    int s = QuerySocket(&m_RunLog);
    if (s > 0) {
      uint8_t req[17] = {};
      PutLE(req, 172);
      PutLE(req + 4, 9);
      req[8] = 2;
      std::memcpy(req + 9, key, 4);
      PutLE(req + 13, uint32_t(nbr));
      SendToServers(s, req, sizeof req, servers);
      const uint64_t start = GetTimeMs();
      size_t answers = 0;
      uint8_t buf[1024];
      while (!m_bExit) {
        std::memset(buf, 0, sizeof buf);
        int n = CCChannel::UDPRecv(s, buf, sizeof buf, 0, nullptr, nullptr, 1);
        if (n > 0 && GetLE(buf) == 172 && buf[8] == 1 && int32_t(GetLE(buf + 13)) == nbr) {
          if (buf[21] == 1) {
            result = 1;
            break;
          }
          ++answers;
        }
        if (answers >= servers.size()) {
          result = 2;
          break;
        }
        const uint64_t now = GetTimeMs();
        if (now < start) {
          result = 3;
          break;
        }
        if (now - start > uint64_t(timeoutSec) * 1000) {
          result = answers ? 2 : 3;
          break;
        }
      }
      CloseQuerySocket(s);
    }
  }
  std::lock_guard<std::mutex> lk(m_statusLock);
  STGETSTATUS e;
  std::memcpy(e.chGroup, key, 4);
  e.nNbrNo = nbr;
  e.tTime = GetTimeMs();
  m_nLastStatusTime = e.tTime;
  m_statusList.push_back(e);
  return result;
}

int CCWorker::QueryDevice(const char*, int, int timeoutMs, qlkLANSerchCallBack cb) {
  std::lock_guard<std::mutex> lk(m_queryLock);
  // Queries that ended are joined here, so the list holds only running ones.
  for (auto it = m_queryThreads.begin(); it != m_queryThreads.end();) {
    if ((*it)->done) {
      (*it)->thread.join();
      it = m_queryThreads.erase(it);
    } else {
      ++it;
    }
  }
  auto q = std::make_unique<QueryThread>();
  QueryThread* raw = q.get();
  if (!q->thread.start("QueryDevice", 524288, [this, raw, timeoutMs, cb] {
        QueryDeviceProc(timeoutMs, cb ? cb : NoLanDevice);
        raw->done = true;
      })) {
    std::printf("create query proc error.........\n");
    return -1;
  }
  m_queryThreads.push_back(std::move(q));
  return 0;
}

void CCWorker::QueryDeviceProc(int timeoutMs, qlkLANSerchCallBack cb) {
  std::vector<NAT> addrs;
  CopyNatList(addrs);
  std::vector<int> socks;
  for (const NAT& n : addrs) {
    int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) continue;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    std::memcpy(&a.sin_addr, n.ip, 4);
    int on = 1;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
      g_DbgLog.CloseSocket(&s, __FILE__, __LINE__);
      continue;
    }
    socks.push_back(s);
  }
  uint8_t req[QLMC_LAN_REQUEST_MAX];
  const int reqLen = BuildLanSearchRequest(req, 0, 1, LanSearchCriteria{});
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(m_settings.lanDevicePort));
  inet_pton(AF_INET, m_settings.lanBroadcastAddr.c_str(), &to.sin_addr);
  // The pauses pace the requests in real time; the query's length is measured on the process clock.
  auto pause = [this](int ms) {
    for (int i = 0; i < ms / 10 && !m_bStopQuery; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  const uint64_t start = GetTimeMs();
  uint64_t now = start;
  std::vector<uint8_t> buf(1024);
  while (!m_bStopQuery && !(now >= start && now - start >= uint64_t(timeoutMs < 0 ? 0 : timeoutMs)) && now >= start) {
    for (int s : socks) CCChannel::UDPSend(s, req, reqLen, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to, 1);
    pause(30);
    for (int pass = 0; pass < 10 && !m_bStopQuery; ++pass) {
      for (int s : socks) {
        std::fill(buf.begin(), buf.end(), 0);
        sockaddr_in from{};
        int fl = sizeof from;
        int n = CCChannel::UDPRecvUs(s, buf.data(), int(buf.size()), 0, reinterpret_cast<sockaddr*>(&from), &fl, 100);
        if (n <= 0) continue;
        char ip[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        STLANDEVICE r;
        if (ParseLanSearchReply(buf.data(), n, ip, true, r)) cb(&r);
      }
    }
    pause(200);
    now = GetTimeMs();
  }
  for (int& s : socks) g_DbgLog.CloseSocket(&s, __FILE__, __LINE__);
  STLANDEVICE end = ClosingRecord();
  cb(&end);
}
