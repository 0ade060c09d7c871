/*
 * Starts searches through numbered library calls and folds the replies into three JSON arrays
 * capped at 256 entries. Starting the server, a LAN search or a relay search empties a list first
 * and makes the library call after lock_ is released. Replies come in through the two query
 * methods, which check for a duplicate and append under one hold of lock_, then return a copy of
 * the list or null. Settings have their own lock and live outside the singleton, because its
 * constructor already needs them to start the server.
 */
#include "sdk/QLKLANScanDeviceHelper.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cctype>
#include <cstdio>

#include "sdk/QLKNimbrelNetworkGeneralHelper.h"
#include "sdk/QLKStaticCall.h"
#include "sdk/QLKVTLModels.h"
#include "sdk/sdk_json.h"

namespace {

std::mutex gSettingsLock;
QLKLANScanSettings gSettings;  // guarded by gSettingsLock

// Returns a copy, so the library call that uses the values runs without gSettingsLock.
QLKLANScanSettings settings() {
  std::lock_guard<std::mutex> lk(gSettingsLock);
  return gSettings;
}

}  // namespace

// The first call constructs the instance and so starts the search server; settings meant for that
// start must be set before it. Later changes count from the next startLanSerch.
QLKLANScanDeviceHelper& QLKLANScanDeviceHelper::sharedQLKLANScanDeviceHelper() {
  static QLKLANScanDeviceHelper instance;
  return instance;
}

void QLKLANScanDeviceHelper::setSettings(const QLKLANScanSettings& s) {
  std::lock_guard<std::mutex> lk(gSettingsLock);
  gSettings = s;
}

QLKLANScanDeviceHelper::QLKLANScanDeviceHelper() { startLanSerch(); }

void QLKLANScanDeviceHelper::startLanSerch() {
  // The broadcast list holds what this run of the LAN search server heard: it starts empty with the server, so a
  // full list does not turn away every device of later runs.
  {
    std::lock_guard<std::mutex> lk(lock_);
    broadcastList_ = Json::Value(Json::arrayValue);
  }
  const QLKLANScanSettings s = settings();
  const std::string ip = getIpAddresses();
  qlkCallStatic(4, s.serverLocalPort, s.serverDevicePort, ip.c_str(), 0);
}

void QLKLANScanDeviceHelper::clearLanList() {
  std::lock_guard<std::mutex> lk(lock_);
  lanList_ = Json::Value(Json::arrayValue);
}

void QLKLANScanDeviceHelper::SerachLANAllDevicesAsynchronousRequestWithDeviceListDataWith(int constyle) {
  if (constyle != 0) {
    qlkCallStatic(108, 1000);  // the cat-eye search of the connect library
    return;
  }
  // Emptied before the search starts, so that an early reply is not wiped. The branch above leaves
  // the LAN list as it was.
  clearLanList();
  qlkCallStatic(7, "", 0, 0, 0, "", 1000, 30);
}

void QLKLANScanDeviceHelper::SerachAllDevicesAsynchronousRequestWithDeviceListDataWith(int constyle) {
  if (constyle != 0) {
    qlkCallStatic(108, 1000);
    return;
  }
  clearLanList();
  qlkCallStatic(3, "", 1000);
}

int QLKLANScanDeviceHelper::VTLSerachLANAllDeviceType(int deviceType, int timeout) {
  {
    std::lock_guard<std::mutex> lk(lock_);
    vtlCache_ = Json::Value(Json::arrayValue);
  }
  return qlkCallStatic(205, deviceType, timeout);
}

