// The shared fixture of the door-bell settings tests (see bellsettings_fixture.h).
#include <json/json.h>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/HVDeviceManager.h"
#include "app/doorbell/settings/BellSettingsKeys.h"
#include "app/doorbell/settings/tests/bellsettings_fixture.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/url_session.h"
#include "platform/foundation/user_defaults.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/foundation/form_query.h"
#include "testkit/foundation/url_engine.h"

namespace bellsettest {

namespace {

std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

}  // namespace

Query queryOf(const std::string& query) { return tk::formQuery(query); }

// --- RecordingFacade --------------------------------------------------------------------------------------------

void RecordingFacade::add(const std::string& c) {
  std::lock_guard<std::mutex> g(mu_);
  calls_.push_back(c);
}

std::vector<std::string> RecordingFacade::calls() {
  std::lock_guard<std::mutex> g(mu_);
  return calls_;
}

std::vector<std::string> RecordingFacade::calls(const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& c : calls())
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

void RecordingFacade::clear() {
  std::lock_guard<std::mutex> g(mu_);
  calls_.clear();
}

std::shared_ptr<nbrNetWorkHelpTextDataDelegate> RecordingFacade::receiver() {
  std::lock_guard<std::mutex> g(mu_);
  return receiver_.lock();
}

std::shared_ptr<nbrNetWorkHelpDelegate> RecordingFacade::connection() {
  std::lock_guard<std::mutex> g(mu_);
  return connection_.lock();
}

void RecordingFacade::setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d) {
  offMain.pass();
  {
    std::lock_guard<std::mutex> g(mu_);
    connection_ = d;
  }
  add(d.expired() ? "wh none" : "wh set");
}

void RecordingFacade::setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) {
  offMain.pass();
  {
    std::lock_guard<std::mutex> g(mu_);
    receiver_ = d;
  }
  add(d.expired() ? "td none" : "td set");
}

namespace {

template <typename T>
void dropIf(std::weak_ptr<T>& role, const void* holder) {
  if (auto held = role.lock(); held && dynamic_cast<const void*>(held.get()) == holder) role.reset();
}

}  // namespace

void RecordingFacade::dropNbrNWHDelegate(const void* holder) {
  {
    std::lock_guard<std::mutex> g(mu_);
    dropIf(connection_, holder);
  }
  add("wh drop");
}

void RecordingFacade::dropNbrNWTDDelegate(const void* holder) {
  {
    std::lock_guard<std::mutex> g(mu_);
    dropIf(receiver_, holder);
  }
  add("td drop");
}

bool RecordingFacade::disconnect(int ch) { return add("disconnect " + std::to_string(ch)), true; }

void RecordingFacade::QLKSendOperation(int ch, int type, int command) {
  add("send " + std::to_string(ch) + " " + std::to_string(type) + " " + std::to_string(command));
}

void RecordingFacade::RemoteOperationSendDataToDevice(int ch, int type, int command) {
  add("op " + std::to_string(ch) + " " + std::to_string(type) + " " + std::to_string(command));
}

void RecordingFacade::remoteOperationDeviceInfoCat(int ch, int type, const std::string& text) {
  add("cat " + std::to_string(ch) + " " + std::to_string(type) + " " + text);
}

void RecordingFacade::setOutFrameStaus(bool on, int ch) {
  if (on) add("frames " + std::to_string(ch));
}

bool RecordingFacade::TurnRemoteSetToModifyDeviceInfo(int ch, const std::string& user, const std::string& password,
                                                      int connectType, const std::string&, const std::string&,
                                                      const std::string&) {
  add("account " + std::to_string(ch) + " " + user + " " + password + " " + std::to_string(connectType));
  return acceptAccount.load();
}

// --- BellSettingsTest ---------------------------------------------------------------------------------------------

