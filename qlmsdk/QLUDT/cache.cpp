/*
 * Keeps one heap entry per IP address in two sets of pointers, one ordered by address for finding
 * it and one by time for evicting. The port is not part of the key, so connections to different
 * ports of a host share an entry. Lookups copy values out under the lock and leave the time stamp
 * alone, so entries age by last update, not last use. An entry must be in both sets or in neither,
 * because the destructor frees through the address set alone.
 */
#include "cache.h"

#include <netinet/in.h>

#include <cstring>

#include "common.h"

bool CIPComp::operator()(const CInfoBlock* x, const CInfoBlock* y) const {
  if (x->m_iIPversion != y->m_iIPversion) return x->m_iIPversion < y->m_iIPversion;
  if (x->m_iIPversion == AF_INET) return x->m_piIP[0] > y->m_piIP[0];
  for (int i = 0; i < 4; ++i) {
    if (x->m_piIP[i] != y->m_piIP[i]) return x->m_piIP[i] > y->m_piIP[i];
  }
  return false;
}

bool CTSComp::operator()(const CInfoBlock* x, const CInfoBlock* y) const {
  return x->m_ullTimeStamp < y->m_ullTimeStamp;
}

CCache::CCache() : m_uiCapacity(1024) {}

CCache::~CCache() {
  for (CInfoBlock* b : m_IPIndex) delete b;
  m_IPIndex.clear();
  m_TSIndex.clear();
}

void CCache::convert(const sockaddr* addr, int ver, uint32_t ip[4]) {
  if (ver == AF_INET) {
    memcpy(&ip[0], &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, 4);
    ip[1] = ip[2] = ip[3] = 0;
  } else {
    memcpy(ip, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, 16);
  }
}

int CCache::lookup(const sockaddr* addr, int ver, CInfoBlock* result) {
  std::lock_guard<std::mutex> g(m_Lock);
  CInfoBlock key;
  convert(addr, ver, key.m_piIP);
  key.m_iIPversion = ver;
  memcpy(result->m_piIP, key.m_piIP, sizeof key.m_piIP);
  result->m_iIPversion = ver;
  auto it = m_IPIndex.find(&key);
  if (it == m_IPIndex.end()) return -1;
  result->m_ullTimeStamp = (*it)->m_ullTimeStamp;
  result->m_iRTT = (*it)->m_iRTT;
  result->m_iBandwidth = (*it)->m_iBandwidth;
  return 1;
}

void CCache::update(const sockaddr* addr, int ver, int rtt, int bw) {
  std::lock_guard<std::mutex> g(m_Lock);
  CInfoBlock key;
  convert(addr, ver, key.m_piIP);
  key.m_iIPversion = ver;
  uint64_t now = CTimer::getTime();
  auto it = m_IPIndex.find(&key);
  if (it != m_IPIndex.end()) {
    CInfoBlock* b = *it;
    // Re-file it under its new time stamp.
    auto range = m_TSIndex.equal_range(b);
    // Entries with equal stamps are distinct peers, so only this pointer is erased. It must go
    // before the stamp changes, since the set is ordered by it.
    for (auto t = range.first; t != range.second; ++t) {
      if (*t == b) {
        m_TSIndex.erase(t);
        break;
      }
    }
    b->m_iRTT = rtt;
    b->m_iBandwidth = bw;
    b->m_ullTimeStamp = now;
    m_TSIndex.insert(b);
    return;
  }
  // Full: the entry stored longest ago makes room.
  if (m_IPIndex.size() >= m_uiCapacity && !m_TSIndex.empty()) {
    CInfoBlock* old = *m_TSIndex.begin();
    m_TSIndex.erase(m_TSIndex.begin());
    // Erasing compares through the pointer, so the entry is deleted only after both sets have
    // dropped it.
    m_IPIndex.erase(old);
    delete old;
  }
  CInfoBlock* b = new CInfoBlock(key);
  b->m_iRTT = rtt;
  b->m_iBandwidth = bw;
  b->m_ullTimeStamp = now;
  m_IPIndex.insert(b);
  m_TSIndex.insert(b);
}

size_t CCache::size() {
  std::lock_guard<std::mutex> g(m_Lock);
  return m_IPIndex.size();
}
