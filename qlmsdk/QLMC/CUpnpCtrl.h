// The engine's controller of port mappings on the home router (UPnP Internet Gateway Device: SSDP discovery,
// device description over HTTP, SOAP control). It removes the mappings it has on record; the library itself
// maps no port, so a plain engine's removal at teardown sends nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class CCWorker;

// One recorded mapping.
struct STPORTMAP {
  int32_t nExtPort = 0;
  int32_t nIntPort = 0;   // not read by the removal
  char chProto[12] = {};  // "UDP" or "TCP"
};

class CCUpnpCtrl {
 public:
  explicit CCUpnpCtrl(CCWorker* engine);
  virtual ~CCUpnpCtrl();
  CCUpnpCtrl(const CCUpnpCtrl&) = delete;
  CCUpnpCtrl& operator=(const CCUpnpCtrl&) = delete;

  // Removes the mappings of that external port and protocol from the router and from the record; returns 0.
  // Does nothing (and sends nothing) unless a mapping was recorded and the port is above 0. Blocks for the
  // discovery (about a second per mapping); the engine calls it only at teardown.
  int DelPortMap(int port, const char* proto);
  // Whoever maps a port records it here so the removal undoes it.
  void RecordPortMap(int extPort, int intPort, const char* proto);
  size_t MapCount();

 private:
  CCWorker* m_pWorker = nullptr;
  std::mutex m_lock;
  std::vector<STPORTMAP> m_maps;  // guarded by m_lock
  bool m_bMapped = false;         // guarded by m_lock
};
