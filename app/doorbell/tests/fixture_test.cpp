// The shared fixture of the door-bell screen's tests (doorbell_fixture.h).
#include <filesystem>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/doorbell/DoorbellKeys.h"
#include "app/doorbell/tests/doorbell_fixture.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/url_session.h"
#include "platform/foundation/user_defaults.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/foundation/form_query.h"

namespace belltest {

std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

std::map<std::string, std::string> queryOf(const std::string& query) { return tk::formQuery(query); }

Json::Value countsReply(const Json::Value& total, const std::vector<std::pair<Json::Value, Json::Value>>& byType) {
  Json::Value counts(Json::objectValue);
  counts["alarm_total"] = total;
  counts["alarm_detail"] = Json::Value(Json::arrayValue);
  for (const auto& [type, n] : byType) {
    Json::Value e(Json::objectValue);
    e["alarm_type"] = type;
    e["count"] = n;
    counts["alarm_detail"].append(e);
  }
  return counts;
}

Json::Value alarm(const std::string& aguid, const std::string& atss, const std::string& atype, int isread,
                  const std::string& avd, const std::string& apic) {
  Json::Value a(Json::objectValue);
  a["aguid"] = aguid;
  a["atss"] = atss;
  a["atype"] = atype;
  a["isread"] = isread;
  a["avd"] = avd;
  a["apic"] = apic;
  a["dguid"] = kBell;
  return a;
}

std::string stamp(double secondsAgo) {
  NSDateFormatter f;
  f.setDateFormat("yyyy-MM-dd HH:mm:ss");
  return f.stringFromDate(NSDate(NSDate().timeIntervalSince1970() - secondsAgo));
}

std::string todayUtc() {
  NSDateFormatter f;
  f.setDateFormat("yyyy-MM-dd");
  f.setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(0));
  return f.stringFromDate(NSDate());
}

BellTest::BellTest() {
  auto& d = NSUserDefaults::standardUserDefaults();
  const std::string host = "127.0.0.1:" + std::to_string(web.port());
  d.setObject(host, bell::kAlarmService);
  d.setObject(host, bell::kDeviceService);
  d.setObject("cs.example:8080", bell::kCsPlay);
  d.setBool(true, bell::kNetCon);
  d.setObject("en", bell::kLanguages);
  AccountSessionStore::setUserSession("sid-1");
  app = std::make_shared<AppDelegate>();
  AppDelegate::setShared(app);
  Json::Value counts(Json::objectValue);
  counts["alarm_total"] = 3;
  counts["alarm_detail"] = Json::Value(Json::arrayValue);
  web.route("GET", "/alarmManage/alarmStatisByDate.do", tk::webOk(json(counts)));
  for (const char* p : {"/alarmManage/alarmUpdateReadstatus.do", "/alarmManage/alarmDeleteInfo.do"})
    web.route("GET", p, tk::webOk("{}"));
  web.route("GET", "/alarmManage/alarmtList.do", tk::webOk("[]"));
  web.route("GET", "/deviceManage/deviceOnlineList.do", tk::webOk("[]"));
  serveAlarms(Json::Value(Json::arrayValue));
  // The URL engine starts on the main thread, as in the application, before the screen's first requests leave
  // from a global queue (the TLS library keeps per-thread state of the thread that starts it).
  auto warm = NSURLSession::sharedSession()->dataTaskWithURL(
      web.url("/warm"),
      [](const std::vector<uint8_t>&, const std::shared_ptr<NSHTTPURLResponse>&, const std::shared_ptr<NSError>&) {});
  warm->resume();
  runUntil([&] { return warm->state() == NSURLSessionTaskStateCompleted; });
  savedStarter = HVDoorbellViewController::clipStarter();
  HVDoorbellViewController::clipStarter() = [this](const BellCloudClip& c) {
    // Starts run on a global queue; the main loop takes the record.
    dispatch_async(dispatch_get_main_queue(), [this, c] { starts.push_back(c); });
  };
}

