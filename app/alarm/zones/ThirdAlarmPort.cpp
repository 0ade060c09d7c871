/*
 * Gives the accessory screens one interface over the two alarm managers, and keeps the address of
 * the accessory catalogue together with the check of which pages belong to it. A port holds only
 * what its requests need, while the list, the row and the listener live in the shared manager. The
 * settings file can replace the catalogue's host and name a certificate for it; both the address
 * and the page check read the host at each call, so a change takes effect at once.
 */
#include "app/alarm/zones/ThirdAlarmPort.h"

#include <json/reader.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/alarm/zones/QLTurnThirdAlarmManager.h"
#include "app/alarm/zones/ZonesSdk.h"
#include "app/uikit/settings_file.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/url_session.h"

namespace {

// Ports for different channels share one manager, so they see the same list and row, and the last
// listener set replaces the earlier one.
class OpenChannelPort : public ThirdAlarmPort {
 public:
  explicit OpenChannelPort(int ch) : ThirdAlarmPort(ch) {}
  std::shared_ptr<QLThirdAlarmManager> m() { return QLThirdAlarmManager::sharedInstance(); }
  // Fetch it again after a list reply, which puts a new object in its place.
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

// Adds the device and the connection choice to each request. The login is read from the device
// when an operation is asked, so a password changed in the model counts from the next one.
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
  // std::tolower is undefined for negative values, so the characters pass through unsigned char.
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

// The language goes in as it stands, so it must already be fit for a query string.
std::string ThirdAlarmCatalogue::address(const std::string& lan) const {
  return "https://" + host + "/device.html?lan=" + lan;
}

bool ThirdAlarmCatalogue::allows(const std::string& url) const {
  static const std::string scheme = "https://";
  if (lower(url.substr(0, scheme.size())) != scheme) return false;
  // The scheme test has shown that the text is long enough; on a shorter one this substr would
  // throw.
  const std::string rest = url.substr(scheme.size());
  const size_t end = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, end);
  // No user information: "https://catalogue@elsewhere/" goes elsewhere.
  if (authority.find('@') != std::string::npos) return false;
  return lower(authority) == lower(host);
}

namespace {

// Letters, digits, '.', '-', '_', and ':' with '[' ']' for a port or an IPv6 address: nothing that could change
// what the catalogue's address means.
bool goodCatalogueHost(const std::string& h) {
  // The limit covers the whole text, port and brackets included.
  if (h.empty() || h.size() > 253) return false;
  return std::all_of(h.begin(), h.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' ||
           c == ']';
  });
}

// The host part of "host[:port]" or "[v6]:port".
std::string hostWithoutPort(const std::string& authority) {
  // In "[::1]:8443" the bracket closes at position 4, so three characters from position 1 give
  // "::1". Below, "shop.example" without a colon comes back whole.
  if (!authority.empty() && authority[0] == '[') return authority.substr(1, authority.find(']') - 1);
  return authority.substr(0, authority.find(':'));
}

}  // namespace

// Returns true with nothing changed when the file has no content or no catalogue entry. Host and
// certificate are both checked before either is applied, so a rejected file leaves the catalogue
// as it was.
bool zones::applySettingsFile(const std::string& path, std::string& error) {
  Json::Value root;
  if (!tv::uikit::readSettingsFile(path, root, error)) return false;
  if (root.isNull()) return true;
  if (!safe::hasKey(root, "accessoryCatalogue")) return true;
  const Json::Value& c = safe::objectForKey(root, "accessoryCatalogue");
  if (!c.isObject()) {
    error = path + ": \"accessoryCatalogue\" wants an object";
    return false;
  }
  // Starts from the current host, so a file that names just a certificate applies it to the host
  // already in use.
  std::string host = ThirdAlarmCatalogue::shared().host;
  if (safe::hasKey(c, "host")) {
    const Json::Value& h = safe::objectForKey(c, "host");
    if (!h.isString() || !goodCatalogueHost(*safe::text(h))) {
      error = path + ": \"accessoryCatalogue\" member \"host\" wants host[:port]";
      return false;
    }
    host = *safe::text(h);
  }
  std::string certificate;
  if (safe::hasKey(c, "certificate")) {
    const Json::Value& p = safe::objectForKey(c, "certificate");
    const std::string file = p.isString() ? *safe::text(p) : "";
    std::error_code ec;
    // A value that is not text has become an empty string and fails here too. With the error code
    // is_regular_file returns false instead of throwing.
    if (file.empty() || file[0] != '/' || !std::filesystem::is_regular_file(file, ec)) {
      error = path + ": \"accessoryCatalogue\" member \"certificate\" wants the absolute path of a certificate file";
      return false;
    }
    certificate = file;
  }
  ThirdAlarmCatalogue::shared().host = host;
  // The certificate is registered for the bare host, without port or brackets.
  if (!certificate.empty()) tv::trustCertificateForHost(hostWithoutPort(host), certificate);
  return true;
}
