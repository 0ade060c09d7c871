// The device service's sharing side in the simulated world: the sharee list of every device (one sharee with
// the phone "13900000002" and permission "1", and the owner's own entry, "0"), cancelling a share by its
// account text, the invitation's share text, and a sharee's permission text. It keeps what it is told: a
// cancelled share stays gone.
#pragma once

#include <json/value.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/foundation/http_server.h"

namespace tk::world {

class ShareService {
 public:
  ShareService();
  using Route = std::function<void(const std::string& path, HttpServer::Handler handler)>;
  void install(const Route& route);

  // The list as it stands, and the parameters of every request, by path (for tests).
  Json::Value sharees() const;
  std::vector<std::map<std::string, std::string>> requests(const std::string& path) const;

 private:
  HttpServer::Response handle(const std::string& path, const HttpServer::Request& r);
  mutable std::mutex mu_;
  Json::Value sharees_;                                                          // guarded by mu_
  std::string auth_ = "1010";                                                    // guarded by mu_
  std::map<std::string, std::vector<std::map<std::string, std::string>>> seen_;  // guarded by mu_
};

// The account's details as the application asks for them after signing in: only the user id, "1001" (the
// owner's entry above), which names the account's album folders. Installed after the start-up answers.
void installAccountDetails(const ShareService::Route& route);

}  // namespace tk::world
