/*
 * Browses and resolves DNS-SD services over UDP. Each search or resolve owns a Querier, whose
 * thread repeats the query and hands parsed answers to take(), which updates the object and queues
 * the delegate's news to the main queue. Resetting querier_ joins that thread, so no take() runs
 * once the reset returns, though blocks queued before it may still run. NSNetService shares its
 * results between the threads under a mutex; the browser has none and relies on the join instead.
 */
#include "platform/services/net_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>

#include "platform/base/clock.h"
#include "platform/foundation/dispatch.h"

namespace tv::dnssd {
namespace {
std::mutex g_settingsMu;
Settings g_settings;  // guarded by g_settingsMu
}  // namespace

void setSettings(const Settings& s) {
  std::lock_guard lock(g_settingsMu);
  g_settings = s;
}

Settings settings() {
  std::lock_guard lock(g_settingsMu);
  return g_settings;
}

// One socket and one thread: sends `query` now and again (1 s, then doubling up to 60 s) until stopped, and
// hands every well-formed answer to `onMessage` on its thread. `deadlineUs` (process clock; 0: none) ends
// it with `onTimeout`.
class Querier {
 public:
  // The settings are read once, so a later change reaches only new queriers. A group that is not
  // an IPv4 address, or a socket that cannot be opened, leaves no thread behind, and running()
  // then says false.
  Querier(std::vector<uint8_t> query, std::function<void(const Message&)> onMessage, int64_t timeoutUs,
          std::function<void()> onTimeout)
      : query_(std::move(query)), onMessage_(std::move(onMessage)), onTimeout_(std::move(onTimeout)) {
    Clock& clock = defaultClock();
    deadlineUs_ = timeoutUs > 0 ? clock.steadyUs() + timeoutUs : 0;
    Settings s = settings();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(s.port);
    if (inet_pton(AF_INET, s.group.c_str(), &to.sin_addr) != 1) return;
    to_ = to;
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    const bool multicast = (ntohl(to.sin_addr.s_addr) >> 28) == 0xE;
    if (multicast) {
      // Answers to the group come to its port: share it with other queriers and join the group.
      int on = 1;
      setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
      sockaddr_in any{};
      any.sin_family = AF_INET;
      any.sin_port = htons(s.port);
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0) {
        ip_mreq m{};
        m.imr_multiaddr = to.sin_addr;
        setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
        unsigned char ttl = 255;
        setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
      }
    }
    // Started last, when the fields that run() reads are set.
    thread_ = std::thread([this] { run(); });
  }
  ~Querier() {
    // The join comes before the close, so the thread never polls a descriptor that is closed or
    // used again. It can wait for one 50 ms poll and for a callback under way. The thread itself
    // must never get here, as it would be joining itself.
    quit_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool running() const { return thread_.joinable(); }

 private:
  void send() { ::sendto(fd_, query_.data(), query_.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_); }
  void run() {
    Clock& clock = defaultClock();
    // The first query goes out at once and the others at about 1, 3, 7, 15, 31, 63 and 123 s, then
    // every 60 s.
    int64_t interval = 1000000, next = clock.steadyUs();
    std::vector<uint8_t> buf(9000);
    while (!quit_) {
      int64_t now = clock.steadyUs();
      // Returning ends the asking but leaves the thread joinable, so running() stays true until
      // the Querier is destroyed.
      if (deadlineUs_ && now >= deadlineUs_) {
        if (onTimeout_) onTimeout_();
        return;
      }
      if (now >= next) {
        send();
        next = now + interval;
        interval = std::min<int64_t>(interval * 2, 60000000);
      }
      // Short real waits, so a stop and a moved clock are both seen soon.
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
      if (n <= 0) continue;
      auto m = parseMessage(buf.data(), size_t(n));
      // On the shared multicast port the queries of other hosts arrive too; the response bit keeps
      // them from onMessage_.
      if (m && m->response) onMessage_(*m);
    }
  }

  std::vector<uint8_t> query_;
  std::function<void(const Message&)> onMessage_;
  std::function<void()> onTimeout_;
  int64_t deadlineUs_ = 0;
  sockaddr_in to_{};
  int fd_ = -1;
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

}  // namespace tv::dnssd

using tv::dnssd::Message;
using tv::dnssd::Name;
using tv::dnssd::Record;

namespace {
// "_easylink._tcp" with an empty domain gives {"_easylink", "_tcp", "local"}.
Name serviceType(const std::string& type, const std::string& domain) {
  Name n = tv::dnssd::nameFromDotted(type);
  Name d = tv::dnssd::nameFromDotted(domain.empty() ? "local." : domain);
  n.insert(n.end(), d.begin(), d.end());
  return n;
}
}  // namespace

// --- Service -------------------------------------------------------------------------------------------------

NSNetService::NSNetService(std::string domain, std::string type, std::string name)
    : domain_(std::move(domain)), type_(std::move(type)), name_(std::move(name)) {}

// Defined here because unique_ptr needs the complete Querier type to delete it.
NSNetService::~NSNetService() { querier_.reset(); }

std::string NSNetService::hostName() const {
  std::lock_guard lock(mu_);
  return host_;
}
long NSNetService::port() const {
  std::lock_guard lock(mu_);
  return port_;
}
std::vector<std::string> NSNetService::addresses() const {
  std::lock_guard lock(mu_);
  return addresses_;
}
std::vector<uint8_t> NSNetService::TXTRecordData() const {
  std::lock_guard lock(mu_);
  return txt_;
}

std::map<std::string, std::vector<uint8_t>> NSNetService::dictionaryFromTXTRecordData(const std::vector<uint8_t>& d) {
  std::map<std::string, std::vector<uint8_t>> out;
  size_t at = 0;
  while (at < d.size()) {
    // Each entry is a length byte and that many bytes: 3 "a=1" 1 "b" gives "a" the value "1" and
    // "b" an empty one.
    size_t len = d[at++];
    if (len > d.size() - at) break;  // a length past the end ends the record
    std::string entry(reinterpret_cast<const char*>(d.data() + at), len);
    at += len;
    size_t eq = entry.find('=');
    std::string key = entry.substr(0, eq);
    // Skips entries of length zero and those that start with '='; of equal keys the first one
    // stays.
    if (key.empty() || out.count(key)) continue;
    out[key] = eq == std::string::npos ? std::vector<uint8_t>{}
                                       : std::vector<uint8_t>(entry.begin() + long(eq) + 1, entry.end());
  }
  return out;
}

// Runs on the querier's thread. The records are taken in under mu_, and the news is queued after
// its release from the copies made here.
void NSNetService::take(const Message& m) {
  Name instance{name_};
  Name t = serviceType(type_, domain_);
  instance.insert(instance.end(), t.begin(), t.end());
  bool done = false, txtChanged = false;
  std::vector<uint8_t> txt;
  {
    std::lock_guard lock(mu_);
    for (const Record& r : m.answers) {
      if (r.type == tv::dnssd::kTypeSRV && tv::dnssd::sameName(r.name, instance)) {
        port_ = r.port;
        hostName_ = r.target;
        host_.clear();
        for (const auto& label : r.target) host_ += label + ".";
      } else if (r.type == tv::dnssd::kTypeTXT && tv::dnssd::sameName(r.name, instance) && r.rdata != txt_) {
        txt_ = r.rdata;
        txt = txt_;
        txtChanged = true;
      }
    }
    // A second pass, because an address may stand before the SRV record that names its host.
    // hostName_ is kept between messages, so an address in a later one counts as well. Repeated
    // addresses are dropped and the list stops at 16.
    for (const Record& r : m.answers)
      if (r.type == tv::dnssd::kTypeA && !hostName_.empty() && tv::dnssd::sameName(r.name, hostName_) &&
          addresses_.size() < 16 && std::find(addresses_.begin(), addresses_.end(), r.address) == addresses_.end())
        addresses_.push_back(r.address);
    // Answers can go on arriving until the main thread resets the querier, so resolved_ makes this
    // happen once for each resolveWithTimeout. The text record is not waited for.
    if (!resolved_ && port_ >= 0 && !addresses_.empty()) done = resolved_ = true;
  }
  std::weak_ptr<NSNetService> weak = weak_from_this();
  if (txtChanged)
    dispatch_async(dispatch_get_main_queue(), [weak, txt] {
      if (auto s = weak.lock())
        if (auto d = s->delegate.lock()) d->netServiceDidUpdateTXTRecordData(*s, txt);
    });
  if (done)
    dispatch_async(dispatch_get_main_queue(), [weak] {
      // The reset has to wait for the main thread: it joins the very thread on which take() runs.
      auto s = weak.lock();
      if (!s) return;
      s->querier_.reset();  // resolved: no more asking
      if (auto d = s->delegate.lock()) d->netServiceDidResolveAddress(*s);
    });
}

void NSNetService::resolveWithTimeout(double timeout) {
  // Joining the old querier first means that none of its answers can set resolved_ again after it
  // is cleared below.
  querier_.reset();
  {
    std::lock_guard lock(mu_);
    resolved_ = false;
  }
  Name instance{name_};
  Name t = serviceType(type_, domain_);
  instance.insert(instance.end(), t.begin(), t.end());
  std::weak_ptr<NSNetService> weak = weak_from_this();
  auto query = tv::dnssd::encodeQuery(instance, {tv::dnssd::kTypeSRV, tv::dnssd::kTypeTXT}, true);
  // 2.5 s becomes 2500000; a negative, infinite or NaN timeout gives 0, which sets no deadline.
  int64_t us = timeout > 0 && std::isfinite(timeout) ? int64_t(timeout * 1e6) : 0;
  // The querier is joined before this object goes, so its thread may use it directly (taking a strong
  // reference there could make the last release, and the join, happen on that thread).
  querier_ = std::make_unique<tv::dnssd::Querier>(
      query, [this](const Message& m) { take(m); }, us,
      [weak] {
        // The querier's thread only queues the news; querier_ itself stays until stop(), another
        // resolve or the release of this object.
        dispatch_async(dispatch_get_main_queue(), [weak] {
          auto s = weak.lock();
          if (!s) return;
          if (auto d = s->delegate.lock()) d->netServiceDidNotResolve(*s, NSNetServicesTimeoutError);
        });
      });
}

void NSNetService::stop() { querier_.reset(); }

// --- Browser -------------------------------------------------------------------------------------------------

NSNetServiceBrowser::NSNetServiceBrowser() = default;
// The reset must be explicit: found_ is declared after querier_ and would be destroyed first,
// while take() could still be using it.
NSNetServiceBrowser::~NSNetServiceBrowser() { querier_.reset(); }

void NSNetServiceBrowser::take(const Message& m) {
  const Name type = serviceType(type_, domain_);
  for (const Record& r : m.answers) {
    if (r.type != tv::dnssd::kTypePTR || !tv::dnssd::sameName(r.name, type)) continue;
    // The instance is the target's first label, under the type asked for.
    if (r.target.size() != type.size() + 1) continue;
    // The type "_easylink._tcp" in "local" has three labels, so a fitting target has four, such as
    // {"Lamp 1", "_easylink", "_tcp", "local"}. The size test above also makes sure that there is
    // a first label to step over.
    if (!tv::dnssd::sameName(Name(r.target.begin() + 1, r.target.end()), type)) continue;
    const std::string& name = r.target.front();
    std::shared_ptr<NSNetService> service;
    bool found = false;
    if (r.ttl == 0) {  // a goodbye
      auto it = found_.find(name);
      if (it == found_.end()) continue;
      // The delegate gets the same object on removal as on finding, and the queued block keeps it
      // alive after the erase.
      service = it->second;
      found_.erase(it);
    } else {
      // A peer announcing without end cannot make the list grow without end.
      if (found_.count(name) || found_.size() >= NSNetServiceBrowser::kMaxServices) continue;
      service = std::make_shared<NSNetService>(domain_.empty() ? "local." : domain_, type_, name);
      found_[name] = service;
      found = true;
    }
    std::weak_ptr<NSNetServiceBrowser> weak = weak_from_this();
    dispatch_async(dispatch_get_main_queue(), [weak, service, found] {
      auto b = weak.lock();
      if (!b || !b->querier_) return;  // stopped since
      if (auto d = b->delegate.lock()) {
        if (found)
          d->netServiceBrowserDidFindServiceMoreComing(*b, service, false);
        else
          d->netServiceBrowserDidRemoveServiceMoreComing(*b, service, false);
      }
    });
  }
}

void NSNetServiceBrowser::searchForServicesOfTypeInDomain(const std::string& type, const std::string& domain) {
  // Besides ending the old search, this joins its thread, which lets type_, domain_ and found_
  // change below without a lock.
  stop();
  type_ = type;
  domain_ = domain;
  found_.clear();
  auto d = delegate.lock();
  const Name name = serviceType(type, domain);
  // In "local." a type of one label, such as "_tcp", makes only two labels and is refused.
  if (type.empty() || name.size() < 3) {
    if (d) d->netServiceBrowserDidNotSearch(*this, NSNetServicesBadArgumentError);
    return;
  }
  // Joined before this object goes (see resolveWithTimeout).
  querier_ = std::make_unique<tv::dnssd::Querier>(
      tv::dnssd::encodeQuery(name, {tv::dnssd::kTypePTR}, true), [this](const Message& m) { take(m); }, 0, nullptr);
  if (!querier_->running()) {
    querier_.reset();
    if (d) d->netServiceBrowserDidNotSearch(*this, NSNetServicesBadArgumentError);
    return;
  }
  // Called directly, while finds go through the main queue, so on the main thread the delegate
  // hears this before any service, even if an answer is already in.
  if (d) d->netServiceBrowserWillSearch(*this);
}

void NSNetServiceBrowser::stop() {
  // A stop with no search on stays silent, so the delegate hears of each stopped search once. The
  // destructor resets querier_ itself and tells nobody.
  if (!querier_) return;
  querier_.reset();
  if (auto d = delegate.lock()) d->netServiceBrowserDidStopSearch(*this);
}
