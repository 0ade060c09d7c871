#include "app/shell/launch/server_settings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "BizAccSDK/Account.h"
#include "QLKPlayerSDK/cloud/qhls_download.h"
#include "VtlSDK/src/client/vtl_cworker.h"
#include "VtlSDK/src/client/vtl_search.h"
#include "connectlib/hv_settings.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"
#include "platform/services/net_service.h"
#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "sdk/QLKNimbrelSDK.h"

namespace launch {

namespace {

constexpr int kMaxRelayConfigServers = kVtlConfiguredCss - 1;  // the first slot is the SDK's own ini file's
// The servers file names a deployment's hosts, ports and keys: a few KB.
constexpr size_t kMaxServerSettingsBytes = 1 << 20;

// A host name or address, with an optional ":port" where `withPort`: letters, digits, '.', '-', '_' (and ':'
// and '[' ']' for a port or an IPv6 address); nothing that could change what a URL or a resolver does.
bool goodHost(const std::string& h) {
  if (h.empty() || h.size() > 253) return false;
  for (char c : h) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

struct Reader {
  const Json::Value& root;
  std::string& error;
  bool text(const char* key, std::string& out) {
    if (!safe::hasKey(root, key)) return true;
    const Json::Value& v = safe::objectForKey(root, key);
    if (!v.isString() || !goodHost(*safe::text(v))) {
      error = std::string("\"") + key + "\" wants a host name";
      return false;
    }
    out = *safe::text(v);
    return true;
  }
  bool port(const Json::Value& v, const std::string& key, int& out) {
    // A JSON number, not a text.
    const std::optional<int> p = v.isInt() ? safe::integer(v, 1, 65535) : std::nullopt;
    if (!p) {
      error = "\"" + key + "\" wants a port from 1 to 65535";
      return false;
    }
    out = *p;
    return true;
  }
  bool port(const char* key, int& out) {
    return !safe::hasKey(root, key) || port(safe::objectForKey(root, key), key, out);
  }
};

}  // namespace

std::string serverSettingsPath() {
  const char* env = std::getenv("TOLLIVANE_SERVERS");
  if (env && *env) return env;
  return tv::sandbox::preferences() + "/servers.json";
}

bool applyServerSettingsFile(const std::string& path, ShellSettings& shell, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;
  // A settings file of a deployment's hosts and keys: a few KB; one past the bound is not read at all.
  safe::ParseRules rules;
  rules.maxBytes = kMaxServerSettingsBytes;
  rules.rejectDuplicateKeys = true;
  const auto text = tv::readFile(path, rules.maxBytes, &ec);
  if (!text && ec == std::errc::file_too_large) {
    error = path + ": larger than " + std::to_string(rules.maxBytes) + " bytes";
    return false;
  }
  const std::optional<Json::Value> parsed = text ? safe::parseObject(*text, rules) : std::nullopt;
  if (!parsed) {
    error = path + ": not a JSON object";
    return false;
  }
  const Json::Value& root = *parsed;
  std::string why;
  Reader in{root, why};
  // Everything is read into copies first, so a bad file changes nothing.
  std::string accountBase, classicHost, netCard, lookupHost, lanHost, searchHost, dnsSdHost, relaySearchHost;
  int classicPort = 0, lookupPort = 0, newLookupPort = 0, lanPort = 0, searchPort = 0, dnsSdPort = 0;
  ShellSettings s = shell;
  bool ok = in.text("classicListHost", classicHost) && in.port("classicListPort", classicPort) &&
            in.text("classicNetCard", netCard) && in.text("connectLookupHost", lookupHost) &&
            in.port("connectLookupPort", lookupPort) && in.port("connectNewLookupPort", newLookupPort) &&
            in.text("publicProbeHost", s.publicProbeHost) && in.text("makerProbeHost", s.makerProbeHost) &&
            in.text("ownPageHost", s.ownPageHost) && in.text("bellConfigHost", s.bellConfigHost) &&
            in.text("classicLanHost", lanHost) && in.port("classicLanPort", lanPort) &&
            in.text("connectSearchHost", searchHost) && in.port("connectSearchPort", searchPort) &&
            in.text("dnsSdHost", dnsSdHost) && in.port("dnsSdPort", dnsSdPort) &&
            in.text("relaySearchHost", relaySearchHost);
  // The relay SDK sends its LAN search to an IPv4 address as it stands (it never looks a name up).
  in_addr v4{};
  if (ok && !relaySearchHost.empty() && inet_pton(AF_INET, relaySearchHost.c_str(), &v4) != 1) {
    ok = false;
    why = "\"relaySearchHost\" wants an IPv4 address";
  }
  if (ok && safe::hasKey(root, "accountAddressList")) {
    const Json::Value& v = safe::objectForKey(root, "accountAddressList");
    const std::string u = v.isString() ? *safe::text(v) : "";
    const size_t scheme = u.find("://");
    ok = (u.rfind("http://", 0) == 0 || u.rfind("https://", 0) == 0) && scheme != std::string::npos &&
         goodHost(u.substr(scheme + 3));
    if (!ok) why = "\"accountAddressList\" wants http://host[:port] or https://host[:port]";
    accountBase = u;
  }
  // The cloud player's signing salt (shared with the cloud endpoint service) and the object store's port. The salt
  // is a secret: it is checked for shape only and never shown.
  std::string cloudSalt;
  int cloudStorePort = 0;
  if (ok && safe::hasKey(root, "cloudSignSalt")) {
    const Json::Value& v = safe::objectForKey(root, "cloudSignSalt");
    const std::string salt = v.isString() ? *safe::text(v) : "";
    ok = !salt.empty() && salt.size() <= 256 &&
         std::all_of(salt.begin(), salt.end(), [](char c) { return c > ' ' && c < 127; });
    if (!ok) why = "\"cloudSignSalt\" wants printable text without blanks";
    if (ok) cloudSalt = salt;
  }
  if (!cloudSalt.empty()) s.cloudSignSalt = cloudSalt;
  ok = ok && in.port("cloudStorePort", cloudStorePort);
  // The K7 stop-ring salt (shared with the device service), a secret like the one above.
  if (ok && safe::hasKey(root, "k7StopRingSalt")) {
    const Json::Value& v = safe::objectForKey(root, "k7StopRingSalt");
    const std::string salt = v.isString() ? *safe::text(v) : "";
    ok = !salt.empty() && salt.size() <= 256 &&
         std::all_of(salt.begin(), salt.end(), [](char c) { return c > ' ' && c < 127; });
    if (!ok) why = "\"k7StopRingSalt\" wants printable text without blanks";
    if (ok) s.k7StopRingSalt = salt;
  }
  // The port the relay SDK's LAN search takes its answers on; 0 lets the system pick one, so runs side by side
  // never ask for the same.
  std::optional<int> relaySearchClientPort;
  if (ok && safe::hasKey(root, "relaySearchClientPort")) {
    const Json::Value& v = safe::objectForKey(root, "relaySearchClientPort");
    relaySearchClientPort = v.isInt() ? safe::integer(v, 0, 65535) : std::nullopt;
    ok = relaySearchClientPort.has_value();
    if (!ok) why = "\"relaySearchClientPort\" wants a port from 0 (any) to 65535";
  }
  std::vector<std::pair<std::string, int>> relay;
  if (ok && safe::hasKey(root, "relayConfigServers")) {
    const Json::Value& list = safe::objectForKey(root, "relayConfigServers");
    ok = list.isArray() && list.size() <= Json::ArrayIndex(kMaxRelayConfigServers);
    if (!ok) why = "\"relayConfigServers\" wants a list of at most " + std::to_string(kMaxRelayConfigServers);
    for (Json::ArrayIndex i = 0; ok && i < list.size(); ++i) {
      const Json::Value& e = list[i];
      const std::string key = "relayConfigServers[" + std::to_string(i) + "]";
      const Json::Value& host = safe::objectForKey(e, "host");
      ok = host.isString() && goodHost(*safe::text(host));
      if (!ok) why = "\"" + key + ".host\" wants a host name";
      int port = 0;
      ok = ok && in.port(safe::objectForKey(e, "port"), key + ".port", port);
      if (ok) relay.emplace_back(*safe::text(host), port);
    }
  }
  if (!ok) {
    error = path + ": " + why;
    return false;
  }

  shell = s;
  if (!cloudSalt.empty() || cloudStorePort) {
    QhlsCloudSettings cloud = QhlsDownload::settings();
    if (!cloudSalt.empty()) cloud.signSalt = cloudSalt;
    if (cloudStorePort) cloud.storePort = cloudStorePort;
    QhlsDownload::setSettings(cloud);
  }
  if (!accountBase.empty()) {
    auto& account = Account::sharedAccountHelper().settings();
    account.domesticListBase = accountBase;
    account.internationalListBase = accountBase;
  }
  auto& classic = QlmcWorkerSettings();
  if (!classicHost.empty()) {
    // One host serves the lists; the others are left unset so nothing else is asked.
    classic.listHostMain = classicHost;
    classic.partnerListHost = classicHost;
    classic.listHostBackup = "";
    classic.posHostMaker = "";
    classic.posHostIpLoc = "";
    classic.partnerPosHost = "";
  }
  if (classicPort) {
    classic.listPort = classicPort;
    CCChannel::s_svrListPort = classicPort;
  }
  if (!netCard.empty()) classic.netCard = netCard;
  // Where the classic LAN search asks: the broadcast address and the devices' search port.
  if (!lanHost.empty()) classic.lanBroadcastAddr = lanHost;
  if (lanPort) classic.lanDevicePort = lanPort;
  hv_settings hv = hv_get_settings();
  if (!lookupHost.empty()) hv.lookupHost = lookupHost;
  if (lookupPort) hv.lookupPort = uint16_t(lookupPort);
  if (newLookupPort) hv.newLookupPort = uint16_t(newLookupPort);
  // Where its LAN searches (the cat-eye and the engine's device search) ask.
  if (!searchHost.empty()) hv.searchHost = searchHost;
  if (searchPort) hv.searchPort = uint16_t(searchPort);
  hv_set_settings(hv);
  // Where the DNS-SD questions go (a unicast responder instead of the multicast group).
  if (!dnsSdHost.empty() || dnsSdPort) {
    tv::dnssd::Settings dns = tv::dnssd::settings();
    if (!dnsSdHost.empty()) dns.group = dnsSdHost;
    if (dnsSdPort) dns.port = uint16_t(dnsSdPort);
    tv::dnssd::setSettings(dns);
  }
  // Where the relay SDK's LAN search asks (at the devices' own search port), and where it hears the answers.
  if (!relaySearchHost.empty()) vtl_search_set_broadcast_addr(relaySearchHost.c_str());
  if (relaySearchClientPort) {
    QLKNimbrelSDKSettings facade = QLKNimbrelSDK::settings();
    facade.relaySearchClientPort = *relaySearchClientPort;
    QLKNimbrelSDK::setSettings(facade);
  }
  for (size_t i = 0; i < relay.size(); ++i)
    vtl_client_worker_set_builtin_css(int(i) + 1, relay[i].first.c_str(), relay[i].second);
  return true;
}

}  // namespace launch
