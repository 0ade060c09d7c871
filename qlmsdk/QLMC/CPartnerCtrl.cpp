#include "CPartnerCtrl.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/base/byteorder.h"
#include "platform/base/crypto.h"

CCPartnerCtrl::CCPartnerCtrl(CCPartnerHost* host, tv::Clock* clock)
    : m_host(host), m_clock(clock ? clock : &tv::defaultClock()), m_rand(tv::randomU32()) {
  m_partners.reserve(30);
  m_connectQueue.reserve(30);
  m_tLastPartnerData = Now();
  m_factory = [host](const STPTLI& e) { return std::make_unique<CCPartner>(e, host ? host->LinkHost() : nullptr); };
}

CCPartnerCtrl::~CCPartnerCtrl() { StopPartners(); }

void CCPartnerCtrl::CloseOrMark(CCPartner* p) {
  if (p->m_bStepRunning)
    p->m_bCloseAfterStep = true;
  else
    p->Disconnect();
}

// ---------------------------------------------------------------------------------------------------
// The device's partner list

int CCPartnerCtrl::SetPartnerList(const std::vector<STPTLI>& list) {
  std::lock_guard<std::mutex> g(m_listLock);
  auto inList = [&](int32_t id) {
    return std::any_of(list.begin(), list.end(), [&](const STPTLI& e) { return e.nID == id; });
  };
  auto active = [](const CCPartner* p) { return p->m_nState != PTS_NEW && p->m_nState != PTS_CLOSED; };
  size_t n = m_partners.size();
  for (size_t i = 0; i < n; ++i) {
    CCPartner* P = m_partners[i].get();
    if (!P || IsRelay(P) || Removed(P)) continue;
    if (!inList(P->m_info.nID)) {
      CloseOrMark(P);
      P->m_info.nID = 0;
      continue;
    }
    // The same partner twice: one stays, an active one before an inactive one.
    for (size_t j = i + 1; j < n; ++j) {
      CCPartner* Q = m_partners[j].get();
      if (!Q || Q->m_info.nID != P->m_info.nID || IsRelay(Q)) continue;
      if (active(Q) && !active(P)) {
        P->m_info.nID = 0;
        break;
      }
      if (active(Q)) CloseOrMark(Q);
      Q->m_info.nID = 0;
    }
  }
  // Partners left out above go with the next purge; the bound counts those that stay.
  size_t kept = 0;
  for (auto& p : m_partners)
    if (p && !IsRelay(p.get()) && !Removed(p.get()) && p->m_info.nID != 0) ++kept;
  for (const STPTLI& e : list) {
    CCPartner* found = nullptr;
    for (auto& p : m_partners)
      if (p && !IsRelay(p.get()) && p->m_info.nID == e.nID) {
        found = p.get();
        break;
      }
    if (found) {
      found->m_info.bPreferred = e.bPreferred;
      found->m_info.bNoRemote = e.bNoRemote;
      found->m_info.bDirect = e.bDirect;
    } else if (e.nID > 0 && kept < kMaxPartners) {
      ++kept;
      STPTLI copy = e;
      copy.bRelay = false;
      m_partners.push_back(m_factory(copy));
    }
  }
  std::shuffle(m_partners.begin(), m_partners.end(), m_rand);
  return 0;
}

// ---------------------------------------------------------------------------------------------------
// Pending requests and the device's buffer map

void CCPartnerCtrl::SetChunkRequest(bool, uint32_t chunk, uint64_t stamp) {
  if (chunk == 0) return;
  m_pending.erase(chunk);
  if (stamp != 0) m_pending[chunk] = stamp;
}

void CCPartnerCtrl::LockedSetChunkRequest(bool flag, uint32_t chunk, uint64_t stamp) {
  std::lock_guard<std::mutex> g(m_listLock);
  SetChunkRequest(flag, chunk, stamp);
}

int64_t CCPartnerCtrl::PendingStamp(uint32_t chunk) {
  std::lock_guard<std::mutex> g(m_listLock);
  auto it = m_pending.find(chunk);
  return it == m_pending.end() ? -1 : int64_t(it->second);
}

