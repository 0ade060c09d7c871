// Figures of the alarm list, each against its anchor measured in the same run:
//  - the first page of 15 alarms, from the request to the alarm service (on loopback) to the rows drawn, against
//    fetching the same reply from the same server and drawing the same 15 rows and pictures in a plain table;
//  - the frame time while scrolling 500 alarms over 10 days (rows made again, their cached pictures read as they
//    are drawn), against a plain table of 500 cells with the same times and pictures.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/alarm/HVAlarmInfoTableViewCell.h"
#include "app/alarm/HVAlarmViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/url_session.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/bench/bench_args.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/bench_pictures.h"
#include "testkit/uikit/bench_scroll.h"

namespace {

using bench::sample;
using bench::Stats;
using tk::scrollFrames;
namespace fs = std::filesystem;

constexpr const char* kDevice = "A123";

std::string atssOf(int day, int i) {
  char b[32];
  std::snprintf(b, sizeof b, "2026-12-%02d %02d:%02d:00", 20 - day, 23 - i / 60 % 24, 59 - i % 60);
  return b;
}

Json::Value alarm(int day, int i) {
  Json::Value a(Json::objectValue);
  a["aguid"] = std::string("a") + std::to_string(day) + "-" + std::to_string(i);
  a["dguid"] = kDevice;
  a["atype"] = std::to_string(i % 3 == 0 ? 0 : i % 3 == 1 ? 8 : 6);
  a["atss"] = atssOf(day, i);
  a["isread"] = i % 4 == 0 ? 0 : 1;
  a["dcn"] = "1";
  a["avd"] = "/mnt/sd/rec/a.mp4";
  a["apic"] = "/mnt/sd/alarm/a.jpg";
  return a;
}

std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// Each alarm's picture in the list's picture cache, as an opened alarm leaves it.
void cachePictures(const Json::Value& alarms, const std::vector<uint8_t>& jpeg) {
  for (const auto& a : alarms) {
    const std::string p =
        HVAlarmInfoTableViewCell::cachedPicturePath(kDevice, safe::text(safe::objectForKey(a, "aguid")).value_or(""),
                                                    safe::text(safe::objectForKey(a, "atss")).value_or(""), 0);
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  }
}

bool requestsDone(const HVAlarmViewController& list) {
  for (const auto& t : list.sessionDataTaskMArr())
    if (t && t->state() != NSURLSessionTaskStateCompleted) return false;
  return true;
}

size_t rowsOf(const HVAlarmViewController& list) {
  size_t n = 0;
  for (const auto& g : list.handelAlarmArr) n += g.size();
  return n;
}

}  // namespace

