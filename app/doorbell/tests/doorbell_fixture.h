// What the door-bell screen's tests share: a loopback alarm and device web service that records what it was
// asked, the screen of door bell "M100001" in a navigation controller on a fresh key window, on the virtual main
// loop, with clip starts recorded instead of reaching the facade.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/doorbell/HVBellLandTableViewCell.h"
#include "app/doorbell/HVDoorbellViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace belltest {

inline constexpr const char* kBell = "M100001";

std::string json(const Json::Value& v);
std::map<std::string, std::string> queryOf(const std::string& query);

// One alarm as the list replies hold it.
Json::Value alarm(const std::string& aguid, const std::string& atss, const std::string& atype, int isread = 1,
                  const std::string& avd = "", const std::string& apic = "");
// The day's counts as the alarm service replies them: the total and a count per alarm type.
Json::Value countsReply(const Json::Value& total, const std::vector<std::pair<Json::Value, Json::Value>>& byType);
// "yyyy-MM-dd HH:mm:ss" of now minus `secondsAgo`, in the phone's zone; today's "yyyy-MM-dd" in UTC.
std::string stamp(double secondsAgo);
std::string todayUtc();

class BellTest : public tk::UIKitTest {
 protected:
  BellTest();
  ~BellTest() override;

  // The screen of the door bell (its record's fields as given) in a navigation controller, loaded and settled.
  std::shared_ptr<HVDoorbellViewController> show(const Json::Value& device = Json::Value(),
                                                 const std::string& permission = "0");
  // Serves `all` as page 1 of every list (kinds 1-3 filtered by alarmType: 4 "34", 1 "31", 3 "33") and [] after.
  // Replies wait `delayMs` (real time) when given.
  void serveAlarms(const Json::Value& all, int delayMs = 0);
  std::vector<std::map<std::string, std::string>> asked(const std::string& path);
  void settle();
  bool runUntil(const std::function<bool()>& done, int64_t limitMs = 10000) {
    return foundation().runUntil(done, limitMs);
  }
  std::string topName() const;
  // Notes the screen's requests not seen yet, in the order it made them.
  void noteRequests();

  tk::HttpServer web;
  std::shared_ptr<HVDoorbellViewController> screen;
  std::shared_ptr<DEMONavigationController> nav;
  std::shared_ptr<AppDelegate> app;
  std::vector<BellCloudClip> starts;
  std::vector<std::string> made;  // request URLs in the order they were made
  std::set<unsigned long> seenTasks;
  std::function<void(const BellCloudClip&)> savedStarter;
};

}  // namespace belltest