// A reply without a positive "no" adds nothing and gets the current list. A new device goes to the
// LAN list, and with isStart to the broadcast list too.
Json::Value QLKLANScanDeviceHelper::QLKLANScanDeviceWithQueryDevce(const Json::Value& reply, bool isStart) {
  const int no = safe::integer<int>(reply, "no").value_or(0);
  std::lock_guard<std::mutex> lk(lock_);
  if (no < 1) return lanList_;
  const std::string gid = safe::text(reply, "gid").value_or("");
  // Without a "gid" the letter A stands in: "no" 123 gives "A123".
  const std::string number = (gid.empty() ? std::string("A") : gid) + std::to_string(no);
  for (const auto& e : lanList_)
    if (qlkUpper(safe::text(e, "dguid").value_or("")) == number) return Json::Value();
  Json::Value m(Json::objectValue);
  m["dguid"] = number;
  m["dvip"] = safe::text(reply, "ip").value_or("");
  m["dvport"] = safe::integer<int>(reply, "port").value_or(0);
  m["iDeviceVariety"] = safe::integer<int>(reply, "variety").value_or(0);
  m["dcs"] = safe::integer<int>(reply, "count").value_or(0);
  m["dvlt"] = 1;
  m["timer_count"] = 0;
  m["iCurMod"] = safe::integer<int>(reply, "curmod").value_or(0) == 1;
  m["dwifi"] = safe::integer<int>(reply, "netmod").value_or(0) != 0 ? 1 : 0;
  // timer_count stays 0 without private info; with it, a count of 1 or more gives 1, and a lower
  // or absent one gives -1.
  if (safe::integer<int>(reply, "privatesize").value_or(0) > 0) {
    const std::string info = safe::text(reply, "privateinfo").value_or("");
    const Json::Value d =
        QLKNimbrelNetworkGeneralHelper::shareQLKNimbrelNetworkGeneralHelper().convertpBufferToMDictionary(info.c_str());
    m["timer_count"] = safe::integer<int>(d, "timer_count").value_or(0) >= 1 ? 1 : -1;
  }
  // Ids such as "TMP7" stay out of the LAN list but can still enter the broadcast list.
  const bool listed = qlkUpper(number.substr(0, 3)) != "TMP";
  // Null needs a full list to have refused the device and no other list to have taken it. With the
  // LAN list at 256 and room in the broadcast list, an isStart device is still stored and the LAN
  // list returned. A TMP device without isStart is stored nowhere, yet gets the list, as no full
  // list refused it.
  const bool lanFull = lanList_.size() >= kMaxListed, broadcastFull = broadcastList_.size() >= kMaxListed;
  // A device that a full list turns away is not news.
  if ((!listed || lanFull) && (!isStart || broadcastFull) && ((listed && lanFull) || (isStart && broadcastFull)))
    return Json::Value();
  if (listed && !lanFull) lanList_.append(m);
  if (isStart && !broadcastFull) broadcastList_.append(m);
  return lanList_;
}

Json::Value QLKLANScanDeviceHelper::QLKVTLLANScanDeviceWithQueryDevce(const Json::Value& reply) {
  // A reply that is not an object becomes an empty one, since setting a named field below needs an
  // object.
  Json::Value m = reply.isObject() ? reply : Json::Value(Json::objectValue);
  // The entry's device id is the one its model reads ("uoid_eid" before "eid"), and duplicates are
  // found by that id.
  const auto model = QLKVTLSearchDeviceInfoModel::initWith(m);
  m["eid"] = model->eid;
  std::lock_guard<std::mutex> lk(lock_);
  if (model->result == 1) return vtlCache_;
  // Both sides are upper-cased, so "ab1" and "AB1" count as one device.
  const std::string eid = qlkUpper(model->eid);
  for (const auto& e : vtlCache_)
    if (qlkUpper(safe::text(e, "eid").value_or("")) == eid) return Json::Value();
  if (vtlCache_.size() >= kMaxListed) return Json::Value();
  vtlCache_.append(m);
  return vtlCache_;
}

// Walks all addresses of the configured interface without stopping at a match, so the last IPv4
// one wins. The result is the text "error", not an empty one, when none matches or the listing
// fails.
std::string QLKLANScanDeviceHelper::getIpAddresses() {
  const std::string name = settings().interfaceName;
  std::string found = "error";
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // An interface entry may have no address at all, so the null check comes before the family is
    // read.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || name != i->ifa_name) continue;
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, buf, sizeof buf);
    found = buf;
  }
  freeifaddrs(list);
  return found;
}

Json::Value QLKLANScanDeviceHelper::broadcastList() {
  std::lock_guard<std::mutex> lk(lock_);
  return broadcastList_;
}
