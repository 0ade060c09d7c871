#include "CHelpCtrl.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "platform/base/byteorder.h"
#include "platform/base/clock.h"
#include "services/NetUtil.h"
#include "services/QLM_DBG.h"
#include "services/TraceLock.h"

namespace {
constexpr int kStack = 512 * 1024;

// Copies a text field of `width` bytes: at most width - 1 characters, always terminated.
void TakeText(char* out, const uint8_t* in, size_t width) {
  const size_t n = strnlen(reinterpret_cast<const char*>(in), width - 1);
  std::memcpy(out, in, n);
  out[n] = 0;
}
}  // namespace

std::string CCHelpCtrlM::s_netCard = "eth0";

HelpNbrRecord QlmGetHelpNbr(const uint8_t* in) {
  HelpNbrRecord r;
  TakeText(r.chGroup, in, 4);
  r.nNbrNo = int32_t(tv::getLE32(in + 4));
  r.nChannel = int32_t(tv::getLE32(in + 8));
  TakeText(r.chUser, in + 12, 256);
  TakeText(r.chPassword, in + 268, 256);
  r.nConnectType = int32_t(tv::getLE32(in + 524));
  return r;
}

void QlmPutHelpNbr(const HelpNbrRecord& r, uint8_t* out) {
  std::memset(out, 0, kHelpNbrRecordSize);
  std::memcpy(out, r.chGroup, strnlen(r.chGroup, 3));
  tv::putLE32(out + 4, uint32_t(r.nNbrNo));
  tv::putLE32(out + 8, uint32_t(r.nChannel));
  std::memcpy(out + 12, r.chUser, strnlen(r.chUser, 255));
  std::memcpy(out + 268, r.chPassword, strnlen(r.chPassword, 255));
  tv::putLE32(out + 524, uint32_t(r.nConnectType));
}

CCHelpCtrlM::CCHelpCtrlM(CCWorkerIf* engine, int extra) : m_pWorker(engine), m_nExtra(extra) {
  m_cmdThread.start("HelpCmdProc", kStack, [this] { WorkCmdProc(); });
}

CCHelpCtrlM::~CCHelpCtrlM() { StopHelp(); }

std::string CCHelpCtrlM::Key(const char* group, int nbr) {
  char g[4] = {};
  std::memcpy(g, group, strnlen(group, 3));
  return std::string(g) + std::to_string(nbr);
}

STCONNECTPARAM CCHelpCtrlM::Params(const Entry& e, int localChannel) const {
  return HelpEntryParams(e, localChannel, 0, 3);
}

// This helper's pre-connections report their changes to nobody: the passes read their state instead.
CCVirtualChannel::Notice CCHelpCtrlM::Notice() {
  return [](int, int, const char*) {};
}

bool CCHelpCtrlM::WaitStop(int ms) {
  tv::Clock& clock = tv::defaultClock();
  const int64_t deadline = clock.steadyUs() + int64_t(ms) * 1000;
  std::unique_lock<std::mutex> lk(m_stopLock);
  while (!m_bStopping.load() && clock.steadyUs() < deadline) clock.waitUntil(m_stopCv, lk, deadline);
  return m_bStopping.load();
}

// ---- the list calls ----------------------------------------------------------------------------------------

int CCHelpCtrlM::SetHelpNBRNO(const void* list, int size) {
  if (!list || size < kHelpNbrRecordSize) return 1;
  const auto* b = static_cast<const uint8_t*>(list);
  for (int i = 0; i < size / kHelpNbrRecordSize; ++i) {
    const HelpNbrRecord r = QlmGetHelpNbr(b + i * kHelpNbrRecordSize);
    if (r.nNbrNo <= 0) continue;
    std::lock_guard<std::mutex> lk(m_lock);
    const std::string key = Key(r.chGroup, r.nNbrNo);
    auto it = m_table.find(key);
    if (it == m_table.end()) {
      Entry e;
      std::memcpy(e.group, r.chGroup, 4);
      e.nbr = r.nNbrNo;
      e.channel = r.nChannel;
      std::memcpy(e.user, r.chUser, sizeof e.user);
      std::memcpy(e.password, r.chPassword, sizeof e.password);
      g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "LOCH_%d, nbr:%s%d", e.channel, r.chGroup, e.nbr);
      e.vc = std::make_unique<CCVirtualChannel>(Params(e, int(m_table.size()) + 1), Notice(), m_pWorker);
      m_table.emplace(key, std::move(e));
    } else if (it->second.connectType == 0) {
      Entry& e = it->second;
      e.channel = r.nChannel;
      std::memcpy(e.user, r.chUser, sizeof e.user);
      std::memcpy(e.password, r.chPassword, sizeof e.password);
    }
  }
  return 1;
}