void CCPartnerCtrl::OnDeviceBM(uint32_t newest, int32_t count, const uint32_t stamps[10], bool fromDevice) {
  if (newest <= m_nNewestDeviceChunk) return;
  CCBaseBufferCtrl* b = m_host ? m_host->PartnerBufferCtrl() : nullptr;
  if (!b) return;
  uint32_t top = 0, oldest = 0;
  b->addnewbm(newest - uint32_t(count) + 1, count, stamps, &oldest, &top, fromDevice);
  if (top != 0) m_nNewestDeviceChunk = top;
  if (oldest != 0) PrunePending(oldest);
}

void CCPartnerCtrl::PrunePending(uint32_t oldest) {
  // Requests of chunks that left the ring can never be answered into it.
  std::lock_guard<std::mutex> g(m_listLock);
  m_pending.erase(m_pending.begin(), m_pending.lower_bound(oldest));
}

size_t CCPartnerCtrl::PendingCount() {
  std::lock_guard<std::mutex> g(m_listLock);
  return m_pending.size();
}

// ---------------------------------------------------------------------------------------------------
// Clearing, information

void CCPartnerCtrl::StopPartners() {
  m_bClearing = true;
  {
    std::lock_guard<std::mutex> c(m_connectLock);
    std::lock_guard<std::mutex> l(m_listLock);
    std::lock_guard<std::mutex> i(m_infoLock);
    m_connectQueue.clear();
    m_partners.clear();
  }
  m_bClearing = false;
}

void CCPartnerCtrl::DisconnectPartners() {
  std::lock_guard<std::mutex> g(m_listLock);
  for (auto& p : m_partners)
    if (Listed(p.get()) && p->m_nState == PTS_CONNECTED) p->Disconnect();
}

size_t CCPartnerCtrl::PartnerCount() {
  std::lock_guard<std::mutex> g(m_listLock);
  return m_partners.size();
}

size_t CCPartnerCtrl::PartnerCount(size_t* connected) {
  std::lock_guard<std::mutex> g(m_listLock);
  if (connected) {
    *connected = 0;
    for (auto& up : m_partners)
      if (Listed(up.get()) && up->m_nState == PTS_CONNECTED) *connected += 1;
  }
  return m_partners.size();
}

std::vector<CCPartner*> CCPartnerCtrl::Partners() {
  std::lock_guard<std::mutex> g(m_listLock);
  std::vector<CCPartner*> out;
  for (auto& p : m_partners) out.push_back(p.get());
  return out;
}

void CCPartnerCtrl::GetPartnerInfo(uint8_t* buf, int* len) {
  // The list changes under the list lock: it is walked under it too (then the info lock, in that order).
  std::lock_guard<std::mutex> l(m_listLock);
  std::lock_guard<std::mutex> g(m_infoLock);
  int size = *len;
  if (size < int(m_partners.size() + 1) * 36 + 9) {
    buf[0] = 1;
    memset(buf + 1, 0, 8);
    return;
  }
  *len = 45;
  int partners = 0, records = 0;
  for (auto& p : m_partners) {
    if (!p) continue;
    if (!IsRelay(p.get())) partners += 1;
    if (p->m_nState == PTS_CONNECTED) {
      p->GetInfo(buf, len);
      records += 1;
    }
  }
  tv::putLE32(buf + 1, uint32_t(partners + 1));
  tv::putLE32(buf + 5, uint32_t(records + 1));
}

// ---------------------------------------------------------------------------------------------------
// Work of the partner thread

bool CCPartnerCtrl::ReceivePartners(bool stop) {
  std::lock_guard<std::mutex> g(m_listLock);
  for (auto& p : m_partners) {
    if (m_bClearing) break;
    if (!p || !(Listed(p.get()) || IsRelay(p.get()))) continue;
    if (stop) {
      CloseOrMark(p.get());
      p->m_info.nID = 0;
      p->m_info.bRelay = false;
      continue;
    }
    p->Recv(this);
  }
  return !stop;
}

