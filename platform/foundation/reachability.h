// Reachability of the Internet, a host or the local Wi-Fi, judged from the machine's interfaces and routes
// (no traffic is sent), with change reports: a monitor started with startNotifier() checks on a background
// thread, at once and then on every change it sees (a poll each second on the process clock, and at once
// when a test pins another network). For each change it calls its reachable or unreachable block on that
// thread and then posts kReachabilityChangedNotification, object the monitor, on the main queue.
//
// Any link that is not a mobile-data one (wwan*, ppp*, rmnet*) counts as Wi-Fi, the way the phone's
// simulator reports a wired network.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/network_info.h"

enum NetworkStatus : long { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

inline const std::string kReachabilityChangedNotification = "kReachabilityChangedNotification";

class Reachability : public std::enable_shared_from_this<Reachability> {
 public:
  using Block = std::function<void(const std::shared_ptr<Reachability>& reachability)>;

  // A host name or a dotted IPv4 address; names are not looked up, a default route makes them reachable.
  static std::shared_ptr<Reachability> reachabilityWithHostname(const std::string& hostname);
  static std::shared_ptr<Reachability> reachabilityForInternetConnection();
  static std::shared_ptr<Reachability> reachabilityForLocalWiFi();

  ~Reachability();

  // Set before startNotifier(); called on the monitor's thread.
  Block reachableBlock;
  Block unreachableBlock;

  bool startNotifier();
  // Stops the checks; no block runs and no notification is queued after it returns.
  void stopNotifier();

  bool isReachable() const { return currentReachabilityStatus() != NotReachable; }
  bool isReachableViaWWAN() const { return currentReachabilityStatus() == ReachableViaWWAN; }
  bool isReachableViaWiFi() const { return currentReachabilityStatus() == ReachableViaWiFi; }
  NetworkStatus currentReachabilityStatus() const;
  bool connectionRequired() const { return false; }

  // The status `snapshot` gives for this monitor's target.
  NetworkStatus statusFor(const tv::NetworkSnapshot& snapshot) const;

  enum class Target { Internet, Host, LocalWiFi };
  Reachability(Target target, std::string host);

 private:
  struct Watch;
  Target target_;
  std::string host_;
  std::shared_ptr<Watch> watch_;
};

namespace tv {
using ::NetworkStatus;
using ::Reachability;
}  // namespace tv