int CCHelpCtrlM::GetHelpNBRNO(void* out, int* size) {
  if (!out || !size) return 0;
  std::lock_guard<std::mutex> lk(m_lock);
  const int need = kHelpNbrRecordSize * int(m_table.size());
  if (*size < need) return -1;
  auto* b = static_cast<uint8_t*>(out);
  int i = 0;
  for (const auto& [key, e] : m_table) {
    HelpNbrRecord r;
    std::memcpy(r.chGroup, e.group, 4);
    r.nNbrNo = e.nbr;
    r.nChannel = e.channel;
    std::memcpy(r.chUser, e.user, sizeof r.chUser);
    std::memcpy(r.chPassword, e.password, sizeof r.chPassword);
    r.nConnectType = e.connectType;
    QlmPutHelpNbr(r, b + kHelpNbrRecordSize * i++);
  }
  *size = need;
  return 1;
}

void CCHelpCtrlM::DelHelpNBRNO(const char* group, int nbr) {
  if (!group) return;
  std::unique_ptr<CCVirtualChannel> gone;
  {
    std::lock_guard<std::mutex> lk(m_lock);
    auto it = m_table.find(Key(group, nbr));
    if (it == m_table.end()) return;
    gone = std::move(it->second.vc);
    m_table.erase(it);
  }
  if (gone) gone->DisConnect();
}

int CCHelpCtrlM::SearchNBRNO(STVLINK& query) {
  char group[4] = {};
  std::memcpy(group, &query.nGroup, 3);
  std::lock_guard<std::mutex> lk(m_lock);
  auto it = m_table.find(Key(group, query.nNbrNo));
  if (it == m_table.end()) return 0;
  query.devAddr = it->second.addr;
  query.nLinkSocket = it->second.udpSocket;
  return it->second.connectType;
}

int CCHelpCtrlM::AddRemoteConnect(const char* group, int nbr, int sock, const char* ip, int port) {
  const std::string key = Key(group ? group : "", nbr);
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, ".... *******AddRemoteConnect sockfd:%d, nbr:%s", sock, key.c_str());
  std::lock_guard<std::mutex> lk(m_lock);
  auto it = m_table.find(key);
  if (it == m_table.end() || !it->second.vc) return 0;
  it->second.vc->SetRemoteAddr(sock, ip, port);
  return 1;
}

int CCHelpCtrlM::ConnectType(const char* group, int nbr) {
  std::lock_guard<std::mutex> lk(m_lock);
  auto it = m_table.find(Key(group, nbr));
  return it == m_table.end() ? -1 : it->second.connectType;
}

int CCHelpCtrlM::Reconnects(const char* group, int nbr) {
  std::lock_guard<std::mutex> lk(m_lock);
  auto it = m_table.find(Key(group, nbr));
  return it == m_table.end() ? -1 : it->second.reconnects;
}

size_t CCHelpCtrlM::Size() {
  std::lock_guard<std::mutex> lk(m_lock);
  return m_table.size();
}

// ---- stopping ----------------------------------------------------------------------------------------------

void CCHelpCtrlM::StopAll() {
  std::map<std::string, Entry> gone;
  {
    std::lock_guard<std::mutex> lk(m_lock);
    gone.swap(m_table);
  }
  for (auto& [key, e] : gone)
    if (e.vc) e.vc->DisConnect();
}

void CCHelpCtrlM::StopHelp() {
  {
    std::lock_guard<std::mutex> lk(m_stopLock);
    m_bStopping = true;
  }
  m_stopCv.notify_all();
  // The command thread ends at its next look at the stop flag; joining it is the bounded wait.
  m_cmdThread.join();
  std::printf("StopEND1.... size: %d\n", int(sizeof(CCVirtualChannel)));
  StopAll();
  std::printf("StopEND2....\n");
}

// ---- the command thread ------------------------------------------------------------------------------------

void CCHelpCtrlM::WorkCmdProc() {
  m_bThreadEnded = false;
  GetLocalIPList(m_localIP, s_netCard.c_str());
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "get local ip:%d.%d.%d.%d", m_localIP[0], m_localIP[1], m_localIP[2],
               m_localIP[3]);
  while (!m_bStopping.load()) {
    CheckIPChange();
    VirtualConnect();
    Publish();
    ++m_nCycles;
    WaitStop(kCycleMs);
  }
  m_bThreadEnded = true;
}