void CCPartnerCtrl::ManagePartners() {
  if ((m_host && m_host->ExitRequested()) || m_bClearing) return;
  bool reqVideo = m_host && m_host->RequestVideoCopy();
  bool second = m_host && m_host->SecondPartner();
  {
    std::lock_guard<std::mutex> g(m_listLock);
    int activeDirect = 0, activeRemote = 0;
    bool relayPresent = false;
    std::set<uint32_t> activeAddr;
    uint64_t oldestActivity = 0;
    for (auto& up : m_partners) {
      if (m_bClearing) return;
      CCPartner* p = up.get();
      if (!p || !(Listed(p) || IsRelay(p))) continue;
      int r = p->CheckState();
      if (IsRelay(p)) {
        relayPresent = true;
        continue;
      }
      if (r >= 0) {
        if (!p->m_bIncoming) (p->m_info.bDirect ? activeDirect : activeRemote) += 1;
        activeAddr.insert(p->m_nIP);
      } else if (p->m_tLastActive != 0 && (oldestActivity == 0 || p->m_tLastActive < oldestActivity)) {
        oldestActivity = p->m_tLastActive;
      }
    }
    uint64_t now = Now();
    if (oldestActivity != 0 && now - oldestActivity > 20000) {
      m_tDirectDrop = 0;
      m_tRemoteDrop = 0;
    }
    auto idle = [](const CCPartner* p) { return p->m_nState == PTS_NEW || p->m_nState == PTS_CLOSED; };
    auto queue = [&](CCPartner* p) {
      p->m_bConnectWanted = true;
      m_connectQueue.push_back(p);
    };
    // Lowest rate among connected partners of a kind, connected long enough; a later one wins a tie.
    auto dropSlowest = [&](bool direct) {
      CCPartner* pick = nullptr;
      for (auto& up : m_partners) {
        CCPartner* p = up.get();
        if (!p || !(Listed(p) || (IsRelay(p) && p->m_info.nID > 0)) || p->m_nState != PTS_CONNECTED) continue;
        if (p->m_info.bDirect != direct || now - p->m_tConnect <= 120000) continue;
        if (!pick || p->GetRate() <= pick->GetRate()) pick = p;
      }
      if (pick) pick->Disconnect();
    };
    if (activeDirect < 6 || reqVideo) {
      if (now > m_tDirectPick + 5000) {
        m_tDirectPick = now;
        CCPartner* pick = nullptr;
        for (auto& up : m_partners) {
          CCPartner* p = up.get();
          if (!Listed(p) || IsRelay(p) || !idle(p) || !p->m_info.bDirect) continue;
          if (!pick || p->m_nDropCount <= pick->m_nDropCount) pick = p;
        }
        if (pick) queue(pick);
      }
    } else if (now > m_tDirectDrop + 120000) {
      m_tDirectDrop = now;
      dropSlowest(true);
    }
    if (!second) {
      if (activeRemote < 6 || reqVideo || relayPresent) {
        if (now > m_tRemotePick + 5000) {
          m_tRemotePick = now;
          auto pickRemote = [&](bool preferredOnly, bool* anyCandidate, bool* fresh) {
            CCPartner* pick = nullptr;
            for (auto& up : m_partners) {
              CCPartner* p = up.get();
              if (!Listed(p) || IsRelay(p) || !idle(p) || p->m_info.bDirect || p->m_info.bNoRemote) continue;
              if (preferredOnly && !p->m_info.bPreferred) continue;
              if (activeAddr.count(p->m_nIP)) continue;
              *anyCandidate = true;
              if (p->m_nDropCount <= 0) *fresh = true;
              if (!pick || p->m_nDropCount <= pick->m_nDropCount) pick = p;
            }
            return pick;
          };
          bool any = false, fresh = false;
          CCPartner* first = pickRemote(true, &any, &fresh);
          if (first) queue(first);
          if (!first || !fresh) {
            bool any2 = false, fresh2 = false;
            CCPartner* second = pickRemote(false, &any2, &fresh2);
            if (second) queue(second);
          }
          if (relayPresent) {
            for (auto& up : m_partners) {
              CCPartner* p = up.get();
              // A relay partner whose server failed waits in PTS_RELAYNEXT for the step that probes the
              // next server: it is queued like an idle one, or it would never be stepped again.
              if (IsRelay(p) && (idle(p) || p->m_nState == PTS_RELAYNEXT) && p->m_nDropCount <= 2) {
                queue(p);
                break;
              }
            }
          }
        }
      } else if (now > m_tRemoteDrop + 120000) {
        m_tRemoteDrop = now;
        dropSlowest(false);
      }
    }
  }
  uint64_t now = Now();
  if (now > m_tListRequest + 60000) {
    if (m_tListRequest != 0 && m_host) m_host->RequestPartnerList();
    m_tListRequest = now;
  }
}

