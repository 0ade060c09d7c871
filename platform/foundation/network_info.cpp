/*
 * Reads the machine's network state on demand and lets a pinned snapshot stand in for it. A
 * reading gathers interfaces, then the default route, then asks the kernel over generic netlink
 * for the Wi-Fi network of the interfaces found, with the Wi-Fi setting as fallback. The pin, the
 * setting and the watcher list are globals under one mutex that is not recursive, so it is
 * released before a system reading or a watcher call, both of which may take it again. Nothing is
 * cached: each unpinned call reads the system anew.
 */
#include "platform/foundation/network_info.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

namespace tv {
namespace {

std::mutex g_mu;
std::optional<NetworkSnapshot> g_pinned;
std::optional<std::pair<std::string, std::string>> g_wifiSetting;
std::unordered_map<void*, NetworkInfo::WakeFn> g_watchers;

std::string dotted(const sockaddr* sa) {
  if (!sa || sa->sa_family != AF_INET) return {};
  char buf[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
  return buf;
}

bool pathExists(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0;
}

bool isWireless(const std::string& name) {
  return pathExists("/sys/class/net/" + name + "/wireless") || pathExists("/sys/class/net/" + name + "/phy80211");
}

// Only a prefix at the start of the name counts: rfind with position 0 looks nowhere else, so
// wwan0 matches and my-wwan0 does not.
bool isCellular(const std::string& name) {
  for (const char* prefix : {"wwan", "ppp", "rmnet", "ccmni"})
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

// `allWireless`: whether every interface is asked if it is a Wi-Fi one, or only those up (all the Wi-Fi reading
// looks at).
std::vector<NetworkInterface> readInterfaces(bool allWireless = true) {
  std::vector<NetworkInterface> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  // getifaddrs can list an interface several times, once per address, so entries are merged by
  // name. The reference returned points into the vector and holds only until the next push_back,
  // so it is used within one loop pass.
  auto entry = [&](const char* name) -> NetworkInterface& {
    for (auto& i : out)
      if (i.name == name) return i;
    NetworkInterface ni;
    ni.name = name;
    ni.cellular = isCellular(ni.name);
    out.push_back(ni);
    return out.back();
  };
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_name) continue;
    NetworkInterface& ni = entry(a->ifa_name);
    ni.up = (a->ifa_flags & IFF_UP) != 0;
    ni.running = (a->ifa_flags & IFF_RUNNING) != 0;
    ni.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
    // The link's own entry carries its index: no socket per interface to ask for it.
    if (a->ifa_addr && a->ifa_addr->sa_family == AF_PACKET)
      ni.index = static_cast<unsigned>(reinterpret_cast<const sockaddr_ll*>(a->ifa_addr)->sll_ifindex);
    if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET) {
      Ipv4Address addr;
      addr.address = dotted(a->ifa_addr);
      addr.netmask = dotted(a->ifa_netmask);
      // The broadcast and point-to-point addresses share one union field; the flag tells that it
      // holds a broadcast address.
      if (a->ifa_flags & IFF_BROADCAST) addr.broadcast = dotted(a->ifa_broadaddr);
      ni.ipv4.push_back(addr);
    }
  }
  freeifaddrs(list);
  for (auto& ni : out) {
    if (!ni.index) ni.index = if_nametoindex(ni.name.c_str());
    if (allWireless || ni.up) ni.wireless = isWireless(ni.name);
  }
  return out;
}

// ---- nl80211 over generic netlink ------------------------------------------------------------------------

class GenlSocket {
 public:
  // Leaves fd_ at -1 when the socket cannot be opened or bound, which ok() reports; check it
  // before calling request().
  GenlSocket() {
    fd_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC);
    if (fd_ < 0) return;
    timeval tv{1, 0};  // the kernel answers at once; never hang a caller on a silent socket
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~GenlSocket() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

