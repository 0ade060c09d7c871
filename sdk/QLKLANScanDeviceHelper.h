// Finds devices on the local network: starts the libraries' LAN searches and turns each search reply
// into an entry of the process-wide result lists (entries are JSON objects with the model's fields).
// Called on library threads and the caller's; the lists are guarded by lock_.
#pragma once

#include <json/json.h>

#include <mutex>
#include <string>

struct QLKLANScanSettings {
  int serverLocalPort = 9400;
  int serverDevicePort = 6666;
  std::string interfaceName = "en0";
};

class QLKLANScanDeviceHelper {
 public:
  static QLKLANScanDeviceHelper& sharedQLKLANScanDeviceHelper();
  static void setSettings(const QLKLANScanSettings& s);

  void startLanSerch();
  void SerachLANAllDevicesAsynchronousRequestWithDeviceListDataWith(int constyle);
  void SerachAllDevicesAsynchronousRequestWithDeviceListDataWith(int constyle);
  int VTLSerachLANAllDeviceType(int deviceType, int timeout);
  // The most devices each list keeps (the first ones found): a flood of replies cannot grow them without end.
  static constexpr Json::ArrayIndex kMaxListed = 256;

  // The LAN result list, or null for a duplicate or a device no list has room for.
  Json::Value QLKLANScanDeviceWithQueryDevce(const Json::Value& reply, bool isStart);
  // The relay search cache, or null for a duplicate or when the cache is full.
  Json::Value QLKVTLLANScanDeviceWithQueryDevce(const Json::Value& reply);
  std::string getIpAddresses();
  // The devices the LAN search server's answers named since it last started (startLanSerch empties it).
  Json::Value broadcastList();

 private:
  QLKLANScanDeviceHelper();
  void clearLanList();
  std::mutex lock_;
  Json::Value lanList_{Json::arrayValue};        // guarded by lock_
  Json::Value broadcastList_{Json::arrayValue};  // guarded by lock_
  Json::Value vtlCache_{Json::arrayValue};       // guarded by lock_
};
