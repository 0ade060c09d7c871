#include "TraceLock.h"

#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

CTraceLock::CTraceLock(pthread_mutex_t* mutex, const char* file, int line)
    : m_pMutex(mutex), m_strFile(file ? std::string(file).substr(0, 999) : std::string()), m_nLine(line) {
  m_nResult = mutex ? pthread_mutex_lock(mutex) : -1;
}

CTraceLock::~CTraceLock() {
  if (m_nResult == 0) pthread_mutex_unlock(m_pMutex);
}

int LockMutex(pthread_mutex_t* mutex) { return mutex ? pthread_mutex_lock(mutex) : EINVAL; }
int UnlockMutex(pthread_mutex_t* mutex) { return mutex ? pthread_mutex_unlock(mutex) : EINVAL; }

bool GetLocalIPList(uint8_t out[4], const char*) {
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    std::perror("socket failed");
    return false;
  }
  std::vector<char> buf(4000);
  ifconf conf{};
  conf.ifc_len = int(buf.size());
  conf.ifc_buf = buf.data();
  if (ioctl(s, SIOCGIFCONF, &conf) != 0) {
    ::close(s);
    std::perror("ioctl error");
    return false;
  }
  bool found = false;
  uint8_t last[4] = {};
  std::string previous;
  const int count = conf.ifc_len / int(sizeof(ifreq));
  for (int i = 0; i < count; ++i) {
    ifreq& r = conf.ifc_req[i];
    if (r.ifr_addr.sa_family != AF_INET) continue;
    std::string name(r.ifr_name, strnlen(r.ifr_name, IFNAMSIZ));
    size_t colon = name.find(':');
    if (colon != std::string::npos) name.resize(colon);
    if (name == previous) continue;
    previous = name;
    in_addr addr = reinterpret_cast<sockaddr_in*>(&r.ifr_addr)->sin_addr;
    ifreq flags{};
    std::snprintf(flags.ifr_name, IFNAMSIZ, "%s", name.c_str());
    if (ioctl(s, SIOCGIFFLAGS, &flags) != 0 || !(flags.ifr_flags & IFF_UP)) continue;
    std::memcpy(last, &addr, 4);
    found = true;
  }
  ::close(s);
  if (found) std::memcpy(out, last, 4);
  return true;
}

bool GetGatewayAddr(uint8_t[4], const char*) { return true; }

namespace {
bool Differs(const uint8_t a[4], const uint8_t b[4]) {
  for (int i = 0; i < 4; ++i)
    if (a[i] != b[i]) return true;
  return false;
}
}  // namespace

bool IpHaveChanged(const uint8_t remembered[4], int) {
  uint8_t now[4] = {};
  GetLocalIPList(now, "eth0");
  return Differs(now, remembered);
}

bool GatewayHaveChanged(const uint8_t remembered[4], int) {
  uint8_t now[4] = {};
  GetGatewayAddr(now, "eth0");
  return Differs(now, remembered);
}