  // Sends one request; calls `onAttr(type, data, len)` for each top-level attribute of each reply.
  template <class F>
  bool request(uint16_t family, uint8_t cmd, uint16_t flags, const std::vector<uint8_t>& attrs, F onAttr) {
    // Header space comes first, zeroed, and the attributes follow; the header pointers are taken
    // only after the insert, because it may move the buffer.
    std::vector<uint8_t> msg(NLMSG_HDRLEN + GENL_HDRLEN);
    msg.insert(msg.end(), attrs.begin(), attrs.end());
    auto* nh = reinterpret_cast<nlmsghdr*>(msg.data());
    nh->nlmsg_len = static_cast<uint32_t>(msg.size());
    nh->nlmsg_type = family;
    nh->nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | flags);
    // A fresh number per request lets the loop below skip late replies to an earlier one on the
    // same socket.
    nh->nlmsg_seq = ++seq_;
    auto* gh = reinterpret_cast<genlmsghdr*>(msg.data() + NLMSG_HDRLEN);
    gh->cmd = cmd;
    gh->version = 1;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd_, msg.data(), msg.size(), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) return false;
    std::vector<uint8_t> buf(32768);
    for (;;) {
      ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
      // The receive timeout ends here too, so a kernel that stays silent gives false after about a
      // second.
      if (n <= 0) return false;
      size_t left = static_cast<size_t>(n);
      for (auto* h = reinterpret_cast<nlmsghdr*>(buf.data()); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_seq != seq_) continue;
        if (h->nlmsg_type == NLMSG_DONE) return true;
        if (h->nlmsg_type == NLMSG_ERROR) {
          auto* e = static_cast<nlmsgerr*>(NLMSG_DATA(h));
          // An error message with code 0 is an acknowledgement, which counts as success.
          return h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && e->error == 0;
        }
        if (h->nlmsg_len < NLMSG_HDRLEN + GENL_HDRLEN) continue;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(h) + NLMSG_HDRLEN + GENL_HDRLEN;
        size_t len = h->nlmsg_len - NLMSG_HDRLEN - GENL_HDRLEN;
        while (len >= NLA_HDRLEN) {
          const auto* a = reinterpret_cast<const nlattr*>(p);
          if (a->nla_len < NLA_HDRLEN || a->nla_len > len) break;
          // The data pointer leads into buf and is valid only during the call, so the callback
          // must copy what it needs.
          onAttr(static_cast<uint16_t>(a->nla_type & NLA_TYPE_MASK), p + NLA_HDRLEN, size_t(a->nla_len - NLA_HDRLEN));
          size_t step = NLA_ALIGN(a->nla_len);
          // The last attribute may lack its padding: a length of 10 steps by 12, and with 10 bytes
          // left the subtraction would wrap around.
          if (step >= len) break;
          p += step;
          len -= step;
        }
        // A single reply ends the request; the parts of a dump carry the multi flag and go on
        // until NLMSG_DONE.
        if (!(h->nlmsg_flags & NLM_F_MULTI)) return true;
      }
    }
  }

 private:
  int fd_ = -1;
  uint32_t seq_ = 0;
};

// The stored length counts header and payload but not the padding: 6 bytes of payload give 10, and
// the buffer grows by 12 so the next attribute starts on a 4-byte boundary.
void putAttr(std::vector<uint8_t>& out, uint16_t type, const void* data, size_t len) {
  nlattr a{};
  a.nla_len = static_cast<uint16_t>(NLA_HDRLEN + len);
  a.nla_type = type;
  const auto* ap = reinterpret_cast<const uint8_t*>(&a);
  out.insert(out.end(), ap, ap + sizeof a);
  const auto* dp = static_cast<const uint8_t*>(data);
  out.insert(out.end(), dp, dp + len);
  out.resize(NLA_ALIGN(out.size()), 0);
}

