// The shared fixture of the gateway pages' tests (see gateway_fixture.h).
#include <thread>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/HVDeviceManager.h"
#include "app/gateway/HVOneSelfLockOperationController.h"
#include "app/gateway/tests/gateway_fixture.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/url_session.h"
#include "platform/foundation/user_defaults.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/foundation/form_query.h"
#include "testkit/foundation/url_engine.h"

namespace gwtest {

namespace {

Query queryOf(const std::string& query) { return tk::formQuery(query); }

// The paths that get a handler in the fixture's constructor. answer() and fail() have an effect
// only for these, so a page that calls another service needs its path added here.
const char* const kPaths[] = {"/gateWay/binderDevice",     "/gateWay/releaseBind",       "/gateWay/deviceBind",
                              "/gateWay/lcBind",           "/gateWay/lcRelease",         "/gateWay/GetLockTime",
                              "/gateWay/modifyLockSwitch", "/gateWay/modifyLockTime",    "/device/nwControl",
                              "/device/nwStatus",          "/otherManage/getGwUpdate.do"};

}  // namespace

// --- RecordingAccount ------------------------------------------------------------------------------------------

int RecordingAccount::BizAccSendPush(int type, const std::string& text) {
  // Undoes the layers of a push in turn: Base64, the request frame, then the payload's fields. A
  // layer that cannot be read fails the test, but the push is recorded all the same with the later
  // parts left empty, so counts stay right.
  Sent s;
  s.pushType = type;
  auto frame = tk::world::unbase64(text);
  EXPECT_TRUE(frame) << "a push that is not Base64: " << text;
  if (frame) {
    auto r = tk::world::readRequest(*frame);
    EXPECT_TRUE(r) << "a push that is no request frame";
    if (r) {
      s.frame = *r;
      auto f = tk::world::readWire(r->payload);
      EXPECT_TRUE(f) << "a payload that is no message";
      if (f) s.fields = *f;
    }
  }
  // Decoding needs no lock; the mutex guards just the shared list, which other threads may be
  // adding to or reading.
  std::lock_guard<std::mutex> g(mu_);
  sent_.push_back(s);
  return result.load();
}

void RecordingAccount::setGatewayDelegate(std::weak_ptr<QLKAccountGatewayDelegate> l) {
  std::lock_guard<std::mutex> g(mu_);
  // Listeners are held weakly, so the account never keeps a page alive, and network() and
  // gatewayListener() return null once the page is gone.
  network_ = std::move(l);
}
void RecordingAccount::setSubsystemGatewayDelegate(std::weak_ptr<QLKSubsystemGatewayDelegate> l) {
  std::lock_guard<std::mutex> g(mu_);
  subsystem_ = std::move(l);
}
void RecordingAccount::setOnPushRespDelegate(std::weak_ptr<QLKOnPushRespDelegate> l) {
  std::lock_guard<std::mutex> g(mu_);
  pushResp_ = std::move(l);
}

std::vector<Sent> RecordingAccount::sent() {
  std::lock_guard<std::mutex> g(mu_);
  return sent_;
}

std::vector<Sent> RecordingAccount::sent(int subsystem, int command) {
  std::vector<Sent> out;
  // Works on the copy that sent() returns and takes no lock here. The mutex is not recursive, so
  // locking it in this method as well would deadlock.
  for (const auto& s : sent())
    if (s.frame.subsystem == subsystem && s.frame.command == command) out.push_back(s);
  return out;
}

void RecordingAccount::clear() {
  std::lock_guard<std::mutex> g(mu_);
  sent_.clear();
}

std::shared_ptr<QLKAccountGatewayDelegate> RecordingAccount::network() {
  std::lock_guard<std::mutex> g(mu_);
  return network_.lock();
}

std::shared_ptr<QLKSubsystemGatewayDelegate> RecordingAccount::gatewayListener() {
  std::lock_guard<std::mutex> g(mu_);
  return subsystem_.lock();
}

// Routes a frame by its third byte: 18 goes to the network listener and 19 to the subsystem
// listener. A frame that is too short, names another subsystem or finds no listener gives false,
// which reply() in the fixture turns into a test failure.
bool RecordingAccount::deliver(const std::vector<uint8_t>& frame) {
  if (frame.size() < 3) return false;
  const int subsystem = frame[2];
  std::shared_ptr<QLKAccountGatewayDelegate> n;
  std::shared_ptr<QLKSubsystemGatewayDelegate> s;
  if (subsystem == 18) n = network();
  if (subsystem == 19) s = gatewayListener();
  if (!n && !s) return false;
  // The callback runs on a thread of its own, so pages are tested with replies that do not arrive
  // on the main thread. Joining keeps the captured references valid and means the callback has
  // returned when deliver() does. A callback that waited for the main thread would hang here.
  std::thread t([&] {
    if (n) n->getDeviceListPushCallBack(7, frame);
    if (s) s->subsystemGatewayCallBack(7, frame);
  });
  t.join();
  return true;
}

bool RecordingAccount::reply(int subsystem, int command, const std::string& payload) {
  const std::string f = tk::world::replyFrame(subsystem, command, payload);
  return deliver(std::vector<uint8_t>(f.begin(), f.end()));
}

// --- Fields and replies ------------------------------------------------------------------------------------------

uint64_t varintOf(const std::vector<tk::world::WireField>& fields, int number) {
  const auto* f = tk::world::field(fields, number);
  return f ? f->value : 0;
}

std::string bytesOf(const std::vector<tk::world::WireField>& fields, int number) {
  const auto* f = tk::world::field(fields, number);
  return f ? f->bytes : "";
}

// A missing or unreadable nested message gives no fields, so chained reads such as
// varintOf(inner(f, 2), 5) end in 0 instead of a crash.
std::vector<tk::world::WireField> inner(const std::vector<tk::world::WireField>& fields, int number) {
  const auto* f = tk::world::field(fields, number);
  if (!f) return {};
  return tk::world::readWire(f->bytes).value_or(std::vector<tk::world::WireField>{});
}

bool has(const std::vector<tk::world::WireField>& fields, int number) { return tk::world::field(fields, number); }

Wire address(uint64_t ieee, uint32_t endpoint) { return Wire().varint(1, 0).fixed64(2, ieee).varint(5, endpoint); }

ListDevice device(uint64_t ieee, std::vector<uint32_t> endpoints, uint32_t deviceId,
                  std::vector<std::pair<uint32_t, uint32_t>> zone, std::optional<std::string> location,
                  uint32_t profile, uint32_t status) {
  ListDevice d;
  d.ieee = ieee;
  d.status = status;
  d.endpoints = std::move(endpoints);
  d.profile = profile;
  d.deviceId = deviceId;
  d.zone = std::move(zone);
  d.location = std::move(location);
  return d;
}

// Encodes a whole command 29 reply, with one entry per device and one descriptor per endpoint
// inside it. All endpoints of a device share its profile and device id.
std::string deviceList(const std::vector<ListDevice>& devices) {
  Wire cnf;
  cnf.varint(1, 29).varint(2, 0);
  for (const auto& d : devices) {
    Wire entry;
    entry.varint(1, 0x1000).fixed64(2, d.ieee).varint(4, 0x1234);
    bool first = true;
    for (uint32_t ep : d.endpoints) {
      Wire desc;
      desc.varint(1, ep).varint(2, d.profile).varint(3, d.deviceId).varint(4, 1);
      // Zone values go into the first endpoint's descriptor only. A device with endpoints 1, 2 and
      // 3 and a zone pair would carry that pair on endpoint 1 alone.
      if (first)
        for (const auto& [cluster, value] : d.zone)
          desc.message(7, Wire().varint(1, cluster).varint(2, 1).varint(3, value));
      first = false;
      entry.message(5, desc);
    }
    entry.varint(6, d.status);
    // Without a location the field is left out altogether, which is not the same on the wire as an
    // empty name.
    if (d.location) entry.message(7, Wire().bytes(4, *d.location));
    cnf.message(3, entry);
  }
  return cnf.str();
}

// Covers the cases the pages tell apart: a lock, a switch with three endpoints, a socket with one,
// and a motion sensor with a zone value.
std::vector<ListDevice> worldDevices() {
  return {device(kLock, {1}, 10), device(kSwitch, {1, 2, 3}, 2), device(kSocket, {1}, 9),
          device(kMotion, {1}, 1026, {{1280, 13}})};
}

// Uses the same command 21 envelope as an announcement but carries no endpoint descriptors; the
// caller chooses the status in field 6.
std::string departure(uint64_t ieee, uint32_t status) {
  Wire info;
  info.varint(1, 0x2000).fixed64(2, ieee).varint(4, 0x1234).varint(6, status);
  return Wire().varint(1, 21).message(2, info).str();
}

// --- GatewayTest -----------------------------------------------------------------------------------------------

GatewayTest::GatewayTest() : account(std::make_shared<RecordingAccount>()) {
  auto& d = NSUserDefaults::standardUserDefaults();
  // The server's port is known only at run time, so the service addresses are built here and
  // stored in the defaults.
  const std::string host = "127.0.0.1:" + std::to_string(web.port());
  AccountSessionStore::setUserSession("sid-1");
  d.setObject("en", "languages");
  d.setObject(host, "ThirdService");
  d.setObject(host, "deviceService");
  d.setBool(true, "netCon");
  d.setBool(false, "webServiceHTTPS");  // the loopback services speak plain HTTP
  for (const char* path : kPaths) {
    const std::string p = path;
    // The answer is looked up per request, so a test can change it after construction. The lock is
    // needed because the handler and the test may run on different threads. Paths without a set
    // answer succeed with empty data.
    web.route("GET", p, [this, p](const tk::HttpServer::Request&) {
      std::lock_guard<std::mutex> g(mu_);
      auto it = answers_.find(p);
      if (it != answers_.end()) return it->second;
      return tk::webOk(p == "/gateWay/binderDevice" ? R"({"deviceGuid":""})" : "{}");
    });
  }
  app = std::make_shared<AppDelegate>();
  AppDelegate::setShared(app);
  // The URL engine starts on the main thread, as in the application.
  tk::startUrlEngine(foundation(), web);
  gateway::GatewayAccount::install(account);
  HVOneSelfLockOperationController::setPinKey(tk::world::kGatewayPinKey);
  gatewayRecord = std::make_shared<DeviceInfoModel>();
  gatewayRecord->deviceGuid = kGateway;
  gatewayRecord->deviceType = "gateWay";
  gatewayRecord->setDeviceName(std::string("Home gateway"));
  gatewayRecord->setDeviceUsername(std::string("gwadmin"));
  gatewayRecord->setDevicePassword(std::string("gw-secret"));
  gatewayRecord->permission = "0";
  nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
  window()->setRootViewController(nav);
  window()->makeKeyAndVisible();
}

// Takes the pages down while the account is still installed, then runs the work they left queued,
// with 20 ms for short timers. Only after that are the shared objects cleared; the other way
// round, late callbacks would find no account or application.
GatewayTest::~GatewayTest() {
  HVOneSelfLockOperationController::sharedInstance()->reset();
  nav.reset();
  window()->setRootViewController(nullptr);
  ProgressHUD::dismiss();
  runUntilIdle();
  runForMs(20);
  runUntilIdle();
  gateway::GatewayAccount::install(nullptr);
  HVOneSelfLockOperationController::setPinKey("");
  AppDelegate::setShared(nullptr);
}

void GatewayTest::show(const std::shared_ptr<UIViewController>& page) {
  nav->pushViewController(page, false);
  runUntilIdle();
}

std::vector<Query> GatewayTest::queries(const std::string& path) {
  std::vector<Query> out;
  for (const auto& r : web.requests())
    if (r.path == path) out.push_back(queryOf(r.query));
  return out;
}

// Waits for at least this many requests, counting those since the fixture was built, so a second
// wait on the same path needs a higher count.
bool GatewayTest::waitForQueries(const std::string& path, size_t count, int64_t limitMs) {
  return runUntil([&] { return queries(path).size() >= count; }, limitMs);
}

// Replaces whatever was set for the path before, a failure included, and stays in force until the
// next change.
void GatewayTest::answer(const std::string& path, const std::string& dataJson) {
  std::lock_guard<std::mutex> g(mu_);
  answers_[path] = tk::webOk(dataJson);
}

void GatewayTest::fail(const std::string& path, const std::string& code, const std::string& msg) {
  std::lock_guard<std::mutex> g(mu_);
  answers_[path] = tk::webError(code, msg);
}

bool GatewayTest::hudShowing() {
  auto hud = ProgressHUD::shared();
  return hud->alpha() == 1 && !hud->isHiding() && hud->hud;
}

// The exact opposite of hudShowing(): one of the three conditions failing is enough. A display
// that is still fading out therefore already counts as gone.
bool GatewayTest::hudGone() {
  auto hud = ProgressHUD::shared();
  return hud->alpha() != 1 || hud->isHiding() || !hud->hud;
}

bool GatewayTest::shows(const std::string& key) { return showsText(NSLocalizedString(key)); }

bool GatewayTest::showsText(const std::string& text) {
  // Runs queued work first, so a toast posted just before the call is already in the window when
  // it is searched.
  runUntilIdle();
  return tk::findByText(window(), text) != nullptr;
}

void GatewayTest::tapText(const std::string& key) {
  auto v = tk::findByText(window(), NSLocalizedString(key));
  // Buttons carry their text as a title, so the key is tried as label text first and as a title
  // second.
  if (!v) v = tk::findByTitle(window(), NSLocalizedString(key));
  ASSERT_TRUE(v) << "nothing shows " << key;
  tk::TouchInjector().tap(v);
  runUntilIdle();
}

std::shared_ptr<QLAlertView> GatewayTest::alertOnScreen() {
  for (const auto& a : tk::findAll<QLAlertView>(window()))
    if (a->isOnShowing()) return a;
  return nullptr;
}

void GatewayTest::reply(int subsystem, int command, const std::string& payload) {
  EXPECT_TRUE(account->reply(subsystem, command, payload)) << "nobody listens on subsystem " << subsystem;
  // The listener may have passed its work on to the main thread; running until idle lets a test
  // check the result on the next line.
  runUntilIdle();
}

}  // namespace gwtest
