// The shared fixture of the cloud screens' tests (see cloud_fixture.h).
#include <algorithm>
#include <cstdlib>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/cloud/CloudScreens.h"
#include "app/cloud/CloudSettings.h"
#include "app/cloud/HVStoreViewController.h"
#include "app/cloud/tests/cloud_fixture.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/url_session.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/stand_ins.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/foundation/form_query.h"
#include "testkit/foundation/url_engine.h"

namespace cloudtest {

namespace {

// Undoes form encoding: "+" becomes a space and "%" with two following characters becomes one
// byte, so "sid-1%20%26x" reads "sid-1 &x". A "%" with fewer than two characters after it is kept
// as it stands.
std::string decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += char(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

// Paths the web service answers. The "/youzan/" prefix also selects the method: those are routed
// as POST, the others as GET, so a new POST path outside that prefix needs a change in the
// constructor's loop.
const char* const kPaths[] = {"/csManage/csManage/csSwitch.do",
                              "/csManage/csManage/csSwitchStatus.do",
                              "/csManage/csDetail.do",
                              "/csManage/csBuyUrl.do",
                              "/csManage/csVideoCard.do",
                              "/csManage/csVideoCardUse.do",
                              "/csManage/csVideoCardList.do",
                              "/csManage/csDaysFree.do",
                              "/csManage/csMyOwnHttps.do",
                              "/youzan/login",
                              "/youzan/logout"};

}  // namespace

Query queryOf(const std::string& query) { return tk::formQuery(query, decode); }

// Empty indentation makes the writer put the whole value on one line.
std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// Much of what is set here lives in shared instances that outlast one test, so leftovers are
// cleared before the test's own values go in. The destructor undoes part of it in turn.
CloudTest::CloudTest() {
  for (const auto& [command, url] : HVAFNetWorkingHelp::sharedAFNetWorking().requestDict())
    HVAFNetWorkingHelp::sharedAFNetWorking().finish(command);
  tv::services::resetStandIns();
  cloud::resetSettings();
  auto& db = HVDatabaseHelper::sqliteEngine();
  db.closeDB();
  db.openDB();
  auto& d = NSUserDefaults::standardUserDefaults();
  for (const char* key : {"deviceService", "alarmService", "otherService"}) d.setObject(host(), key);
  d.setObject("en", "languages");
  d.setObject("demo", "user");
  AccountSessionStore::setUserSession(kSession);
  ui = std::make_shared<ShellUiPortImpl>();
  registerCloudScreens(*ui);
  ShellSettings settings;
  settings.secondAdvertAppId = "1234567890";
  app = std::make_shared<AppDelegate>(nullptr, nullptr, ui, nullptr, settings);
  AppDelegate::setShared(app);
  for (const char* path : kPaths)
    web.route(std::string(path).rfind("/youzan/", 0) == 0 ? "POST" : "GET", path,
              [this, p = std::string(path)](const tk::HttpServer::Request&) {
                // Handlers run on the web service's threads while the test thread may be queueing
                // replies.
                std::lock_guard<std::mutex> g(mu_);
                auto& list = replies_[p];
                // A default answer leaves the served count alone, so a reply queued later still
                // starts at index 0.
                if (list.empty()) return tk::webOk("{}");
                size_t& next = served_[p];
                // With two replies queued, the calls get indexes 0, 1, 1 and so on. The count
                // stops at 2, so a third reply queued then is the next one served.
                const size_t at = std::min(next, list.size() - 1);
                if (next < list.size()) ++next;
                return list[at];
              });
  // The URL engine starts on the main thread, as in the application.
  tk::startUrlEngine(foundation(), web);
  camera = std::make_shared<DeviceInfoModel>();
  camera->deviceGuid = kCamera;
  camera->setDeviceName(std::string("Front door"));
  camera->deviceType = "ipc";
  camera->cloudStorage = "1";
  camera->permission = "0";
  HVDeviceManager::sharedInstance()->devDict[kCamera] = camera;
  nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
  window()->setRootViewController(nav);
  window()->makeKeyAndVisible();
  runUntilIdle();
}

// The pages go first and the loop runs until their pending work is done, while the application
// delegate, settings and database they may use are still in place.
CloudTest::~CloudTest() {
  nav.reset();
  window()->setRootViewController(nullptr);
  ProgressHUD::dismiss();
  runUntilIdle();
  runForMs(20);
  runUntilIdle();
  HVStoreViewController::storeVCDealloc();
  runUntilIdle();
  HVDeviceManager::sharedInstance()->devDict.erase(kCamera);
  AppDelegate::setShared(nullptr);
  tv::services::resetStandIns();
  cloud::resetSettings();
  HVDatabaseHelper::sqliteEngine().closeDB();
}

std::string CloudTest::host() const {
  std::string h = web.url("").substr(7);
  if (!h.empty() && h.back() == '/') h.pop_back();
  return h;
}

void CloudTest::reply(const std::string& path, const Json::Value& data) { replyRaw(path, tk::webOk(json(data))); }

// The HTTP status stays 200; the refusal is told only by the result in the body.
void CloudTest::refuse(const std::string& path) {
  replyRaw(path, tk::webRaw(200, "application/json", R"({"root":{"result":"false","errorCode":"2","msg":"no"}})"));
}

void CloudTest::replyRaw(const std::string& path, tk::HttpServer::Response response) {
  std::lock_guard<std::mutex> g(mu_);
  replies_[path].push_back(std::move(response));
}

// Takes what has arrived so far without waiting; call waitForQueries or settle first when a
// request may still be under way. POST parameters are read from the body, the others from the
// address.
std::vector<Query> CloudTest::queries(const std::string& path) {
  std::vector<Query> out;
  for (const auto& r : web.requests())
    if (r.path == path) out.push_back(queryOf(r.method == "POST" ? r.body : r.query));
  return out;
}

// The count covers the whole test, not the time since the last wait: after two queries, waiting
// for one more takes a count of 3.
bool CloudTest::waitForQueries(const std::string& path, size_t count, int64_t limitMs) {
  return runUntil([&] { return queries(path).size() >= count; }, limitMs);
}

// The two waits each have their own limit, so a failing call can take twice limitMs and a little
// more. A timeout of either gives false, though the remaining steps still run.
bool CloudTest::settle(const std::string& path, size_t count, int64_t limitMs) {
  const bool answered =
      runUntil([&] { return queries(path).size() >= count && foundation().loop().externalWork() == 0; }, limitMs);
  runUntilIdle();
  const bool faded = runUntil([&] { return hudGone(); }, limitMs);
  runForMs(300);
  return answered && faded;
}

void CloudTest::show(const std::shared_ptr<UIViewController>& page) {
  nav->pushViewController(page, false);
  runUntilIdle();
}

std::shared_ptr<UIViewController> CloudTest::top() const { return nav->topViewController(); }

std::vector<std::string> CloudTest::stack() const {
  std::vector<std::string> out;
  for (const auto& vc : nav->viewControllers())
    out.push_back(vc == nav->viewControllers().front() ? "root" : shellScreenName(vc));
  return out;
}

bool CloudTest::shows(const std::string& key) { return showsText(NSLocalizedString(key)); }

bool CloudTest::showsText(const std::string& text) {
  runUntilIdle();
  return tk::findByText(window(), text) != nullptr;
}

// A view found by its text wins over one found by its title. The assertion leaves only this
// helper, so the test goes on after a failure here.
void CloudTest::tapText(const std::string& text) {
  auto v = tk::findByText(window(), text);
  if (!v) v = tk::findByTitle(window(), text);
  ASSERT_TRUE(v) << "nothing shows " << text;
  tk::TouchInjector().tap(v);
  runUntilIdle();
}

// With an empty key, this asks for an indicator without text, so one that shows a message gives
// false. That makes a false result different from hudGone.
bool CloudTest::hudShowing(const std::string& key) {
  auto hud = ProgressHUD::shared();
  if (hud->alpha() != 1 || hud->isHiding() || !hud->label || !hud->hud || !hud->hud->superview()) return false;
  return key.empty() ? hud->label->isHidden() || hud->label->text().empty()
                     : hud->label->text() == NSLocalizedString(key);
}

// Any alpha other than 1 counts as gone, including a fade that has only begun.
bool CloudTest::hudGone() {
  auto hud = ProgressHUD::shared();
  return hud->alpha() != 1 || hud->isHiding() || !hud->hud || !hud->hud->superview();
}

// Calls other than "event" are skipped. Attributes follow the name in the sorted order of their
// keys: name "buy" with b=2 and a=1 gives "buy a=1 b=2".
std::vector<std::string> CloudTest::events() {
  std::vector<std::string> out;
  for (const auto& c : tv::services::analytics().calls()) {
    if (c.method != "event") continue;
    std::string e = c.args["name"].asString();
    const Json::Value& a = c.args["attributes"];
    if (a.isObject())
      for (const auto& k : a.getMemberNames()) e += " " + k + "=" + a[k].asString();
    out.push_back(e);
  }
  return out;
}

}  // namespace cloudtest