void CCPartnerCtrl::ChooseBMReceivers() {
  std::lock_guard<std::mutex> g(m_listLock);
  std::vector<CCPartner*> copy;
  for (auto& p : m_partners) copy.push_back(p.get());
  auto skip = [](CCPartner* p) { return !p || !Listed(p) || p->m_info.bDirect || p->m_info.bNoRemote || IsRelay(p); };
  size_t front = 0;
  while (front < copy.size() && skip(copy[front])) {
    if (m_bClearing) return;
    ++front;
  }
  copy.erase(copy.begin(), copy.begin() + long(front));
  for (size_t j = 1; j < copy.size();) {
    if (m_bClearing) return;
    if (skip(copy[j])) {
      copy.erase(copy.begin() + long(j));
      continue;
    }
    if (copy[j]->GetRate() <= copy[0]->GetRate()) std::swap(copy[0], copy[j]);
    ++j;
  }
  for (auto& p : m_partners)
    if (p) p->m_bSendBM = p->m_info.bDirect;
  for (size_t i = 0; i < std::min<size_t>(3, copy.size()); ++i) copy[i]->m_bSendBM = true;
}

void CCPartnerCtrl::AddRelayPartner() {
  if (m_host) m_host->MarkServersForTrial();
  std::lock_guard<std::mutex> g(m_listLock);
  for (auto& p : m_partners)
    if (IsRelay(p.get())) {
      p->m_nDropCount = 0;
      return;
    }
  STPTLI e;
  e.bRelay = true;
  m_partners.push_back(m_factory(e));
}

bool CCPartnerCtrl::SendBM(const uint8_t* map, int len, bool stop) {
  if (!map || len <= 0) return true;
  bool reqVideo = m_host && m_host->RequestVideoCopy();
  std::lock_guard<std::mutex> g(m_listLock);
  for (auto& up : m_partners) {
    CCPartner* p = up.get();
    if (!Listed(p) || p->m_nState != PTS_CONNECTED) continue;
    if (stop) return false;
    if (m_bClearing) return true;
    if (reqVideo ? p->m_bSendBM : !IsRelay(p)) p->QueueData(map, len);
  }
  return true;
}

bool CCPartnerCtrl::RequestChunks(std::vector<STREQ> reqs, int count) {
  std::lock_guard<std::mutex> g(m_listLock);
  uint64_t now = Now();
  size_t n = std::min<size_t>(size_t(std::max(count, 0)), reqs.size());
  for (size_t i = 0; i < n; ++i) {
    if ((m_host && m_host->ExitRequested()) || m_bClearing) return true;
    const STREQ& r = reqs[i];
    auto it = m_pending.find(r.nChunk);
    if (it == m_pending.end()) {
      m_pending[r.nChunk] = 0;
      RequestChunk(r.nChunk, false);
    } else if (it->second == 0) {
      RequestChunk(r.nChunk, false);
    } else {
      uint64_t wait = r.bUrgent ? 60000 : 240000;
      if (now >= it->second + wait) RequestChunk(r.nChunk, true);
    }
  }
  return false;
}

