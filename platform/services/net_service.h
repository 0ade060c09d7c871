// DNS-SD (Bonjour) browsing and resolving on our own multicast DNS querier: NSNetServiceBrowser finds the
// services of a type, NSNetService resolves one to its host, port, addresses and text record. Queries go to
// the multicast DNS group and port, both settings (tests point them at a responder on loopback). Each
// browser or resolve runs its own socket and thread, stopped and joined by stop() or its release; the
// delegates hear everything on the main queue.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/dns_message.h"

namespace tv::dnssd {
struct Settings {
  std::string group = "224.0.0.251";  // a unicast address (loopback in tests) is queried directly
  uint16_t port = 5353;
};
void setSettings(const Settings& settings);
Settings settings();
class Querier;
}  // namespace tv::dnssd

class NSNetService;
class NSNetServiceBrowser;

class NSNetServiceDelegate {
 public:
  virtual ~NSNetServiceDelegate() = default;
  virtual void netServiceDidResolveAddress(NSNetService& service) { (void)service; }
  // The resolve's time ran out (NSNetServicesTimeoutError, -72007).
  virtual void netServiceDidNotResolve(NSNetService& service, long errorCode) {
    (void)service;
    (void)errorCode;
  }
  virtual void netServiceDidUpdateTXTRecordData(NSNetService& service, const std::vector<uint8_t>& data) {
    (void)service;
    (void)data;
  }
};

constexpr long NSNetServicesTimeoutError = -72007;
constexpr long NSNetServicesBadArgumentError = -72004;

class NSNetService : public std::enable_shared_from_this<NSNetService> {
 public:
  NSNetService(std::string domain, std::string type, std::string name);
  ~NSNetService();

  const std::string& domain() const { return domain_; }
  const std::string& type() const { return type_; }
  const std::string& name() const { return name_; }
  // Known once resolved: the host ("device.local."), the port (-1 before), IPv4 addresses ("a.b.c.d").
  std::string hostName() const;
  long port() const;
  std::vector<std::string> addresses() const;
  std::vector<uint8_t> TXTRecordData() const;
  // The text record's "key=value" entries (a key without '=' has an empty value; later duplicates ignored).
  static std::map<std::string, std::vector<uint8_t>> dictionaryFromTXTRecordData(const std::vector<uint8_t>& data);

  std::weak_ptr<NSNetServiceDelegate> delegate;
  // Asks for the service's records until they come or `timeout` seconds pass on the process clock (0: no
  // limit). Main thread.
  void resolveWithTimeout(double timeout);
  void stop();

 private:
  friend class NSNetServiceBrowser;
  void take(const tv::dnssd::Message& m);
  mutable std::mutex mu_;
  std::string domain_, type_, name_;
  std::string host_;                             // guarded by mu_
  tv::dnssd::Name hostName_;                     // guarded by mu_
  long port_ = -1;                               // guarded by mu_
  std::vector<std::string> addresses_;           // guarded by mu_
  std::vector<uint8_t> txt_;                     // guarded by mu_
  bool resolved_ = false;                        // guarded by mu_
  std::unique_ptr<tv::dnssd::Querier> querier_;  // main thread
};

class NSNetServiceBrowserDelegate {
 public:
  virtual ~NSNetServiceBrowserDelegate() = default;
  virtual void netServiceBrowserWillSearch(NSNetServiceBrowser& browser) { (void)browser; }
  virtual void netServiceBrowserDidStopSearch(NSNetServiceBrowser& browser) { (void)browser; }
  virtual void netServiceBrowserDidNotSearch(NSNetServiceBrowser& browser, long errorCode) {
    (void)browser;
    (void)errorCode;
  }
  virtual void netServiceBrowserDidFindServiceMoreComing(NSNetServiceBrowser& browser,
                                                         const std::shared_ptr<NSNetService>& service,
                                                         bool moreComing) {
    (void)browser;
    (void)service;
    (void)moreComing;
  }
  virtual void netServiceBrowserDidRemoveServiceMoreComing(NSNetServiceBrowser& browser,
                                                           const std::shared_ptr<NSNetService>& service,
                                                           bool moreComing) {
    (void)browser;
    (void)service;
    (void)moreComing;
  }
};

class NSNetServiceBrowser : public std::enable_shared_from_this<NSNetServiceBrowser> {
 public:
  // Services kept at once; further names are ignored until some say goodbye.
  static constexpr size_t kMaxServices = 512;
  NSNetServiceBrowser();
  ~NSNetServiceBrowser();
  std::weak_ptr<NSNetServiceBrowserDelegate> delegate;
  // searchForServicesOfType:inDomain: ("_easylink._tcp", "local."). Main thread.
  void searchForServicesOfTypeInDomain(const std::string& type, const std::string& domain);
  void stop();

 private:
  void take(const tv::dnssd::Message& m);
  std::string type_, domain_;
  std::unique_ptr<tv::dnssd::Querier> querier_;                 // main thread
  std::map<std::string, std::shared_ptr<NSNetService>> found_;  // by name; querier thread only while running
};
