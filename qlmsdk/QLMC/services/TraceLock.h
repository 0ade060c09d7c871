// The library's lock discipline and its local-address services: a scoped lock that records who took it,
// plain lock wrappers, the machine's local IPv4 address and the change detectors the LAN search and the
// helper use to notice a move to another network.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <string>

class CTraceLock {
 public:
  // Locks `mutex`; the destructor unlocks it only when that lock call succeeded.
  CTraceLock(pthread_mutex_t* mutex, const char* file, int line);
  ~CTraceLock();
  CTraceLock(const CTraceLock&) = delete;
  CTraceLock& operator=(const CTraceLock&) = delete;
  int Result() const { return m_nResult; }
  const std::string& File() const { return m_strFile; }
  int Line() const { return m_nLine; }

 private:
  pthread_mutex_t* m_pMutex = nullptr;
  int m_nResult = -1;
  std::string m_strFile;  // at most 999 characters
  int m_nLine = 0;
};

int LockMutex(pthread_mutex_t* mutex);
int UnlockMutex(pthread_mutex_t* mutex);

// The IPv4 address (network order) of the last interface, in the system's list order, that is up; an
// interface listed several times (aliases name:n) counts once. Writes nothing and gives false when the list
// cannot be read; writes nothing and gives true when no interface is up. The name is not used.
bool GetLocalIPList(uint8_t out[4], const char* ifName);
// Gives true and writes nothing: no gateway query is made.
bool GetGatewayAddr(uint8_t out[4], const char* ifName);
// True when the current address (0.0.0.0 when unknown) differs from `remembered`; the caller stores the new
// one.
bool IpHaveChanged(const uint8_t remembered[4], int line);
bool GatewayHaveChanged(const uint8_t remembered[4], int line);