BellTest::~BellTest() {
  if (screen) NSNotificationCenter::defaultCenter().removeObserver(screen.get());
  screen.reset();
  nav.reset();
  ProgressHUD::dismiss();
  runUntilIdle();
  runForMs(20);
  runUntilIdle();
  HVDoorbellViewController::clipStarter() = savedStarter;
  AppDelegate::setShared(nullptr);
  std::error_code ec;
  for (const char* f : {bell::kPictureCache, bell::kCloudVideoFolder, bell::kShareFolder, bell::kDownloadFolder})
    std::filesystem::remove_all(tv::sandbox::documents() + "/" + f, ec);
}

void BellTest::serveAlarms(const Json::Value& all, int delayMs) {
  auto page = [all, delayMs](const tk::HttpServer::Request& r) {
    auto q = queryOf(r.query);
    Json::Value out(Json::arrayValue);
    if (q["pageNum"] != "1") {
      auto empty = tk::webOk("[]");
      empty.delayMs = delayMs;
      return empty;
    }
    const std::string kind = q.count("alarmType") ? q["alarmType"] : "";
    const std::string prefix = kind == "4" ? "34" : (kind == "1" ? "31" : (kind == "3" ? "33" : ""));
    for (const auto& a : all)
      if (prefix.empty() || a["atype"].asString().rfind(prefix, 0) == 0) out.append(a);
    auto reply = tk::webOk(json(out));
    reply.delayMs = delayMs;
    return reply;
  };
  web.route("GET", "/alarmManage/alarmListData.do", page);
  web.route("GET", "/alarmManage/alarmListDataByType.do", page);
}

std::vector<std::map<std::string, std::string>> BellTest::asked(const std::string& path) {
  std::vector<std::map<std::string, std::string>> out;
  for (const auto& r : web.requests())
    if (r.path == path) out.push_back(queryOf(r.query));
  return out;
}

void BellTest::noteRequests() {
  if (!screen) return;
  for (const auto& t : screen->sessionDataTaskMArr())
    if (t && seenTasks.insert(t->taskIdentifier()).second) made.push_back(t->originalRequest().URL);
}

void BellTest::settle() {
  for (int i = 0; i < 3; ++i) {
    runUntil([&] {
      noteRequests();
      // Picture fetches are not in the screen's task list; their transfers hold the loop until they post.
      if (tv::RunLoop::main().externalWork() > 0) return false;
      if (!screen) return true;
      for (const auto& t : screen->sessionDataTaskMArr())
        if (t && t->state() != NSURLSessionTaskStateCompleted) return false;
      return true;
    });
    runUntilIdle();
  }
}

std::shared_ptr<HVDoorbellViewController> BellTest::show(const Json::Value& device, const std::string& permission) {
  Json::Value p(Json::objectValue);
  Json::Value model = device.isObject() ? device : Json::Value(Json::objectValue);
  model["deviceGuid"] = kBell;
  if (!model.isMember("deviceName")) model["deviceName"] = "Porch bell";
  if (!model.isMember("online")) model["online"] = "1";
  if (!model.isMember("battery")) model["battery"] = "60";
  if (!model.isMember("deviceType")) model["deviceType"] = "bell";
  p["deviceModel"] = model;
  p["permission"] = permission;
  screen = HVDoorbellViewController::make(p);
  auto root = std::make_shared<UIViewController>();
  nav = DEMONavigationController::withRoot(root);
  window()->setRootViewController(nav);
  window()->makeKeyAndVisible();
  nav->pushViewController(screen, false);
  // The first loads leave from a global queue: wait until the four pages were asked for.
  runUntil([&] {
    noteRequests();
    return asked("/alarmManage/alarmListData.do").size() + asked("/alarmManage/alarmListDataByType.do").size() >= 4 ||
           !NSUserDefaults::standardUserDefaults().boolForKey(bell::kNetCon);
  });
  settle();
  noteRequests();
  return screen;
}

std::string BellTest::topName() const { return nav ? shellScreenName(nav->topViewController()) : ""; }

}  // namespace belltest
