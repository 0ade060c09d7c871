// What the accessory pages ask of their manager, so that one set of pages serves both the cameras on an open
// connection (QLThirdAlarmManager) and the device connect library's cameras (QLTurnThirdAlarmManager), which
// carry the device record and whether the settings page holds a connection with every operation.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>

#include "app/alarm/zones/QLThirdAlarmManager.h"
#include "app/devices/DeviceInfoModel.h"

class ThirdAlarmPort {
 public:
  virtual ~ThirdAlarmPort() = default;
  // The manager's list object (fetched again after every list reply, which replaces it).
  virtual std::shared_ptr<ThirdAlarmList> list() = 0;
  virtual long index() = 0;
  virtual void listen(std::weak_ptr<QLThirdAlarmManagerDelegate> listener) = 0;
  // The manager becomes the facade's text-chat delegate.
  virtual void takeTextRole() = 0;
  virtual void query() = 0;
  virtual void add(long kind) = 0;
  virtual void change(bool state, long row) = 0;
  virtual void edit(const std::string& name) = 0;
  virtual void remove(long row) = 0;
  int channel() const { return channel_; }

 protected:
  explicit ThirdAlarmPort(int channel) : channel_(channel) {}
  int channel_;
};

std::shared_ptr<ThirdAlarmPort> openChannelAlarmPort(int localChannel);
std::shared_ptr<ThirdAlarmPort> turnAlarmPort(std::shared_ptr<DeviceInfoModel> device, bool needConnectDev,
                                              int localChannel);

// The accessory catalogue's host (a setting: the page "device.html" is fetched from it over HTTPS).
struct ThirdAlarmCatalogue {
  std::string host = "accessory-catalogue.invalid";
  static ThirdAlarmCatalogue& shared();
  // "https://<host>/device.html?lan=<code>".
  std::string address(const std::string& lan) const;
  // Only HTTPS addresses on the catalogue host are followed and read.
  bool allows(const std::string& url) const;
};

namespace zones {
// The servers settings file's "accessoryCatalogue" section: {"host": "host[:port]", "certificate": "/abs/cert.pem"}.
// "host" moves the catalogue; "certificate" names the certificate that host shows when no public authority signed
// it (a private deployment's or the simulated world's), trusted for that host alone by the URL loading and the web
// views. A missing file or section keeps the defaults; a malformed section changes nothing and returns false with
// the fault in `error`. Called before the launch.
bool applySettingsFile(const std::string& path, std::string& error);
}  // namespace zones