bool CCPartnerCtrl::RequestChunk(uint32_t chunk, bool retry) {
  bool someConnected = false, plainRemote = false, anyPartner = false;
  CCPartner* best = nullptr;
  CCPartner* relay = nullptr;
  int bestScore = 0;
  for (auto& up : m_partners) {
    if (m_bClearing) return false;
    CCPartner* p = up.get();
    if (Listed(p) || IsRelay(p)) anyPartner = true;
    if (!Listed(p) || p->m_nState != PTS_CONNECTED) continue;
    someConnected = true;
    if (!p->m_info.bDirect && !p->m_info.bNoRemote) plainRemote = true;
    if (p->HasChunk(chunk, retry)) {
      if ((p->m_nScore >= bestScore && !IsRelay(p)) || p->m_info.bDirect) {
        best = p;
        bestScore = p->m_nScore;
      } else if (IsRelay(p)) {
        relay = p;
      }
    }
  }
  if (relay && (!best || (bestScore < 10 && !best->m_info.bDirect))) best = relay;
  if (best) {
    best->RequestChunk(chunk, this);
    return true;
  }
  if (!m_host || !m_host->DeviceHasChunk(chunk)) return false;
  CCBaseBufferCtrl* b = m_host->PartnerBufferCtrl();
  uint64_t t = Now();
  if (b && t < b->GetCreateTime() + 3000) {
    m_host->SendBMDREQ(chunk);
    return true;
  }
  // With nobody in the partner list there is no partner data to wait for: waiting would only leave the
  // chunks of these seconds unasked until they fall out of the request window, and the picture would stop.
  if (!anyPartner) {
    m_host->SendBMDREQ(chunk);
    return true;
  }
  if (someConnected && !plainRemote) return false;
  if (t <= m_tLastPartnerData + 10000) return false;
  m_host->SendBMDREQ(chunk);
  return true;
}

void CCPartnerCtrl::FlushPartners() {
  std::lock_guard<std::mutex> g(m_listLock);
  for (auto& p : m_partners) {
    if (m_bClearing) break;
    if (Listed(p.get()) && p->m_nState == PTS_CONNECTED) p->Flush(this);
  }
}

void CCPartnerCtrl::ConnectPending(const std::atomic<bool>* stop) {
  std::lock_guard<std::mutex> c(m_connectLock);
  size_t n;
  {
    std::lock_guard<std::mutex> l(m_listLock);
    n = m_connectQueue.size();
  }
  for (size_t i = 0; i < n; ++i) {
    if ((stop && *stop) || m_bClearing) break;
    CCPartner* p;
    bool run = false;
    {
      std::lock_guard<std::mutex> l(m_listLock);
      if (m_connectQueue.empty()) break;
      p = m_connectQueue.front();
      if (p && p->m_bConnectWanted && (Listed(p) || IsRelay(p))) {
        // The partner leaves the idle states before the list lock is released, so the scheduling pass
        // never closes the sockets that the step is opening.
        if (p->m_nState == PTS_NEW || p->m_nState == PTS_CLOSED)
          p->m_nState = p->m_info.bRelay ? PTS_RELAYNEXT : PTS_CONNECTING;
        p->m_stepInfo = p->m_info;
        p->m_bStepRunning = true;
        run = true;
      }
    }
    if (run) p->Connect(this);
    std::lock_guard<std::mutex> l(m_listLock);
    if (run) {
      p->m_bStepRunning = false;
      p->m_bConnectWanted = false;
      if (p->m_bCloseAfterStep) {
        p->m_bCloseAfterStep = false;
        p->Disconnect();
      }
    }
    if (!m_connectQueue.empty() && m_connectQueue.front() == p) m_connectQueue.erase(m_connectQueue.begin());
  }
}

void CCPartnerCtrl::PurgePartners() {
  std::lock_guard<std::mutex> c(m_connectLock);
  std::lock_guard<std::mutex> l(m_listLock);
  std::lock_guard<std::mutex> i(m_infoLock);
  for (size_t k = 0; k < m_partners.size();) {
    CCPartner* p = m_partners[k].get();
    if (!p) {
      m_partners.erase(m_partners.begin() + long(k));
      continue;
    }
    if (Removed(p)) {
      m_connectQueue.erase(
          std::remove_if(m_connectQueue.begin(), m_connectQueue.end(), [](CCPartner* q) { return !q || Removed(q); }),
          m_connectQueue.end());
      m_partners.erase(m_partners.begin() + long(k));
      continue;
    }
    ++k;
  }
}
