// What the cloud screens' tests share: a loopback web service that serves every cloud path the test scripts
// (an empty success by default) and records each query, the session and the service hosts pointed at it, an
// application delegate whose UI port carries the cloud screens (other pages are the shell's named stand-ins,
// which keep the parameters they were opened with), and a navigation controller on a fresh key window.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/ShellUiPortImpl.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace cloudtest {

inline constexpr const char* kCamera = "AB100001";
inline constexpr const char* kSession = "sid-1 &x";  // a session that must be encoded in addresses

using Query = std::map<std::string, std::string>;
Query queryOf(const std::string& query);
std::string json(const Json::Value& v);

class CloudTest : public tk::UIKitTest {
 private:
  // Declared before the web service, whose threads read them, so they outlive it.
  std::mutex mu_;
  std::map<std::string, std::vector<tk::HttpServer::Response>> replies_;  // guarded by mu_
  std::map<std::string, size_t> served_;                                  // guarded by mu_

 protected:
  CloudTest();
  ~CloudTest() override;

  // Queues the next reply of `path` (a success with `data`, or a refusal); once every queued reply has been
  // served, the last one is served again.
  void reply(const std::string& path, const Json::Value& data);
  void refuse(const std::string& path);
  void replyRaw(const std::string& path, tk::HttpServer::Response response);
  // The queries `path` was asked with, in order; waits (bounded) for `count` of them.
  std::vector<Query> queries(const std::string& path);
  bool waitForQueries(const std::string& path, size_t count, int64_t limitMs = 5000);
  // Waits until `path` was asked `count` times, every request in flight has been answered and handled, and the
  // busy indicator has faded (until then it takes the touches).
  bool settle(const std::string& path, size_t count, int64_t limitMs = 5000);
  bool runUntil(const std::function<bool()>& done, int64_t limitMs = 5000) {
    return foundation().runUntil(done, limitMs);
  }

  // Pushes `page` without animation and lets it settle.
  void show(const std::shared_ptr<UIViewController>& page);
  std::shared_ptr<UIViewController> top() const;
  // The class name of every page of the stack, root first ("root" for the test's root).
  std::vector<std::string> stack() const;
  // A visible view shows the key's text.
  bool shows(const std::string& key);
  bool showsText(const std::string& text);
  void tapText(const std::string& text);
  bool hudShowing(const std::string& key = "");
  bool hudGone();
  // The analytics events recorded so far: "name property=value".
  std::vector<std::string> events();
  // The web service's "host:port".
  std::string host() const;

  tk::HttpServer web;
  std::shared_ptr<ShellUiPortImpl> ui;
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<DEMONavigationController> nav;
  std::shared_ptr<DeviceInfoModel> camera;
};

}  // namespace cloudtest
