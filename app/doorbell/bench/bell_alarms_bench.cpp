// Figures of the door-bell alarm screen, each against its anchor measured in the same run:
//  - the frame time while scrolling 300 alarms of one day in the all list (rows filled again, each reading its
//    cached cloud picture as it is filled), against a plain table of 300 cells with the same times and pictures;
//  - the tap on a clip alarm ("34", an hour old, its picture cached) to the first drawn picture of its cloud clip,
//    through the screen's own start on the real facade and player adapter against the test kit's cloud endpoint
//    and object store on loopback, the clip already in the screen's cache folder; against the facade's cloud
//    player alone on the same cached clip (testkit/cloud/cloud_bench_rig.h).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/doorbell/DoorbellKeys.h"
#include "app/doorbell/HVBellAlarmTableViewCell.h"
#include "app/doorbell/HVDoorbellViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/url_session.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/bench/bench_args.h"
#include "testkit/cloud/cloud_bench_rig.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/bench_pictures.h"
#include "testkit/uikit/bench_scroll.h"

namespace {

using bench::sample;
using bench::Stats;
using tk::scrollFrames;
namespace fs = std::filesystem;

constexpr const char* kBell = "M100001";
// Each cloud open takes about half a second here; twelve of each keep the program well under a minute.
constexpr int kCloudRuns = 12;

Json::Value alarm(int i) {
  static const char* kinds[] = {"31", "34", "33"};
  char atss[32];
  std::snprintf(atss, sizeof atss, "2026-12-19 %02d:%02d:%02d", 23 - i / 60 % 24, 59 - i % 60, i % 60);
  Json::Value a(Json::objectValue);
  a["aguid"] = "b" + std::to_string(i);
  a["atss"] = atss;
  a["atype"] = kinds[i % 3];
  a["isread"] = i % 4 == 0 ? 0 : 1;
  a["avd"] = "x/y/clip" + std::to_string(i) + ".m3u8";
  a["apic"] = "pic" + std::to_string(i);
  a["dguid"] = kBell;
  return a;
}

std::string cachePath(const Json::Value& a) {
  return HVBellAlarmTableViewCell::cachedPicturePath(kBell, safe::text(safe::objectForKey(a, "aguid")).value_or(""),
                                                     safe::text(safe::objectForKey(a, "atss")).value_or(""));
}

// Each alarm's picture in the screen's picture cache, as the background downloads leave it.
void cachePictures(const Json::Value& alarms, const std::vector<uint8_t>& jpeg) {
  for (const auto& a : alarms) {
    const std::string p = cachePath(a);
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  }
}

// "yyyy-MM-dd HH:mm:ss" of now minus `secondsAgo`, in the phone's zone, as the alarm service stamps alarms.
std::string stamp(double secondsAgo) {
  NSDateFormatter f;
  f.setDateFormat("yyyy-MM-dd HH:mm:ss");
  return f.stringFromDate(NSDate::dateWithTimeIntervalSinceNow(-secondsAgo));
}

std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

}  // namespace