BellSettingsTest::BellSettingsTest()
    : facade(std::make_shared<RecordingFacade>()), port(std::make_shared<ConnectPort>()) {
  auto& d = defaults();
  const std::string host = "127.0.0.1:" + std::to_string(web.port());
  AccountSessionStore::setUserSession("sid-1");
  d.setObject("en", "languages");
  d.setObject(host, "ThirdService");
  d.setObject(host, "deviceService");
  app = std::make_shared<AppDelegate>();
  app->settings().bellConfigHost = host;
  AppDelegate::setShared(app);
  setServiceRecord(serviceRecord());
  web.route("GET", bellset::kConfigPath, [this](const tk::HttpServer::Request&) {
    if (failConfig) return tk::webRaw(200, "application/json", R"({"root":{"result":"false","errorCode":"1"}})");
    std::lock_guard<std::mutex> g(mu_);
    auto r = tk::webOk(config_);
    r.delayMs = configDelayMs;
    return r;
  });
  web.route("GET", bellset::kModifyConfigPath, [this](const tk::HttpServer::Request&) {
    auto r = failWrites ? tk::webRaw(200, "application/json", R"({"root":{"result":"false","errorCode":"2"}})")
                        : tk::webOk("{}");
    r.delayMs = writeDelayMs;
    return r;
  });
  web.route("GET", bellset::kDeviceModifyPath, [this](const tk::HttpServer::Request&) {
    return failDeviceModify ? tk::webRaw(200, "application/json",
                                         R"({"root":{"result":"false","errorCode":"7","msg":"service busy"}})")
                            : tk::webOk("{}");
  });
  // The URL engine starts on the main thread, as in the application, before a request leaves from a pool thread.
  tk::startUrlEngine(foundation(), web);
  BellSettingsFacade::install(facade);
  HVLiveDevicePort::install(port);
  bell = std::make_shared<DeviceInfoModel>();
  bell->deviceGuid = kBell;
  bell->setDeviceName(std::string("Porch bell"));
  bell->setDeviceUsername(std::string("admin"));
  bell->setDevicePassword(std::string("old-pw"));
  bell->constyle = "1";
  bell->permission = "0";
  bell->online = "1";
  bell->deviceVersion = "2.1.0";
  HVDeviceManager::sharedInstance()->devDict[kBell] = bell;
  nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
  window()->setRootViewController(nav);
  window()->makeKeyAndVisible();
}

BellSettingsTest::~BellSettingsTest() {
  nav.reset();
  window()->setRootViewController(nullptr);
  ProgressHUD::dismiss();
  runUntilIdle();
  runForMs(20);
  runUntilIdle();
  BellSettingsFacade::install(nullptr);
  HVLiveDevicePort::install(nullptr);
  HVDeviceManager::sharedInstance()->devDict.erase(kBell);
  AppDelegate::setShared(nullptr);
}

BellConfigPtr BellSettingsTest::record(const Json::Value& values) {
  auto r = std::make_shared<BellConfigRecord>();
  r->values = values;
  r->loaded = true;
  return r;
}

Json::Value BellSettingsTest::serviceRecord() {
  Json::Value r(Json::objectValue);
  r["nBellRing"] = 1;
  r["nBellVolume"] = 60;
  r["bDismantleAlarmEnable"] = 0;
  r["bEnableWdr"] = 0;
  r["nLedPattern"] = 3;  // no page knows it: it travels with every write
  return r;
}

void BellSettingsTest::setServiceRecord(const Json::Value& values) {
  std::lock_guard<std::mutex> g(mu_);
  config_ = json(values);
}

void BellSettingsTest::show(const std::shared_ptr<UIViewController>& page) {
  nav->pushViewController(page, false);
  runUntilIdle();
}

void BellSettingsTest::setConnected(bool on) {
  defaults().setBool(on, bellset::kBellIsConnect);
  defaults().synchronize();
}

void BellSettingsTest::reply(int code, int result, const Json::Value& data) {
  Json::Value r(Json::objectValue);
  r["result"] = result;
  if (!data.isNull()) r["data"] = data;
  if (auto d = facade->receiver()) d->turnNetWorkHelpTextChatCallBack(1, code, r);
  runUntilIdle();
}

std::vector<Query> BellSettingsTest::writes() {
  std::vector<Query> out;
  for (const auto& r : web.requests())
    if (r.path == bellset::kModifyConfigPath) out.push_back(queryOf(r.query));
  return out;
}

bool BellSettingsTest::waitForCalls(const std::string& prefix, size_t count, int64_t limitMs) {
  return runUntil([&] { return facade->calls(prefix).size() >= count; }, limitMs);
}

bool BellSettingsTest::waitForWrites(size_t count, int64_t limitMs) {
  return runUntil([&] { return writes().size() >= count; }, limitMs);
}

bool BellSettingsTest::hudShowing(const std::string& key) {
  auto hud = ProgressHUD::shared();
  if (hud->alpha() != 1 || hud->isHiding() || !hud->label) return false;
  return key.empty() ? hud->label->isHidden() || hud->label->text().empty()
                     : hud->label->text() == NSLocalizedString(key);
}

bool BellSettingsTest::hudGone() {
  auto hud = ProgressHUD::shared();
  return hud->alpha() != 1 || hud->isHiding();
}

bool BellSettingsTest::shows(const std::string& key) {
  runUntilIdle();
  return tk::findByText(window(), NSLocalizedString(key)) != nullptr;
}

void BellSettingsTest::tapText(const std::string& key) {
  auto v = tk::findByText(window(), NSLocalizedString(key));
  ASSERT_TRUE(v) << "nothing shows " << key;
  tk::TouchInjector().tap(v);
  runUntilIdle();
}

}  // namespace bellsettest
