// What the older gateway pages' tests share: a recording stand-in of the gateway client (its calls as text, the
// listener it holds, scripted login results) that answers synchronously on the main thread, a loopback third
// web service, and a fixture showing pages in a navigation controller over a root page on the virtual main loop.
#pragma once

#include <gtest/gtest.h>
#include <json/reader.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/HVDeviceManager.h"
#include "app/devices/HomeGatewayLogin.h"
#include "app/gateway/client/GatewayClientIf.h"
#include "app/gateway/legacy/HVLockOperationController.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/HVBackView.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/progress_hud.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/core/call_log.h"
#include "testkit/foundation/http_server.h"
#include "testkit/foundation/json_text.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace gwtest {

using gwclient::GatewayDeviceRecord;

// Gives the tests a gateway client and a web service that they control. A page's calls to the
// client become log lines that a test compares as text, and the test answers through info, device
// or report, which call the current listener directly. Web requests go to a loopback server, are
// looked up by path and have their query decoded into a map. The fixture installs the client and
// settings before a test builds its pages and removes them after the pages are gone; its helpers
// run the main loop, so a test reads a settled state.
inline std::string hex(const std::vector<uint8_t>& b) {
  std::string out;
  // Two hex digits and the closing null: a byte never prints longer than "ff".
  char two[3];
  for (uint8_t c : b) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

// Every call as text; the listener it was given; what the next logins return.
class RecordingClient : public gwclient::GatewayClientIf, public tk::CallLog {
 public:
  int remoteLogin(const std::string& user, const std::string& password) override {
    log("login " + user + " " + password);
    std::lock_guard lock(mu_);
    // With nothing scripted a login returns 1 and leaves the connection state alone. Scripted
    // results are used up from the front, and each sets the state: {0, 1} makes the first login
    // fail and disconnect, and the second connect.
    if (loginResults.empty()) return 1;
    const int r = loginResults.front();
    loginResults.erase(loginResults.begin());
    connected_ = r > 0;
    return r;
  }
  void release() override {
    log("release");
    std::lock_guard lock(mu_);
    connected_ = false;
  }
  // Held weakly, so the client never keeps a closed page alive; a later listener replaces the
  // earlier one. The call is not logged, so tests comparing the whole log need not expect it.
  void setDelegate(std::weak_ptr<gwclient::GatewayClientDelegate> d) override {
    std::lock_guard lock(mu_);
    delegate_ = d;
  }
  void requestGatewayInfo() override { log("info"); }
  void requestAllDevices() override { log("all"); }
  int permitJoining() override {
    log("permit");
    // Requests that need a connection return a positive number while connected and -1 otherwise,
    // so a test can make them fail with setConnected(false).
    return connected() ? 41 : -1;
  }
  int deleteDevice(const std::array<uint8_t, 8>& ieee, uint16_t address, uint8_t endpoint) override {
    // For subDevice(1) the line reads "delete 00124b00aabbcc01 4097 1": the address is printed in
    // decimal, 0x1001 being 4097.
    log("delete " + hex(std::vector<uint8_t>(ieee.begin(), ieee.end())) + " " + std::to_string(address) + " " +
        std::to_string(endpoint));
    return connected() ? 41 : -1;
  }
  int renameDevice(uint16_t address, uint8_t endpoint, const std::string& name) override {
    log("rename " + std::to_string(address) + " " + std::to_string(endpoint) + " " + name);
    return connected() ? 41 : -1;
  }
  int setDoorLockState(uint32_t uid, uint8_t state, const std::vector<uint8_t>& pin,
                       const std::string& serial) override {
    // The PIN is logged as the hex of its bytes, so the characters "12" would appear as 3132.
    log("lock " + std::to_string(uid) + " " + std::to_string(state) + " " + hex(pin) + " " + serial);
    return connected() ? 1 : -1;
  }
  gwclient::ConnectionState state() const override {
    std::lock_guard lock(mu_);
    return connected_ ? gwclient::ConnectionState::Connected : gwclient::ConnectionState::Disconnected;
  }

  long count(const std::string& prefix) { return countPrefix(prefix); }
  // Takes a strong reference under the lock and lets the lock go before the caller uses it. The
  // events therefore run without mu_, and a page may call the client back from inside one; mu_ is
  // not recursive, so holding it would deadlock.
  std::shared_ptr<gwclient::GatewayClientDelegate> listener() {
    std::lock_guard lock(mu_);
    return delegate_.lock();
  }
  bool connected() const {
    std::lock_guard lock(mu_);
    return connected_;
  }
  void setConnected(bool on) {
    std::lock_guard lock(mu_);
    connected_ = on;
  }

  // The gateway's answers, to whoever listens now.
  void info(uint8_t count) {
    gwclient::GatewayInfoRecord r;
    r.deviceCount = count;
    // With no listener, or one already destroyed, the answer is dropped silently.
    if (auto l = listener()) l->gatewayInfoEvent(r);
  }
  void device(const GatewayDeviceRecord& r) {
    if (auto l = listener()) l->newDeviceEvent(r);
  }
  void report(uint32_t uid, const gwclient::GatewaySensorValue& v, uint16_t cluster, uint16_t attribute) {
    if (auto l = listener()) l->sensorDataUpdatedEvent(uid, v, cluster, attribute);
  }

  std::vector<int> loginResults;  // guarded by mu_

 private:
  mutable std::mutex mu_;
  std::weak_ptr<gwclient::GatewayClientDelegate> delegate_;  // guarded by mu_
  // Starts connected, so a test that never logs in still gets accepted requests.
  bool connected_ = true;                                    // guarded by mu_
};

// A sub-device record: a lock (0x000A) or a sensor of the given kind.
inline GatewayDeviceRecord subDevice(uint8_t last, const std::string& kind, const std::string& name = "",
                                     uint8_t status = 1) {
  // The last byte sets every identity field, so different values give distinct devices. For 2 the
  // address is 0x1002 (4098), the uid 65536 + 4098 = 69634, the serial "SN2" and the ieee ends in
  // 02.
  GatewayDeviceRecord r;
  r.networkAddress = uint16_t(0x1000 + last);
  r.endpoint = 1;
  r.profileId = 0x0104;
  r.deviceId = kind == "门锁" ? 0x000A : 0x0402;
  r.uid = 65536u + r.networkAddress;
  r.ieee = {0x00, 0x12, 0x4B, 0x00, 0xAA, 0xBB, 0xCC, last};
  const std::string serial = "SN" + std::to_string(last);
  r.serial.assign(serial.begin(), serial.end());
  r.type = kind;
  // Without a name the device is called by its kind.
  r.name = name.empty() ? kind : name;
  r.deviceStatus = status;
  return r;
}

inline Json::Value parseJson(const std::string& text) { return tk::parsedJsonText(text); }

// The query of a request as a map (values decoded).
inline std::map<std::string, std::string> query(const tk::HttpServer::Request& r) {
  std::map<std::string, std::string> out;
  auto decode = [](const std::string& s) {
    std::string o;
    for (size_t i = 0; i < s.size(); ++i) {
      // An escape is decoded only when two more characters follow; a percent sign nearer the end
      // is copied as it is. "%41" becomes "A", and a plus sign becomes a space.
      if (s[i] == '%' && i + 2 < s.size()) {
        o += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        o += s[i] == '+' ? ' ' : s[i];
      }
    }
    return o;
  };
  size_t at = 0;
  const std::string& q = r.query;
  // Splits first and decodes afterwards, so an encoded & or = stays inside its value. For
  // "a=1&b=2" the first part ends at 3 and the second starts at 4; the last part ends at the
  // text's length, which then ends the loop.
  while (at < q.size()) {
    size_t amp = q.find('&', at);
    if (amp == std::string::npos) amp = q.size();
    const std::string part = q.substr(at, amp - at);
    const size_t eq = part.find('=');
    // Split at the first equals sign. A part without one is left out, and a repeated name keeps
    // its last value.
    if (eq != std::string::npos) out[decode(part.substr(0, eq))] = decode(part.substr(eq + 1));
    at = amp + 1;
  }
  return out;
}

class GatewayPagesTest : public tk::UIKitTest {
 protected:
  // The client, the service address and the session are in place before the navigation controller
  // is shown, so pages pushed later find them. The port is the one the loopback server is
  // listening on, read at run time.
  GatewayPagesTest() {
    client = std::make_shared<RecordingClient>();
    gwclient::install(client);
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject("127.0.0.1:" + std::to_string(web.port()), "ThirdService");
    d.setBool(true, "netCon");
    AccountSessionStore::setUserSession("sid-1");
    DEMONavigationController::withRoot(std::make_shared<UIViewController>())->view();
    root = std::make_shared<UIViewController>();
    nav = DEMONavigationController::withRoot(root);
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
  }
  // Alerts and pages go first, then the loop runs idle while the client is still installed, so
  // work queued by a closing page still finds it. The shared objects are dropped last, which keeps
  // their state from reaching the next test.
  ~GatewayPagesTest() override {
    for (auto& a : tk::findAll<QLAlertView>(window())) a->hide();
    nav.reset();
    root.reset();
    HVBackView::shareBackView()->removeFromSuperview();
    ProgressHUD::dismiss();
    gwlegacy::HVLockOperationController::deallocShared();
    runUntilIdle();
    HVDeviceManager::deviceManagerDealloc();
    HomeGatewayLogin::install(nullptr);
    gwclient::install(nullptr);
  }

  // Runs the loop until idle, so the page has made its first requests and client calls by the time
  // this returns.
  void push(const std::shared_ptr<UIViewController>& vc, bool animated = false) {
    nav->pushViewController(vc, animated);
    runUntilIdle();
  }
  std::shared_ptr<UIViewController> top() const { return nav->topViewController(); }

  std::vector<std::string> toasts() {
    runUntilIdle();  // a toast shows at the next turn of the main loop
    std::vector<std::string> out;
    for (auto& h : tk::findAll<ProgressHUDView>(window()))
      if (h->detailsLabel() && !h->detailsLabel()->text().empty()) out.push_back(h->detailsLabel()->text());
    return out;
  }
  // Matches the whole text of a toast, not a part of it, and runs the main loop first through
  // toasts().
  bool toasted(const std::string& text) {
    auto t = toasts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  bool toastedKey(const std::string& key) { return toasted(NSLocalizedString(key)); }
  // The shared busy panel is up.
  bool spinning() {
    // Reads the panel as it stands without running the loop. A panel that is fading out or has its
    // spinner hidden does not count.
    auto h = ProgressHUD::shared();
    return h && h->hud && h->alpha() == 1 && !h->isHiding() && h->spinner && !h->spinner->isHidden();
  }
  // Skips an alert that is still in the window but no longer showing, so a closed prompt reads as
  // null even before its view is gone.
  std::shared_ptr<QLAlertView> alertWithTag(long tag) {
    for (auto& a : tk::findAll<QLAlertView>(window()))
      if (a->tag() == tag && a->isOnShowing()) return a;
    return nullptr;
  }
  std::vector<tk::HttpServer::Request> requestsTo(const std::string& path) {
    std::vector<tk::HttpServer::Request> out;
    for (const auto& r : web.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  // Waits until no request of `path` is in flight any more (its answer has been handled).
  bool settled(const std::string& path, int64_t limitMs = 5000) {
    // Also true at once when no request was ever sent, so wait for the request with
    // waitForRequests before calling this.
    return runUntil([&] { return HVAFNetWorkingHelp::sharedAFNetWorking().requestDict().count(path) == 0; }, limitMs);
  }
  // The query of the request `i` (from 0) to `path`, waiting for it; empty when it never came.
  std::map<std::string, std::string> queryAt(const std::string& path, size_t i) {
    // Index i needs i + 1 requests: asking for index 1 waits until two have arrived.
    if (!waitForRequests(path, i + 1)) return {};
    return query(requestsTo(path)[i]);
  }
  bool waitForRequests(const std::string& path, size_t n, int64_t limitMs = 5000) {
    return runUntil([&] { return requestsTo(path).size() >= n; }, limitMs);
  }
  bool runUntil(const std::function<bool()>& done, int64_t limitMs = 5000) {
    return foundation().runUntil(done, limitMs);
  }
  void tapText(const std::string& text) {
    auto v = tk::findByText(window(), text);
    if (!v) v = tk::findByTitle(window(), text);
    // A failed ASSERT leaves only this helper; the calling test records the failure and runs on.
    ASSERT_TRUE(v) << text;
    touch.tap(v);
    runUntilIdle();
  }

  // Declared first and so destroyed last: the server outlives the client and the navigation
  // controller.
  tk::HttpServer web;
  std::shared_ptr<RecordingClient> client;
  std::shared_ptr<UIViewController> root;
  std::shared_ptr<DEMONavigationController> nav;
  tk::TouchInjector touch;
};

}  // namespace gwtest
