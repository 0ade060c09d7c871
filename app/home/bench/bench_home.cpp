// Figures of the home screen, each against its anchor measured in the same run:
//  - one frame of scrolling the list of 500 cards (move, lay out the rows that come into view, draw the window),
//    against a table of plain cells of the same height alone in a window of the same size, scrolled and drawn
//    the same way, its frames taken in turn with the cards' so that both see the same machine (each frame's
//    thread CPU time);
//  - the heap the home screen holds with 500 devices loaded (its rows, cells, bars and what the load left),
//    against the heap of the device manager's 500 records themselves;
//  - one frame of scrolling the 500 cards with their pictures drawn from the picture table, against the same
//    page with plain images of the same sizes (each from a bundle path of its own, so nothing is cached).
// The devices come from a loopback web service, as in the screen's tests.
//
// Each frame renders the window into two fresh window-sized buffers (the drawing and the picture taken of it).
// With the heap's default thresholds the allocator gives that memory back to the system after some frames and
// not others, so a frame pays the kernel's faulting in of some 2,000 fresh pages, or none, by what the heap held
// before; those faults, the same for both tables, were most of the plain table's frame. The bench keeps freed
// memory in the heap, so every frame runs with its pages resident and a ratio compares drawing with drawing.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/HVDeviceManager.h"
#include "app/devices/HomeDeviceSdk.h"
#include "app/home/DEMOHomeViewController.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/HVDatabaseHelper.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/bench/bench_args.h"
#include "testkit/core/temp_dir.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/plain_pictures.h"
#include "testkit/uikit/uikit_fixture.h"

// Live bytes of C++ allocations, counted by a size header in front of each block.
namespace {
std::atomic<long long> g_live{0};
constexpr size_t kHeader = alignof(std::max_align_t);
void* counted(size_t n) {
  void* p = std::malloc(n + kHeader);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = n;
  g_live += static_cast<long long>(n);
  return static_cast<char*>(p) + kHeader;
}
void uncounted(void* q) noexcept {
  if (!q) return;
  void* p = static_cast<char*>(q) - kHeader;
  g_live -= static_cast<long long>(*static_cast<size_t*>(p));
  std::free(p);
}
// Over-aligned blocks: the header takes a whole alignment step.
void* countedAligned(size_t n, size_t align) {
  align = std::max(align, kHeader);
  const size_t total = (n + align + align - 1) / align * align;
  void* p = std::aligned_alloc(align, total);
  if (!p) throw std::bad_alloc();
  char* q = static_cast<char*>(p) + align;
  reinterpret_cast<size_t*>(q)[-1] = n;
  reinterpret_cast<size_t*>(q)[-2] = align;
  g_live += static_cast<long long>(n);
  return q;
}
void uncountedAligned(void* q) noexcept {
  if (!q) return;
  const size_t n = static_cast<size_t*>(q)[-1], align = static_cast<size_t*>(q)[-2];
  g_live -= static_cast<long long>(n);
  std::free(static_cast<char*>(q) - align);
}
}  // namespace

