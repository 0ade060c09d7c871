// The cloud-storage side of the simulated world. The camera "AB100006" (Barn, the list's second row) has
// cloud storage: its cloud service is paused (status 3, due "2030-01-01", 7 days shown and kept) and starts
// recording (status 1) once told "1" by the switch call, paused again by "0"; every other device reads status 1,
// as the alarm settings expect. The cloud query answers `isShow` false (straight to the centre) for every device but
// "AB100013" (Porch camera): it has the free offer (its purchase address, a dialog at most once a day) until its free
// day is granted (then its service is open until tomorrow). The
// purchase address is a loopback page with a query that moves on after 1 s to ".../userCenterAPP.html"; the
// card of a purchase is "VC-0001" (30 days, kind 4), which the card list also holds. The store's start page is a
// loopback page; the store page's storefront gateway is the application server's storefront bridge
// (world_web.h). The pages and the card's validity are in the phone's language, as the service writes them for
// the account. Every call is recorded.
#pragma once

#include <json/value.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/foundation/http_server.h"
#include "testkit/world/world.h"

namespace tk::world {

// Marks the cloud camera's record as having cloud storage.
void cloudRecords(std::vector<WorldDevice>& devices);

class CloudService {
 public:
  static constexpr const char* kNumber = "AB100006";
  // The camera with the free cloud offer (Porch camera): never bought, until its free day is granted.
  static constexpr const char* kOfferNumber = "AB100013";
  static constexpr const char* kCard = "VC-0001";
  // The store's start page, titled "Tollivane store" ("Tollivane 商城" in Chinese).
  static constexpr const char* kShopPath = "/shop/index";

  // `webHostPort`: where the world's web services listen ("127.0.0.1:port").
  explicit CloudService(std::string webHostPort);

  using Route = std::function<void(const std::string& path, HttpServer::Handler handler)>;
  void install(const Route& route);

  using Query = std::map<std::string, std::string>;
  // The queries one path was asked with, in order.
  std::vector<Query> queries(const std::string& path) const;
  long status() const;
  bool offerGranted() const;

 private:
  HttpServer::Response record(const std::string& path, const HttpServer::Request& r);
  std::string web_;
  mutable std::mutex mu_;
  static std::string offerEnds();                      // tomorrow, "yyyy-MM-dd"
  long status_ = 3;                                    // guarded by mu_
  bool granted_ = false;                               // guarded by mu_
  std::map<std::string, std::vector<Query>> queries_;  // guarded by mu_
};

}  // namespace tk::world
