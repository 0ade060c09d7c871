// A home router's UPnP side, written from the protocol's texts: it answers SSDP searches (multicast
// 239.255.255.250:1900) with the location of its device description, serves that description over HTTP
// and answers SOAP control requests of the WAN IP connection service, recording each action. Run it inside
// a network namespace the test made: SSDP is multicast.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tk {

class FakeUpnpGateway {
 public:
  struct Action {
    std::string name;  // from the SOAPAction header, e.g. "DeletePortMapping"
    std::string body;
  };
  // Binds the SSDP port on `lanIp`'s interface and an HTTP port on `lanIp`. Call from inside the namespace.
  explicit FakeUpnpGateway(const std::string& lanIp = "127.0.0.1");
  ~FakeUpnpGateway();
  FakeUpnpGateway(const FakeUpnpGateway&) = delete;
  FakeUpnpGateway& operator=(const FakeUpnpGateway&) = delete;

  bool ok() const { return ssdp_ >= 0 && http_ >= 0; }
  int searches() const { return searches_.load(); }
  std::vector<Action> actions();
  // Hostile or failing router: DeletePortMapping answers a SOAP fault (HTTP 500).
  std::atomic<bool> faultOnDelete{false};

 private:
  void ssdpLoop();
  void httpLoop();
  void serve(int fd);
  std::string lanIp_;
  int ssdp_ = -1, http_ = -1, httpPort_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> searches_{0};
  std::mutex mu_;
  std::vector<Action> actions_;  // guarded by mu_
  std::thread ssdpThread_, httpThread_;
};

}  // namespace tk