void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void* operator new(size_t n, std::align_val_t a) { return countedAligned(n, size_t(a)); }
void* operator new[](size_t n, std::align_val_t a) { return countedAligned(n, size_t(a)); }
void operator delete(void* p, std::align_val_t) noexcept { uncountedAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncountedAligned(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { uncountedAligned(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { uncountedAligned(p); }

void* operator new(size_t n) { return counted(n); }
void* operator new[](size_t n) { return counted(n); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, size_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t) noexcept { uncounted(p); }

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

Json::Value devices(int n) {
  Json::Value list(Json::arrayValue);
  for (int i = 0; i < n; ++i) {
    Json::Value d(Json::objectValue);
    char number[16];
    std::snprintf(number, sizeof number, "AB%06d", i);
    d["deviceGuid"] = number;
    d["deviceName"] = std::string("Camera ") + number;
    d["online"] = i % 3 ? "1" : "0";
    d["deviceAddTime"] = "2026-01-01 10:00:00";
    d["constyle"] = "0";
    d["permission"] = "0";
    d["deviceUsername"] = "admin";
    d["devicePassword"] = "pw";
    d["deviceSdcard"] = "1";
    list.append(d);
  }
  return list;
}

// The anchor table: plain cells with the device's name, the same row height as the cards.
class PlainRows : public UITableViewDataSource, public UITableViewDelegate {
 public:
  explicit PlainRows(std::vector<std::string> names, double height) : names_(std::move(names)), height_(height) {}
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return long(names_.size()); }
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override { return height_; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& t, NSIndexPath p) override {
    auto cell = t.dequeueReusableCellWithIdentifier("plain");
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "plain");
    cell->textLabel()->setText(names_[size_t(p.row)]);
    return cell;
  }

 private:
  std::vector<std::string> names_;
  double height_;
};

// CPU time of the calling thread in ms: a frame is drawn on one thread, and its CPU time is what it costs
// whatever else the machine runs.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One frame of scrolling: the table moves 61 points, the window lays out the rows that came into view and is
// drawn. Its CPU time in ms.
double scrollFrame(tk::FoundationScope& f, UIWindow& window, UITableView& table, double y) {
  const double t0 = threadCpuMs();
  table.setContentOffset(CGPointMake(0, y));
  window.layoutIfNeeded();
  tv::renderView(std::static_pointer_cast<UIView>(window.shared_from_this()));
  const double ms = threadCpuMs() - t0;
  f.runUntilIdle();
  return ms;
}

// Median time of one frame scrolling `table` through its content, 61 points a frame.
double scrollFrameMs(tk::FoundationScope& f, UIWindow& window, UITableView& table, int frames) {
  std::vector<double> t;
  for (int i = 1; i <= frames; ++i) t.push_back(scrollFrame(f, window, table, 61.0 * i));
  return median(t);
}

// The cards' and the anchor's frames taken in turn, one of each, so that a busy moment of the machine falls
// on both: the median frame of each.
std::pair<double, double> interleavedFrameMs(tk::FoundationScope& f, UIWindow& cardsWindow, UITableView& cards,
                                             UIWindow& anchorWindow, UITableView& anchor, int frames) {
  std::vector<double> a, b;
  for (int i = 1; i <= frames; ++i) {
    a.push_back(scrollFrame(f, cardsWindow, cards, 61.0 * i));
    b.push_back(scrollFrame(f, anchorWindow, anchor, 61.0 * i));
  }
  return {median(a), median(b)};
}

}  // namespace

TK_BENCH_USAGE("[--scroll]", "  --scroll  the scroll frames against the plain table alone (for a profile)\n");

// "--scroll" runs the scroll frames against the plain table alone (for a profile).
int main(int argc, char** argv) {
  const bool scrollOnly = argc > 1 && std::string(argv[1]) == "--scroll";
  // Freed blocks stay in the heap, and the window-sized buffers come from it rather than from their own mappings.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  tk::FoundationScope foundation;
  tk::UIKitScope ui;
  tk::HttpServer web;
  const Json::Value list = devices(500);
  web.route("GET", "/group/defaultDevices", tk::webOk(json(list)));
  web.route("GET", "/deviceManage/deviceInfoList.do", tk::webOk(json(list)));
  for (const char* path :
       {"/group/allGroups", "/deviceManage/deviceSharedStatus.do", "/deviceManage/deviceOnlineList.do"})
    web.route("GET", path, tk::webOk("[]"));
  web.route("GET", "/deviceManage/deviceIsShared.do", tk::webOk(R"({"isShared":0})"));
  auto& d = NSUserDefaults::standardUserDefaults();
  const std::string host = "127.0.0.1:" + std::to_string(web.port());
  for (const char* k : {"ThirdService", "deviceService", "otherService", "alarmService", "accountService"})
    d.setObject(host, k);
  d.setObject("demo", "user");
  AccountSessionStore::setUserSession("sid-1");
  HomeDeviceSdk::install(std::make_shared<HomeDeviceSdk>());
  auto& db = HVDatabaseHelper::sqliteEngine();
  db.openDB();

  // The records alone, built the way the manager builds them.
  foundation.runUntilIdle();
  const long long beforeRecords = g_live.load();
  {
    std::vector<DeviceInfoModelPtr> records;
    for (const auto& e : list) {
      auto r = std::make_shared<DeviceInfoModel>();
      r->setValuesForKeysWithDictionary(e);
      records.push_back(r);
    }
    const long long recordsBytes = g_live.load() - beforeRecords;
    std::printf("500 records                       %10.1f KB\n", double(recordsBytes) / 1024);

    // The home screen with the same 500 devices loaded.
    const long long beforeHome = g_live.load();
    auto home = DEMOHomeViewController::shareDEMOHomeVC();
    auto nav = DEMONavigationController::withRoot(home);
    ui.window()->setRootViewController(nav);
    ui.window()->makeKeyAndVisible();
    foundation.runUntil([] { return HVDeviceManager::sharedInstance()->hasLoadInfo; });
    foundation.runForMs(1500);
    foundation.runUntilIdle();
    const long long homeBytes = g_live.load() - beforeHome;
    const long long managerBytes = recordsBytes;  // the manager keeps one record per device
    std::printf("home screen with %zu devices      %10.1f KB   manager's records %10.1f KB   ratio %.2f\n",
                home->deviceSourceArray.size(), double(homeBytes - managerBytes) / 1024, double(managerBytes) / 1024,
                double(homeBytes - managerBytes) / double(managerBytes));

    const int frames = scrollOnly ? 300 : 150;
    std::vector<std::string> names;
    for (const auto& r : home->deviceSourceArray) names.push_back(r->deviceGuid);
    // The anchor: a plain table alone in a window of its own, of the same size and place as the card list.
    auto rows = std::make_shared<PlainRows>(names, DEMOHomeViewController::rowHeight(false, home->width));
    auto anchorWindow = std::make_shared<UIWindow>(ui.window()->frame());
    auto plain = std::make_shared<UITableView>(
        home->tableview->superview()->convertRectToView(home->tableview->frame(), ui.window()), UITableViewStylePlain);
    plain->dataSource = rows;
    plain->delegate = rows;
    anchorWindow->addSubview(plain);
    plain->reloadData();
    foundation.runUntilIdle();
    const auto [cards, anchor] =
        interleavedFrameMs(foundation, *ui.window(), *home->tableview, *anchorWindow, *plain, frames);
    std::printf(
        "scroll frame, 500 cards           %10.2f ms   a plain table alone in the window %10.2f ms   ratio %.2f\n",
        cards, anchor, cards / anchor);
    plain->removeFromSuperview();
    ui.window()->setRootViewController(nullptr);
    DEMOHomeViewController::DEMOHomeVCDealloc();
    foundation.runUntilIdle();
  }
  if (scrollOnly) {
    HomeDeviceSdk::install(nullptr);
    db.closeDB();
    return 0;
  }

  // The same page with the pictures drawn from the table, then with plain images of the same sizes.
  tk::TempDir bundles;
  const std::string resources = tv::Environment::bundlePath(), plainPictures = bundles.path() + "/plain";
  if (!tk::makePlainPictureBundle(resources, plainPictures)) return 1;
  double frameMs[2] = {0, 0};
  for (int kind = 0; kind < 2; ++kind) {
    const std::string link = bundles.path() + (kind ? "/plain-run" : "/drawn-run");
    std::error_code ec;
    std::filesystem::create_directory_symlink(kind ? plainPictures : resources, link, ec);
    tv::Environment::setBundlePath(link);
    auto home = DEMOHomeViewController::shareDEMOHomeVC();
    ui.window()->setRootViewController(DEMONavigationController::withRoot(home));
    foundation.runUntil([] { return HVDeviceManager::sharedInstance()->hasLoadInfo; });
    foundation.runForMs(1500);
    foundation.runUntilIdle();
    frameMs[kind] = scrollFrameMs(foundation, *ui.window(), *home->tableview, 150);
    ui.window()->setRootViewController(nullptr);
    DEMOHomeViewController::DEMOHomeVCDealloc();
    foundation.runUntilIdle();
  }
  tv::Environment::setBundlePath(resources);
  std::printf(
      "scroll frame, 500 cards, pictures drawn from the table %8.2f ms   plain images of the same sizes %8.2f ms"
      "   ratio %.2f\n",
      frameMs[0], frameMs[1], frameMs[0] / frameMs[1]);
  HomeDeviceSdk::install(nullptr);
  db.closeDB();
  return 0;
}