int main() {
  if (!tk::useBenchBundle()) return 1;
  std::string folder = tk::bench::folderTemplate("tollivane-bench-alarm");
  if (!mkdtemp(folder.data())) return 1;
  setenv("TOLLIVANE_HOME", folder.c_str(), 1);
  UIScreen::setProfile("iPhone6");
  auto& loop = tv::RunLoop::main();
  loop.bindToCurrentThread();

  Json::Value page(Json::arrayValue), many(Json::arrayValue);
  for (int i = 0; i < 15; ++i) page.append(alarm(0, i));
  for (int d = 0; d < 10; ++d)
    for (int i = 0; i < 50; ++i) many.append(alarm(d, i));
  std::vector<uint8_t> rgba(200 * 134 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 13);
  const auto jpeg = UIImageJPEGRepresentation(UIImage::imageWithRGBA(rgba.data(), 200, 134, 200 * 4), 0.5);
  cachePictures(many, jpeg);

  tk::HttpServer web;
  const std::string pageReply = json(page);
  web.route("GET", "/alarmManage/alarmListData.do", [pageReply](const tk::HttpServer::Request& r) {
    return tk::webOk(r.query.find("pageNum=1") != std::string::npos ? pageReply : "[]");
  });
  web.route("GET", "/alarmManage/alarmtList.do", tk::webOk("[\"20261220\"]"));
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject("127.0.0.1:" + std::to_string(web.port()), "alarmService");
  d.setBool(true, "netCon");
  d.setObject("en", "languages");
  AccountSessionStore::setUserSession("sid-bench");
  auto app = std::make_shared<AppDelegate>();
  AppDelegate::setShared(app);

  auto window = std::make_shared<UIWindow>();
  window->makeKeyAndVisible();
  auto nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
  window->setRootViewController(nav);
  Json::Value params(Json::objectValue);
  params["deviceGuid"] = kDevice;
  params["permission"] = "0";
  params["deviceModel"]["deviceGuid"] = kDevice;
  params["deviceModel"]["deviceName"] = "Garden";
  auto list = HVAlarmViewController::make(params);
  app->xVc = list;
  nav->pushViewController(list, false);
  loop.runUntil([&] { return rowsOf(*list) == 15 && requestsDone(*list); }, 10'000'000);
  loop.runUntilIdle();
  if (rowsOf(*list) != 15) {
    std::fprintf(stderr, "the list did not load its first page (%zu rows)\n", rowsOf(*list));
    return 1;
  }

  const Stats first = sample(30, [&] {
    list->getPushMsgPageWithType(false);
    loop.runUntil([&] { return requestsDone(*list); }, 10'000'000);
    loop.runUntilIdle();
    tv::renderView(window);
  });

  auto plain = std::make_shared<tk::PlainAlarmRows>(100, [](const Json::Value& a) {
    return HVAlarmInfoTableViewCell::cachedPicturePath(kDevice, safe::text(safe::objectForKey(a, "aguid")).value_or(""),
                                                       safe::text(safe::objectForKey(a, "atss")).value_or(""), 0);
  });
  plain->height = list->rowHeight();
  const std::string url = "http://127.0.0.1:" + std::to_string(web.port()) +
                          "/alarmManage/alarmListData.do?sid=sid-bench&deviceGuid=A123&pageSize=15&pageNum=1&type=0";
  nav->pushViewController(plain, false);
  loop.runUntilIdle();
  const Stats plainFirst = sample(30, [&] {
    bool done = false;
    std::vector<uint8_t> body;
    auto task = NSURLSession::sharedSession()->dataTaskWithRequest(
        NSURLRequest::requestWithURL(url, 10),
        [&](const std::vector<uint8_t>& bytes, const std::shared_ptr<NSHTTPURLResponse>&,
            const std::shared_ptr<NSError>&) {
          body = bytes;
          done = true;
        });
    task->resume();
    loop.runUntil([&] { return done; }, 10'000'000);
    Json::Value root;
    Json::CharReaderBuilder b;
    std::string errs;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    r->parse(reinterpret_cast<const char*>(body.data()), reinterpret_cast<const char*>(body.data()) + body.size(),
             &root, &errs);
    plain->rows = root["root"]["data"];
    plain->table->reloadData();
    loop.runUntilIdle();
    tv::renderView(window);
  });
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("first page of 15, request to rows drawn", first, plainFirst);

  // 500 alarms over 10 days in the list, then the same rows in the plain table.
  nav->popToViewController(list, false);
  loop.runUntilIdle();
  std::vector<std::shared_ptr<HVAlarmModel>> records;
  for (const auto& a : many) records.push_back(HVAlarmModel::fromDictionary(a));
  list->handelAlarmArr.clear();
  list->alarmInfoArr.clear();
  list->handleAlarmInfo(records);
  list->reloadData();
  loop.runUntilIdle();
  const Stats scroll = scrollFrames(window, list->alarmTableView);
  nav->pushViewController(plain, false);
  plain->rows = many;
  plain->table->reloadData();
  loop.runUntilIdle();
  const Stats plainScroll = scrollFrames(window, plain->table);
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("scroll frame, 500 alarms in 10 days", scroll, plainScroll);
  std::printf("(%zu rows in %zu days)\n", rowsOf(*list), list->handelAlarmArr.size());

  nav.reset();
  list.reset();
  window.reset();
  AppDelegate::setShared(nullptr);
  fs::remove_all(folder);
  return 0;
}
