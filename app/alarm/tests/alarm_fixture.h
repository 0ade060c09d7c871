// What the alarm pages' tests share: a loopback alarm web service that records what it was asked, the alarm list
// shown in a navigation controller on a fresh key window, on the virtual main loop.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/alarm/AlarmKeys.h"
#include "app/alarm/HVAlarmViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/url_session.h"
#include "platform/foundation/user_defaults.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/uikit_fixture.h"

namespace alarmtest {

inline std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// One alarm as the list reply holds it.
inline Json::Value alarmItem(const std::string& aguid, const std::string& atss, int isread = 1,
                             const std::string& atype = "0", const std::string& avd = "/mnt/a.mp4",
                             const std::string& apic = "") {
  Json::Value a(Json::objectValue);
  a["aguid"] = aguid;
  a["atss"] = atss;
  a["isread"] = isread;
  a["atype"] = atype;
  a["avd"] = avd;
  a["apic"] = apic;
  a["dguid"] = "A123";
  a["dcn"] = "1";
  return a;
}

// The query of a request as a map (values URL-decoded).
std::map<std::string, std::string> queryOf(const std::string& query);

class AlarmTest : public tk::UIKitTest {
 protected:
  AlarmTest();
  ~AlarmTest() override;

  // The list of device "A123" (`permission` and device fields as given) in a navigation controller.
  std::shared_ptr<HVAlarmViewController> show(const Json::Value& device = Json::Value(),
                                              const std::string& permission = "0");
  // Serves `items` as every page-1 reply of the list (and an empty page 2), `days` as the day list.
  void serveList(const Json::Value& items, const Json::Value& days = Json::Value(Json::arrayValue));
  // The requests to `path`, queries decoded, in order.
  std::vector<std::map<std::string, std::string>> asked(const std::string& path);
  bool runUntil(const std::function<bool()>& done, int64_t limitMs = 10000) {
    return foundation().runUntil(done, limitMs);
  }
  // Runs the loop until no web request is in flight and the replies have been handled. A task is marked
  // completed on the session's thread before its handler is posted to the main loop, so a handled one is known
  // by the response or error its handler set.
  void settle() {
    runUntil([&] {
      if (!list) return true;
      for (const auto& t : list->sessionDataTaskMArr())
        if (t && (t->state() != NSURLSessionTaskStateCompleted || (!t->response && !t->error))) return false;
      return true;
    });
    runUntilIdle();
  }
  // The rows shown: "aguid" per row, sections joined by "|".
  std::string rows() const;

  tk::HttpServer web;
  std::shared_ptr<HVAlarmViewController> list;
  std::shared_ptr<DEMONavigationController> nav;
  std::shared_ptr<AppDelegate> app;
};

}  // namespace alarmtest
