#include "app/web/QLKIPAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <mutex>
#include <vector>

#include "app/web/WebServices.h"
#include "platform/curl/curl_loader.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/url_session.h"
#include "platform/services/device_identity.h"

namespace {
std::mutex& sourceLock() {
  static std::mutex m;
  return m;
}
std::function<std::optional<QLKIPAddresses::Table>()>& source() {  // guarded by sourceLock()
  static std::function<std::optional<QLKIPAddresses::Table>()> s;
  return s;
}

std::optional<QLKIPAddresses::Table> systemTable() {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  QLKIPAddresses::Table table;
  for (struct ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || !a->ifa_name || !(a->ifa_flags & IFF_UP)) continue;
    const int family = a->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ifa_addr)->sin6_addr);
    if (!inet_ntop(family, raw, text, family == AF_INET ? INET_ADDRSTRLEN : INET6_ADDRSTRLEN)) continue;
    const std::string name = tv::services::phoneInterfaceName(a->ifa_name);
    table[name + (family == AF_INET ? "/ipv4" : "/ipv6")] = text;
  }
  freeifaddrs(list);
  if (table.empty()) return std::nullopt;
  return table;
}

bool validUTF8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
    if (n == 4 || i + n >= s.size() + (n == 0 ? 1 : 0)) return n == 0;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n + 1;
  }
  return true;
}

size_t collect(char* data, size_t size, size_t count, void* out) {
  auto* body = static_cast<std::string*>(out);
  const size_t n = size * count;
  if (body->size() + n > 64 * 1024) return 0;  // an echo is a few hundred bytes
  body->append(data, n);
  return n;
}
}  // namespace

void QLKIPAddresses::setTableSource(std::function<std::optional<Table>()> s) {
  std::lock_guard<std::mutex> lock(sourceLock());
  source() = std::move(s);
}

std::optional<QLKIPAddresses::Table> QLKIPAddresses::getIPAddresses() {
  std::function<std::optional<Table>()> s;
  {
    std::lock_guard<std::mutex> lock(sourceLock());
    s = source();
  }
  return s ? s() : systemTable();
}

bool QLKIPAddresses::isValidatIP(const std::string& text) {
  if (text.empty()) return false;
  int parts = 0;
  size_t at = 0;
  while (true) {
    const size_t dot = text.find('.', at);
    const std::string n = text.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    if (n.empty() || n.size() > 3) return false;
    for (char c : n)
      if (c < '0' || c > '9') return false;
    // Three digits from 0 or 1, or 200 to 255; one or two digits any.
    if (n.size() == 3 && n[0] != '0' && n[0] != '1' && std::stoi(n) > 255) return false;
    ++parts;
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  return parts == 4;
}

std::string QLKIPAddresses::chooseIPAddress(const std::optional<Table>& table, bool preferIPv4) {
  static const char* v4[] = {"utun0/ipv4", "utun0/ipv6", "en0/ipv4", "en0/ipv6", "pdp_ip0/ipv4", "pdp_ip0/ipv6"};
  static const char* v6[] = {"utun0/ipv6", "utun0/ipv4", "en0/ipv6", "en0/ipv4", "pdp_ip0/ipv6", "pdp_ip0/ipv4"};
  std::optional<std::string> candidate;
  for (const char* key : preferIPv4 ? v4 : v6) {
    candidate.reset();
    if (table) {
      auto it = table->find(key);
      if (it != table->end()) candidate = it->second;
    }
    if (candidate && isValidatIP(*candidate)) break;
  }
  return candidate ? *candidate : "0.0.0.0";
}

std::string QLKIPAddresses::getIPAddress(bool preferIPv4) { return chooseIPAddress(getIPAddresses(), preferIPv4); }

namespace {
std::string echoAddress() {
  std::string url = web::settings().publicAddressService;
  if (url.empty()) return "";
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url + "/json";
}
}  // namespace

void QLKIPAddresses::getPublicIPAddress(std::function<void(const std::optional<std::string>&)> done) {
  const std::string url = echoAddress();
  if (url.empty() || web::urlHost(url).empty()) {
    dispatch_async(dispatch_get_main_queue(), [done] { done(std::nullopt); });
    return;
  }
  auto task = NSURLSession::sharedSession()->dataTaskWithRequest(
      NSURLRequest(url, kPublicTimeoutSeconds),
      [done](const std::vector<uint8_t>& data, const std::shared_ptr<NSHTTPURLResponse>& response,
             const std::shared_ptr<NSError>& error) {
        const std::string body(data.begin(), data.end());
        const bool ok = !error && response && response->statusCode >= 200 && response->statusCode < 300;
        done(ok && validUTF8(body) ? std::optional<std::string>(body) : std::nullopt);
      });
  task->resume();
}

std::optional<std::string> QLKIPAddresses::getPublicIPAddress() {
  const std::string url = echoAddress();
  if (url.empty()) return std::nullopt;
  // No URL library is no answer, as an echo service that did not answer.
  CURL* curl = tvcurl::load() ? tvcurl::curl_easy_init() : nullptr;
  if (!curl) return std::nullopt;
  std::string body;
  tvcurl::curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  tvcurl::curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  tvcurl::curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  tvcurl::curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(kPublicTimeoutSeconds * 1000));
  tvcurl::curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  tvcurl::curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const CURLcode rc = tvcurl::curl_easy_perform(curl);
  long status = 0;
  tvcurl::curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  tvcurl::curl_easy_cleanup(curl);
  if (rc != CURLE_OK || status < 200 || status >= 300 || !validUTF8(body)) return std::nullopt;
  return body;
}
