// Stand-ins for the published packages that have no Linux counterpart: two advertising SDKs, analytics, a
// crash reporter, payment, an outside storefront and a customer-service chat. Each records the calls it
// gets, sends nothing anywhere, and answers "not available" unless a test (or the host) scripts what it
// should report instead. Outcomes reach the caller's block on the main thread, one event per main-loop pass,
// as the packages do.
#pragma once

#include <json/value.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tv::services {

inline constexpr const char* kStandInNotAvailable = "not available";

struct StandInCall {
  std::string method;
  Json::Value args;
};

// One event of an outcome: "loaded", "shown", "clicked", "closed", "reward", "success", "failed", ...
// `error` is set for "failed".
using StandInListener = std::function<void(const std::string& event, const std::string& error)>;

class StandIn {
 public:
  explicit StandIn(std::string name) : name_(std::move(name)) {}
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  const std::string& name() const { return name_; }
  std::vector<StandInCall> calls() const;
  size_t callCount(const std::string& method) const;

  // The events the next request reports, in order; each script serves one request. Without a script a
  // request reports "failed" with "not available".
  void script(std::vector<std::string> events);
  // Forgets calls and scripts.
  void reset();

  // Records `method` with `args` and, when `listener` is set, plays the next script to it on the main thread.
  void request(const std::string& method, const Json::Value& args, StandInListener listener = nullptr);

 private:
  std::string name_;
  mutable std::mutex mu_;
  std::vector<StandInCall> calls_;                // guarded by mu_
  std::deque<std::vector<std::string>> scripts_;  // guarded by mu_
};

// Advertising: a load reports loaded/shown/clicked/closed/reward as scripted, or fails.
class AdvertisingStandIn : public StandIn {
 public:
  using StandIn::StandIn;
  void startWithAppId(const std::string& appId) { request("startWithAppId", Json::Value(appId)); }
  void loadAd(const std::string& placement, StandInListener listener) {
    request("loadAd", Json::Value(placement), std::move(listener));
  }
};

class AnalyticsStandIn : public StandIn {
 public:
  using StandIn::StandIn;
  void startWithAppKey(const std::string& key) { request("startWithAppKey", Json::Value(key)); }
  void event(const std::string& name, const Json::Value& attributes = Json::Value()) {
    Json::Value a(Json::objectValue);
    a["name"] = name;
    a["attributes"] = attributes;
    request("event", a);
  }
  void beginLogPageView(const std::string& page) { request("beginLogPageView", Json::Value(page)); }
  void endLogPageView(const std::string& page) { request("endLogPageView", Json::Value(page)); }
};

class CrashReporterStandIn : public StandIn {
 public:
  using StandIn::StandIn;
  void startWithAppId(const std::string& appId) { request("startWithAppId", Json::Value(appId)); }
  void reportException(const std::string& name, const std::string& reason) {
    Json::Value a(Json::objectValue);
    a["name"] = name;
    a["reason"] = reason;
    request("reportException", a);
  }
};

// Payment, storefront and chat: one request each, completed as scripted ("success") or failed.
class PaymentStandIn : public StandIn {
 public:
  using StandIn::StandIn;
  void payOrder(const Json::Value& order, StandInListener completion) {
    request("payOrder", order, std::move(completion));
  }
};

class StorefrontStandIn : public StandIn {
 public:
  using StandIn::StandIn;
  void openItem(const std::string& item, StandInListener completion) {
    request("openItem", Json::Value(item), std::move(completion));
  }
};

class CustomerChatStandIn : public StandIn {
 public:
  using StandIn::StandIn;
  void openChat(const Json::Value& user, StandInListener completion) {
    request("openChat", user, std::move(completion));
  }
};

// The process's stand-ins.
AdvertisingStandIn& firstAdvertising();
AdvertisingStandIn& secondAdvertising();
AnalyticsStandIn& analytics();
CrashReporterStandIn& crashReporter();
PaymentStandIn& payment();
StorefrontStandIn& storefront();
CustomerChatStandIn& customerChat();
// Resets every stand-in (a fresh start for each test).
void resetStandIns();

}  // namespace tv::services