void CCHelpCtrlM::CheckIPChange() {
  if (!IpHaveChanged(m_localIP, __LINE__)) return;
  uint8_t now[4] = {};
  if (!GetLocalIPList(now, s_netCard.c_str())) return;
  if (now[0] == 127 && now[1] == 0 && now[2] == 0 && now[3] == 1) return;
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "now current local ip:%d.%d.%d.%d", now[0], now[1], now[2], now[3]);
  std::memcpy(m_localIP, now, 4);
  std::lock_guard<std::mutex> lk(m_lock);
  for (auto& [key, e] : m_table) e.ipChanged = true;
}

void CCHelpCtrlM::Restart(Entry& e) { e.vc->Restart(Params(e, e.vc->LocalChannel()), Notice(), m_pWorker); }

void CCHelpCtrlM::VirtualConnect() {
  std::lock_guard<std::mutex> lk(m_lock);
  for (auto& [key, e] : m_table) {
    if (m_bStopping.load()) return;
    CCVirtualChannel* vc = e.vc.get();
    if (!vc) continue;
    const uint64_t now = GetTimeMs();
    const int state = vc->State();
    const bool down = state == VC_FAILED, connected = state == VC_OK;
    const uint64_t created = vc->CreationTime();
    const bool old = now - created > uint64_t(kOldMs);
    if (vc->Relayed()) {
      if (!(down || connected || e.ipChanged)) continue;
      if (connected) {
        vc->DisConnect();
        e.connectType = 2;
      }
      if (old) {
        vc->DisConnect();
        e.connectType = 0;
      } else if (now != vc->m_tConnectStart.load()) {
        vc->DisConnect();
        Restart(e);
      }
      continue;
    }
    if ((down || e.ipChanged) && (old || e.ipChanged)) {
      if (e.ipChanged) e.reconnects = 0;
      if (e.reconnects >= 3) continue;
      g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "reconnect nbr:%s, count:%d", key.c_str(), e.reconnects);
      ++e.reconnects;
      e.ipChanged = false;
      vc->DisConnect();
      e.connectType = 0;
      Restart(e);
      continue;
    }
    if (down) {
      if (now != vc->m_tConnectStart.load()) {
        vc->DisConnect();
        Restart(e);
      }
      continue;
    }
    if (connected) {
      e.reconnects = 0;
      if (vc->RecvKeepAlive()) {
        vc->m_tConnected = now;
        e.udpSocket = vc->BoundUdpSocket();
      }
      if (now - vc->m_tConnected.load() > uint64_t(kOldMs)) {
        vc->DisConnect();
        e.connectType = 0;
        continue;
      }
      if (now - e.keepAliveTime > uint64_t(kKeepAliveMs)) {
        e.keepAliveTime = now;
        if (!vc->SendKeepAlive() && !vc->ReconnectLink()) {
          vc->DisConnect();
          e.connectType = 0;
        }
      }
    }
  }
}

void CCHelpCtrlM::Publish() {
  std::lock_guard<std::mutex> lk(m_lock);
  for (auto& [key, e] : m_table) {
    if (!e.vc || e.vc->State() != VC_OK) continue;
    if (e.vc->Relayed()) {
      e.connectType = 2;
    } else {
      e.connectType = 1;
      e.addr = e.vc->LinkAddr();
    }
    e.udpSocket = e.vc->BoundUdpSocket();
  }
}

// ---- the engine's glue -------------------------------------------------------------------------------------

std::unique_ptr<CCHelpCtrl> MakeMobileHelper(CCWorkerIf* engine, int extra) {
  return std::make_unique<CCHelpCtrlM>(engine, extra);
}

bool MobileHelperSetNbr(CCHelpCtrl* help, const void* list, int size) {
  auto* m = dynamic_cast<CCHelpCtrlM*>(help);
  return m && m->SetHelpNBRNO(list, size) == 1;
}

int MobileHelperGetNbr(CCHelpCtrl* help, void* out, int* size) {
  auto* m = dynamic_cast<CCHelpCtrlM*>(help);
  return m ? m->GetHelpNBRNO(out, size) : 0;
}

void MobileHelperDelNbr(CCHelpCtrl* help, const char* group, int nbr) {
  if (auto* m = dynamic_cast<CCHelpCtrlM*>(help)) m->DelHelpNBRNO(group, nbr);
}

void MobileHelperStop(CCHelpCtrl* help) {
  if (auto* m = dynamic_cast<CCHelpCtrlM*>(help)) m->StopHelp();
}