// SSID and BSSID of the first wireless interface joined to a network.
void readWifi(const std::vector<NetworkInterface>& ifs, std::string& ssid, std::string& bssid) {
  std::vector<const NetworkInterface*> wifi;
  for (const auto& i : ifs)
    if (i.wireless && i.up && i.index) wifi.push_back(&i);
  if (wifi.empty()) return;
  GenlSocket s;
  if (!s.ok()) return;
  uint16_t family = 0;
  std::vector<uint8_t> attrs;
  putAttr(attrs, CTRL_ATTR_FAMILY_NAME, NL80211_GENL_NAME, sizeof NL80211_GENL_NAME);
  // The family's number is assigned at run time, so it is asked for by name first; if it is still
  // 0 afterwards, no Wi-Fi request can be addressed.
  s.request(GENL_ID_CTRL, CTRL_CMD_GETFAMILY, 0, attrs, [&](uint16_t type, const uint8_t* d, size_t len) {
    if (type == CTRL_ATTR_FAMILY_ID && len >= 2) memcpy(&family, d, 2);
  });
  if (!family) return;
  for (const NetworkInterface* i : wifi) {
    uint32_t index = i->index;
    std::vector<uint8_t> req;
    putAttr(req, NL80211_ATTR_IFINDEX, &index, sizeof index);
    std::string name;
    s.request(family, NL80211_CMD_GET_INTERFACE, 0, req, [&](uint16_t type, const uint8_t* d, size_t len) {
      // Taken by length, not as a C text, since an SSID is up to 32 raw bytes.
      if (type == NL80211_ATTR_SSID && len <= 32) name.assign(reinterpret_cast<const char*>(d), len);
    });
    if (name.empty()) continue;
    ssid = name;
    // In station mode the one station the kernel lists is the access point.
    s.request(family, NL80211_CMD_GET_STATION, NLM_F_DUMP, req, [&](uint16_t type, const uint8_t* d, size_t len) {
      if (type == NL80211_ATTR_MAC && len == 6 && bssid.empty()) bssid = NetworkInfo::formatBSSID(d);
    });
    return;
  }
}

// The Wi-Fi setting, for a system that tells no network.
void wifiFromSetting(std::string& ssid, std::string& bssid) {
  std::lock_guard<std::mutex> lock(g_mu);
  // A stored setting wins over the environment even when it is empty. From the environment, a
  // BSSID counts only together with a non-empty SSID.
  if (g_wifiSetting) {
    ssid = g_wifiSetting->first;
    bssid = g_wifiSetting->second;
  } else {
    const char* e = std::getenv("TOLLIVANE_WIFI_SSID");
    const char* b = std::getenv("TOLLIVANE_WIFI_BSSID");
    ssid = e ? e : "";
    bssid = (e && *e && b) ? b : "";
  }
}

NetworkSnapshot readSystem() {
  NetworkSnapshot s;
  s.interfaces = readInterfaces();
  std::ifstream in("/proc/net/route");
  std::stringstream ss;
  ss << in.rdbuf();
  if (auto r = NetworkInfo::parseDefaultRoute(ss.str())) {
    s.gatewayInterface = r->first;
    s.gateway = r->second;
  }
  readWifi(s.interfaces, s.wifiSSID, s.wifiBSSID);
  if (s.wifiSSID.empty()) wifiFromSetting(s.wifiSSID, s.wifiBSSID);
  return s;
}

void wakeWatchers() {
  std::vector<std::pair<void*, NetworkInfo::WakeFn>> copy;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    copy.assign(g_watchers.begin(), g_watchers.end());
  }
  // Called from a copy without the lock, so a watcher may take a snapshot or add and remove
  // watchers without deadlock.
  for (auto& [ctx, fn] : copy) fn(ctx);
}

}  // namespace

// The pointer leads into this snapshot's vector: keep the snapshot alive while using it, and do
// not call this on a temporary.
const NetworkInterface* NetworkSnapshot::interfaceNamed(const std::string& name) const {
  for (const auto& i : interfaces)
    if (i.name == name) return &i;
  return nullptr;
}

