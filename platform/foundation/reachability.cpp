#include "platform/foundation/reachability.h"

#include <arpa/inet.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/thread.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"

namespace {

constexpr int64_t kPollUs = 1000000;

bool parseIpv4(const std::string& s, uint32_t& out) {
  in_addr a{};
  if (inet_pton(AF_INET, s.c_str(), &a) != 1) return false;
  out = ntohl(a.s_addr);
  return true;
}

NetworkStatus statusOf(const tv::NetworkInterface* i) {
  if (!i || !i->up || i->ipv4.empty()) return NotReachable;
  return i->cellular ? ReachableViaWWAN : ReachableViaWiFi;
}

}  // namespace

// The checking thread's state, shared with the thread so that the monitor may go while a block runs.
struct Reachability::Watch {
  std::mutex mu;
  std::condition_variable cv;
  bool stop = false;
  bool wake = false;
  tv::Thread thread;

  static void onPin(void* context) {
    auto* w = static_cast<Watch*>(context);
    {
      std::lock_guard<std::mutex> lock(w->mu);
      w->wake = true;
    }
    w->cv.notify_all();
  }
};

Reachability::Reachability(Target target, std::string host) : target_(target), host_(std::move(host)) {}

Reachability::~Reachability() { stopNotifier(); }

std::shared_ptr<Reachability> Reachability::reachabilityWithHostname(const std::string& hostname) {
  return std::make_shared<Reachability>(Target::Host, hostname);
}

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
  return std::make_shared<Reachability>(Target::Internet, "");
}

std::shared_ptr<Reachability> Reachability::reachabilityForLocalWiFi() {
  return std::make_shared<Reachability>(Target::LocalWiFi, "");
}

NetworkStatus Reachability::currentReachabilityStatus() const { return statusFor(tv::NetworkInfo::snapshot()); }

NetworkStatus Reachability::statusFor(const tv::NetworkSnapshot& s) const {
  if (target_ == Target::LocalWiFi) {
    for (const auto& i : s.interfaces)
      if (!i.loopback && !i.cellular && i.up && !i.ipv4.empty()) return ReachableViaWiFi;
    return NotReachable;
  }
  if (target_ == Target::Host) {
    uint32_t addr = 0;
    bool literal = parseIpv4(host_, addr);
    if (host_ == "localhost") literal = parseIpv4("127.0.0.1", addr);
    if (literal) {
      // On a link of this machine (loopback included): reachable through that link.
      for (const auto& i : s.interfaces) {
        if (!i.up) continue;
        for (const auto& a : i.ipv4) {
          uint32_t ip = 0, mask = 0;
          if (!parseIpv4(a.address, ip) || !parseIpv4(a.netmask, mask)) continue;
          if ((ip & mask) == (addr & mask)) return i.loopback ? ReachableViaWiFi : statusOf(&i);
        }
      }
    }
  }
  if (s.gateway.empty()) return NotReachable;
  return statusOf(s.interfaceNamed(s.gatewayInterface));
}

bool Reachability::startNotifier() {
  if (watch_) return true;
  auto w = std::make_shared<Watch>();
  std::weak_ptr<Reachability> weak = weak_from_this();
  if (weak.expired()) return false;  // only monitors made by the factories can report
  watch_ = w;
  tv::NetworkInfo::addWatcher(w.get(), &Watch::onPin);
  bool started = w->thread.start("reachability", 0, [w, weak] {
    bool first = true;
    NetworkStatus last = NotReachable;
    std::string lastWifi;
    for (;;) {
      NetworkStatus now;
      std::string wifi;
      {
        auto self = weak.lock();
        if (!self) return;
        const tv::NetworkSnapshot snapshot = tv::NetworkInfo::snapshot();
        now = self->statusFor(snapshot);
        // Joining another Wi-Fi network is a change even when the way out stays Wi-Fi, as on the phone: the
        // application looks at the network's name on every report (a device's own access point among them).
        if (now == ReachableViaWiFi) wifi = snapshot.wifiSSID + '\n' + snapshot.wifiBSSID;
      }
      if (first || now != last || wifi != lastWifi) {
        first = false;
        last = now;
        lastWifi = wifi;
        Block block;
        std::shared_ptr<Reachability> self = weak.lock();
        if (!self) return;
        {
          std::lock_guard<std::mutex> lock(w->mu);
          if (w->stop) return;
        }
        block = now != NotReachable ? self->reachableBlock : self->unreachableBlock;
        if (block) block(self);
        self.reset();  // the monitor may go here; only `w` is used from now on
        std::lock_guard<std::mutex> lock(w->mu);
        if (w->stop) return;
        // Queued under the lock, so that stopNotifier() returning means nothing more is queued.
        dispatch_async(dispatch_get_main_queue(), [weak] {
          if (auto monitor = weak.lock())
            NSNotificationCenter::defaultCenter().postNotificationName(kReachabilityChangedNotification, monitor);
        });
      }
      std::unique_lock<std::mutex> lock(w->mu);
      int64_t deadline = tv::defaultClock().steadyUs() + kPollUs;
      while (!w->stop && !w->wake && tv::defaultClock().steadyUs() < deadline)
        tv::defaultClock().waitUntil(w->cv, lock, deadline);
      if (w->stop) return;
      w->wake = false;
    }
  });
  if (!started) {
    tv::NetworkInfo::removeWatcher(w.get());
    watch_.reset();
  }
  return started;
}

void Reachability::stopNotifier() {
  std::shared_ptr<Watch> w = std::move(watch_);
  if (!w) return;
  tv::NetworkInfo::removeWatcher(w.get());
  {
    std::lock_guard<std::mutex> lock(w->mu);
    w->stop = true;
  }
  w->cv.notify_all();
  w->thread.join();  // from the monitor's own thread (its block let it go) this detaches instead
}
