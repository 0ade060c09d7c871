// A fake home Internet gateway speaking UPnP IGD v1 from the other side, for tests inside a network
// namespace: it answers SSDP searches (multicast 239.255.255.250:1900) with the location of its device
// description, serves that description over HTTP, and answers the WANIPConnection control calls the SDK
// makes: GetStatusInfo, GetExternalIPAddress, GetListOfPortMappings (an empty list),
// GetGenericPortMappingEntry (its table entry by entry, then error 713) and AddPortMapping. It records
// every search and call.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tk::vtlp2p {

struct GatewayMapping {
  int externalPort = 0;
  int internalPort = 0;
  std::string internalClient;
  std::string protocol = "UDP";
  std::string description;
  std::string lease;
};

struct GatewayCall {
  std::string action;
  std::map<std::string, std::string> args;
};

class FakeGateway {
 public:
  // `ip`: the gateway's own address in its namespace; `publicIp`: what it reports as its external address.
  explicit FakeGateway(std::string ip, std::string publicIp = "203.0.113.7");
  ~FakeGateway();

  // Binds the SSDP and HTTP sockets and starts serving (call on a thread inside the gateway's namespace).
  bool start();
  void stop();

  void addMapping(const GatewayMapping& m);
  std::vector<GatewayMapping> mappings();
  std::vector<GatewayCall> calls();
  int searches() const { return searches_.load(); }
  // AddPortMapping is answered with error 501 (action failed) while set.
  void setRefuseAdds(bool on) { refuseAdds_ = on; }
  const std::string& publicIp() const { return publicIp_; }

 private:
  void ssdpLoop();
  void httpLoop();
  void serve(int fd);
  std::string control(const std::string& action, const std::string& body, int* status);

  std::string ip_, publicIp_;
  int ssdp_ = -1, http_ = -1, httpPort_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> searches_{0};
  std::atomic<bool> refuseAdds_{false};
  std::mutex mu_;
  std::vector<GatewayMapping> table_;  // guarded by mu_
  std::vector<GatewayCall> calls_;     // guarded by mu_
  std::thread ssdpThread_, httpThread_;
};

}  // namespace tk::vtlp2p
