#include "app/alarm/zones/ThirdAlarmPort.h"

#include <algorithm>
#include <cctype>

#include "app/alarm/zones/QLTurnThirdAlarmManager.h"
#include "app/alarm/zones/ZonesSdk.h"

namespace {

class OpenChannelPort : public ThirdAlarmPort {
 public:
  explicit OpenChannelPort(int ch) : ThirdAlarmPort(ch) {}
  std::shared_ptr<QLThirdAlarmManager> m() { return QLThirdAlarmManager::sharedInstance(); }
  std::shared_ptr<ThirdAlarmList> list() override { return m()->thirdAlarmDevArray; }
  long index() override { return m()->index; }
  void listen(std::weak_ptr<QLThirdAlarmManagerDelegate> l) override { m()->delegate = std::move(l); }
  void takeTextRole() override {
    ZonesSdk::shared()->setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate>(m()));
  }
  void query() override { m()->queryThirdAlarmDevs(channel_); }
  void add(long kind) override { m()->addThirdAlarm(kind, channel_); }
  void change(bool state, long row) override { m()->changeThirdAlarmSwitchStatus(state, row, channel_); }
  void edit(const std::string& name) override { m()->editThirdAlarm(name, channel_); }
  void remove(long row) override { m()->deleteThirdAlarm(row, channel_); }
};

class TurnPort : public ThirdAlarmPort {
 public:
  TurnPort(std::shared_ptr<DeviceInfoModel> device, bool need, int ch)
      : ThirdAlarmPort(ch), device_(std::move(device)), need_(need) {}
  std::shared_ptr<QLTurnThirdAlarmManager> m() { return QLTurnThirdAlarmManager::sharedInstance(); }
  std::shared_ptr<ThirdAlarmList> list() override { return m()->thirdAlarmDevArray; }
  long index() override { return m()->index; }
  void listen(std::weak_ptr<QLThirdAlarmManagerDelegate> l) override { m()->delegate = std::move(l); }
  void takeTextRole() override {
    ZonesSdk::shared()->setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate>(m()));
  }
  void query() override { m()->queryThirdAlarmDevsDeviceModel(device_, need_, channel_); }
  void add(long kind) override { m()->addThirdAlarm(kind, device_, need_, channel_); }
  void change(bool state, long row) override {
    m()->changeThirdAlarmSwitchStatus(state, row, device_, need_, channel_);
  }
  void edit(const std::string& name) override { m()->editThirdAlarm(name, device_, need_, channel_); }
  void remove(long row) override { m()->deleteThirdAlarm(row, device_, need_, channel_); }

 private:
  std::shared_ptr<DeviceInfoModel> device_;
  bool need_;
};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

}  // namespace

std::shared_ptr<ThirdAlarmPort> openChannelAlarmPort(int ch) { return std::make_shared<OpenChannelPort>(ch); }

std::shared_ptr<ThirdAlarmPort> turnAlarmPort(std::shared_ptr<DeviceInfoModel> device, bool need, int ch) {
  return std::make_shared<TurnPort>(std::move(device), need, ch);
}

ThirdAlarmCatalogue& ThirdAlarmCatalogue::shared() {
  static ThirdAlarmCatalogue c;
  return c;
}

std::string ThirdAlarmCatalogue::address(const std::string& lan) const {
  return "https://" + host + "/device.html?lan=" + lan;
}

bool ThirdAlarmCatalogue::allows(const std::string& url) const {
  static const std::string scheme = "https://";
  if (lower(url.substr(0, scheme.size())) != scheme) return false;
  const std::string rest = url.substr(scheme.size());
  const size_t end = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, end);
  // No user information: "https://catalogue@elsewhere/" goes elsewhere.
  if (authority.find('@') != std::string::npos) return false;
  return lower(authority) == lower(host);
}
