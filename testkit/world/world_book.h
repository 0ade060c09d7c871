// The device service's book of the accounts' devices and groups in the simulated world: every device of the demo
// account and the groups it is sorted into, as the group and device-list routes give them; creating, renaming,
// switching and deleting a group and moving devices in and out of one change the book as a real service's
// would. Each account has a book of its own (a newly registered one starts empty), chosen by the account that
// logged in last; every request carries a session id the world's account server issued. A device bound while
// adding joins the logged-in account's book.
//
// Threads: the routes run on the web server's threads; every method may be called from any thread.
#pragma once

#include <json/value.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "testkit/foundation/http_server.h"
#include "testkit/world/world_query.h"

namespace tk::world {

class DeviceBook {
 public:
  // `owner`: the account whose book holds the records given to add().
  DeviceBook(std::string owner, WhoIsIn whoIsIn);

  // A device of the owner's book (its record as the device list gives it; online unless told otherwise).
  void add(const Json::Value& record);
  // A device bound to the logged-in account, ungrouped.
  void bind(const Json::Value& record);
  // Whether the logged-in account's book holds the number (any case).
  bool holds(const std::string& number) const;
  // The logged-in account's record of the number (null when it has none).
  Json::Value record(const std::string& number) const;
  // The owner's records, in the order they were added.
  Json::Value records() const;
  // The owner's groups: [{groupId, groupName, sendSwitch, devices: [number...]}].
  Json::Value groups() const;
  void setOnline(const std::string& number, bool online);

  using Route = std::function<void(const std::string& path, HttpServer::Handler handler)>;
  // The group routes and the device information and online lists.
  void install(const Route& route);
  // The handler install() gives `path` (for a route that answers some requests itself and passes the rest on).
  HttpServer::Handler handler(const std::string& path);

 private:
  struct Group {
    std::string id, name, sendSwitch = "1";
  };
  struct Book {
    std::vector<Json::Value> records;
    std::map<std::string, std::string> groupOf;  // number -> group id
    std::set<std::string> offline;               // numbers
    std::vector<Group> groups;
  };
  HttpServer::Response answer(const std::string& path, const HttpServer::Request& r);
  Book& current() const;  // the logged-in account's book; mu_ held
  Json::Value listed(const Book& b, const Json::Value& record) const;

  const std::string owner_;
  const WhoIsIn whoIsIn_;
  mutable std::mutex mu_;
  mutable std::map<std::string, Book> books_;  // guarded by mu_
  int nextGroup_ = 1;                          // guarded by mu_
};

}  // namespace tk::world