bool NetworkSnapshot::operator==(const NetworkSnapshot& o) const {
  if (gateway != o.gateway || gatewayInterface != o.gatewayInterface || wifiSSID != o.wifiSSID ||
      wifiBSSID != o.wifiBSSID || interfaces.size() != o.interfaces.size())
    return false;
  // Compared position by position, so the same interfaces in another order count as different. The
  // index, the loopback, wireless and cellular flags and the broadcast address play no part.
  for (size_t i = 0; i < interfaces.size(); i++) {
    const auto &a = interfaces[i], &b = o.interfaces[i];
    if (a.name != b.name || a.up != b.up || a.running != b.running || a.ipv4.size() != b.ipv4.size()) return false;
    for (size_t k = 0; k < a.ipv4.size(); k++)
      if (a.ipv4[k].address != b.ipv4[k].address || a.ipv4[k].netmask != b.ipv4[k].netmask) return false;
  }
  return true;
}

NetworkSnapshot NetworkInfo::snapshot() {
  {
    std::lock_guard<std::mutex> lock(g_mu);
    if (g_pinned) return *g_pinned;
  }
  // Outside the lock, because the fallback to the Wi-Fi setting locks the same mutex.
  return readSystem();
}

std::pair<std::string, std::string> NetworkInfo::wifi() {
  {
    std::lock_guard<std::mutex> lock(g_mu);
    if (g_pinned) return {g_pinned->wifiSSID, g_pinned->wifiBSSID};
  }
  std::string ssid, bssid;
  readWifi(readInterfaces(false), ssid, bssid);
  if (ssid.empty()) wifiFromSetting(ssid, bssid);
  return {ssid, bssid};
}

void NetworkInfo::setWifiSetting(const std::string& ssid, const std::string& bssid) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_wifiSetting = std::make_pair(ssid, bssid);
}

void NetworkInfo::pin(const NetworkSnapshot& snapshot) {
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_pinned = snapshot;
  }
  wakeWatchers();
}

void NetworkInfo::unpin() {
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_pinned.reset();
  }
  wakeWatchers();
}

void NetworkInfo::addWatcher(void* context, WakeFn fn) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_watchers[context] = fn;
}

void NetworkInfo::removeWatcher(void* context) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_watchers.erase(context);
}

std::optional<std::pair<std::string, std::string>> NetworkInfo::parseDefaultRoute(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // header
  std::optional<std::pair<std::string, std::string>> best;
  long bestMetric = 0;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string iface, dest, gw, flags, refcnt, use, metric, mask;
    if (!(f >> iface >> dest >> gw >> flags >> refcnt >> use >> metric >> mask)) continue;
    char* end = nullptr;
    unsigned long fl = strtoul(flags.c_str(), &end, 16);
    if (*end) continue;
    unsigned long d = strtoul(dest.c_str(), &end, 16);
    if (*end || d != 0) continue;
    unsigned long m = strtoul(mask.c_str(), &end, 16);
    if (*end || m != 0) continue;
    if (!(fl & 0x1) || !(fl & 0x2)) continue;  // RTF_UP and RTF_GATEWAY
    // The kernel prints the address as the 32-bit word it stores in network order.
    in_addr a{};
    // On a little-endian machine 0101A8C0 parses to a word whose bytes in memory are C0 A8 01 01,
    // which prints as 192.168.1.1.
    a.s_addr = static_cast<uint32_t>(strtoul(gw.c_str(), &end, 16));
    if (*end) continue;
    long met = strtol(metric.c_str(), &end, 10);
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, buf, sizeof buf);
    // The lowest metric wins, and the first line among equals: of 600, 100 and 100 the second is
    // kept.
    if (!best || met < bestMetric) {
      best = std::make_pair(iface, std::string(buf));
      bestMetric = met;
    }
  }
  return best;
}

std::string NetworkInfo::formatBSSID(const uint8_t mac[6]) {
  char buf[32];
  snprintf(buf, sizeof buf, "%x:%x:%x:%x:%x:%x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return buf;
}

}  // namespace tv
