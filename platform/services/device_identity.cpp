/*
 * Answers questions about the device from two settings kept behind one mutex, from uname and from
 * a fresh network snapshot. Both interface translators go through wifiInterfaceName, so they agree
 * on which Linux interface stands for "en0" as long as the network does not change between the
 * calls.
 */
#include "platform/services/device_identity.h"

#include <sys/utsname.h>

#include <mutex>

#include "platform/foundation/network_info.h"

namespace tv::services {
namespace {
std::mutex g_mu;
std::string g_model;    // guarded by g_mu
std::string g_carrier;  // guarded by g_mu
}  // namespace

std::string deviceModelIdentifier() {
  {
    std::lock_guard<std::mutex> lock(g_mu);
    if (!g_model.empty()) return g_model;
  }
  utsname u{};
  if (::uname(&u) != 0) return "";
  return u.machine;
}

void setDeviceModelIdentifier(const std::string& model) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_model = model;
}

std::string carrierName() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_carrier;
}

void setCarrierName(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_carrier = name;
}

std::string wifiInterfaceName() {
  NetworkSnapshot s = NetworkInfo::snapshot();
  for (auto& i : s.interfaces)
    if (i.wireless && i.up && i.running && !i.ipv4.empty()) return i.name;
  return s.gatewayInterface;
}

std::string linuxInterfaceName(const std::string& phoneName) {
  if (phoneName == "en0") {
    std::string w = wifiInterfaceName();
    if (!w.empty()) return w;
  }
  return phoneName;
}

std::string phoneInterfaceName(const std::string& linuxName) {
  // With no interface to be found wifiInterfaceName gives "", so without the first test an empty
  // name would match it and come back as "en0".
  if (!linuxName.empty() && linuxName == wifiInterfaceName()) return "en0";
  return linuxName;
}

}  // namespace tv::services
