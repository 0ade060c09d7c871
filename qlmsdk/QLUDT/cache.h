// Per-peer RTT and bandwidth remembered between connections.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <mutex>
#include <set>

struct CInfoBlock {
  uint32_t m_piIP[4] = {0, 0, 0, 0};
  int m_iIPversion = 0;
  uint64_t m_ullTimeStamp = 0;
  int m_iRTT = 0;
  int m_iBandwidth = 0;
};

struct CIPComp {
  bool operator()(const CInfoBlock* x, const CInfoBlock* y) const;
};

struct CTSComp {
  bool operator()(const CInfoBlock* x, const CInfoBlock* y) const;
};

class CCache {
 public:
  CCache();
  ~CCache();
  CCache(const CCache&) = delete;
  CCache& operator=(const CCache&) = delete;

  // 1 and the stored values in `result` when the peer is known, else -1 (result's RTT and bandwidth untouched).
  int lookup(const sockaddr* addr, int ver, CInfoBlock* result);
  void update(const sockaddr* addr, int ver, int rtt, int bw);
  size_t size();

  static void convert(const sockaddr* addr, int ver, uint32_t ip[4]);

 private:
  unsigned int m_uiCapacity;
  std::set<CInfoBlock*, CIPComp> m_IPIndex;
  std::multiset<CInfoBlock*, CTSComp> m_TSIndex;
  std::mutex m_Lock;
};