int main() {
  if (!tk::useBenchBundle()) return 1;
  std::string folder = tk::bench::folderTemplate("tollivane-bench-bell");
  if (!mkdtemp(folder.data())) return 1;
  setenv("TOLLIVANE_HOME", folder.c_str(), 1);
  UIScreen::setProfile("iPhone6");
  auto& loop = tv::RunLoop::main();
  loop.bindToCurrentThread();

  Json::Value many(Json::arrayValue);
  for (int i = 0; i < 300; ++i) many.append(alarm(i));
  std::vector<uint8_t> rgba(200 * 134 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 13);
  const auto jpeg = UIImageJPEGRepresentation(UIImage::imageWithRGBA(rgba.data(), 200, 134, 200 * 4), 0.5);
  cachePictures(many, jpeg);

  // The alarm service answers with no alarms: the bench fills the all list itself.
  tk::HttpServer web;
  Json::Value counts(Json::objectValue);
  counts["alarm_total"] = 300;
  counts["alarm_detail"] = Json::Value(Json::arrayValue);
  web.route("GET", "/alarmManage/alarmStatisByDate.do", tk::webOk(json(counts)));
  for (const char* p : {"/alarmManage/alarmListData.do", "/alarmManage/alarmListDataByType.do",
                        "/alarmManage/alarmtList.do", "/deviceManage/deviceOnlineList.do"})
    web.route("GET", p, tk::webOk("[]"));
  for (const char* p : {"/alarmManage/alarmUpdateReadstatus.do", "/alarmManage/alarmDeleteInfo.do"})
    web.route("GET", p, tk::webOk("{}"));
  auto& d = NSUserDefaults::standardUserDefaults();
  const std::string host = "127.0.0.1:" + std::to_string(web.port());
  d.setObject(host, bell::kAlarmService);
  d.setObject(host, bell::kDeviceService);
  d.setObject("127.0.0.1:1", bell::kCsPlay);
  d.setBool(true, bell::kNetCon);
  d.setObject("en", bell::kLanguages);
  AccountSessionStore::setUserSession("sid-bench");
  auto app = std::make_shared<AppDelegate>();
  AppDelegate::setShared(app);

  auto window = std::make_shared<UIWindow>();
  window->makeKeyAndVisible();
  auto nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
  window->setRootViewController(nav);
  Json::Value params(Json::objectValue);
  params["deviceModel"]["deviceGuid"] = kBell;
  params["deviceModel"]["deviceName"] = "Porch bell";
  params["deviceModel"]["online"] = "1";
  params["deviceModel"]["battery"] = "60";
  params["deviceModel"]["deviceType"] = "bell";
  params["permission"] = "0";
  auto screen = HVDoorbellViewController::make(params);
  nav->pushViewController(screen, false);
  // The first loads leave from a global queue; let them come back before the list is filled.
  const auto requestsDone = [&] {
    for (const auto& t : screen->sessionDataTaskMArr())
      if (t && t->state() != NSURLSessionTaskStateCompleted) return false;
    return web.requests().size() >= 5;
  };
  loop.runUntil(requestsDone, 10'000'000);
  loop.runUntilIdle();

  screen->allAlarmArr.clear();
  for (const auto& a : many) screen->allAlarmArr.push_back(HVAlarmModel::fromDictionary(a));
  screen->reloadTable(HVBellAlarmListAll);
  loop.runUntilIdle();
  const Stats scroll = scrollFrames(window, screen->oneTableView);

  auto plain = std::make_shared<tk::PlainAlarmRows>(80, cachePath);
  plain->height = screen->tableViewHeightForRowAtIndexPath(*screen->oneTableView, NSIndexPath::indexPathForRow(0, 0));
  nav->pushViewController(plain, false);
  plain->rows = many;
  plain->table->reloadData();
  loop.runUntilIdle();
  const Stats plainScroll = scrollFrames(window, plain->table);
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("scroll frame, 300 bell alarms, cached pictures", scroll, plainScroll);
  std::printf("(%zu rows in the all list; anchor: plain cells with the same times and pictures)\n",
              screen->allAlarmArr.size());

  // The cloud clip: the screen's start (the default clip starter, on the real facade) after a tap on an alarm.
  nav->popToViewController(screen, false);
  loop.runUntilIdle();
  const std::string made = std::string(folder) + "/made";
  fs::create_directories(made);
  int aloneSeen = 0, tapSeen = 0;
  Stats alone{}, tapFirst{};
  {
    cloudbench::QuietOutput quiet;
    cloudbench::CloudRig cloud(made, 10);
    if (!cloud.ok) {
      std::fprintf(stderr, "ffmpeg did not make the HLS clip\n");
      return 1;
    }
    d.setObject(cloud.host(), bell::kCsPlay);
    auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
    int taps = 0;
    // A new clip alarm each time (the same clip), its picture cached, tapped first in the all list.
    const auto tap = [&] {
      Json::Value a = alarm(1000 + taps++);
      a["atype"] = "34";
      a["avd"] = std::string(cloudbench::kFolder) + "/" + cloudbench::kClip + ".m3u8";
      a["atss"] = stamp(3600);
      a["isread"] = 1;
      Json::Value one(Json::arrayValue);
      one.append(a);
      cachePictures(one, jpeg);
      screen->allAlarmArr.insert(screen->allAlarmArr.begin(), HVAlarmModel::fromDictionary(a));
      screen->oneTableView->reloadData();
      screen->tableViewDidSelectRowAtIndexPath(*screen->oneTableView, NSIndexPath::indexPathForRow(0, 0));
      return loop.runUntil([&] { return screen->videoView->videoStatus == bell::kClipPlaying; }, 5'000'000);
    };
    // The clip stopped as the screen stops it, untimed.
    const auto stop = [&] {
      sdk->disconnect(1);
      screen->playVideoFailText("connectResultInfo_14", true);
      ProgressHUD::dismiss();
      loop.runUntilIdle();
    };
    tap();  // fills the cache folder
    stop();
    NSDateFormatter day;
    day.setDateFormat("yyyy-MM-dd");
    const std::string cache =
        tv::sandbox::documents() + "/" + bell::kCloudVideoFolder + "/" + kBell + "_" + day.stringFromDate(NSDate());
    auto anchorView = std::make_shared<UIView>(screen->videoView->videoView->frame());
    screen->view()->addSubview(anchorView);
    alone = cloudbench::facadeAlone(kCloudRuns, kBell, 1, 34, cache, "http://" + cloud.host(), window, anchorView,
                                    aloneSeen);
    anchorView->removeFromSuperview();
    loop.runUntilIdle();
    std::vector<double> v;
    for (int i = 0; i < kCloudRuns; ++i) {
      const auto t0 = bench::Clock::now();
      tapSeen += tap() ? 1 : 0;
      tv::renderView(window);
      v.push_back(std::chrono::duration<double, std::milli>(bench::Clock::now() - t0).count());
      stop();
    }
    std::sort(v.begin(), v.end());
    tapFirst = {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
    sdk->clearChannelTable();
    loop.runUntilIdle();
  }
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("bell alarm tap to first clip frame", tapFirst, alone);
  std::printf(
      "(anchor: the facade's cloud player alone on the same cached clip; first frames: tap %d of %d, "
      "alone %d of %d)\n",
      tapSeen, kCloudRuns, aloneSeen, kCloudRuns);

  nav->popToRootViewControllerAnimated(false);
  loop.runUntilIdle();
  NSNotificationCenter::defaultCenter().removeObserver(screen.get());
  screen.reset();
  plain.reset();
  nav.reset();
  window.reset();
  loop.runUntilIdle();
  AppDelegate::setShared(nullptr);
  fs::remove_all(folder);
  return 0;
}
