// Every call into miniupnpc is in this file.
#include "CUpnpCtrl.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "services/QLM_DBG.h"

namespace {
constexpr int kDiscoverMs = 1000;
}  // namespace

CCUpnpCtrl::CCUpnpCtrl(CCWorker* engine) : m_pWorker(engine) { m_maps.reserve(10); }

CCUpnpCtrl::~CCUpnpCtrl() {
  std::lock_guard<std::mutex> lk(m_lock);
  m_maps.clear();
}

void CCUpnpCtrl::RecordPortMap(int extPort, int intPort, const char* proto) {
  STPORTMAP m;
  m.nExtPort = extPort;
  m.nIntPort = intPort;
  std::snprintf(m.chProto, sizeof m.chProto, "%s", proto ? proto : "");
  std::lock_guard<std::mutex> lk(m_lock);
  m_maps.push_back(m);
  m_bMapped = true;
}

size_t CCUpnpCtrl::MapCount() {
  std::lock_guard<std::mutex> lk(m_lock);
  return m_maps.size();
}

int CCUpnpCtrl::DelPortMap(int port, const char* proto) {
  const std::string wanted = proto ? proto : "";
  std::vector<STPORTMAP> matching;
  {
    std::lock_guard<std::mutex> lk(m_lock);
    if (!m_bMapped || port <= 0) return 0;
    for (const auto& m : m_maps)
      if (m.nExtPort == port && wanted == m.chProto) matching.push_back(m);
  }
  char portText[16];
  std::snprintf(portText, sizeof portText, "%d", port);
  for (const auto& m : matching) {
    int error = 0;
    UPNPDev* devices = upnpDiscover(kDiscoverMs, nullptr, nullptr, 0, 0, 2, &error);
    if (devices) {
      UPNPUrls urls{};
      IGDdatas data{};
      char lan[16] = {};
      if (UPNP_GetValidIGD(devices, &urls, &data, lan, sizeof lan) > 0) {
        std::string upper = m.chProto;
        for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (upper != "TCP" && upper != "UDP") {
          std::fprintf(stderr, "protocol invalid\n");
        } else {
          int r = UPNP_DeletePortMapping(urls.controlURL, data.first.servicetype, portText, upper.c_str(), nullptr);
          g_DbgLog.Log(0, __FILE__, __LINE__, __func__, "upnp delete port map %s %s: %d", portText, upper.c_str(), r);
        }
        FreeUPNPUrls(&urls);
      }
      freeUPNPDevlist(devices);
    }
    // The record goes whether or not the router confirmed the removal.
    std::lock_guard<std::mutex> lk(m_lock);
    for (auto it = m_maps.begin(); it != m_maps.end(); ++it)
      if (it->nExtPort == m.nExtPort && std::strcmp(it->chProto, m.chProto) == 0) {
        m_maps.erase(it);
        break;
      }
  }
  return 0;
}
