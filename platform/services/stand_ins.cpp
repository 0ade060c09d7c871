#include "platform/services/stand_ins.h"

#include <memory>

#include "platform/foundation/dispatch.h"

namespace tv::services {
namespace {

// Posts event `i` and, from inside it, the next, so each event gets its own main-loop pass.
void playFrom(std::shared_ptr<std::vector<std::string>> events, size_t i, StandInListener listener) {
  // An empty script ends here at once: the request used it up, yet its listener is never called.
  if (i >= events->size()) return;
  dispatch_async(dispatch_get_main_queue(), [events, i, listener] {
    const std::string& e = (*events)[i];
    listener(e, e == "failed" ? kStandInNotAvailable : "");
    playFrom(events, i + 1, listener);
  });
}

}  // namespace

std::vector<StandInCall> StandIn::calls() const {
  std::lock_guard<std::mutex> lock(mu_);
  return calls_;
}

size_t StandIn::callCount(const std::string& method) const {
  std::lock_guard<std::mutex> lock(mu_);
  size_t n = 0;
  for (auto& c : calls_) n += c.method == method;
  return n;
}

void StandIn::script(std::vector<std::string> events) {
  std::lock_guard<std::mutex> lock(mu_);
  scripts_.push_back(std::move(events));
}

// A playback already under way goes on, since its events are held by the posted blocks and not by
// `scripts_`.
void StandIn::reset() {
  std::lock_guard<std::mutex> lock(mu_);
  calls_.clear();
  scripts_.clear();
}

void StandIn::request(const std::string& method, const Json::Value& args, StandInListener listener) {
  auto events = std::make_shared<std::vector<std::string>>();
  {
    std::lock_guard<std::mutex> lock(mu_);
    calls_.push_back({method, args});
    // Without a listener no script is used up: startWithAppId followed by loadAd leaves the first
    // script for loadAd.
    if (!listener) return;
    if (scripts_.empty()) {
      events->push_back("failed");
    } else {
      *events = std::move(scripts_.front());
      scripts_.pop_front();
    }
  }
  playFrom(events, 0, std::move(listener));
}

AdvertisingStandIn& firstAdvertising() {
  static AdvertisingStandIn s("advertising.first");
  return s;
}
AdvertisingStandIn& secondAdvertising() {
  static AdvertisingStandIn s("advertising.second");
  return s;
}
AnalyticsStandIn& analytics() {
  static AnalyticsStandIn s("analytics");
  return s;
}
CrashReporterStandIn& crashReporter() {
  static CrashReporterStandIn s("crash-reporter");
  return s;
}
PaymentStandIn& payment() {
  static PaymentStandIn s("payment");
  return s;
}
StorefrontStandIn& storefront() {
  static StorefrontStandIn s("storefront");
  return s;
}
CustomerChatStandIn& customerChat() {
  static CustomerChatStandIn s("customer-chat");
  return s;
}

void resetStandIns() {
  firstAdvertising().reset();
  secondAdvertising().reset();
  analytics().reset();
  crashReporter().reset();
  payment().reset();
  storefront().reset();
  customerChat().reset();
}

}  // namespace tv::services
